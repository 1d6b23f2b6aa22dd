// SPDX-License-Identifier: GPL-3.0-or-later
// glyphary-cli as a user runs it: exit statuses, all-or-nothing import, the table, the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <csignal>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <optional>

#include "connection.h"
#include "exchange_fixture.h"
#include "executable.h"
#include "file_system.h"
#include "immutable_file.h"

namespace glyphary {
namespace {

// Builds the three lines of an entry, without a line feed after the last. The msgstr comes before
// the msgid in the arguments, although the file has them the other way round. Both are pasted in
// as they are, so a quote or a backslash must be given already escaped.
std::string Entry(int record, const std::string& msgstr, const std::string& msgid) {
    return "msgctxt \"record " + std::to_string(record) + "\"\nmsgid \"" + msgid + "\"\nmsgstr \"" + msgstr +
           "\"";
}

// For records that the test leaves as the fixture fills them: the msgid is the fixture's own text
// for that record. Where a test puts other bytes into a record, the form above is needed to give
// the matching msgid, as for record 155 in the import test below.
std::string Entry(int record, const std::string& msgstr) {
    return Entry(record, msgstr, OriginalText(static_cast<std::size_t>(record)));
}

// Counts line feeds, so a last line without one is not counted: "a\nb" gives 1. The tests that use
// it thereby also require the output to end its last line.
std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Record 1 fits and record 155 does not, so an import that wrote entry by entry would already have
// changed the file when it met the error. Each letter takes one byte in game codes: 7 + 1 + 7 + 1
// + 7 is 23, against a maximum of 20. Status 1 marks errors in the translation; a file that cannot
// be used gives 2 in the tests below.
TEST(ImportTest, AnOverflowingRecordWritesNothingAndIsNamed) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    work.WriteText("ru.po", PoFile({Entry(1, "Привет"), Entry(155, "Слишком длинный перевод")}));

    const Outcome outcome = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"});
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_EQ(
        outcome.Output,
        "ru.po:9: record 155: error: the translation takes 23 bytes, 3 more than the block's maximum length "
        "of 20\nglyphary-cli: 1 error, 0 warnings; nothing written to A.EXE\n");
    EXPECT_EQ(Workspace::Read(exe), image);
}

// Runs the same import twice on one file, dry and then for real, and compares the whole file each
// time. The image gives record 155 a control pair, the bytes 0xFA and 12, which the PO text writes
// as <0xFA=12>; it has to come back as the same two bytes after the translated word.
TEST(ImportTest, WritesOnlyTheTranslatedBlocksInGameCodes) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA, {{155, {'F', 'f', ' ', 0xFA, 12}}});
    const std::string exe = work.Write("A.EXE", image);
    work.WriteText("ru.po", PoFile({Entry(1, "Привет, Мир!"), Entry(155, "Хлеб <0xFA=12>", "Ff <0xFA=12>")}));

    const Outcome dry = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po", "--dry-run"});
    EXPECT_EQ(dry.Status, 0);
    EXPECT_EQ(dry.Output, "glyphary-cli: would write 2 records into A.EXE (dry run, nothing written)\n");
    // Has to be checked before the real import, which works on the same file.
    EXPECT_EQ(Workspace::Read(exe), image);

    const Outcome outcome = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"});
    EXPECT_EQ(outcome.Status, 0) << outcome.Output;
    // Only the last message is compared; anything printed before it is left open. If no such
    // message were there, rfind would give npos and substr would throw, which gtest reports as a
    // failure.
    EXPECT_EQ(outcome.Output.substr(outcome.Output.rfind("glyphary-cli:")),
              "glyphary-cli: 2 records written into A.EXE (the file as it was is in A.EXE.bak)\n");
    EXPECT_EQ(Workspace::Read(work.PathOf("A.EXE.bak")), image);
    // The game's codes for Russian letters lie on Latin ones: П is stored as G, р as h, and in
    // record 155 Х as X and б as S. The comma, the space and the exclamation mark stay what they
    // are.
    const std::string record1 = "Ghbdtn, Vbh!";
    const Bytes record155 = {'X', 'k', 't', 'S', ' ', 0xFA, 12};
    // Built by the fixture from the same base image with just these two records replaced. Equality
    // with the file therefore also shows that no other record, and nothing outside the blocks, was
    // touched.
    Bytes expected =
        GameImage(GameEdition::EditionA, {{1, Bytes(record1.begin(), record1.end())}, {155, record155}});
    EXPECT_EQ(Workspace::Read(exe), expected);
}

// The file opened for update with a write lock over all of it, of one of the two kinds the window
// takes: the descriptor, or -1. On Windows an open for writing, which the share mode of the
// window's connection does not admit beside it (nor it beside the window's).
int HoldForEditing(const std::string& path, bool wholeFileLock = false) {
#ifdef _WIN32
    // There is one kind of hold on Windows, so the argument has no effect there; the cast keeps
    // the compiler from warning about it.
    static_cast<void>(wholeFileLock);
    return ::_wopen(NativePath(path).c_str(), _O_RDWR | _O_BINARY);
#else
    const int held = ::open(path.c_str(), O_RDWR);
    // The zeros matter: l_start and l_len of 0 cover the file from its first byte to its end,
    // however long it grows, and an open file description lock requires l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The two kinds do not see each other on Linux, so a program that looks for one would miss the
    // other. An F_OFD_SETLK lock belongs to this open of the file, whereas a plain F_SETLK lock
    // would belong to the process and vanish as soon as the test closed any other descriptor of
    // the file. Neither call waits: a lock already held by someone else makes it fail at once.
    const bool locked = held >= 0 && (wholeFileLock ? ::flock(held, LOCK_EX | LOCK_NB) == 0
                                                    : ::fcntl(held, F_OFD_SETLK, &lock) == 0);
    if (held >= 0 && !locked) {
        ::close(held);
        // A caller sees the same -1 whether the open or the lock failed, and in both cases has
        // nothing to close.
        return -1;
    }
    // The caller owns the descriptor and ends the hold by closing it; no separate unlocking is
    // needed.
    return held;
#endif
}

TEST(ImportTest, AFileLockedByAnotherProgramIsRefused) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    work.WriteText("ru.po", PoFile({Entry(1, "Привет")}));
    const int held = HoldForEditing(exe);
    // Without the hold the import would simply succeed, so the rest of the test would say nothing
    // about locks.
    ASSERT_GE(held, 0);

    const Outcome outcome = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"});
    // The checks up to the close are EXPECTs, so a failure among them does not skip it and leave
    // the descriptor open.
    EXPECT_EQ(outcome.Status, 2);
    EXPECT_EQ(
        outcome.Output,
        "glyphary-cli: A.EXE: another program holds a lock on the file; nothing written (if the Glyphary "
        "window has the file open, disconnect it there, then run the command again)\n");
    EXPECT_EQ(Workspace::Read(exe), image);

    // As the message says: once the other program lets go, the same command writes.
    ::close(held);
    // Repeats the command without changing anything else, which shows that the refusal left
    // nothing behind that blocks a later import.
    const Outcome again = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"});
    EXPECT_EQ(again.Status, 0) << again.Output;
    EXPECT_EQ(Workspace::Read(exe), GameImage(GameEdition::EditionA, {{1, {'G', 'h', 'b', 'd', 't', 'n'}}}));
}

// A packed executable is refused by the reading commands and by import alike, and left as it was; as
// the message says, the same command on an unpacked copy runs, also when its header keeps the packer's name.
TEST(PackedTest, APackedExecutableIsRefusedAndAnUnpackedCopyIsRead) {
    // The file's first bytes: MZ with the packer's entry point (IP 0x0100, CS 0xFFF0 at offset 20), or
    // an unpacked header that still names the packer.
    const auto withHeader = [](Bytes image, const std::string& header) {
        // Overlays the header on the first bytes and leaves the rest of the image alone. The image
        // is taken by value, so the caller's stays as it was; it must be at least as long as the
        // header.
        std::copy(header.begin(), header.end(), image.begin());
        return image;
    };
    // 2 letters and 18 zeros bring the next byte to offset 20. There the two words follow low byte
    // first: 00 01 is 0x0100 and F0 FF is 0xFFF0. The length of 4 must be given, because the
    // literal starts with a zero byte and would otherwise make an empty string.
    const std::string packedHeader = "MZ" + std::string(18, '\0') + std::string("\x00\x01\xF0\xFF", 4);
    // 2 + 28 puts the packer's name at offset 30, while the words at offset 20 stay zero. The file
    // has the name but not the entry point, and must be read.
    const std::string unpackedHeader = "MZ" + std::string(28, '\0') + "PKLITE";
    const Workspace work;
    const Bytes packed = withHeader(GameImage(GameEdition::EditionA), packedHeader);
    const std::string exe = work.Write("A.EXE", packed);
    std::filesystem::create_directory(NativePath(work.PathOf("unpacked")));
    const std::string copy =
        work.Write("unpacked/A.EXE", withHeader(GameImage(GameEdition::EditionA), unpackedHeader));
    work.WriteText("ru.po", PoFile({Entry(1, "Привет")}));

    // import comes last because it is the one command of the three that changes the unpacked copy;
    // list and check thus see it untranslated.
    for (const std::string_view command : {"list", "check", "import"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> arguments = {std::string(command), "A.EXE"};
        // list takes the executable alone; the other two also need the PO file.
        if (command != "list") {
            arguments.emplace_back("ru.po");
        }
        const Outcome refused = RunCli(work.PathOf(""), arguments);
        EXPECT_EQ(refused.Status, 2);
        EXPECT_EQ(
            refused.Output,
            "glyphary-cli: A.EXE: a packed MZ executable (PKLITE): its texts are compressed until the file "
            "is unpacked; the file is left unchanged. Glyphary needs the unpacked executable, whose texts "
            "are readable, as copies of the game that were unpacked once carry: run the command again on "
            "such a copy\n");
        // Compared after each command, so a change to the packed file is traced to the command
        // that made it.
        EXPECT_EQ(Workspace::Read(exe), packed);

        // Replaces only the file's name, so the second run is the same command with the same PO
        // file.
        arguments[1] = "unpacked/A.EXE";
        const Outcome again = RunCli(work.PathOf(""), arguments);
        EXPECT_EQ(again.Status, 0) << again.Output;
    }
    // The copy carries the translation of record 1 under its own header, so the import kept the
    // bytes of the packer's name.
    EXPECT_EQ(
        Workspace::Read(copy),
        withHeader(GameImage(GameEdition::EditionA, {{1, {'G', 'h', 'b', 'd', 't', 'n'}}}), unpackedHeader));
}

// The reading commands find the window's hold by its locks, or on Windows by its open that may write.
TEST(ReadOnlyTest, ReadingCommandsReadAFileThatAnotherProgramHoldsForEditing) {
    const Workspace work;
    const std::string exe = work.Write("A.EXE", GameImage(GameEdition::EditionA));
    work.WriteText("ru.po", PoFile({Entry(1, "Привет")}));
    const std::string warning =
        "glyphary-cli: warning: A.EXE: another program holds the file for editing; what is read is the "
        "file as last saved, without that program's unsaved changes\n";
    // One round for each kind of lock, each with a fresh hold that is closed at its end. On
    // Windows the two rounds make the same hold.
    for (const bool wholeFileLock : {false, true}) {
        const int held = HoldForEditing(exe, wholeFileLock);
        ASSERT_GE(held, 0);
        // The export writes into the workspace, not into the held file; the second round writes
        // a.po over again.
        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 {"list", "A.EXE"}, {"export", "A.EXE", "-o", "a.po"}, {"check", "A.EXE", "ru.po"}}) {
            const Outcome outcome = RunCli(work.PathOf(""), command);
            EXPECT_EQ(outcome.Status, 0) << command[0] << outcome.Output;
            // Only the start is compared, because the command's own output follows the warning.
            // This also requires the warning to come first.
            EXPECT_EQ(outcome.Output.substr(0, warning.size()), warning) << command[0];
        }
        ::close(held);
    }
    // The counterpart: with the hold gone, the same check of the same file prints no warning, so
    // the warning above is owed to the hold.
    const Outcome unlocked = RunCli(work.PathOf(""), {"check", "A.EXE", "ru.po"});
    EXPECT_EQ(unlocked.Output.find("warning:"), std::string::npos) << unlocked.Output;
}

#ifndef _WIN32
// A file size limit between the end of the blocks and the end of the file: the blocks fit, their
// backup does not. The program must not be killed by the limit's signal half-way through the copy.
// (Limits and their signal are POSIX's.)
TEST(BackupTest, AFileSizeLimitBelowTheFilesLengthWritesNothing) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    work.WriteText("ru.po", PoFile({Entry(1, "Привет")}));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit lowered = old;
    // 16 bytes short of the whole file, so a full copy cannot be completed. Only the soft limit is
    // lowered; with the hard limit left as it was, the process may raise the soft one again
    // without privileges.
    lowered.rlim_cur = image.size() - 16;
    // As a shell leaves it: the signal of the limit ends the program unless the program says otherwise.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_DFL);
    // The command inherits both the limit and the signal's disposition from this process. They
    // apply to the test program as well.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const Outcome outcome = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"});
    // Both settings are put back before any result is checked, so that a failure cannot leave
    // later tests, or a log of more than this size, under the lowered limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(outcome.Status, 2);
    EXPECT_EQ(outcome.Output,
              "glyphary-cli: A.EXE: cannot make the backup A.EXE.bak: File too large; nothing written\n");
    EXPECT_EQ(Workspace::Read(exe), image);
    // A backup cut off at the limit must not stay behind under the backup's name: a later import
    // would take it for an existing backup and make no new one.
    EXPECT_FALSE(std::ifstream(work.PathOf("A.EXE.bak")).good());
}
#endif

TEST(BackupTest, ABackupThatCannotBeMadeStopsTheImportUnlessNoneIsWanted) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    work.WriteText("ru.po", PoFile({Entry(1, "Привет")}));
    // Declared outside the block so that the results outlive the folder's attribute, which is in
    // force only while the object in the block exists. The messages are checked after it is gone.
    Outcome refused;
    Outcome written;
    {
        // A folder no one may add a file to, not even root; the file in it can still be written.
        const testkit::ImmutableFile folder(work.PathOf(""));
        // Setting the attribute needs privileges and a file system that supports it, so its
        // absence skips the test instead of failing it.
        if (!folder.Holds()) {
            GTEST_SKIP() << "the immutable attribute cannot be set here";
        }
        refused = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"});
        // Must come before the next command, which is meant to change the file.
        EXPECT_EQ(Workspace::Read(exe), image);
        // Succeeds in the same folder because writing into an existing file adds no name to the
        // folder; only the backup needed that.
        written = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po", "--no-backup"});
    }
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(
        refused.Output,
        "glyphary-cli: A.EXE: cannot make the backup A.EXE.bak: Operation not permitted; nothing written "
        "(--no-backup writes without one)\n");
    EXPECT_EQ(written.Status, 0) << written.Output;
    EXPECT_EQ(written.Output, "glyphary-cli: 1 record written into A.EXE\n");
    EXPECT_NE(Workspace::Read(exe), image);
}

TEST(BackupTest, AnExistingBackupIsKeptAndSaidSo) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    // Three bytes that are no image at all, so any overwriting of the old backup would show.
    const Bytes older = {'o', 'l', 'd'};
    work.Write("A.EXE.bak", older);
    work.WriteText("ru.po", PoFile({Entry(1, "Привет")}));
    // An existing backup is a warning and not an error: the import goes on with status 0, and its
    // last message does not claim that the file as it was is in the backup.
    const Outcome outcome = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"});
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Output,
              "glyphary-cli: warning: A.EXE.bak exists already; no new backup is made\n"
              "glyphary-cli: 1 record written into A.EXE\n");
    EXPECT_EQ(Workspace::Read(work.PathOf("A.EXE.bak")), older);
}

// Works on Executable directly instead of through the command, because the foreign edit has to
// fall between Open and Write.
TEST(ExecutableTest, AFileChangedAfterReadingIsNotOverwritten) {
    const Workspace work;
    Bytes image = GameImage(GameEdition::EditionA);
    const std::string path = work.Write("A.EXE", image);
    Executable exe;
    ASSERT_TRUE(exe.Open(path, std::nullopt).Ok);
    // The program's own change is in record 1 and the other program's in record 5. They do not
    // overlap, and the write must still be refused.
    exe.Blocks()[1].Data[0] = 'X';

    {
        // Opening for both reading and writing keeps the contents, where writing alone would empty
        // the file. The block around the stream closes it at its end, which brings the byte to the
        // file before Write looks at it.
        std::fstream other(NativePath(path), std::ios::binary | std::ios::in | std::ios::out);
#ifdef _WIN32
        // Windows keeps every other writer out while the file is open: the edit cannot happen.
        EXPECT_FALSE(other.is_open());
        return;
#endif
        other.seekp(BlockOffset(5, GameEdition::EditionA));
        other.put('Y');
    }
    image[BlockOffset(5, GameEdition::EditionA)] = 'Y';  // another program's edit
    // The expected image now has the Y in record 5 but not the X in record 1: the other program's
    // edit survives and nothing of this one's is written.
    const WriteOutcome written = exe.Write();
    EXPECT_FALSE(written.Ok);
    EXPECT_EQ(written.Error,
              path + ": another program changed the file after it was read (records 5); nothing written");
    EXPECT_EQ(Workspace::Read(path), image);
}

// One command line and what it must give. Arguments are relative to a workspace that the test
// fills anew for each row.
struct UsageCase {
    const char* Name;
    std::vector<std::string> Arguments;
    int Status;
    // Only the beginning of the output, so that what varies can be left out: the rest of a version
    // number, or a reason in the system's own words.
    std::string OutputStart;
};

// Shows a row by its name alone in gtest's messages.
void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << c.Name;
}

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

// Every row gets a fresh workspace with the same contents: a readable A.EXE, empty.po with no
// entries, a folder named like an executable and, outside Windows, a named pipe. Rows refer to
// these by name, so a new kind of file has to be made here first.
TEST_P(UsageTest, ExitsWithItsStatus) {
    const UsageCase& c = GetParam();
    const Workspace work;
    work.Write("A.EXE", GameImage(GameEdition::EditionA));
    work.WriteText("empty.po", PoFile({}));
    std::filesystem::create_directory(NativePath(work.PathOf("folder.exe")));
#ifndef _WIN32
    // Nobody writes to this pipe. A plain blocking open for reading would wait for a writer
    // forever, so the row passes only if the command finds out what the file is without waiting.
    ASSERT_EQ(::mkfifo(work.PathOf("pipe.exe").c_str(), 0600), 0);
#endif
    const Outcome outcome = RunCli(work.PathOf(""), c.Arguments);
    EXPECT_EQ(outcome.Status, c.Status) << outcome.Output;
    // If the output is shorter than expected, substr returns just what there is and the comparison
    // fails, without an exception.
    EXPECT_EQ(outcome.Output.substr(0, c.OutputStart.size()), c.OutputStart);
}

// The statuses fall into three groups: 0 for help and version, 2 when the command line or a file
// cannot be used, and 1 when the command ran and found an error in the PO file, as with the one
// that has no entries.
const std::vector<UsageCase> UsageCases = {
    UsageCase{"Version", {"--version"}, 0, "glyphary-cli 1."},
    UsageCase{"Help", {"--help"}, 0, "Exchanges the 156 texts"},
    UsageCase{"ListHelp", {"list", "--help"}, 0, "List the 156 records"},
    UsageCase{"ExportHelp", {"export", "--help"}, 0, "Write the texts as a PO file"},
    UsageCase{"ImportHelp", {"import", "--help"}, 0, "Write the translations"},
    UsageCase{"CheckHelp", {"check", "--help"}, 0, "Run the checks of import"},
    UsageCase{"TableHelp", {"table", "--help"}, 0, "Write a layout"},
    UsageCase{"NoCommand", {}, 2, "usage: glyphary-cli COMMAND [OPTIONS]\n"},
    UsageCase{"UnknownCommand",
              {"exprot", "A.EXE"},
              2,
              "glyphary-cli: unknown command 'exprot'; the commands are list, export, import, check, merge "
              "and table (glyphary-cli --help)\n"},
    UsageCase{"MissingPo", {"import", "A.EXE"}, 2, "PO is required"},
    UsageCase{"BadLayout", {"check", "A.EXE", "empty.po", "--layout", "latin"}, 2, "--layout: latin"},
    UsageCase{"BadEdition", {"list", "A.EXE", "--edition", "cd"}, 2, "--edition: cd"},
    UsageCase{"TableNeedsALayout", {"table"}, 2, "--layout is required"},
#ifdef _WIN32
    // The system's reasons come in the user's language there. A folder cannot be opened as a
    // file at all (access denied), and there are no named pipes in a folder: the null device
    // stands for what is not a regular file.
    UsageCase{"MissingExe", {"list", "GONE.EXE"}, 2, "glyphary-cli: GONE.EXE: cannot open: "},
    UsageCase{"FolderExe", {"export", "folder.exe"}, 2, "glyphary-cli: folder.exe: cannot open: "},
    UsageCase{"DeviceExe", {"list", "NUL"}, 2, "glyphary-cli: NUL: not a regular file"},
#else
    UsageCase{"MissingExe",
              {"list", "GONE.EXE"},
              2,
              "glyphary-cli: GONE.EXE: cannot open: No such file or directory"},
    UsageCase{
        "FolderExe", {"export", "folder.exe"}, 2, "glyphary-cli: folder.exe: cannot open: Is a directory"},
    UsageCase{"FifoExe", {"list", "pipe.exe"}, 2, "glyphary-cli: pipe.exe: not a regular file"},
#endif
    UsageCase{"MissingPoFile",
              {"check", "A.EXE", "gone.po"},
              2,
              // The system's reason follows, in its own words on each system.
              "glyphary-cli: gone.po: cannot read: "},
    UsageCase{"HeaderOnlyPoIsNoTranslation",
              {"check", "A.EXE", "empty.po"},
              1,
              "empty.po: error: the file holds no translation to import (no entries)\n"
              "glyphary-cli: 1 error, 0 warnings; an import would write nothing\n"},
};

INSTANTIATE_TEST_SUITE_P(Commands, UsageTest, ::testing::ValuesIn(UsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.Name; });

// The usage printed without a command names the commands that --help lists, and its advice works:
// --help describes them all, and COMMAND --help each one it names.
TEST(NoCommandTest, TheUsageNamesEveryCommandAndItsAdviceWorks) {
    const Workspace work;
    const Outcome usage = RunCli(work.PathOf(""), {});
    ASSERT_EQ(usage.Status, 2) << usage.Output;
    const std::string prefix = "usage: glyphary-cli COMMAND [OPTIONS]\ncommands: ";
    // The positions computed below count from the end of this prefix, so the test stops if it
    // differs.
    ASSERT_EQ(usage.Output.substr(0, prefix.size()), prefix);
    const std::size_t listEnd = usage.Output.find('\n', prefix.size());
    ASSERT_NE(listEnd, std::string::npos);
    EXPECT_EQ(usage.Output.substr(listEnd + 1),
              "glyphary-cli --help describes them; glyphary-cli COMMAND --help describes one\n");

    std::vector<std::string> commands;
    std::stringstream list(usage.Output.substr(prefix.size(), listEnd - prefix.size()));
    // std::ws drops the space after each comma, so "list, export" gives "list" and "export"
    // without a leading blank.
    for (std::string command; std::getline(list >> std::ws, command, ',');) {
        commands.push_back(command);
    }
    const Outcome help = RunCli(work.PathOf(""), {"--help"});
    ASSERT_EQ(help.Status, 0) << help.Output;
    const std::size_t section = help.Output.find("\nSubcommands:\n");
    ASSERT_NE(section, std::string::npos) << help.Output;
    std::vector<std::string> listed;
    // Starts one character later, past the line feed in front of the heading, and runs to the end
    // of the help.
    std::stringstream helpLines(help.Output.substr(section + 1));
    for (std::string line; std::getline(helpLines, line);) {
        // A command's line has exactly two spaces before its name. Lines indented further, such as
        // the continuation of a description, are passed over, and so is the heading.
        if (line.size() > 2 && line.substr(0, 2) == "  " && line[2] != ' ') {
            // Takes the name from column 2 up to the next space. If none follows, the length
            // becomes huge and substr simply goes to the end of the line.
            listed.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    // Without this, two empty lists would count as equal and the loop over the commands would
    // check nothing.
    ASSERT_FALSE(listed.empty()) << help.Output;
    // Vectors are compared element by element, so the usage line must also keep the order of the
    // help.
    EXPECT_EQ(commands, listed);
    for (const std::string& command : commands) {
        const Outcome one = RunCli(work.PathOf(""), {command, "--help"});
        EXPECT_EQ(one.Status, 0) << one.Output;
        // The space after the name keeps a longer name that begins alike from matching.
        EXPECT_NE(one.Output.find("Usage: glyphary-cli " + command + " "), std::string::npos) << one.Output;
    }
#ifndef _WIN32
    // All of it goes to standard error: standard output, as a pipe would take it, stays empty.
    std::FILE* pipe = ::popen(("'" + std::string(GLYPHARY_CLI_PATH) + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 256> buffer{};
    // A single byte is enough to fail the check below, so there is no need to read beyond the
    // buffer.
    const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe);
    // pclose gives a wait status, not the exit status itself, so it has to be taken apart with the
    // macros below.
    const int status = ::pclose(pipe);
    EXPECT_EQ(read, 0U);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
#endif
}

TEST(TableTest, OneSortedLinePerGameCodeOfTheLayout) {
    const Workspace work;
    // Each tuple holds a layout, the line its table must begin with and another line from further
    // down. The letter Й appears in both, as code 24 in the new layout and 51 in the old, so a
    // mix-up of the layouts cannot pass.
    for (const auto& [layout, first, sample] :
         {std::tuple{"new", "24=Й\n", "30=О\n"}, std::tuple{"old", "22=Э\n", "51=Й\n"}}) {
        // Both rounds write to the same name, so the second also has to replace the table of the
        // first completely.
        const Outcome outcome = RunCli(work.PathOf(""), {"table", "--layout", layout, "-o", "table.tbl"});
        ASSERT_EQ(outcome.Status, 0) << outcome.Output;
        const std::string table = Workspace::ReadText(work.PathOf("table.tbl"));
        EXPECT_EQ(Lines(table), 64U) << layout;
        EXPECT_EQ(table.substr(0, std::string(first).size()), first) << layout;
        // The line feed in front makes the sample match only at the start of a line.
        EXPECT_NE(table.find(std::string("\n") + sample), std::string::npos) << layout;
        // Without -o the table goes to standard output, and must be the same text byte for byte.
        EXPECT_EQ(RunCli(work.PathOf(""), {"table", "--layout", layout}).Output, table) << "standard output";
    }
}

// Follows record 0 through both forms of the listing. Its eight bytes are F, 0D, 0A, a quote, two
// zeros and the pair FB 00: the lone zeros are shown as ** while the last one belongs to the pair
// and appears in <0xFB=0>. All eight count as used, although the last is zero.
TEST(ListTest, ShowsEveryRecordWithItsPlaceAndUse) {
    const Workspace work;
    work.Write("ACD.EXE",
               GameImage(GameEdition::EditionAcd, {{0, {'F', 0x0D, 0x0A, '"', 0x00, 0x00, 0xFB, 0x00}}}));
    const Outcome lines = RunCli(work.PathOf(""), {"list", "ACD.EXE"});
    ASSERT_EQ(lines.Status, 0) << lines.Output;
    EXPECT_EQ(Lines(lines.Output), BlockRowCount);
    std::array<char, 64> expected{};
    // The expected line takes 53 characters with an offset of five hexadecimal digits and so fits
    // the 64; snprintf would cut a longer one without an error. The maximum length, 1346, is one
    // less than the block's size.
    std::snprintf(expected.data(), expected.size(), "  0 0x%05X 1347 1346    8  F<0x0D><0x0A>\"**<0xFB=0>\n",
                  BlockOffset(0, GameEdition::EditionAcd));
    EXPECT_EQ(lines.Output.substr(0, lines.Output.find('\n') + 1), expected.data());

    const Outcome json = RunCli(work.PathOf(""), {"list", "ACD.EXE", "--json"});
    ASSERT_EQ(json.Status, 0) << json.Output;
    // The first line is only the opening bracket, with its line feed at index 1. Searching from 2
    // finds the end of the first record's line instead.
    EXPECT_EQ(json.Output.substr(0, json.Output.find('\n', 2) + 1),
              "[\n  {\"record\": 0, \"offset\": " + std::to_string(BlockOffset(0, GameEdition::EditionAcd)) +
                  ", \"size\": 1347, \"max_length\": 1346, \"used\": 8, \"text\": "
                  "\"F<0x0D><0x0A>\\\"**<0xFB=0>\"},\n");
    // One line for each record and one for each of the two brackets.
    EXPECT_EQ(Lines(json.Output), BlockRowCount + 2);
}

}  // namespace
}  // namespace glyphary
