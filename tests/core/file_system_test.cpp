// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's whole-file calls: a file replaced through a new one renamed into place, files told
// apart by identity, whole reads with their cap, the scratch file a library reads and writes by name.
#include "file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system_calls.h"
#endif

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include "synthetic_exe.h"
#include "test_support.h"

namespace glyphary {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (Folder.Path() / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const {
        testkit::WriteFile(PathOf(name), Bytes(text.begin(), text.end()));
        return PathOf(name);
    }
    static std::string Read(const std::string& path) {
        const Bytes bytes = testkit::ReadFile(path);
        return {bytes.begin(), bytes.end()};
    }
    // The names in the folder, so that a file left behind is seen.
    std::vector<std::string> NamesInFolder() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Folder.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testkit::TempFolder Folder;
};

using Names = std::vector<std::string>;

TEST_F(FileSystemTest, ReplaceFileWithMakesANewFileOrReplacesTheOldOneWhole) {
    std::string reason;
    ASSERT_EQ(ReplaceFileWith(PathOf("a.po"), "first", reason), 0) << reason;
    EXPECT_EQ(Read(PathOf("a.po")), "first");
    ASSERT_EQ(ReplaceFileWith(PathOf("a.po"), "", reason), 0) << reason;
    EXPECT_EQ(Read(PathOf("a.po")), "");
    ASSERT_EQ(ReplaceFileWith(PathOf("a.po"), "a longer second text", reason), 0) << reason;
    EXPECT_EQ(Read(PathOf("a.po")), "a longer second text");
    EXPECT_EQ(NamesInFolder(), (Names{"a.po"})) << "no new file is left beside it";
}

TEST_F(FileSystemTest, ReplaceFileWithRefusesAFolderAndAPlaceThatDoesNotExist) {
    std::string reason;
    EXPECT_NE(ReplaceFileWith(Folder.Path().string(), "x", reason), 0);
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(fs::is_directory(Folder.Path()));
    EXPECT_EQ(ReplaceFileWith(PathOf("no/such/a.po"), "x", reason), ENOENT);
    EXPECT_EQ(reason, SystemReason(ENOENT));
    EXPECT_EQ(NamesInFolder(), Names{});
}

#ifndef _WIN32
// (Permission bits, links, devices and reads and writes made to fail are POSIX's.)
TEST_F(FileSystemTest, ReplaceFileWithKeepsThePermissionBitsAndLeavesTheOldFileUnharmed) {
    const std::string path = Write("a.po", "old text");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // A reader of the old file (a PO editor that has it open) goes on reading the old bytes.
    const int reader = open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    std::string reason;
    ASSERT_EQ(ReplaceFileWith(path, "new text", reason), 0) << reason;
    std::string old(8, '\0');
    EXPECT_EQ(pread(reader, old.data(), old.size(), 0), 8);
    close(reader);
    EXPECT_EQ(old, "old text");
    EXPECT_EQ(Read(path), "new text");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640U);

    // A new file gets what a new file gets: 0666 without the user's mask.
    const mode_t mask = umask(027);
    ASSERT_EQ(ReplaceFileWith(PathOf("b.po"), "b", reason), 0) << reason;
    umask(mask);
    ASSERT_EQ(stat(PathOf("b.po").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640U);
}

TEST_F(FileSystemTest, AFailedWriteLeavesTheOldFileAsItWasAndNothingBesideIt) {
    const std::string path = Write("a.po", "old text");
    std::string reason;
    int error = 0;
    {
        // The first write goes out in part, the rest finds the disk full.
        const testkit::InjectedCalls calls([writes = 0](const testkit::Call& call) mutable {
            if (call.Kind != testkit::CallKind::Write) {
                return testkit::Outcome{};
            }
            return ++writes == 1 ? testkit::Outcome{testkit::Outcome::Action::Short, 0, 4}
                                 : testkit::Outcome{testkit::Outcome::Action::Fail, ENOSPC, 0};
        });
        error = ReplaceFileWith(path, "a new text, cut short", reason);
    }
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(reason, std::strerror(ENOSPC));
    EXPECT_EQ(Read(path), "old text");
    EXPECT_EQ(NamesInFolder(), (Names{"a.po"}));
}

TEST_F(FileSystemTest, ReplaceFileWithReplacesTheFileALinkLeadsToAndWritesADeviceStraight) {
    fs::create_directory(Folder.Path() / "po");
    const std::string target = Write("po/a.po", "old");
    fs::create_symlink("po/a.po", PathOf("link.po"));
    std::string reason;
    ASSERT_EQ(ReplaceFileWith(PathOf("link.po"), "new", reason), 0) << reason;
    EXPECT_TRUE(fs::is_symlink(PathOf("link.po")));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(NamesInFolder(), (Names{"link.po", "po"}));

    ASSERT_EQ(ReplaceFileWith("/dev/null", "bytes", reason), 0) << reason;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(ReplaceFileWith("/dev/full", "bytes", reason), ENOSPC);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}
#endif

TEST_F(FileSystemTest, NameTheSameFileGoesByTheFileNotByTheName) {
    const std::string exe = Write("A.EXE", "game");
    const std::string copy = Write("B.EXE", "game");
    fs::create_directory(Folder.Path() / "sub");
    EXPECT_TRUE(NameTheSameFile(exe, exe));
    EXPECT_TRUE(NameTheSameFile(exe, (Folder.Path() / "sub" / ".." / "A.EXE").string()));
    EXPECT_FALSE(NameTheSameFile(exe, copy)) << "the same bytes, another file";
    EXPECT_FALSE(NameTheSameFile(exe, PathOf("missing")));
    EXPECT_FALSE(NameTheSameFile(PathOf("missing"), PathOf("missing")));
    fs::create_hard_link(exe, PathOf("hard.exe"));
    EXPECT_TRUE(NameTheSameFile(exe, PathOf("hard.exe")));
#ifndef _WIN32
    fs::create_symlink("A.EXE", PathOf("link.exe"));
    EXPECT_TRUE(NameTheSameFile(PathOf("link.exe"), exe));
#endif
}

TEST_F(FileSystemTest, ReadWholeFileReadsEveryByteUpToItsCap) {
    std::string text(70000, 'x');
    text[0] = 'a';
    text.back() = 'z';
    const std::string path = Write("a.po", text);
    std::string read;
    ASSERT_EQ(ReadWholeFile(path, text.size(), read), 0);
    EXPECT_EQ(read, text);
    EXPECT_EQ(ReadWholeFile(path, 1000, read), EFBIG);
    EXPECT_EQ(read, text.substr(0, 1000));
    EXPECT_EQ(ReadWholeFile(PathOf("missing"), 10, read), ENOENT);
#ifndef _WIN32
    EXPECT_EQ(ReadWholeFile(Folder.Path().string(), 10, read), EISDIR);
    // A pipe, named as /dev/stdin names one: read from where it stands, without positions.
    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe(pipe.data()), 0);
    ASSERT_EQ(write(pipe[1], "piped", 5), 5);
    close(pipe[1]);
    EXPECT_EQ(ReadWholeFile("/dev/fd/" + std::to_string(pipe[0]), 100, read), 0);
    close(pipe[0]);
    EXPECT_EQ(read, "piped");
#endif
}

// The library opens the scratch file by its name, anew, to read what was put there or to write what
// is then taken.
TEST_F(FileSystemTest, AScratchFileHoldsWhatWasPutOrWhatTheLibraryWroteByItsName) {
    ScratchFile scratch;
    ASSERT_EQ(scratch.Error(), 0);
    ASSERT_EQ(scratch.Put("a longer first text"), 0);
    ASSERT_EQ(scratch.Put("put"), 0);
    std::FILE* stream = std::fopen(scratch.Name().c_str(), "rb");
    ASSERT_NE(stream, nullptr) << scratch.Name();
    std::array<char, 64> buffer{};
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), stream);
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer.data(), count), "put");

    stream = std::fopen(scratch.Name().c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(std::fputs("written by name", stream), 0);
    std::fclose(stream);
    std::string taken;
    ASSERT_EQ(scratch.Take(taken), 0);
    EXPECT_EQ(taken, "written by name");
}

// The backup's copy has the name only when it is whole: what is left in the folder after it was made,
// found already there, or failed half-way (a source that cannot be read).
TEST_F(FileSystemTest, CopyToBackupNamesOnlyAWholeCopyAndReplacesNothing) {
    const std::string path = Write("A.EXE", "the game's bytes");
    const std::string backup = path + ".bak";
    std::vector<std::uint8_t> chunk(4);  // several rounds of the copy
    int error = 0;
    {
        const Stream source(OpenFileToRead(path));
        ASSERT_TRUE(source);
        ASSERT_EQ(CopyToBackup(DescriptorOf(source.get()), 16, backup, true, chunk, error),
                  BackupOutcome::Made)
            << SystemReason(error);
        EXPECT_EQ(Read(backup), "the game's bytes");
        EXPECT_EQ(NamesInFolder(), (Names{"A.EXE", "A.EXE.bak"}));

        Write("A.EXE.bak", "theirs");
        EXPECT_EQ(CopyToBackup(DescriptorOf(source.get()), 16, backup, true, chunk, error),
                  BackupOutcome::Existed);
        EXPECT_EQ(Read(backup), "theirs");
        EXPECT_EQ(NamesInFolder(), (Names{"A.EXE", "A.EXE.bak"}));
    }
    fs::remove(backup);
    // Open only to write: every read of it fails once the copy has begun.
    const Stream writeOnly(OpenFile(path, "ab"));
    ASSERT_TRUE(writeOnly);
    EXPECT_EQ(CopyToBackup(DescriptorOf(writeOnly.get()), 16, backup, true, chunk, error),
              BackupOutcome::Failed);
    EXPECT_NE(error, 0);
    EXPECT_EQ(NamesInFolder(), Names{"A.EXE"});
}

// The room the file system has set aside for the open file.
std::uint64_t RoomOf(int descriptor) {
#ifdef _WIN32
    FILE_STANDARD_INFO facts{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    EXPECT_NE(GetFileInformationByHandleEx(handle, FileStandardInfo, &facts, sizeof(facts)), 0);
    return static_cast<std::uint64_t>(facts.AllocationSize.QuadPart);
#else
    struct stat facts {};
    EXPECT_EQ(fstat(descriptor, &facts), 0);
    return static_cast<std::uint64_t>(facts.st_blocks) * 512;
#endif
}

// A file shorter than the end of the blocks is made as long before the first block's write, with the
// room for all of it set aside and its own bytes kept; one that is long enough is left as it is.
TEST_F(FileSystemTest, MakeRoomForLengthensOnlyAShortFile) {
    constexpr std::uint64_t End = std::uint64_t{1} << 20;
    const std::string path = Write("A.EXE", "game");
    {
        const UpdateStream file = OpenForUpdate(path);
        ASSERT_TRUE(file.File) << file.Error;
        const int descriptor = DescriptorOf(file.File.get());
        ASSERT_EQ(MakeRoomFor(descriptor, 4, 2, End), 0);
        EXPECT_GE(RoomOf(descriptor), End - 2);
        ASSERT_EQ(MakeRoomFor(descriptor, End, 0, 100), 0);
    }
    const std::string bytes = Read(path);
    EXPECT_EQ(bytes.size(), End);
    EXPECT_EQ(bytes.substr(0, 4), "game");
    EXPECT_EQ(bytes.find_first_not_of('\0', 4), std::string::npos);
}

#ifdef _WIN32
// The window's hold on Windows is its open that keeps other writers out, which any open with the right
// to write shows as well; a reader beside it is no writer.
TEST_F(FileSystemTest, HeldByAnotherWriterFindsAnOpenThatMayWrite) {
    const std::string path = Write("A.EXE", "game");
    const Stream reader(OpenFileToRead(path));
    ASSERT_TRUE(reader);
    {
        const UpdateStream editor = OpenForUpdate(path);
        ASSERT_TRUE(editor.File) << editor.Error;
        EXPECT_TRUE(HeldByAnotherWriter(DescriptorOf(reader.get())));
    }
    {
        const Stream otherReader(OpenFileToRead(path));
        ASSERT_TRUE(otherReader);
        EXPECT_FALSE(HeldByAnotherWriter(DescriptorOf(reader.get())));
    }
    const Stream appender(OpenFile(path, "ab"));
    ASSERT_TRUE(appender);
    EXPECT_TRUE(HeldByAnotherWriter(DescriptorOf(reader.get())));
}
#endif

#ifndef _WIN32
// The two kinds of write lock that the window takes, each from another open of the file.
TEST_F(FileSystemTest, HeldByAnotherWriterFindsEitherKindOfWriteLock) {
    const std::string path = Write("A.EXE", "game");
    for (const bool wholeFileLock : {false, true}) {
        const int editor = open(path.c_str(), O_RDWR);
        ASSERT_GE(editor, 0);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(wholeFileLock ? flock(editor, LOCK_EX | LOCK_NB) : fcntl(editor, F_OFD_SETLK, &lock), 0);
        const int reader = open(path.c_str(), O_RDONLY);
        EXPECT_TRUE(HeldByAnotherWriter(reader)) << (wholeFileLock ? "flock" : "record lock");
        close(reader);
        close(editor);
    }
    const int reader = open(path.c_str(), O_RDONLY);
    EXPECT_FALSE(HeldByAnotherWriter(reader));
    close(reader);
}
#endif

}  // namespace
}  // namespace glyphary
