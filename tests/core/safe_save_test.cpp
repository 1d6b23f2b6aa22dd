// SPDX-License-Identifier: GPL-3.0-or-later
// Saving that cannot hurt the user's file: refused files, the lock, a replaced or changed file, the
// room check before the first write, a write that fails half-way, the backup, and memory running out.
#include "connection.h"
#ifndef _WIN32
#include "file_size_limit.h"  // a limit set by POSIX calls
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <numeric>
#include <optional>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "immutable_file.h"
#include "small_mount.h"
#include "synthetic_exe.h"
#include "test_support.h"

// Array allocations (the block buffers) fail on request, so that a connect runs out of memory
// half-way; every other allocation goes on as usual.
namespace {
std::atomic<int> ArrayAllocationsBeforeFailure{-1};
}  // namespace

void* operator new[](std::size_t size) {
    if (ArrayAllocationsBeforeFailure.load() == 0) {
        throw std::bad_alloc();
    }
    if (ArrayAllocationsBeforeFailure.load() > 0) {
        ArrayAllocationsBeforeFailure.fetch_sub(1);
    }
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the replaced allocator sits on malloc itself.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void operator delete[](void* memory) noexcept {
    std::free(memory);  // NOLINT(cppcoreguidelines-no-malloc): the pair of the malloc above
}

void operator delete[](void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);  // NOLINT(cppcoreguidelines-no-malloc): the pair of the malloc above
}

namespace glyphary {
namespace {

namespace fs = std::filesystem;

constexpr GameEdition A = GameEdition::EditionA;

using testkit::ReadFile;
using testkit::WriteFile;

// Only the Linux cases use these two.
[[maybe_unused]] std::uint32_t EndOfBlocks() {
    return testkit::BlocksEnd(A);
}

// An A.EXE image like the game's: every block holds text and ends with its zero byte.
Bytes ZeroEndedImage() {
    return testkit::SyntheticExe(A, testkit::BlockFill::Records);
}

// Another program writing into the file, past any lock (locks only bind those who ask for them).
#ifndef _WIN32
void Patch(const fs::path& path, std::uint32_t offset, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    close(fd);
}
#endif

// `image` with `text` written over the start of `row`'s block.
Bytes Patched(Bytes image, std::size_t row, const std::string& text) {
    std::copy(text.begin(), text.end(), image.begin() + BlockOffset(row, A));
    return image;
}

int OpenDescriptors() {
    int count = 0;
#ifndef _WIN32
    // Windows has no such list; there the other program's open shows that the stream is gone.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
#endif
    return count;
}

// Answers the save's questions as set, and records what was asked.
class ScriptedQuestions final : public SaveQuestions {
public:
    bool WriteIntoReplacedFile(const std::string& path) override {
        ReplacedAsked.push_back(path);
        return ReplacedAnswer;
    }
    bool OverwriteChangedFile(const std::vector<int>& changedRecords, bool fileShorter) override {
        ChangedAsked.push_back(changedRecords);
        ShorterAsked.push_back(fileShorter);
        return ChangedAnswer;
    }

    bool ReplacedAnswer = false;
    bool ChangedAnswer = false;
    std::vector<std::string> ReplacedAsked;
    std::vector<std::vector<int>> ChangedAsked;
    std::vector<bool> ShorterAsked;
};

[[maybe_unused]] std::vector<Bytes> Snapshot(const GameConnection& connection) {
    std::vector<Bytes> blocks;
    for (const TextBlock& block : connection.Blocks()) {
        blocks.push_back(BytesOf(block));
    }
    return blocks;
}

class SafeSaveTest : public testing::Test {
protected:
    void SetUp() override {
        Path = Folder.Path() / "A.EXE";
        Image = ZeroEndedImage();
        WriteFile(Path, Image);
    }

    void TearDown() override { Connection.DisconnectGameFile(); }

    void Connect() {
        const ConnectResult result = Connection.ConnectGameFile(Path.string());
        ASSERT_TRUE(result.Ok) << result.Error;
    }

    // Stores `text` at the start of `row`'s block in memory and gives the image a save should leave.
    Bytes Edit(std::size_t row, const std::string& text, const Bytes& base) {
        std::copy(text.begin(), text.end(), Connection.Blocks()[row].Data.get());
        return Patched(base, row, text);
    }

    fs::path Backup() const { return fs::path(Path.string() + ".bak"); }

    testkit::TempFolder Folder;
    fs::path Path;
    Bytes Image;
    GameConnection Connection;
    ScriptedQuestions Questions;
};

// ---- What connect refuses ----------------------------------------------------------------------

struct RefusedCase {
    const char* Name;
    const char* Path;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.Name << ": " << c.Path;
}

class DeviceTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(DeviceTest, AnythingButARegularFileIsRefused) {
#ifndef _WIN32
    if (!fs::exists(GetParam().Path)) {
        GTEST_SKIP() << "no " << GetParam().Path << " here";
    }
#endif
    GameConnection connection;
    const ConnectResult result = connection.ConnectGameFile(GetParam().Path);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Failure, ConnectFailure::NotRegularFile);
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(connection.BlockCount(), 0);
}

#ifdef _WIN32
const std::vector<RefusedCase> Devices = {RefusedCase{"Null", "NUL"}};
#else
const std::vector<RefusedCase> Devices = {RefusedCase{"Zero", "/dev/zero"},
                                          RefusedCase{"Random", "/dev/urandom"},
                                          RefusedCase{"Full", "/dev/full"}, RefusedCase{"Null", "/dev/null"}};
#endif
INSTANTIATE_TEST_SUITE_P(Devices, DeviceTest, testing::ValuesIn(Devices),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.Name);
                         });

#ifndef _WIN32
// Windows has no named pipes in a folder.
TEST_F(SafeSaveTest, APipeIsRefused) {
    const fs::path pipe = Folder.Path() / "pipe.exe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const ConnectResult result = Connection.ConnectGameFile(pipe.string());
    EXPECT_EQ(result.Failure, ConnectFailure::NotRegularFile);
    EXPECT_FALSE(Connection.Connected());
}
#endif

struct HeaderCase {
    const char* Name;
    std::string Header;  // the file's first bytes
    bool Refused;
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.Name << ": " << Hex(c.Header, ShownBytes) << (c.Refused ? " refused" : " taken");
}

class HeaderTest : public SafeSaveTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, OnlyThePackersOwnEntryPointMarksAPackedExecutable) {
    const HeaderCase& c = GetParam();
    Bytes image = Image;
    std::copy(c.Header.begin(), c.Header.end(), image.begin());
    WriteFile(Path, image);
    const ConnectResult result = Connection.ConnectGameFile(Path.string());
    if (c.Refused) {
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Failure, ConnectFailure::Compressed);
        EXPECT_FALSE(Connection.Connected());
    } else {
        EXPECT_TRUE(result.Ok) << result.Error;
        EXPECT_EQ(result.ZeroEndedBlocks, 156U);
    }
    EXPECT_EQ(ReadFile(Path), image);
}

// Bytes 0-23 of an MZ header: relocations at 6, entry IP and CS at 20.
std::string MzHeader(std::uint8_t relocations, std::string_view entry) {
    std::string header = "MZ" + std::string(22, '\x00');
    header[6] = static_cast<char>(relocations);
    std::copy(entry.begin(), entry.end(), header.begin() + 20);
    return header;
}

const std::string_view PackerEntry("\x00\x01\xF0\xFF", 4);

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderTest,
    testing::Values(
        HeaderCase{"PackedNoRelocations", MzHeader(0, PackerEntry), true},
        HeaderCase{"PackedOneRelocation", MzHeader(1, PackerEntry), true},
        HeaderCase{"TwoRelocations", MzHeader(2, PackerEntry), false},
        HeaderCase{"UnpackedKeepsThePackersName",
                   MzHeader(0, std::string_view("\x00\x00\x00\x00", 4)) + std::string(6, '\x00') + "PKLITE",
                   false},
        HeaderCase{"OtherEntryPoint", MzHeader(0, std::string_view("\x00\x01\xF0\xFE", 4)), false},
        HeaderCase{"NotMz", "ZM" + MzHeader(0, PackerEntry).substr(2), false}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.Name); });

TEST_F(SafeSaveTest, ZeroEndedBlocksAreCounted) {
    Bytes image = Image;
    for (std::size_t row = 0; row < 40; ++row) {
        image[BlockOffset(row, A) + BlockTable[row].Size - 1] = 'x';
    }
    WriteFile(Path, image);
    const ConnectResult result = Connection.ConnectGameFile(Path.string());
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.ZeroEndedBlocks, 116U);
    EXPECT_LT(result.ZeroEndedBlocks, ExpectedZeroEndedBlocks);
    EXPECT_FALSE(result.Unlocked);
}

TEST_F(SafeSaveTest, AnEditionGivenOutrightOutweighsTheName) {
    const Bytes acd = testkit::SyntheticExe(GameEdition::EditionAcd, testkit::BlockFill::Records);
    WriteFile(Path, acd);  // named A.EXE
    const ConnectResult result = Connection.ConnectGameFile(Path.string(), GameEdition::EditionAcd);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Edition, GameEdition::EditionAcd);
    EXPECT_EQ(Connection.Edition(), GameEdition::EditionAcd);
    EXPECT_EQ(result.ZeroEndedBlocks, 156U);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        EXPECT_EQ(Connection.Blocks()[row].FileOffset, BlockTable[row].OffsetAcd);
    }
}

// ---- The lock ----------------------------------------------------------------------------------

#ifdef _WIN32
// Whether another program can open the file for writing now.
bool OtherProcessCanLock(const fs::path& path) {
    std::FILE* file = OpenFile(path.string(), "r+b");
    if (file != nullptr) {
        std::fclose(file);
    }
    return file != nullptr;
}

// The share mode is the lock: while connected no other program (nor a second connection) writes the
// file, and a program that already writes it keeps the connection out.
TEST_F(SafeSaveTest, AFileWrittenByAnotherProgramIsNotConnected) {
    {
        std::FILE* other = OpenFile(Path.string(), "r+b");
        ASSERT_NE(other, nullptr);
        const ConnectResult result = Connection.ConnectGameFile(Path.string());
        std::fclose(other);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Failure, ConnectFailure::Locked);
        EXPECT_FALSE(result.Error.empty());
        EXPECT_FALSE(Connection.Connected());
    }
    Connect();
    EXPECT_FALSE(OtherProcessCanLock(Path));
    std::FILE* reader = OpenFile(Path.string(), "rb");
    EXPECT_NE(reader, nullptr) << "others may still read it";
    if (reader != nullptr) {
        std::fclose(reader);
    }
    GameConnection second;
    EXPECT_EQ(second.ConnectGameFile(Path.string()).Failure, ConnectFailure::Locked);
    Connection.DisconnectGameFile();
    EXPECT_TRUE(OtherProcessCanLock(Path));
    EXPECT_TRUE(second.ConnectGameFile(Path.string()).Ok);
}

// Windows keeps an open file from being renamed, replaced or deleted: the name cannot move away
// from the connection, and a save goes on as usual.
TEST_F(SafeSaveTest, AConnectedFileCannotBeRenamedOrDeleted) {
    Connect();
    const Bytes edited = Edit(1, "EDIT", Image);
    std::error_code error;
    EXPECT_FALSE(fs::remove(Path, error));
    EXPECT_TRUE(error);
    fs::rename(Path, Folder.Path() / "A.OLD", error);
    EXPECT_TRUE(error);
    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_TRUE(Questions.ReplacedAsked.empty());
    EXPECT_EQ(ReadFile(Path), edited);
}
#else
// A child process that holds a lockf lock on the whole of a file until it is let go.
class LockingChild {
public:
    explicit LockingChild(const fs::path& path) {
        int ready[2] = {-1, -1};    // NOLINT(modernize-avoid-c-arrays): the pipe's pair of descriptors
        int release[2] = {-1, -1};  // NOLINT(modernize-avoid-c-arrays)
        if (pipe(ready) != 0 || pipe(release) != 0) {
            return;
        }
        Child = fork();
        if (Child == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = open(path.c_str(), O_RDWR);
            const char locked = fd >= 0 && lockf(fd, F_LOCK, 0) == 0 ? 'y' : 'n';
            static_cast<void>(write(ready[1], &locked, 1));
            char ignored = 0;
            static_cast<void>(read(release[0], &ignored, 1));  // until the parent closes its end
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        Release = release[1];
        char locked = 'n';
        Holds = read(ready[0], &locked, 1) == 1 && locked == 'y';
        close(ready[0]);
    }
    ~LockingChild() {
        if (Release >= 0) {
            close(Release);
        }
        if (Child > 0) {
            waitpid(Child, nullptr, 0);
        }
    }
    LockingChild(const LockingChild&) = delete;
    LockingChild& operator=(const LockingChild&) = delete;

    bool Holds = false;

private:
    pid_t Child = -1;
    int Release = -1;
};

// Whether another process can take a lockf lock on the file now.
bool OtherProcessCanLock(const fs::path& path) {
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        _exit(fd >= 0 && lockf(fd, F_TLOCK, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SafeSaveTest, AFileLockedByAnotherProgramIsNotConnected) {
    {
        const LockingChild other(Path);
        ASSERT_TRUE(other.Holds);
        const ConnectResult result = Connection.ConnectGameFile(Path.string());
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Failure, ConnectFailure::Locked);
        EXPECT_FALSE(Connection.Connected());
        EXPECT_EQ(Connection.BlockCount(), 0);
    }
    // Once the other program lets go, the file connects, and now it is the others who are refused.
    Connect();
    EXPECT_FALSE(OtherProcessCanLock(Path));
    GameConnection second;
    EXPECT_EQ(second.ConnectGameFile(Path.string()).Failure, ConnectFailure::Locked);
    Connection.DisconnectGameFile();
    EXPECT_TRUE(OtherProcessCanLock(Path));
    EXPECT_TRUE(second.ConnectGameFile(Path.string()).Ok);
}

// ---- A replaced or deleted file ----------------------------------------------------------------
// (On Windows the connection keeps the name where it is, above.)

TEST_F(SafeSaveTest, ACopyPutInPlaceIsWrittenOnlyOnYes) {
    Connect();
    const Bytes edited = Edit(1, "EDIT", Image);
    const std::vector<Bytes> inMemory = Snapshot(Connection);
    const fs::path moved = Folder.Path() / "A.OLD";
    fs::rename(Path, moved);
    fs::copy_file(moved, Path);

    const SaveResult declined = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(declined.Failure, SaveFailure::ReplacedDeclined);
    EXPECT_EQ(Questions.ReplacedAsked, std::vector<std::string>{Path.string()});
    EXPECT_EQ(ReadFile(Path), Image);
    EXPECT_EQ(ReadFile(moved), Image) << "the blocks never go to the file under its old name";
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_EQ(Snapshot(Connection), inMemory);

    Questions.ReplacedAnswer = true;
    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_TRUE(Questions.ChangedAsked.empty()) << "the copy holds the same blocks";
    EXPECT_EQ(ReadFile(Path), edited);
    EXPECT_EQ(ReadFile(moved), Image);
    EXPECT_EQ(saved.BackupPath, Backup().string());
    EXPECT_EQ(ReadFile(Backup()), Image);

    // The connection now holds the file of that name: the next save asks nothing.
    Questions.ReplacedAsked.clear();
    EXPECT_TRUE(Connection.SaveAllBlocks(Questions).Ok);
    EXPECT_TRUE(Questions.ReplacedAsked.empty());
}

TEST_F(SafeSaveTest, AnotherFileRenamedOverTheNameIsAskedAboutTwice) {
    Connect();
    Edit(1, "EDIT", Image);
    const fs::path other = Folder.Path() / "OTHER.EXE";
    const Bytes otherImage = Patched(Image, 5, "THEIRS");
    WriteFile(other, otherImage);
    fs::rename(other, Path);

    Questions.ReplacedAnswer = true;
    const SaveResult declined = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(declined.Failure, SaveFailure::ChangedDeclined);
    EXPECT_EQ(declined.ChangedRecords, std::vector<int>{5});
    EXPECT_EQ(ReadFile(Path), otherImage);

    Questions.ChangedAnswer = true;
    EXPECT_TRUE(Connection.SaveAllBlocks(Questions).Ok);
    EXPECT_EQ(ReadFile(Path), Patched(Image, 1, "EDIT"));
}

TEST_F(SafeSaveTest, AReplacementThatCannotBeUsedIsRefused) {
    Connect();
    fs::remove(Path);
    ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
    Questions.ReplacedAnswer = true;
    const SaveResult result = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(result.Failure, SaveFailure::ReplacedOpenFailed);
    EXPECT_EQ(result.ReplacedRefusal, ConnectFailure::NotRegularFile);
}

TEST_F(SafeSaveTest, ADeletedFileIsNotRecreated) {
    Connect();
    fs::remove(Path);
    const SaveResult result = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(result.Failure, SaveFailure::FileGone);
    EXPECT_EQ(result.Error, std::strerror(ENOENT));
    EXPECT_TRUE(Questions.ReplacedAsked.empty());
    EXPECT_FALSE(fs::exists(Path));
    EXPECT_FALSE(fs::exists(Backup()));
}

// ---- Changes made by another program -----------------------------------------------------------
// (On Windows no other program writes the file while it is connected, above.)

TEST_F(SafeSaveTest, ChangedBlocksAreNamedAndOverwrittenOnlyOnYes) {
    Connect();
    const Bytes edited = Edit(1, "MINE", Image);
    const std::vector<Bytes> inMemory = Snapshot(Connection);
    Patch(Path, BlockOffset(7, A), "THEIRS");
    Patch(Path, BlockOffset(3, A), "THEIRS");
    Patch(Path, BlockOffset(3, A) - 1, "U");  // 0x55, between blocks: not the blocks' business
    const Bytes theirs = ReadFile(Path);

    const SaveResult declined = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(declined.Failure, SaveFailure::ChangedDeclined);
    EXPECT_EQ(declined.ChangedRecords, (std::vector<int>{3, 7}));
    EXPECT_FALSE(declined.FileShorter);
    ASSERT_EQ(Questions.ChangedAsked.size(), 1U);
    EXPECT_EQ(Questions.ChangedAsked[0], (std::vector<int>{3, 7}));
    EXPECT_EQ(ReadFile(Path), theirs);
    EXPECT_EQ(Snapshot(Connection), inMemory);

    Questions.ChangedAnswer = true;
    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    Bytes expected = edited;
    expected[BlockOffset(3, A) - 1] = 0x55;
    EXPECT_EQ(ReadFile(Path), expected);

    // What was saved is the new copy of the disk: the next save finds nothing changed.
    Questions.ChangedAsked.clear();
    EXPECT_TRUE(Connection.SaveAllBlocks(Questions).Ok);
    EXPECT_TRUE(Questions.ChangedAsked.empty());
}

TEST_F(SafeSaveTest, AFileCutShortIsAskedAboutAndWrittenWholeOnYes) {
    Connect();
    const std::uint32_t cut = BlockOffset(139, A) + 3;
    fs::resize_file(Path, cut);
    const SaveResult declined = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(declined.Failure, SaveFailure::ChangedDeclined);
    EXPECT_TRUE(declined.FileShorter);
    EXPECT_EQ(declined.ChangedRecords, std::vector<int>{139});
    EXPECT_EQ(fs::file_size(Path), cut);

    Questions.ChangedAnswer = true;
    EXPECT_TRUE(Connection.SaveAllBlocks(Questions).Ok);
    Bytes expected = Image;
    expected.resize(EndOfBlocks());
    EXPECT_EQ(ReadFile(Path), expected);
    EXPECT_EQ(ReadFile(Backup()), Bytes(Image.begin(), Image.begin() + cut)) << "the file as it was on disk";
}

// ---- Room for every block, and a write that still fails ----------------------------------------
// (Limits and small mounts are made by POSIX calls.)

using testkit::FileSizeLimit;

TEST_F(SafeSaveTest, AFileSizeLimitInsideTheBlocksWritesNoBlockAtAll) {
    for (const bool shortFile : {false, true}) {
        SCOPED_TRACE(shortFile ? "short file" : "whole file");
        const Bytes original = shortFile ? Bytes(Image.begin(), Image.begin() + BlockOffset(100, A)) : Image;
        WriteFile(Path, original);
        Connect();
        Edit(1, "EDIT", Image);
        SaveResult result;
        {
            const FileSizeLimit limit(BlockOffset(70, A) + 5);
            result = Connection.SaveAllBlocks(Questions);
        }
        EXPECT_EQ(result.Failure, SaveFailure::Preflight);
        EXPECT_EQ(result.Error, std::strerror(EFBIG));
        EXPECT_TRUE(result.WrittenRecords.empty());
        EXPECT_EQ(ReadFile(Path), original);
        EXPECT_FALSE(fs::exists(Backup()));
        Connection.DisconnectGameFile();
    }
}

TEST_F(SafeSaveTest, AWriteThatFailsHalfWayNamesWhatWasWritten) {
    const testkit::SmallMount device((Folder.Path() / "small").string());
    if (!device.Holds()) {
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    }
    // The file is long enough, but the stretch after record 70 is a hole that needs room to be written.
    Path = Folder.Path() / "small" / "A.EXE";
    constexpr std::uint32_t Page = 4096;
    const std::uint32_t holeStart = (BlockOffset(70, A) / Page + 1) * Page;
    Bytes image = Image;
    std::fill(image.begin() + holeStart, image.begin() + EndOfBlocks(), 0x00);
    {
        const int fd = open(Path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, image.data(), holeStart, 0), static_cast<ssize_t>(holeStart));
        const std::size_t tail = image.size() - EndOfBlocks();
        ASSERT_EQ(pwrite(fd, image.data() + EndOfBlocks(), tail, EndOfBlocks()), static_cast<ssize_t>(tail));
        close(fd);
    }
    Connect();
    {
        std::ofstream filler(Folder.Path() / "small" / "filler", std::ios::binary);
        const std::string page(Page, 'f');
        while (filler.write(page.data(), Page) && filler.flush()) {
        }
    }

    const SaveResult failed = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(failed.Failure, SaveFailure::Write);
    EXPECT_EQ(failed.Error, std::strerror(ENOSPC));
    EXPECT_FALSE(failed.BackupError.empty()) << "no room for the backup either, and the save went on";
    EXPECT_FALSE(fs::exists(Backup()));
    ASSERT_GT(failed.FailedRecord, 0);
    EXPECT_GT(
        BlockOffset(static_cast<std::size_t>(failed.FailedRecord), A) + BlockTable[failed.FailedRecord].Size,
        holeStart);
    std::vector<int> before(static_cast<std::size_t>(failed.FailedRecord));
    std::iota(before.begin(), before.end(), 0);
    EXPECT_EQ(failed.WrittenRecords, before);

    // Room again: the next save writes everything, without asking about the half-written block.
    fs::remove(Folder.Path() / "small" / "filler");
    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_TRUE(Questions.ChangedAsked.empty());
    EXPECT_EQ(ReadFile(Path), image) << "the blocks as loaded, the hole's zeros included";
    Connection.DisconnectGameFile();
}

#endif

// ---- The backup --------------------------------------------------------------------------------

TEST_F(SafeSaveTest, TheFirstSaveMakesTheBackupAndNoSaveReplacesOne) {
    Connect();
    const Bytes first = Edit(1, "ONE", Image);
    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    ASSERT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(saved.BackupPath, Backup().string());
    EXPECT_EQ(ReadFile(Backup()), Image);
    EXPECT_EQ(ReadFile(Path), first);

    Edit(2, "TWO", first);
    const SaveResult again = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(again.Ok);
    EXPECT_EQ(again.BackupPath, "");
    EXPECT_EQ(ReadFile(Backup()), Image) << "once per connection";

    // A new connection finds the backup there and leaves it.
    Connection.DisconnectGameFile();
    Connect();
    const SaveResult later = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(later.Ok);
    EXPECT_EQ(later.BackupPath, "");
    EXPECT_EQ(later.BackupError, "");
    EXPECT_EQ(ReadFile(Backup()), Image);
}

TEST_F(SafeSaveTest, ABackupThatCannotBeMadeDoesNotStopTheSave) {
    Connect();
    const Bytes edited = Edit(1, "EDIT", Image);
    // A folder no one may add a file to, not even root; the file in it can still be written.
    SaveResult saved;
    {
        const testkit::ImmutableFile folder(Folder.Path().string());
        if (!folder.Holds()) {
            GTEST_SKIP() << "the immutable attribute cannot be set here";
        }
        saved = Connection.SaveAllBlocks(Questions);
    }
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(saved.BackupPath, "");
    EXPECT_EQ(saved.BackupError, std::strerror(EPERM));
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_EQ(ReadFile(Path), edited);
}

// ---- Running out of memory ---------------------------------------------------------------------

TEST_F(SafeSaveTest, RunningOutOfMemoryReleasesEverything) {
    const int descriptors = OpenDescriptors();
    for (const int allocations : {0, 1, 80, 155}) {
        SCOPED_TRACE(allocations);
        ArrayAllocationsBeforeFailure = allocations;
        const ConnectResult result = Connection.ConnectGameFile(Path.string());
        ArrayAllocationsBeforeFailure = -1;
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Failure, ConnectFailure::OutOfMemory);
        EXPECT_FALSE(Connection.Connected());
        EXPECT_EQ(Connection.BlockCount(), 0);
        EXPECT_EQ(OpenDescriptors(), descriptors);
        EXPECT_TRUE(OtherProcessCanLock(Path)) << "the lock went with the stream";
    }
    Connect();
}

}  // namespace
}  // namespace glyphary
