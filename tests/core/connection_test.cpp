// SPDX-License-Identifier: GPL-3.0-or-later
// The connection on small synthetic executables: loading, labels, saving in place, and every refusal.
#include "connection.h"
#include "file_system.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "immutable_file.h"
#include "notation.h"
#include "synthetic_exe.h"
#include "test_support.h"

namespace glyphary {
namespace {

namespace fs = std::filesystem;

using testkit::BlockFill;
using testkit::BlocksEnd;
using testkit::ReadFile;

// Image and expected blocks share one fill mode, here and in FillOf, so a test can work out what a
// row must hold without reading the file back.
Bytes GameImage(GameEdition edition) {
    return testkit::SyntheticExe(edition, BlockFill::Distinct);
}

// Takes no edition: a row is expected to hold the same bytes in both, and the edition only decides
// at which offset they lie.
Bytes FillOf(std::size_t row) {
    return testkit::SyntheticBlock(row, BlockFill::Distinct);
}

// The reason the core gives for `error`: strerror's text; on Windows the system's message for the
// error Windows gives there (a folder: access denied), in the user's language.
std::string ExpectedReason(int error) {
#ifdef _WIN32
    // Any code but ENOENT counts as access denied, so EISDIR and EACCES both give the one message
    // Windows has for them.
    const DWORD code = error == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    std::array<wchar_t, 512> text{};
    // The return value is the number of characters written, without the closing zero. On failure
    // it is 0, and the function then returns an empty string.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, text.data(), static_cast<DWORD>(text.size()), nullptr);
    // System messages end in a line break, which the expected reason leaves out. Testing the
    // length first keeps `length - 1` from wrapping round on an empty message.
    while (length > 0 &&
           (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) {
        --length;
    }
    // Going through a path turns the wide text into the narrow encoding that path strings use.
    return fs::path(std::wstring(text.data(), length)).string();
#else
    return std::strerror(error);
#endif
}

// Copies the bytes out block by block, so that a test can compare them after a save, or use them
// once a disconnect has emptied the connection.
std::vector<Bytes> Snapshot(const GameConnection& connection) {
    std::vector<Bytes> blocks;
    for (const TextBlock& block : connection.Blocks()) {
        blocks.push_back(BytesOf(block));
    }
    return blocks;
}

// Each test gets a fixture of its own, and with it a folder of its own, so files named A.EXE in
// different tests don't meet.
class ConnectionTest : public testing::Test {
protected:
    // The name is part of the test input, not just a label: the connection chooses the edition's
    // offsets by it.
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const fs::path path = Folder.Path() / name;
        testkit::WriteFile(path, bytes);
        return path.string();
    }

    static Bytes Read(const std::string& path) { return ReadFile(path); }

    // The state that both a refused connect and a disconnect must leave: no connection, a count of
    // zero and no blocks, all three agreeing.
    static void ExpectNotConnected(const GameConnection& connection) {
        EXPECT_FALSE(connection.Connected());
        EXPECT_EQ(connection.BlockCount(), 0);
        EXPECT_TRUE(connection.Blocks().empty());
    }

    // The folder goes last, after the guard has taken the immutable flag off its file.
    testkit::TempFolder Folder;
    // Empty except when the read-only test runs as root, which is the one place that fills it.
    std::optional<testkit::ImmutableFile> Immutable;
    DeclineAllQuestions Decline;
};

// ---- Loading -----------------------------------------------------------------------------------

struct EditionCase {
    // Becomes the suffix of the test's name, where gtest takes only letters, digits and
    // underscores. A file name with its dot would not do, hence a separate field.
    const char* Name;
    std::string FileName;
    GameEdition Edition;
};

// gtest finds this overload through the argument's type and uses it to show the parameter when a
// test fails.
void PrintTo(const EditionCase& c, std::ostream* out) {
    *out << c.Name << ": " << Escaped(c.FileName);
}

class ConnectEditionTest : public ConnectionTest, public testing::WithParamInterface<EditionCase> {};

// Checks the result of the connect, then the connection itself, then each block's size, offset and
// bytes against the table for the edition under test.
TEST_P(ConnectEditionTest, LoadsEveryBlockFromItsEditionsColumn) {
    const EditionCase& c = GetParam();
    const std::string path = Write(c.FileName, GameImage(c.Edition));
    GameConnection connection;
    const ConnectResult result = connection.ConnectGameFile(path);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Edition, c.Edition);
    EXPECT_EQ(connection.Edition(), c.Edition);
    EXPECT_EQ(result.ShortRecords, 0U);
    EXPECT_EQ(result.ReadError, "");
    EXPECT_TRUE(connection.Connected());
    // The literal fixes the number of blocks apart from the table's own constant. It is an ASSERT
    // because the loop below indexes Blocks() and must not run on a shorter list.
    ASSERT_EQ(connection.BlockCount(), 156);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const TextBlock& block = connection.Blocks()[row];
        EXPECT_EQ(block.Size, BlockTable[row].Size);
        EXPECT_EQ(block.FileOffset, BlockOffset(row, c.Edition));
        EXPECT_EQ(BytesOf(block), FillOf(row)) << "row " << row;
    }
}

// Compares the whole file, so a save that disturbed bytes between the blocks would fail here as
// surely as one that changed a block.
TEST_P(ConnectEditionTest, SaveRightAfterConnectLeavesTheFileIdentical) {
    const EditionCase& c = GetParam();
    const Bytes image = GameImage(c.Edition);
    const std::string path = Write(c.FileName, image);
    GameConnection connection;
    ASSERT_TRUE(connection.ConnectGameFile(path).Ok);
    const SaveResult saved = connection.SaveAllBlocks(Decline);
    EXPECT_TRUE(saved.Ok) << saved.Error;
    // Disconnecting comes before reading back, so the comparison sees the file as it is once the
    // connection has let go of it.
    EXPECT_TRUE(connection.DisconnectGameFile().Ok);
    EXPECT_EQ(Read(path), image);
}

INSTANTIATE_TEST_SUITE_P(Editions, ConnectEditionTest,
                         testing::Values(EditionCase{"A", "A.EXE", GameEdition::EditionA},
                                         EditionCase{"Acd", "ACD.EXE", GameEdition::EditionAcd},
                                         EditionCase{"AcdMixedCase", "Acd.Exe", GameEdition::EditionAcd}),
                         [](const testing::TestParamInfo<EditionCase>& info) {
                             return std::string(info.param.Name);
                         });

#ifndef _WIN32
// Loading needs the one descriptor of the connection's stream and no other (descriptor limits are
// POSIX's).
TEST_F(ConnectionTest, LoadsEveryBlockWithNoDescriptorToSpare) {
    const Bytes image = GameImage(GameEdition::EditionA);
    // The file must be written before the limit drops, because writing it takes a descriptor too.
    const std::string path = Write("A.EXE", image);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor is the one the connection's stream will get; none is left above it.
    const int lowestFree = open("/dev/null", O_RDONLY);
    ASSERT_GE(lowestFree, 0);
    // Frees the number again. The system hands out the lowest free one, so the next open in this
    // process gets exactly this number.
    close(lowestFree);
    rlimit tight = saved;
    // The limit is one more than the highest number allowed. If the lowest free descriptor is 3,
    // the limit becomes 4: number 3 can still be opened, 4 can't. Only the soft limit changes, so
    // it can be raised again without privileges.
    tight.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    GameConnection connection;
    const ConnectResult result = connection.ConnectGameFile(path);
    // Must run while the connection is still open. Its stream then holds the last allowed number,
    // so dup has none to give and returns -1.
    const int spare = dup(STDERR_FILENO);  // shows the limit held during the connect
    // The limit goes back before the results are checked: a failing ASSERT leaves the test at
    // once, and the lowered limit would then hamper the tests that follow in the same process.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    // Only reached with a descriptor if the limit didn't hold. It is closed here so that the
    // failure reported below doesn't also leak it.
    if (spare >= 0) {
        close(spare);
    }
    EXPECT_LT(spare, 0);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.ShortRecords, 0U);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        EXPECT_EQ(BytesOf(connection.Blocks()[row]), FillOf(row)) << "row " << row;
    }
    // Saving happens under the normal limit again; only the connect is held to a single
    // descriptor.
    ASSERT_TRUE(connection.SaveAllBlocks(Decline).Ok);
    ASSERT_TRUE(connection.DisconnectGameFile().Ok);
    EXPECT_EQ(Read(path), image);
}
#endif

TEST_F(ConnectionTest, TheNameNotTheContentChoosesTheColumn) {
    // An A.EXE image under the name ACD.EXE is read at the ACD.EXE offsets.
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string path = Write("ACD.EXE", image);
    GameConnection connection;
    ASSERT_TRUE(connection.ConnectGameFile(path).Ok);
    const TextBlock& block = connection.Blocks()[140];
    EXPECT_EQ(block.FileOffset, BlockTable[140].OffsetAcd);
    // The expected bytes are cut from the image at the ACD.EXE offset. FillOf(140) would be wrong
    // here, since the image has that fill at the A.EXE offset instead.
    const auto from = image.begin() + BlockTable[140].OffsetAcd;
    EXPECT_EQ(BytesOf(block), Bytes(from, from + block.Size));
}

TEST_F(ConnectionTest, EditedBlocksChangeOnlyTheirOwnBytes) {
    Bytes image = GameImage(GameEdition::EditionA);
    const std::string path = Write("A.EXE", image);
    GameConnection connection;
    ASSERT_TRUE(connection.ConnectGameFile(path).Ok);
    // One block early in the file and the last one in it.
    connection.StoreRecordText(140, "Hello<0x0D><0xFB=12>");
    // A lone asterisk stands for an empty text and is stored as a single zero byte.
    connection.StoreRecordText(139, "*");
    ASSERT_TRUE(connection.SaveAllBlocks(Decline).Ok);
    ASSERT_TRUE(connection.DisconnectGameFile().Ok);

    for (const std::size_t row : {140, 139}) {
        const Bytes block = row == 140 ? Bytes{'H', 'e', 'l', 'l', 'o', 0x0D, 0xFB, 0x0C} : Bytes{0x00};
        // The block is cleared over its full size before the new bytes go in, because a stored
        // text shorter than its block is followed by zeros, not by what was left of the old text.
        std::fill_n(image.begin() + BlockTable[row].OffsetA, BlockTable[row].Size, 0x00);
        std::copy(block.begin(), block.end(), image.begin() + BlockTable[row].OffsetA);
    }
    // The rest of `image` is untouched, so equality also shows that the other blocks and the bytes
    // between them did not change.
    EXPECT_EQ(Read(path), image);
}

// The block as on disk is what was read until a save writes the record, also once it was stored.
TEST_F(ConnectionTest, TheBlockOnDiskIsWhatWasReadUntilASaveWritesIt) {
    const std::string path = Write("A.EXE", GameImage(GameEdition::EditionA));
    GameConnection connection;
    ASSERT_TRUE(connection.ConnectGameFile(path).Ok);
    EXPECT_EQ(BytesOf(connection.BlockOnDisk(3)), FillOf(3)) << "before any change";
    connection.StoreRecordText(3, "Mine");
    EXPECT_EQ(BytesOf(connection.BlockOnDisk(3)), FillOf(3)) << "changed in memory only";
    ASSERT_TRUE(connection.SaveAllBlocks(Decline).Ok);
    // The copy of the block as on disk is renewed by the save, and must keep its place in the
    // file, not just its bytes.
    EXPECT_EQ(connection.BlockOnDisk(3).FileOffset, BlockTable[3].OffsetA);
    EXPECT_EQ(BytesOf(connection.BlockOnDisk(3)), BytesOf(connection.Blocks()[3])) << "saved";
    // One past the last row: the answer is a block of size zero, not an error.
    EXPECT_TRUE(connection.BlockOnDisk(BlockRowCount).Size == 0);
}

struct ShortCase {
    const char* Name;
    std::uint32_t Length;  // of the A.EXE image
};

void PrintTo(const ShortCase& c, std::ostream* out) {
    *out << c.Name << ": " << c.Length << " bytes";
}

class ShortFileTest : public ConnectionTest, public testing::WithParamInterface<ShortCase> {};

// A file that ends too early still connects. The test works out from the table which blocks are
// cut and how far, then checks both the loaded blocks and the file that a save makes of them.
TEST_P(ShortFileTest, RecordsPastTheEndAreCountedAndKeepTheirZeros) {
    const std::uint32_t length = GetParam().Length;
    Bytes image = GameImage(GameEdition::EditionA);
    image.resize(length);
    const std::string path = Write("A.EXE", image);

    GameConnection connection;
    const ConnectResult result = connection.ConnectGameFile(path);
    ASSERT_TRUE(result.Ok) << result.Error;
    std::uint32_t expectedShort = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const std::uint32_t offset = BlockTable[row].OffsetA;
        Bytes expected = FillOf(row);
        // Counts a block that is cut as well as one that lies wholly past the end. A block ending
        // exactly at the file's length is complete and isn't counted.
        if (offset + BlockTable[row].Size > length) {
            ++expectedShort;
            // What lies inside the file is read; the rest stays zero.
            const std::uint32_t inside = offset >= length ? 0 : length - offset;
            std::fill(expected.begin() + inside, expected.end(), 0x00);
        }
        EXPECT_EQ(BytesOf(connection.Blocks()[row]), expected) << "row " << row;
    }
    EXPECT_EQ(result.ShortRecords, expectedShort);
    // Reaching the end of the file is reported through the count of short records alone, not as a
    // read error.
    EXPECT_EQ(result.ReadError, "");

    // Saving writes whole blocks, which lengthens the file to the end of the last one; the bytes
    // outside the blocks stay as they were, and the new stretch between blocks reads as zero.
    const std::vector<Bytes> blocks = Snapshot(connection);
    ASSERT_TRUE(connection.SaveAllBlocks(Decline).Ok);
    ASSERT_TRUE(connection.DisconnectGameFile().Ok);
    Bytes expected = image;
    // The maximum keeps the expected file from shrinking if the image reaches beyond the last
    // block; an empty image grows to the end of that block.
    expected.resize(std::max(length, BlocksEnd(GameEdition::EditionA)), 0x00);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        // Uses the copies taken before the disconnect, since the connection itself has no blocks
        // left by now.
        std::copy(blocks[row].begin(), blocks[row].end(), expected.begin() + BlockTable[row].OffsetA);
    }
    EXPECT_EQ(Read(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortFileTest,
                         testing::Values(ShortCase{"InsideLastBlock", 0x47F22 + 10},
                                         ShortCase{"AtRowHundred", 0x466E7}, ShortCase{"Empty", 0}),
                         [](const testing::TestParamInfo<ShortCase>& info) {
                             return std::string(info.param.Name);
                         });

// ---- Failures ----------------------------------------------------------------------------------

TEST_F(ConnectionTest, FileDeletedWhileConnectedCannotBeSaved) {
    const std::string path = Write("A.EXE", GameImage(GameEdition::EditionA));
    GameConnection connection;
    ASSERT_TRUE(connection.ConnectGameFile(path).Ok);
    const std::vector<Bytes> before = Snapshot(connection);
#ifdef _WIN32
    // Windows does not delete a file that is open: it stays, and the save goes on.
    std::error_code error;
    // The overload with an error code reports the refusal instead of throwing, which lets the test
    // check for it.
    EXPECT_FALSE(fs::remove(path, error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(connection.SaveAllBlocks(Decline).Ok);
    EXPECT_TRUE(connection.DisconnectGameFile().Ok);
    EXPECT_TRUE(fs::exists(path));
    // Ends the Windows run here, since the rest expects a file that is really gone.
    return;
#endif
    // On POSIX this removes only the name. The open stream still reaches the old data, so writing
    // through it could succeed without any file to show for it; the save has to notice that the
    // name is gone.
    ASSERT_TRUE(fs::remove(path));

    const SaveResult saved = connection.SaveAllBlocks(Decline);
    EXPECT_FALSE(saved.Ok);
    EXPECT_EQ(saved.Failure, SaveFailure::FileGone);
    // No single record is to blame when the file itself is missing, and -1 says so.
    EXPECT_EQ(saved.FailedRecord, -1);
    EXPECT_EQ(saved.Error, std::strerror(ENOENT));
    // A failed save leaves the blocks in memory as they were, so the user's texts aren't lost with
    // the file.
    EXPECT_EQ(Snapshot(connection), before);
    EXPECT_TRUE(connection.DisconnectGameFile().Ok);
    // Neither the failed save nor the disconnect may bring the file back.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ConnectionTest, MissingFileIsRefusedWithTheReason) {
    GameConnection connection;
    // Nothing was written to the folder, so the name points to no file.
    const ConnectResult result = connection.ConnectGameFile((Folder.Path() / "A.EXE").string());
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Failure, ConnectFailure::OpenFailed);
    EXPECT_EQ(result.Error, ExpectedReason(ENOENT));
    EXPECT_EQ(result.ErrorKind, FailureKind::NoSuchFile);
    ExpectNotConnected(connection);
    EXPECT_FALSE(fs::exists(Folder.Path() / "A.EXE")) << "update mode must not create the file";
}

TEST_F(ConnectionTest, FolderIsRefusedWithTheReason) {
    GameConnection connection;
    const ConnectResult result = connection.ConnectGameFile(Folder.Path().string());
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Failure, ConnectFailure::OpenFailed);
    // Windows opens no folder as a file and says access is denied.
    EXPECT_EQ(result.Error, ExpectedReason(EISDIR));
#ifdef _WIN32
    EXPECT_EQ(result.ErrorKind, FailureKind::AccessDenied);
#else
    // EISDIR has no kind of its own, so it falls under Other, as the table in KindOfErrorTest also
    // expects.
    EXPECT_EQ(result.ErrorKind, FailureKind::Other);
#endif
    ExpectNotConnected(connection);
}

TEST_F(ConnectionTest, ReadOnlyFileIsRefusedWithTheReason) {
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string path = Write("A.EXE", image);
#ifdef _WIN32
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    GameConnection readOnly;
    const ConnectResult refused = readOnly.ConnectGameFile(path);
    // Write access comes back before the result is looked at, so the skip and the checks below all
    // leave an ordinary file behind.
    fs::permissions(path, fs::perms::owner_all);
    if (refused.Ok) {
        GTEST_SKIP() << "wine run as root opens a read-only file for writing, which Windows refuses";
    }
    EXPECT_EQ(refused.Error, ExpectedReason(EACCES));
    ExpectNotConnected(readOnly);
    EXPECT_EQ(Read(path), image);
    return;
#else
    // The expected reason depends on what stops the write: missing permission bits give EACCES,
    // while the immutable flag used for root gives EPERM.
    int expectedError = EACCES;
    if (geteuid() == 0) {
        // Root ignores the permission bits; the immutable flag holds even against root.
        if (!Immutable.emplace(path).Holds()) {
            GTEST_SKIP() << "running as root, and this file system has no immutable flag";
        }
        expectedError = EPERM;
    } else {
        // The bits needn't be restored for the clean-up: on POSIX, deleting a file takes write
        // access to its folder, not to the file.
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    GameConnection connection;
    const ConnectResult result = connection.ConnectGameFile(path);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, std::strerror(expectedError));
    ExpectNotConnected(connection);
    // Both ways of blocking writes still allow reading, so the test can check that the refused
    // connect left the bytes alone.
    EXPECT_EQ(Read(path), image);
#endif
}

// ---- Disconnect and reconnect ------------------------------------------------------------------

TEST_F(ConnectionTest, DisconnectEmptiesAndAnotherEditionCanFollow) {
    const std::string pathA = Write("A.EXE", GameImage(GameEdition::EditionA));
    // The lower-case name must select the ACD.EXE offsets just as the upper-case one does.
    const std::string pathAcd = Write("acd.exe", GameImage(GameEdition::EditionAcd));
    GameConnection connection;
    ASSERT_TRUE(connection.ConnectGameFile(pathA).Ok);
    const ConnectResult twice = connection.ConnectGameFile(pathAcd);
    EXPECT_FALSE(twice.Ok) << "a second connection never opens over the first";
    EXPECT_EQ(twice.Failure, ConnectFailure::AlreadyConnected);
    // The refused second connect leaves the first one in place, along with its edition.
    EXPECT_EQ(connection.Edition(), GameEdition::EditionA);

    const CloseResult closed = connection.DisconnectGameFile();
    EXPECT_TRUE(closed.Ok) << closed.Error;
    ExpectNotConnected(connection);

    // The same object is used again, so this also shows that the disconnect left nothing behind
    // that would refuse or distort a new connect.
    ASSERT_TRUE(connection.ConnectGameFile(pathAcd).Ok);
    EXPECT_EQ(connection.Edition(), GameEdition::EditionAcd);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        EXPECT_EQ(connection.Blocks()[row].FileOffset, BlockTable[row].OffsetAcd);
        EXPECT_EQ(BytesOf(connection.Blocks()[row]), FillOf(row));
    }
    // Left connected: the destructor closes the stream.
}

// ---- Labels ------------------------------------------------------------------------------------

const std::string RecordWord = "\xC7\xE0\xEF\xE8\xF1\xFC \xB9";  // "Запись №"

struct LabelCase {
    const char* Name;
    std::size_t Record;
    std::string Text;  // the block's first bytes; the rest keeps the file's non-zero filler
    bool Terminate;    // a zero byte right after Text
    // What follows RecordWord in the full label: the record number and the text in square
    // brackets.
    std::string Label;
};

// Texts may hold control bytes, so they are escaped before they reach the test output.
void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.Name << ": record " << c.Record << ", " << Escaped(c.Text, ShownBytes);
}

class LabelTest : public ConnectionTest, public testing::WithParamInterface<LabelCase> {};

// The text ends at the first zero byte or at the end of the block. Beyond twenty bytes it is cut
// to twenty and followed by three dots: exactly twenty letters show in full, while a twenty-first
// brings the dots.
TEST_P(LabelTest, ShowsTheRawTextCutAtTwentyBytes) {
    const LabelCase& c = GetParam();
    GameConnection connection;
    ASSERT_TRUE(connection.ConnectGameFile(Write("A.EXE", GameImage(GameEdition::EditionA))).Ok);
    Bytes bytes(c.Text.begin(), c.Text.end());
    // Without the zero, a text that didn't fill its block would run on into the filler. The
    // unterminated cases therefore use texts as long as their blocks: 3 bytes in record 93 and 21
    // in record 42.
    if (c.Terminate) {
        bytes.push_back(0x00);
    }
    connection.StoreRecordBytes(c.Record, bytes);
    // The label is in the game's single-byte encoding, which a terminal may garble, so a failure
    // also prints it in hex.
    EXPECT_EQ(connection.BlockLabel(c.Record), RecordWord + c.Label) << Hex(connection.BlockLabel(c.Record));
}

// Exactly as long as the cut, so that adding one letter gives the shortest text that is shortened.
const std::string Twenty = "abcdefghijklmnopqrst";

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelTest,
    testing::Values(LabelCase{"TwentyBytes", 0, Twenty, true, "0 [" + Twenty + "]"},
                    LabelCase{"TwentyOneBytes", 12, Twenty + "u", true, "12 [" + Twenty + "...]"},
                    LabelCase{"ZeroFirstByte", 5, "", true, "5 []"},
                    LabelCase{"ControlBytesStayRaw", 155, "A\r\n*\xFA", true, "155 [A\r\n*\xFA]"},
                    LabelCase{"NoZeroInASmallBlock", 93, "xyz", false, "93 [xyz]"},
                    LabelCase{"NoZeroInATwentyOneByteBlock", 42, Twenty + "u", false,
                              "42 [" + Twenty + "...]"}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.Name); });

// ---- Edition by name ---------------------------------------------------------------------------

// The kinds of failure that the programs may word in their users' language; on Windows through the
// system's error codes that the C library stands for.
TEST(KindOfErrorTest, TheFailuresUsersMeetHaveAKindOfTheirOwn) {
    // The size is written out and must grow with the list. Raising it without adding a row would
    // leave a zeroed pair at the end, which would be tested as one more case.
    const std::array<std::pair<int, FailureKind>, 10> cases = {{
        {0, FailureKind::None},
        {ENOENT, FailureKind::NoSuchFile},
        {EACCES, FailureKind::AccessDenied},
        {EROFS, FailureKind::ReadOnlyFileSystem},
        {ENOSPC, FailureKind::NoSpace},
        {EFBIG, FailureKind::FileTooLarge},
        {EBUSY, FailureKind::Busy},
        {EIO, FailureKind::InputOutput},
        {ENOMEM, FailureKind::OutOfMemory},
        {EISDIR, FailureKind::Other},
    }};
    for (const auto& [error, kind] : cases) {
        EXPECT_EQ(KindOfError(error), kind) << error << ": " << std::strerror(error);
    }
}

// Only what follows the last separator counts, and both slashes separate on either platform.
// "ACD.EXE/" thus has an empty name and "ACD.EXE\A.EXE" is A.EXE. A trailing space or a further
// extension makes it a different name, and whatever isn't ACD.EXE, even an empty path, falls to
// EditionA.
TEST(EditionOfFileNameTest, OnlyTheBareNameAcdExeInAnyCaseIsAcd) {
    // The length is deduced here, so a new row needs no other change.
    const auto cases = std::to_array<std::pair<const char*, GameEdition>>({
        {"ACD.EXE", GameEdition::EditionAcd},
        {"acd.exe", GameEdition::EditionAcd},
        {"Acd.Exe", GameEdition::EditionAcd},
        {"/games/arena/ACD.EXE", GameEdition::EditionAcd},
        {"C:\\ARENA\\acd.EXE", GameEdition::EditionAcd},
        {"dir\\sub/aCd.exe", GameEdition::EditionAcd},
        {"A.EXE", GameEdition::EditionA},
        {"ARENA.EXE", GameEdition::EditionA},
        {"ACD.EXE.BAK", GameEdition::EditionA},
        {"XACD.EXE", GameEdition::EditionA},
        {"ACD.EXE/", GameEdition::EditionA},
        {"ACD.EXE\\A.EXE", GameEdition::EditionA},
        {"acd.exe ", GameEdition::EditionA},
        {"ACD", GameEdition::EditionA},
        {"", GameEdition::EditionA},
    });
    for (const auto& [path, edition] : cases) {
        EXPECT_EQ(EditionOfFileName(path), edition) << path;
    }
}

}  // namespace
}  // namespace glyphary
