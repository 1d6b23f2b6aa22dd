// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only load of an executable: the blocks at their edition's offsets, the refusals it shares
// with the connection, a read error as a failure, and another program's hold found by its locks.
#include "connection.h"
#include "file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "system_calls.h"
#endif

#include "immutable_file.h"
#include "synthetic_exe.h"
#include "test_support.h"

namespace glyphary {
namespace {

namespace fs = std::filesystem;

using testkit::BlockFill;

class ReadGameFileTest : public testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const fs::path path = Folder.Path() / name;
        testkit::WriteFile(path, bytes);
        return path.string();
    }

    testkit::TempFolder Folder;
    BlockImage Image;
};

// Each block as the file holds it at the offsets of `edition`, zeros past the file's end.
void ExpectBlocksOf(const BlockImage& image, const Bytes& file, GameEdition edition) {
    ASSERT_EQ(image.Blocks().size(), BlockRowCount);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const TextBlock& block = image.Blocks()[row];
        const std::uint32_t offset = BlockOffset(row, edition);
        ASSERT_EQ(block.FileOffset, offset);
        Bytes expected(block.Size, 0x00);
        for (std::size_t i = 0; i < block.Size && offset + i < file.size(); ++i) {
            expected[i] = file[offset + i];
        }
        EXPECT_EQ(BytesOf(block), expected) << "row " << row;
    }
}

TEST_F(ReadGameFileTest, ReadsTheEditionOfTheNameOrTheOneGiven) {
    const Bytes acd = testkit::SyntheticExe(GameEdition::EditionAcd, BlockFill::Distinct);
    const std::string path = Write("acd.exe", acd);
    const GameFileRead byName = ReadGameFile(path, Image);
    ASSERT_TRUE(byName.Ok) << byName.Error;
    EXPECT_EQ(byName.Edition, GameEdition::EditionAcd);
    EXPECT_EQ(byName.ShortRecords, 0U);
    EXPECT_FALSE(byName.HeldByAnotherWriter);
    ExpectBlocksOf(Image, acd, GameEdition::EditionAcd);

    // The same bytes read at the other edition's offsets, as --edition asks; its blocks end elsewhere.
    const GameFileRead given = ReadGameFile(path, GameEdition::EditionA, Image);
    ASSERT_TRUE(given.Ok) << given.Error;
    EXPECT_EQ(given.Edition, GameEdition::EditionA);
    ExpectBlocksOf(Image, acd, GameEdition::EditionA);
    EXPECT_LT(given.ZeroEndedBlocks, ExpectedZeroEndedBlocks);
}

TEST_F(ReadGameFileTest, RecordsPastTheEndOfAShortFileAreCountedAndReadAsZeros) {
    Bytes image = testkit::SyntheticExe(GameEdition::EditionA, BlockFill::GameText);
    image.resize(0x466E7);  // the beginning of record 100
    const std::string path = Write("A.EXE", image);
    const GameFileRead read = ReadGameFile(path, Image);
    ASSERT_TRUE(read.Ok) << read.Error;
    std::uint32_t past = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        past += BlockTable[row].OffsetA + BlockTable[row].Size > image.size() ? 1U : 0U;
    }
    EXPECT_GT(past, 0U);
    EXPECT_EQ(read.ShortRecords, past);
    ExpectBlocksOf(Image, image, GameEdition::EditionA);
}

#ifndef _WIN32
// A file that no update may open (read-only to root too, by its immutable flag) reads all the same.
// (The flag and root's rights are POSIX's; Windows has the read-only attribute, which the window's
// refusal tests cover.)
TEST_F(ReadGameFileTest, AFileThatCannotBeOpenedForUpdateIsRead) {
    const Bytes image = testkit::SyntheticExe(GameEdition::EditionA, BlockFill::Distinct);
    const std::string path = Write("A.EXE", image);
    std::optional<testkit::ImmutableFile> immutable;
    if (geteuid() == 0) {
        ASSERT_TRUE(immutable.emplace(path).Holds()) << "this file system has no immutable flag";
    } else {
        fs::permissions(path, fs::perms::owner_read);
    }
    GameConnection connection;
    ASSERT_FALSE(connection.ConnectGameFile(path).Ok);
    const GameFileRead read = ReadGameFile(path, Image);
    ASSERT_TRUE(read.Ok) << read.Error;
    ExpectBlocksOf(Image, image, GameEdition::EditionA);
}
#endif

// A file that the window holds connected (its write locks of both kinds, or on Windows its open that
// keeps other writers out) is read as it is on disk; the locks, or on Windows the open, tell that
// another program has it.
TEST_F(ReadGameFileTest, AFileHeldForEditingIsReadAndTheHoldIsTold) {
    const Bytes image = testkit::SyntheticExe(GameEdition::EditionA, BlockFill::Distinct);
    const std::string path = Write("A.EXE", image);
    {
        GameConnection window;
        ASSERT_TRUE(window.ConnectGameFile(path).Ok);
        const GameFileRead read = ReadGameFile(path, Image);
        ASSERT_TRUE(read.Ok) << read.Error;
        EXPECT_TRUE(read.HeldByAnotherWriter);
        ExpectBlocksOf(Image, image, GameEdition::EditionA);
    }
    // The read's own locks went with it: the window connects again afterwards.
    ASSERT_TRUE(ReadGameFile(path, Image).Ok);
    GameConnection window;
    EXPECT_TRUE(window.ConnectGameFile(path).Ok);
}

struct RefusalCase {
    const char* Name;
    ConnectFailure Failure;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.Name;
}

class ReadRefusalTest : public ReadGameFileTest, public testing::WithParamInterface<RefusalCase> {
protected:
    // The file each case is about: missing, a folder, a device or a pipe, a packed executable.
    std::string Subject() const {
        const std::string name = GetParam().Name;
        if (name == "Missing") {
            return (Folder.Path() / "A.EXE").string();
        }
        if (name == "Folder") {
            return Folder.Path().string();
        }
        if (name == "Device") {
#ifdef _WIN32
            return "NUL";
#else
            return "/dev/zero";
#endif
        }
        Bytes packed = testkit::SyntheticExe(GameEdition::EditionA, BlockFill::Distinct);
        // The MZ header of a packed executable: no relocations, the packer's entry point (IP 0x0100,
        // CS 0xFFF0).
        std::fill(packed.begin(), packed.begin() + PackedHeaderSize, std::uint8_t{0});
        packed[0] = 'M';
        packed[1] = 'Z';
        packed[21] = 0x01;
        packed[22] = 0xF0;
        packed[23] = 0xFF;
        return Write("A.EXE", packed);
    }
};

TEST_P(ReadRefusalTest, IsRefusedAsTheConnectionRefusesItAndLoadsNothing) {
    const std::string path = Subject();
    // Blocks of an earlier read do not survive a refusal.
    Write("B.EXE", testkit::SyntheticExe(GameEdition::EditionA, BlockFill::Distinct));
    ASSERT_TRUE(ReadGameFile((Folder.Path() / "B.EXE").string(), Image).Ok);

    const GameFileRead read = ReadGameFile(path, Image);
    EXPECT_FALSE(read.Ok);
    EXPECT_EQ(read.Failure, GetParam().Failure);
    EXPECT_EQ(read.ReadError, "");
    EXPECT_TRUE(Image.Blocks().empty());
    const std::string name = GetParam().Name;
    if (name == "Missing") {
        EXPECT_EQ(read.ErrorKind, FailureKind::NoSuchFile);
        EXPECT_EQ(read.Error, SystemReason(ENOENT));
    } else if (name == "Folder") {
#ifdef _WIN32
        EXPECT_EQ(read.ErrorKind, FailureKind::AccessDenied);
#else
        EXPECT_EQ(read.Error, SystemReason(EISDIR));
#endif
    }
    // The window's connection refuses it in the same way.
    GameConnection connection;
    EXPECT_EQ(connection.ConnectGameFile(path).Failure, read.Failure);
}

INSTANTIATE_TEST_SUITE_P(Refusals, ReadRefusalTest,
                         testing::Values(RefusalCase{"Missing", ConnectFailure::OpenFailed},
                                         RefusalCase{"Folder", ConnectFailure::OpenFailed},
                                         RefusalCase{"Device", ConnectFailure::NotRegularFile},
                                         RefusalCase{"Packed", ConnectFailure::Compressed}),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.Name);
                         });

#ifndef _WIN32
// (Named pipes in a folder and reads made to fail are POSIX's.)
TEST_F(ReadGameFileTest, APipeIsRefusedWithoutWaitingForAWriter) {
    const fs::path pipe = Folder.Path() / "pipe.exe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const GameFileRead read = ReadGameFile(pipe.string(), Image);
    EXPECT_EQ(read.Failure, ConnectFailure::NotRegularFile);
}

// Where the connection loads what it can and names the unread records, the read-only load fails: a
// command must not go on with blocks that are not the file's.
TEST_F(ReadGameFileTest, ABlockThatCannotBeReadFailsTheWholeRead) {
    const std::string path =
        Write("A.EXE", testkit::SyntheticExe(GameEdition::EditionA, BlockFill::Distinct));
    const std::uint32_t failing = BlockTable[7].OffsetA;
    GameFileRead read;
    {
        const testkit::InjectedCalls calls([&](const testkit::Call& call) {
            const bool hit = call.Kind == testkit::CallKind::Read && call.Offset == failing &&
                             testkit::IsFile(call.Descriptor, path);
            return hit ? testkit::Outcome{testkit::Outcome::Action::Fail, EIO, 0} : testkit::Outcome{};
        });
        read = ReadGameFile(path, Image);
    }
    EXPECT_FALSE(read.Ok);
    EXPECT_EQ(read.Failure, ConnectFailure::None);
    EXPECT_EQ(read.ReadError, std::strerror(EIO));
    EXPECT_EQ(read.ReadErrorKind, FailureKind::InputOutput);
    EXPECT_TRUE(Image.Blocks().empty());
}
#endif

}  // namespace
}  // namespace glyphary
