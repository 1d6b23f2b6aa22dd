// SPDX-License-Identifier: GPL-3.0-or-later
// What changed in a connection: records stored and saved against the file as connected, and a record
// read back from the file or its backup without disturbing the connection.
#include "record_changes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "connection.h"
#include "synthetic_exe.h"
#ifndef _WIN32
#include "system_calls.h"
#endif
#include "test_support.h"

namespace glyphary {
namespace {

namespace fs = std::filesystem;

constexpr GameEdition A = GameEdition::EditionA;

class RecordChangesTest : public testing::Test {
protected:
    void SetUp() override {
        Path = (Folder.Path() / "A.EXE").string();
        testkit::WriteFile(Path, testkit::SyntheticExe(A, testkit::BlockFill::Distinct));
        ASSERT_TRUE(Connection.ConnectGameFile(Path).Ok);
    }
    void TearDown() override { Connection.DisconnectGameFile(); }

    TextBlock Block(std::size_t record) { return Connection.Blocks()[record]; }
    RecordChange Of(std::size_t record) const { return ChangeOfRecord(Connection, record); }
    // `record` stored with its byte `at` inverted.
    void Flip(std::size_t record, std::size_t at = 0) {
        Bytes bytes = BytesOf(Block(record));
        bytes[at] ^= 0xFF;
        Connection.StoreRecordBytes(record, bytes);
    }

    testkit::TempFolder Folder;
    std::string Path;
    GameConnection Connection;
    DeclineAllQuestions Decline;
};

TEST_F(RecordChangesTest, StoreAndSaveMoveARecordThroughItsStates) {
    EXPECT_EQ(Of(3), RecordChange::None);
    const Bytes original = BytesOf(Block(3));

    Flip(3);
    EXPECT_EQ(Of(3), RecordChange::Stored);
    EXPECT_EQ(Of(4), RecordChange::None);
    EXPECT_EQ(UnsavedRecords(Connection), std::vector<int>{3});
    EXPECT_EQ(Connection.ChangeCount(3), 1U);
    EXPECT_EQ(Connection.ChangeCount(4), 0U);

    const SaveResult saved = Connection.SaveAllBlocks(Decline, false, BackupMode::Skip);
    ASSERT_TRUE(saved.Ok);
    EXPECT_EQ(Of(3), RecordChange::Saved);
    EXPECT_EQ(Of(4), RecordChange::None);
    EXPECT_TRUE(UnsavedRecords(Connection).empty());

    // Back to the bytes it was connected with: the file still holds the saved ones.
    Connection.StoreRecordBytes(3, original);
    EXPECT_EQ(Connection.ChangeCount(3), 2U);
    EXPECT_EQ(Of(3), RecordChange::Stored);
    ASSERT_TRUE(Connection.SaveAllBlocks(Decline, false, BackupMode::Skip).Ok);
    EXPECT_EQ(Of(3), RecordChange::None);

    Flip(3);
    ASSERT_TRUE(Connection.DisconnectGameFile().Ok);
    EXPECT_EQ(Of(3), RecordChange::None);
    EXPECT_EQ(Connection.ChangeCount(3), 0U);
    EXPECT_TRUE(UnsavedRecords(Connection).empty());

    // A new connection to the file starts from what it holds now.
    ASSERT_TRUE(Connection.ConnectGameFile(Path).Ok);
    EXPECT_EQ(Of(3), RecordChange::None);
    EXPECT_EQ(Connection.ChangeCount(3), 0U);
}

#ifndef _WIN32
// A save that failed part-way names what the disk holds: written records are saved, a record written
// in part is unsaved whatever its bytes, the rest keep their state.
TEST_F(RecordChangesTest, FailedSaveCountsOnlyWhatReachedTheFile) {
    Flip(1);
    Flip(2);
    Flip(2, Block(2).Size - 1);
    Flip(5);
    SaveResult failed;
    {
        bool failing = false;
        const testkit::InjectedCalls calls([&](const testkit::Call& call) {
            using Action = testkit::Outcome::Action;
            if (call.Kind != testkit::CallKind::Write || !testkit::IsFile(call.Descriptor, Path)) {
                return testkit::Outcome{};
            }
            // Record 2's first byte reaches the disk, then nothing more, not even the putting back.
            if (call.Offset == Block(2).FileOffset && !failing) {
                failing = true;
                return testkit::Outcome{Action::Short, 0, 1};
            }
            return failing ? testkit::Outcome{Action::Fail, EIO, 0} : testkit::Outcome{};
        });
        failed = Connection.SaveAllBlocks(Decline, false, BackupMode::Skip);
    }
    ASSERT_EQ(failed.Failure, SaveFailure::Write);
    ASSERT_EQ(failed.WrittenRecords, (std::vector<int>{0, 1}));
    ASSERT_EQ(failed.PartlyWrittenRecords, std::vector<int>{2});
    EXPECT_EQ(Of(0), RecordChange::None);
    EXPECT_EQ(Of(1), RecordChange::Saved);
    EXPECT_EQ(Of(2), RecordChange::Stored);
    EXPECT_EQ(Of(5), RecordChange::Stored);

    Flip(2);
    Flip(2, Block(2).Size - 1);  // as connected, but the disk holds neither
    EXPECT_EQ(Of(2), RecordChange::Stored);
    EXPECT_EQ(UnsavedRecords(Connection), (std::vector<int>{2, 5}));
}
#endif

TEST_F(RecordChangesTest, RecordOnDiskIsReadAsTheFileHoldsItNow) {
    Block(7).Data[0] ^= 0xFF;
    const Bytes saved = BytesOf(Block(7));
    ASSERT_TRUE(Connection.SaveAllBlocks(Decline, false, BackupMode::Skip).Ok);
    Block(7).Data[1] ^= 0xFF;
    const Bytes stored = BytesOf(Block(7));

    BlockBuffer read;
    const RecordReadResult result = Connection.ReadRecordOnDisk(7, read);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(read.Size, Block(7).Size);
    EXPECT_EQ(read.FileOffset, Block(7).FileOffset);
    EXPECT_EQ(BytesOf(read), saved);
    EXPECT_EQ(BytesOf(Block(7)), stored);
}

#ifndef _WIN32
// Windows lets no other program write into a connected file.
TEST_F(RecordChangesTest, ReadingAnotherProgramsChangeLeavesTheSavesCheckAlone) {
    Bytes image = testkit::ReadFile(Path);
    image[Block(7).FileOffset] ^= 0x55;
    testkit::WriteFile(Path, image);

    BlockBuffer read;
    ASSERT_TRUE(Connection.ReadRecordOnDisk(7, read).Ok);
    EXPECT_EQ(BytesOf(read), Bytes(image.begin() + Block(7).FileOffset,
                                   image.begin() + Block(7).FileOffset + Block(7).Size));
    const SaveResult saved = Connection.SaveAllBlocks(Decline, false, BackupMode::Skip);
    EXPECT_EQ(saved.Failure, SaveFailure::ChangedDeclined);
    EXPECT_EQ(saved.ChangedRecords, std::vector<int>{7});
}
#endif

TEST_F(RecordChangesTest, RecordPastTheEndOfTheFileReadsAsZeros) {
    const std::size_t last = BlockRowCount - 1;
    Bytes image = testkit::ReadFile(Path);
    const Bytes whole(image.begin() + Block(last).FileOffset,
                      image.begin() + Block(last).FileOffset + Block(last).Size);
    Connection.DisconnectGameFile();
    image.resize(BlockTable[last].OffsetA + 2);
    testkit::WriteFile(Path, image);
    ASSERT_TRUE(Connection.ConnectGameFile(Path).Ok);

    BlockBuffer read;
    ASSERT_TRUE(Connection.ReadRecordOnDisk(last, read).Ok);
    Bytes expected(whole.size(), 0);
    std::copy_n(whole.begin(), 2, expected.begin());
    EXPECT_EQ(BytesOf(read), expected);
}

TEST_F(RecordChangesTest, BackupIsReadAtTheRecordsOffsetOrRefused) {
    BlockBuffer read;
    RecordReadResult result = Connection.ReadRecordOfBackup(7, read);
    EXPECT_EQ(result.Failure, RecordReadFailure::OpenFailed);
#ifndef _WIN32
    EXPECT_EQ(result.Error, std::strerror(ENOENT));
#endif
    EXPECT_FALSE(result.Error.empty());

    Bytes backup = testkit::SyntheticExe(A, testkit::BlockFill::GameText);
    testkit::WriteFile(Path + ".bak", backup);
    result = Connection.ReadRecordOfBackup(7, read);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(BytesOf(read), Bytes(backup.begin() + Block(7).FileOffset,
                                   backup.begin() + Block(7).FileOffset + Block(7).Size));

    // A backup cut one byte short of the record's end holds no copy of it.
    backup.resize(Block(7).FileOffset + Block(7).Size - 1);
    testkit::WriteFile(Path + ".bak", backup);
    result = Connection.ReadRecordOfBackup(7, read);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Failure, RecordReadFailure::TooShort);
    EXPECT_TRUE(Connection.ReadRecordOfBackup(6, read).Ok);

#ifndef _WIN32
    // Windows refuses to open a folder at all (OpenFailed, access denied).
    fs::remove(Path + ".bak");
    fs::create_directory(Path + ".bak");
    EXPECT_EQ(Connection.ReadRecordOfBackup(7, read).Failure, RecordReadFailure::NotRegularFile);
#endif
}

#ifndef _WIN32
// A named pipe in the backup's place would keep an ordinary open waiting for a writer.
TEST_F(RecordChangesTest, PipeInTheBackupsPlaceIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((Path + ".bak").c_str(), 0600), 0);
    BlockBuffer read;
    EXPECT_EQ(Connection.ReadRecordOfBackup(7, read).Failure, RecordReadFailure::NotRegularFile);
}
#endif

TEST(RecordReadTest, NothingIsReadWithoutAConnection) {
    const GameConnection connection;
    BlockBuffer read;
    EXPECT_EQ(connection.ReadRecordOnDisk(0, read).Failure, RecordReadFailure::NotConnected);
    EXPECT_EQ(connection.ReadRecordOfBackup(0, read).Failure, RecordReadFailure::NotConnected);
}

}  // namespace
}  // namespace glyphary
