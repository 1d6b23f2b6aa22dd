// SPDX-License-Identifier: GPL-3.0-or-later
// Saving that cannot hurt the user's file: refused files, the locks, a replaced or changed file, the
// room check before the first write, a write that fails half-way, the backup (killed, limited, out of
// room, refused, already there, of a sparse file), records that could not be read, and memory running out.
#include "connection.h"
#include "file_system.h"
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
#include <iterator>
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

#include <sys/file.h>

#include "immutable_file.h"
#include "small_mount.h"
#include "synthetic_exe.h"
#include "system_calls.h"
#include "test_support.h"

// Allocations fail on request, after a given number of them, so that a connect or a save runs out of
// memory half-way. Otherwise they go on as usual.
namespace {
std::atomic<int> AllocationsBeforeFailure{-1};
}  // namespace

void* operator new(std::size_t size) {
    if (AllocationsBeforeFailure.load() == 0) {
        throw std::bad_alloc();
    }
    if (AllocationsBeforeFailure.load() > 0) {
        AllocationsBeforeFailure.fetch_sub(1);
    }
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the replaced allocator sits on malloc itself.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

// Not inlined, so that the compiler does not take the free() for a mismatch of the operator new it sees.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);  // NOLINT(cppcoreguidelines-no-malloc): the pair of the malloc above
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t /*size*/) noexcept {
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
    bool SaveWithoutBackup(const std::string& backupPath, const std::string& reason,
                           FailureKind /*kind*/) override {
        BackupAsked.push_back(backupPath + ": " + reason);
        return BackupAnswer;
    }

    bool ReplacedAnswer = false;
    bool ChangedAnswer = false;
    bool BackupAnswer = false;
    std::vector<std::string> BackupAsked;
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
        std::copy(text.begin(), text.end(), Connection.Blocks()[row].Data);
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
// The two kinds of lock that programs put on a whole file, which on Linux do not see each other:
// a record lock (fcntl, lockf) and a whole-file lock (flock, as flock(1) takes).
enum class LockKind { Lockf, Flock };

void PrintTo(LockKind kind, std::ostream* out) {
    *out << (kind == LockKind::Lockf ? "lockf" : "flock");
}

// Takes a lock of `kind` on `descriptor`, waiting for it or not.
bool TakeLock(int descriptor, LockKind kind, bool wait) {
    if (kind == LockKind::Lockf) {
        return lockf(descriptor, wait ? F_LOCK : F_TLOCK, 0) == 0;
    }
    return flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0;
}

// A child process that holds a lock on the whole of a file until it is let go.
class LockingChild {
public:
    explicit LockingChild(const fs::path& path, LockKind kind = LockKind::Lockf) {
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
            const char locked = fd >= 0 && TakeLock(fd, kind, true) ? 'y' : 'n';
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

// Whether another process can take a lock of `kind` on the file now.
bool OtherProcessCanLock(const fs::path& path, LockKind kind = LockKind::Lockf) {
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        _exit(fd >= 0 && TakeLock(fd, kind, false) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LockTest : public SafeSaveTest, public testing::WithParamInterface<LockKind> {};

TEST_P(LockTest, AFileLockedByAnotherProgramIsNotConnected) {
    const LockKind kind = GetParam();
    {
        const LockingChild other(Path, kind);
        ASSERT_TRUE(other.Holds);
        const ConnectResult result = Connection.ConnectGameFile(Path.string());
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Failure, ConnectFailure::Locked);
        EXPECT_FALSE(Connection.Connected());
        EXPECT_EQ(Connection.BlockCount(), 0);
    }
    // Once the other program lets go, the file connects, and now it is the others who are refused.
    Connect();
    EXPECT_FALSE(OtherProcessCanLock(Path, kind));
    GameConnection second;
    EXPECT_EQ(second.ConnectGameFile(Path.string()).Failure, ConnectFailure::Locked);
    Connection.DisconnectGameFile();
    EXPECT_TRUE(OtherProcessCanLock(Path, kind));
    EXPECT_TRUE(second.ConnectGameFile(Path.string()).Ok);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LockTest, testing::Values(LockKind::Lockf, LockKind::Flock),
                         [](const testing::TestParamInfo<LockKind>& info) {
                             return std::string(info.param == LockKind::Lockf ? "Lockf" : "Flock");
                         });

// The open file is not handed down to programs started from this one, nor its lock with it.
TEST_F(SafeSaveTest, TheFileIsClosedOnExec) {
    Connect();
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        const int descriptor = std::stoi(entry.path().filename().string());
        if (testkit::IsFile(descriptor, Path.string())) {
            ++found;
            EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << descriptor;
        }
    }
    EXPECT_EQ(found, 1);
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

// What the save compares with is what this connection read, also when the blocks were only read so
// far, or first handed out for changing after the other program's change.
TEST_F(SafeSaveTest, ChangesMadeBeforeTheFirstEditAreFoundToo) {
    Connect();
    Patch(Path, BlockOffset(7, A), "THEIRS");
    EXPECT_EQ(Connection.SaveAllBlocks(Questions).ChangedRecords, std::vector<int>{7})
        << "no block changed yet";
    Patch(Path, BlockOffset(3, A), "THEIRS");
    const Bytes edited = Edit(1, "MINE", Image);
    const SaveResult declined = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(declined.Failure, SaveFailure::ChangedDeclined);
    EXPECT_EQ(declined.ChangedRecords, (std::vector<int>{3, 7}));

    Questions.ChangedAnswer = true;
    ASSERT_TRUE(Connection.SaveAllBlocks(Questions).Ok);
    EXPECT_EQ(ReadFile(Path), edited);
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

// A file on a 1 MiB memory file system whose stretch from `holeStart` to the end of the blocks is a
// hole, which needs room to be written, and the device then filled up.
class FullDeviceTest : public SafeSaveTest {
protected:
    void SetUp() override {
        SafeSaveTest::SetUp();
        Device.emplace((Folder.Path() / "small").string());
        if (!Device->Holds()) {
            GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
        }
        Path = Folder.Path() / "small" / "A.EXE";
    }

    void TearDown() override {
        Connection.DisconnectGameFile();
        Device.reset();
    }

    // Writes the image with every byte from `holeStart` to the end of the blocks left a hole.
    void WriteWithHole(std::uint32_t holeStart) {
        std::fill(Image.begin() + holeStart, Image.begin() + EndOfBlocks(), 0x00);
        const int fd = open(Path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, Image.data(), holeStart, 0), static_cast<ssize_t>(holeStart));
        const std::size_t tail = Image.size() - EndOfBlocks();
        ASSERT_EQ(pwrite(fd, Image.data() + EndOfBlocks(), tail, EndOfBlocks()), static_cast<ssize_t>(tail));
        close(fd);
    }

    void Fill() {
        std::ofstream filler(Filler(), std::ios::binary);
        const std::string page(Page, 'f');
        while (filler.write(page.data(), Page) && filler.flush()) {
        }
    }

    fs::path Filler() const { return Folder.Path() / "small" / "filler"; }

    static constexpr std::uint32_t Page = 4096;
    std::optional<testkit::SmallMount> Device;
};

TEST_F(FullDeviceTest, ABlockInAHoleThatFindsNoRoomStopsTheSaveBeforeItsFirstWrite) {
    // Record 2 is the first to reach into the hole, so that the room past the file's end is no issue.
    const std::uint32_t holeStart = (BlockOffset(2, A) / Page + 1) * Page;
    ASSERT_LT(holeStart, BlockOffset(2, A) + BlockTable[2].Size);
    WriteWithHole(holeStart);
    Connect();
    Fill();
    const Bytes edited = Edit(1, "EDIT", Image);

    const SaveResult failed = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(failed.Failure, SaveFailure::Preflight);
    EXPECT_EQ(failed.Error, std::strerror(ENOSPC));
    EXPECT_TRUE(failed.WrittenRecords.empty());
    EXPECT_EQ(ReadFile(Path), Image) << "no block half-written";
    EXPECT_FALSE(fs::exists(Backup()));

    // Room again: the next save writes everything, without asking about anything.
    fs::remove(Filler());
    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_TRUE(Questions.ChangedAsked.empty());
    EXPECT_EQ(ReadFile(Path), edited);
    EXPECT_EQ(ReadFile(Backup()), Image);
}

TEST_F(FullDeviceTest, ABackupWithoutRoomStopsTheSave) {
    WriteFile(Path, Image);
    Connect();
    const Bytes edited = Edit(1, "EDIT", Image);
    Fill();
    const SaveResult failed = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(failed.Failure, SaveFailure::BackupNoRoom);
    EXPECT_EQ(failed.Error, std::strerror(ENOSPC));
    EXPECT_EQ(ReadFile(Path), Image);
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_EQ(std::distance(fs::directory_iterator(Path.parent_path()), fs::directory_iterator()), 2)
        << "nothing left beside the file and the filler";

    fs::remove(Filler());
    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(saved.BackupPath, Backup().string()) << "the backup is still to be made";
    EXPECT_EQ(ReadFile(Backup()), Image);
    EXPECT_EQ(ReadFile(Path), edited);
}

// ---- Writes that fail all the same (a failing disk) --------------------------------------------

struct FailingWriteCase {
    const char* Name;
    bool FailsAgain;  // every later write into the file fails too, so nothing can be put back
};

void PrintTo(const FailingWriteCase& c, std::ostream* out) {
    *out << c.Name;
}

class FailingWriteTest : public SafeSaveTest, public testing::WithParamInterface<FailingWriteCase> {};

// Record 2's write stops after 170 of its bytes and then fails.
TEST_P(FailingWriteTest, TheReportIsWhatTheDiskHolds) {
    Connect();
    Bytes edited = Image;
    for (std::size_t row = 0; row < 3; ++row) {
        edited = Edit(row, testkit::RepeatedText("NEW", BlockTable[row].Size - 1), edited);
    }
    constexpr std::size_t Reached = 170;
    const std::string path = Path.string();
    const bool failsAgain = GetParam().FailsAgain;
    bool struck = false;
    bool failing = false;
    SaveResult failed;
    {
        const testkit::InjectedCalls calls([&](const testkit::Call& call) {
            using Action = testkit::Outcome::Action;
            if (call.Kind != testkit::CallKind::Write || !testkit::IsFile(call.Descriptor, path)) {
                return testkit::Outcome{};
            }
            if (call.Offset == BlockOffset(2, A) && !struck) {
                struck = true;
                failing = true;
                return testkit::Outcome{Action::Short, 0, Reached};
            }
            if (failing) {
                failing = failsAgain;
                return testkit::Outcome{Action::Fail, EIO, 0};
            }
            return testkit::Outcome{};
        });
        failed = Connection.SaveAllBlocks(Questions);
    }
    EXPECT_EQ(failed.Failure, SaveFailure::Write);
    EXPECT_EQ(failed.FailedRecord, 2);
    EXPECT_EQ(failed.Error, std::strerror(EIO));
    EXPECT_EQ(ReadFile(Backup()), Image) << "the backup was whole before the first write";
    if (failsAgain) {
        Bytes expected = Image;
        const std::ptrdiff_t two = BlockOffset(2, A);
        std::copy_n(edited.begin(), BlockOffset(1, A) + BlockTable[1].Size, expected.begin());
        std::copy_n(edited.begin() + two, Reached, expected.begin() + two);
        EXPECT_EQ(ReadFile(Path), expected);
        EXPECT_FALSE(failed.Restored);
        EXPECT_EQ(failed.WrittenRecords, (std::vector<int>{0, 1}));
        EXPECT_EQ(failed.PartlyWrittenRecords, std::vector<int>{2});
    } else {
        EXPECT_EQ(ReadFile(Path), Image) << "what was written went back";
        EXPECT_TRUE(failed.Restored);
        EXPECT_TRUE(failed.WrittenRecords.empty());
        EXPECT_TRUE(failed.PartlyWrittenRecords.empty());
    }

    // The next save knows what is on disk: no question about its own half-written block.
    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_TRUE(Questions.ChangedAsked.empty());
    EXPECT_EQ(ReadFile(Path), edited);
}

INSTANTIATE_TEST_SUITE_P(Writes, FailingWriteTest,
                         testing::Values(FailingWriteCase{"PutBack", false},
                                         FailingWriteCase{"FailsAgain", true}),
                         [](const testing::TestParamInfo<FailingWriteCase>& info) {
                             return std::string(info.param.Name);
                         });

// ---- Records that could not be read --------------------------------------------------------------

TEST_F(SafeSaveTest, ARecordThatCouldNotBeReadIsNeverWritten) {
    const std::string path = Path.string();
    ConnectResult connected;
    {
        const testkit::InjectedCalls calls([&](const testkit::Call& call) {
            const bool five = call.Kind == testkit::CallKind::Read && call.Offset == BlockOffset(5, A) &&
                              testkit::IsFile(call.Descriptor, path);
            return five ? testkit::Outcome{testkit::Outcome::Action::Fail, EIO, 0} : testkit::Outcome{};
        });
        connected = Connection.ConnectGameFile(path);
    }
    ASSERT_TRUE(connected.Ok);
    EXPECT_EQ(connected.ReadError, std::strerror(EIO));
    EXPECT_EQ(connected.UnreadRecords, std::vector<int>{5});
    Bytes expected = Edit(1, "EDIT", Image);
    std::copy_n("MINE", 4, Connection.Blocks()[5].Data);  // stored over the zeros shown

    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_TRUE(Questions.ChangedAsked.empty()) << "nobody else changed record 5";
    EXPECT_EQ(saved.UnreadRecords, std::vector<int>{5});
    EXPECT_EQ(std::count(saved.WrittenRecords.begin(), saved.WrittenRecords.end(), 5), 0);
    EXPECT_EQ(ReadFile(Path), expected) << "record 5 as it is on disk";
}

// A bad sector under record 48 fails every read of it, the save's too: the save reads the other
// records one by one for its check and writes them, and leaves record 48 as the disk holds it.
TEST_F(SafeSaveTest, ARecordThatCanNeverBeReadDoesNotStopTheSave) {
    const std::string path = Path.string();
    const testkit::InjectedCalls calls(testkit::FailingReadsOver(path, BlockOffset(48, A) + 3, 1, EIO));
    const ConnectResult connected = Connection.ConnectGameFile(path);
    ASSERT_TRUE(connected.Ok);
    EXPECT_EQ(connected.UnreadRecords, std::vector<int>{48});
    Bytes expected = Edit(1, "EDIT", Image);
    std::copy_n("MINE", 4, Connection.Blocks()[48].Data);

    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        const SaveResult saved = Connection.SaveAllBlocks(Questions);
        EXPECT_TRUE(saved.Ok) << saved.Error;
        EXPECT_EQ(saved.UnreadRecords, std::vector<int>{48});
        EXPECT_EQ(std::count(saved.WrittenRecords.begin(), saved.WrittenRecords.end(), 48), 0);
        EXPECT_EQ(saved.WrittenRecords.size(), BlockRowCount - 1);
        EXPECT_TRUE(Questions.ChangedAsked.empty());
        EXPECT_EQ(ReadFile(Path), expected) << "record 48 as it is on disk";
    }

    // Another program's change beside the bad sector is still found, record by record.
    Patch(Path, BlockOffset(47, A), "THEIRS");
    const SaveResult declined = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(declined.Failure, SaveFailure::ChangedDeclined);
    EXPECT_EQ(declined.ChangedRecords, std::vector<int>{47});
    EXPECT_EQ(ReadFile(Path), Patched(expected, 47, "THEIRS"));
}

// A record that was read at connecting but cannot be read now stops the save before it writes.
TEST_F(SafeSaveTest, ARecordThatWasReadButNowFailsStopsTheSave) {
    Connect();
    Edit(1, "EDIT", Image);
    const testkit::InjectedCalls calls(testkit::FailingReadsOver(Path.string(), BlockOffset(48, A), 1, EIO));
    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(saved.Failure, SaveFailure::Check);
    EXPECT_EQ(saved.Error, std::strerror(EIO));
    EXPECT_EQ(ReadFile(Path), Image);
}

// A write that fails beside a bad sector: what was written goes back, read back record by record.
TEST_F(SafeSaveTest, AFailedWriteBesideABadSectorIsPutBack) {
    const std::string path = Path.string();
    const testkit::CallHook badSector = testkit::FailingReadsOver(path, BlockOffset(48, A), 1, EIO);
    bool struck = false;
    const testkit::InjectedCalls calls([&](const testkit::Call& call) {
        if (call.Kind == testkit::CallKind::Write && call.Offset == BlockOffset(60, A) && !struck &&
            testkit::IsFile(call.Descriptor, path)) {
            struck = true;
            return testkit::Outcome{testkit::Outcome::Action::Fail, EIO, 0};
        }
        return badSector(call);
    });
    ASSERT_TRUE(Connection.ConnectGameFile(path).Ok);
    const Bytes edited = Edit(60, "EDIT", Edit(1, "EDIT", Image));
    const SaveResult failed = Connection.SaveAllBlocks(Questions);
    EXPECT_EQ(failed.Failure, SaveFailure::Write);
    EXPECT_EQ(failed.FailedRecord, 60);
    EXPECT_TRUE(failed.Restored);
    EXPECT_EQ(ReadFile(Path), Image);

    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_TRUE(Questions.ChangedAsked.empty()) << "the put-back is what the disk holds";
    EXPECT_EQ(ReadFile(Path), edited);
}

// ---- A file system that takes new room for every overwrite ---------------------------------------

struct CopyOnWriteCase {
    const char* Name;
    std::uint64_t Free;  // bytes free on the pretended btrfs
    bool Saves;
};

void PrintTo(const CopyOnWriteCase& c, std::ostream* out) {
    *out << c.Name << ": " << c.Free << " bytes free";
}

class CopyOnWriteTest : public SafeSaveTest, public testing::WithParamInterface<CopyOnWriteCase> {};

// On a nearly full btrfs every write takes new room and so does every putting back: the writes run
// out part-way and nothing can be put back. The save checks for the room first and writes nothing
// without it; the backup, a clone there, is whole either way.
TEST_P(CopyOnWriteTest, TheWritesAndTheirPuttingBackNeedRoomFirst) {
    Connect();
    const Bytes edited = Edit(100, "EDIT", Edit(50, "EDIT", Edit(1, "EDIT", Image)));
    const std::string path = Path.string();
    int writes = 0;
    SaveResult saved;
    {
        const testkit::PretendedCopyOnWrite room({4096, GetParam().Free});
        // What a full btrfs does to the writes that find no room: the first few go, the rest fail.
        const testkit::InjectedCalls calls([&](const testkit::Call& call) {
            const bool full = call.Kind == testkit::CallKind::Write &&
                              testkit::IsFile(call.Descriptor, path) && ++writes > 3 && !GetParam().Saves;
            return full ? testkit::Outcome{testkit::Outcome::Action::Fail, ENOSPC, 0} : testkit::Outcome{};
        });
        saved = Connection.SaveAllBlocks(Questions);
    }
    EXPECT_EQ(ReadFile(Backup()), Image);
    if (GetParam().Saves) {
        EXPECT_TRUE(saved.Ok) << saved.Error;
        EXPECT_EQ(ReadFile(Path), edited);
        return;
    }
    EXPECT_EQ(saved.Failure, SaveFailure::NoRoomToPutBack);
    EXPECT_EQ(saved.RoomFree, GetParam().Free);
    EXPECT_GT(saved.RoomNeeded, saved.RoomFree);
    EXPECT_EQ(saved.RoomNeeded % 8192U, 0U) << "whole 4096-byte blocks of the file system, twice";
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(ReadFile(Path), Image) << "nothing written";
    EXPECT_EQ(fs::file_size(Path), Image.size());

    // With room made, the next save writes everything; the backup made already stays.
    const SaveResult again = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(again.Ok) << again.Error;
    EXPECT_TRUE(again.BackupPath.empty());
    EXPECT_EQ(ReadFile(Path), edited);
    EXPECT_EQ(ReadFile(Backup()), Image);
}

INSTANTIATE_TEST_SUITE_P(Room, CopyOnWriteTest,
                         testing::Values(CopyOnWriteCase{"SixteenKiB", 16384, false},
                                         CopyOnWriteCase{"ThirtyTwoKiB", 32768, false},
                                         CopyOnWriteCase{"OneMiB", 1048576, true}),
                         [](const testing::TestParamInfo<CopyOnWriteCase>& info) {
                             return std::string(info.param.Name);
                         });

#endif

// ---- The backup --------------------------------------------------------------------------------

#ifndef _WIN32
// (Child processes killed half-way and file size limits are POSIX's.)
// The save of a child process, killed after the first `keep` bytes of the first write into the
// backup's copy (into any file but `path` itself, or with `underTheName` into the file named
// `<path>.bak`); the naming calls refused as `refusals` says.
void KillDuringTheBackup(const std::string& path, const testkit::Refusals& refusals, bool underTheName,
                         std::size_t keep) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        GameConnection connection;
        if (!connection.ConnectGameFile(path).Ok) {
            _exit(1);
        }
        const testkit::RefusedCalls refused(refusals);
        const testkit::InjectedCalls calls([&](const testkit::Call& call) {
            const bool backup = call.Kind == testkit::CallKind::Write &&
                                (underTheName ? testkit::IsFile(call.Descriptor, path + ".bak")
                                              : !testkit::IsFile(call.Descriptor, path));
            return backup ? testkit::Outcome{testkit::Outcome::Action::Kill, 0, keep} : testkit::Outcome{};
        });
        DeclineAllQuestions decline;
        connection.SaveAllBlocks(decline);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// What a killed program left at the backup's name: nothing, or a copy that is whole; also where the
// file system has no links and the copy is named by a rename.
TEST_F(SafeSaveTest, ABackupKilledHalfWayLeavesNothingUnderItsName) {
    for (const int linkRefusal : {0, EPERM}) {
        SCOPED_TRACE(linkRefusal == 0 ? "linked" : "renamed");
        KillDuringTheBackup(Path.string(), testkit::Refusals{linkRefusal, 0, 0, {}}, false, Image.size() / 2);
        EXPECT_FALSE(fs::exists(fs::symlink_status(Backup())));
        EXPECT_EQ(ReadFile(Path), Image);
        EXPECT_EQ(std::distance(fs::directory_iterator(Folder.Path()), fs::directory_iterator()), 1)
            << "no temporary copy left beside it either";

        Connect();
        const SaveResult saved = Connection.SaveAllBlocks(Questions);
        EXPECT_TRUE(saved.Ok) << saved.Error;
        EXPECT_EQ(saved.BackupPath, Backup().string());
        EXPECT_EQ(ReadFile(Backup()), Image);
        Connection.DisconnectGameFile();
        fs::remove(Backup());
    }
}

// Where the file system has neither links nor a rename that replaces nothing, the copy is written
// under its name: a kill leaves the file's first bytes there and nothing else, shorter than the
// file, and taking a record back from it finds only what it holds whole.
TEST_F(SafeSaveTest, ABackupKilledUnderItsNameIsTheFilesFirstBytesAndShorter) {
    // Cut in the middle of the blocks.
    KillDuringTheBackup(Path.string(), testkit::Refusals{EPERM, EINVAL, 0, {}}, true, BlockOffset(78, A) + 1);
    ASSERT_TRUE(fs::is_regular_file(Backup()));
    const Bytes cut = ReadFile(Backup());
    ASSERT_GT(cut.size(), 0U);
    ASSERT_LT(cut.size(), Image.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), Image.begin()));
    EXPECT_EQ(ReadFile(Path), Image);

    Connect();
    std::optional<std::size_t> inside;
    std::optional<std::size_t> past;
    for (std::size_t record = 0; record < Connection.Blocks().size(); ++record) {
        const TextBlock& block = Connection.Blocks()[record];
        (block.FileOffset + block.Size <= cut.size() ? inside : past) = record;
    }
    ASSERT_TRUE(inside.has_value() && past.has_value());
    BlockBuffer into;
    ASSERT_TRUE(Connection.ReadRecordOfBackup(*inside, into).Ok);
    EXPECT_EQ(BytesOf(into),
              Bytes(Image.begin() + into.FileOffset, Image.begin() + into.FileOffset + into.Size));
    EXPECT_EQ(Connection.ReadRecordOfBackup(*past, into).Failure, RecordReadFailure::TooShort);
}

// Where the file size limit lies between the end of the blocks and the end of the file, the blocks
// fit but the copy does not: the save writes nothing, and the program lives on to say so, even when
// it leaves the limit's signal as it comes.
TEST_F(SafeSaveTest, AFileSizeLimitBelowTheFilesLengthStopsTheSaveBeforeTheBackup) {
    ASSERT_GT(Image.size(), EndOfBlocks() + 10);
    const std::string path = Path.string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = EndOfBlocks() + 10;
        GameConnection connection;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || !connection.ConnectGameFile(path).Ok) {
            _exit(1);
        }
        std::copy_n("EDIT", 4, connection.Blocks()[1].Data);
        DeclineAllQuestions decline;
        const SaveResult result = connection.SaveAllBlocks(decline);
        _exit(result.Failure == SaveFailure::BackupNoRoom && result.Error == std::strerror(EFBIG) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadFile(Path), Image);
    EXPECT_FALSE(fs::exists(Backup()));
}
#endif

#ifndef _WIN32
// (The calls of a file system without links are refused through the Linux system calls.)
struct NoLinksCase {
    const char* Name;
    testkit::Refusals Refusals;
};

void PrintTo(const NoLinksCase& c, std::ostream* out) {
    *out << c.Name;
}

class NoLinksTest : public SafeSaveTest, public testing::WithParamInterface<NoLinksCase> {};

// FAT and exFAT name no file by a link, some drivers refuse a rename that replaces nothing or the
// permission bits: the backup is made all the same, whole and without a question, and nothing is
// left beside it.
TEST_P(NoLinksTest, TheBackupIsMadeWholeWithoutAQuestion) {
    Connect();
    const Bytes edited = Edit(1, "EDIT", Image);
    SaveResult saved;
    {
        const testkit::RefusedCalls refused(GetParam().Refusals);
        saved = Connection.SaveAllBlocks(Questions);
    }
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(Questions.BackupAsked, std::vector<std::string>{});
    EXPECT_EQ(saved.BackupPath, Backup().string());
    EXPECT_EQ(ReadFile(Backup()), Image);
    EXPECT_EQ(ReadFile(Path), edited);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.EXE", "A.EXE.bak"}));
    if (GetParam().Refusals.ChangeMode == 0) {
        EXPECT_EQ(fs::status(Backup()).permissions(), fs::status(Path).permissions());
    }
}

const std::vector<NoLinksCase> NoLinksCases = {
    {"LinkNotPermitted", {EPERM, 0, 0, {}}},
    {"LinkNotSupported", {EOPNOTSUPP, 0, 0, {}}},
    {"LinkMissing", {ENOSYS, 0, 0, {}}},
    {"LinkAcrossDevices", {EXDEV, 0, 0, {}}},
    {"TooManyLinks", {EMLINK, 0, 0, {}}},
    {"NoRenameFlags", {EPERM, EINVAL, 0, {}}},
    {"NoRenameCall", {EPERM, ENOSYS, 0, {}}},
    {"NoModeCall", {EPERM, 0, ENOSYS, {}}},
    {"NoModeUnderTheName", {EPERM, EINVAL, EPERM, {}}},
};

INSTANTIATE_TEST_SUITE_P(Refusals, NoLinksTest, testing::ValuesIn(NoLinksCases),
                         [](const testing::TestParamInfo<NoLinksCase>& info) {
                             return std::string(info.param.Name);
                         });

// A rename that replaces nothing finds the name taken by another program after the copy was made:
// theirs stays, the save goes on, and the copy is not left beside it.
TEST_F(SafeSaveTest, ANameTakenBeforeTheRenameIsLeftToItsMaker) {
    const Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    Connect();
    const Bytes edited = Edit(1, "EDIT", Image);
    SaveResult saved;
    {
        const testkit::RefusedCalls refused(
            testkit::Refusals{EPERM, 0, 0, [&] { WriteFile(Backup(), theirs); }});
        saved = Connection.SaveAllBlocks(Questions);
    }
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(saved.BackupExisting, Backup().string());
    EXPECT_EQ(ReadFile(Backup()), theirs);
    EXPECT_EQ(ReadFile(Path), edited);
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder.Path()), fs::directory_iterator()), 2);
}
#endif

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
    EXPECT_EQ(again.BackupExisting, "") << "its own backup is no news";
    EXPECT_EQ(ReadFile(Backup()), Image) << "once per connection";
}

// What already has the backup's name at the first save of a connection.
struct ExistingCase {
    const char* Name;
    void (*Make)(const fs::path& backup, const fs::path& folder);
};

void PrintTo(const ExistingCase& c, std::ostream* out) {
    *out << c.Name;
}

class ExistingBackupTest : public SafeSaveTest, public testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingBackupTest, IsSaidOnceAndNeverFollowed) {
    const fs::path target = Folder.Path() / "elsewhere";
    GetParam().Make(Backup(), Folder.Path());
    const auto before = fs::symlink_status(Backup()).type();
    const Bytes targetBefore = ReadFile(target);
    Connect();
    const Bytes edited = Edit(1, "EDIT", Image);
    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(saved.BackupPath, "");
    EXPECT_EQ(saved.BackupError, "");
    EXPECT_EQ(saved.BackupExisting, Backup().string());
    EXPECT_EQ(ReadFile(Path), edited);
    EXPECT_EQ(fs::symlink_status(Backup()).type(), before);
    EXPECT_EQ(ReadFile(target), targetBefore) << "a link's target is left alone";
    EXPECT_EQ(fs::exists(target), !targetBefore.empty());

    const SaveResult again = Connection.SaveAllBlocks(Questions);
    EXPECT_TRUE(again.Ok);
    EXPECT_EQ(again.BackupExisting, "") << "said once per connection";

    Connection.DisconnectGameFile();
    Connect();
    EXPECT_EQ(Connection.SaveAllBlocks(Questions).BackupExisting, Backup().string())
        << "and once again in the next";
}

const std::vector<ExistingCase> ExistingCases = {
    ExistingCase{"File",
                 [](const fs::path& backup, const fs::path&) {
                     WriteFile(backup, Bytes{'o', 'l', 'd'});
                 }},
#ifndef _WIN32
    // Windows makes symbolic links only for the privileged.
    ExistingCase{"LinkToAFile",
                 [](const fs::path& backup, const fs::path& folder) {
                     WriteFile(folder / "elsewhere", Bytes{'t', 'h', 'e', 'i', 'r', 's'});
                     fs::create_symlink(folder / "elsewhere", backup);
                 }},
    ExistingCase{"DanglingLink",
                 [](const fs::path& backup, const fs::path& folder) {
                     fs::create_symlink(folder / "elsewhere", backup);
                 }},
#endif
    ExistingCase{"Folder", [](const fs::path& backup, const fs::path&) { fs::create_directory(backup); }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ExistingBackupTest, testing::ValuesIn(ExistingCases),
                         [](const testing::TestParamInfo<ExistingCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST_F(SafeSaveTest, ABackupRefusedForAnotherReasonIsAskedAbout) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Connect();
        const Bytes edited = Edit(1, "EDIT", Image);
        Questions.BackupAnswer = yes;
        Questions.BackupAsked.clear();
        SaveResult saved;
        {
            // A folder no one may add a file to, not even root; the file in it can still be written.
            const testkit::ImmutableFile folder(Folder.Path().string());
            if (!folder.Holds()) {
                GTEST_SKIP() << "the immutable attribute cannot be set here";
            }
            saved = Connection.SaveAllBlocks(Questions);
        }
        EXPECT_EQ(Questions.BackupAsked,
                  (std::vector<std::string>{Backup().string() + ": " + std::strerror(EPERM)}));
        EXPECT_EQ(saved.BackupPath, "");
        EXPECT_EQ(saved.BackupError, std::strerror(EPERM));
        EXPECT_FALSE(fs::exists(Backup()));
        if (yes) {
            EXPECT_TRUE(saved.Ok) << saved.Error;
            EXPECT_EQ(ReadFile(Path), edited);
        } else {
            EXPECT_EQ(saved.Failure, SaveFailure::BackupDeclined);
            EXPECT_EQ(ReadFile(Path), Image);
        }
        Connection.DisconnectGameFile();
        WriteFile(Path, Image);
    }
}

TEST_F(SafeSaveTest, NoBackupIsMadeWhenNoneIsWanted) {
    Connect();
    const Bytes edited = Edit(1, "EDIT", Image);
    const SaveResult saved = Connection.SaveAllBlocks(Questions, true, BackupMode::Skip);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(saved.BackupPath, "");
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_EQ(ReadFile(Path), edited);
    EXPECT_EQ(Connection.SaveAllBlocks(Questions).BackupPath, "") << "the file is no longer the original";
}

#ifndef _WIN32
// A file with a long hole: its backup holds the same bytes and has the same hole (the Windows backup
// is a plain copy of every byte).
TEST_F(SafeSaveTest, TheBackupOfASparseFileKeepsItsHoles) {
    constexpr std::uint64_t Hole = std::uint64_t{64} << 20;
    {
        const int fd = open(Path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "end", 3, static_cast<off_t>(Hole)), 3);
        close(fd);
    }
    Connect();
    const SaveResult saved = Connection.SaveAllBlocks(Questions);
    ASSERT_TRUE(saved.Ok) << saved.Error;
    EXPECT_EQ(ReadFile(Backup()), ReadFile(Path));
    struct stat original {};
    struct stat backup {};
    ASSERT_EQ(stat(Path.c_str(), &original), 0);
    ASSERT_EQ(stat(Backup().c_str(), &backup), 0);
    EXPECT_EQ(backup.st_size, original.st_size);
    EXPECT_LE(backup.st_blocks, original.st_blocks + 64) << "the hole copied as data";
}
#endif

// ---- Running out of memory ---------------------------------------------------------------------

// Memory that runs out at each allocation of a connect in turn: every connect that fails leaves no
// block, no descriptor and no lock behind, until one has all it needs and connects.
TEST_F(SafeSaveTest, RunningOutOfMemoryReleasesEverything) {
    const int descriptors = OpenDescriptors();
    const std::string path = Path.string();
    int failures = 0;
    for (int allocations = 0; allocations < 100; ++allocations) {
        SCOPED_TRACE(allocations);
        GameConnection connection;
        AllocationsBeforeFailure = allocations;
        const ConnectResult result = connection.ConnectGameFile(path);
        AllocationsBeforeFailure = -1;
        if (result.Ok) {
            EXPECT_EQ(connection.BlockCount(), static_cast<int>(BlockRowCount));
            break;
        }
        ++failures;
        EXPECT_EQ(result.Failure, ConnectFailure::OutOfMemory);
        EXPECT_FALSE(connection.Connected());
        EXPECT_EQ(connection.BlockCount(), 0);
        EXPECT_EQ(OpenDescriptors(), descriptors);
        EXPECT_TRUE(OtherProcessCanLock(Path)) << "the lock went with the stream";
    }
    EXPECT_GT(failures, 1) << "the connect allocates its image and its copy of the disk";
    Connect();
}

// Memory that runs out at each allocation of a save in turn: every save that fails writes nothing and
// leaves no file and no descriptor behind, until one has all it needs and writes everything.
TEST_F(SafeSaveTest, ASaveThatRunsOutOfMemoryWritesNothing) {
    const int descriptors = OpenDescriptors();
    int failures = 0;
    for (int allocations = 0; allocations < 100; ++allocations) {
        SCOPED_TRACE(allocations);
        Connect();
        const Bytes edited = Edit(1, "EDIT", Image);
        AllocationsBeforeFailure = allocations;
        const SaveResult result = Connection.SaveAllBlocks(Questions);
        AllocationsBeforeFailure = -1;
        Connection.DisconnectGameFile();
        if (result.Ok) {
            EXPECT_EQ(ReadFile(Path), edited);
            EXPECT_EQ(ReadFile(Backup()), Image);
            break;
        }
        ++failures;
        EXPECT_EQ(result.Failure, SaveFailure::OutOfMemory);
        EXPECT_EQ(ReadFile(Path), Image);
        for (const auto& entry : fs::directory_iterator(Folder.Path())) {
            EXPECT_EQ(entry.path(), Path) << "no backup, no temporary file";
        }
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
    EXPECT_GT(failures, 3) << "the save allocates before its first write";
}

}  // namespace
}  // namespace glyphary
