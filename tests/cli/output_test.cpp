// SPDX-License-Identifier: GPL-3.0-or-later
// What export -o and table -o may write over: their own kind of file, never the executable being
// read, anything else only with --force; each refusal's advice followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>

#include "system_calls.h"
#endif

#include "commands.h"
#include "exchange_fixture.h"

namespace glyphary {
namespace {

namespace fs = std::filesystem;

// What lies under the output's name before the command runs.
enum class Existing { Nothing, Text, Folder };

// One row of the table below. An empty Refusal means the file gets written, and the test then
// returns before it looks at ForceWrites. A row with a Refusal goes on to have its advice tried.
// Text counts only with Existing::Text, where "" stands for a file of zero bytes, not for a
// missing one.
struct OutputCase {
    const char* Name;
    std::vector<std::string> Command;  // without -o
    Existing Kind;
    std::string Text;     // the file's bytes, for Existing::Text
    std::string Refusal;  // after "glyphary-cli: ", without the line end; "" when the file is written
    bool ForceWrites;     // whether --force then writes it
};

// gtest finds this overload by the argument's type and prints the row's name with it; without it a
// failure would show the struct's raw bytes.
void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.Name;
}

// The first word decides in the test whether the output is called out.po or out.tbl, so the
// subcommand has to stay in front.
const std::vector<std::string> Export = {"export", "A.EXE"};
const std::vector<std::string> Table = {"table", "--layout", "new"};

// Takes the command by value, so the shared constants above stay as they are while the options go
// on the end of a copy.
std::vector<std::string> With(std::vector<std::string> command, const std::vector<std::string>& more) {
    command.insert(command.end(), more.begin(), more.end());
    return command;
}

// Holds only what follows "glyphary-cli: " and precedes the line end, both of which the test adds.
// Both pieces of advice in it, another -o and --force, are run by the test, so a change of wording
// here may call for a change there.
std::string NotAPoFile(const std::string& name) {
    return name +
           " is not a PO file or template without translations; export would overwrite it (give another -o, "
           "or "
           "--force to overwrite it)";
}

std::string NotATable(const std::string& name) {
    return name +
           " is not a table file; table would overwrite it (give another -o, or --force to overwrite it)";
}

// gtest builds a new fixture for each row, so each row starts from a new Workspace that holds
// nothing but A.EXE, and no output is left over from the row before.
class OutputTest : public testing::TestWithParam<OutputCase> {
protected:
    OutputTest() { Work.Write("A.EXE", GameImage(GameEdition::EditionA)); }

    // What the command writes, as it gives it on standard output.
    std::string Written(const std::vector<std::string>& command) const {
        // The relative names in the command are looked up in the workspace's folder. The check
        // below is an EXPECT because gtest's ASSERT macros return without a value, which a
        // function returning a string cannot do.
        const Outcome out = RunCli(Work.PathOf(""), With(command, {"-o", "-"}));
        EXPECT_EQ(out.Status, 0) << out.Output;
        return out.Output;
    }

    Workspace Work;
};

// Sets up what lies under the name, takes the expected bytes from standard output, then runs
// without --force. A row that writes ends there. A refused row must leave the old content alone,
// and then both ways out are tried: first another name, then --force on the same name.
TEST_P(OutputTest, WritesOnlyOverItsOwnKindOfFileAndItsAdviceWorks) {
    const OutputCase& c = GetParam();
    // The refusals in the rows spell these names out, so the two have to change together.
    const std::string name = c.Command[0] == "export" ? "out.po" : "out.tbl";
    if (c.Kind == Existing::Text) {
        Work.WriteText(name, c.Text);
    } else if (c.Kind == Existing::Folder) {
        fs::create_directory(Work.PathOf(name));
    }
    // The expected bytes come from the same command, so this test fixes where they go and what
    // they replace, not what an export or a table contains.
    const std::string expected = Written(c.Command);

    const Outcome outcome = RunCli(Work.PathOf(""), With(c.Command, {"-o", name}));
    if (c.Refusal.empty()) {
        EXPECT_EQ(outcome.Status, 0) << outcome.Output;
        // Output carries refusals as well as standard output, so an empty one shows that a
        // successful write to a file prints nothing.
        EXPECT_EQ(outcome.Output, "");
        EXPECT_EQ(Workspace::ReadText(Work.PathOf(name)), expected);
        return;
    }
    EXPECT_EQ(outcome.Status, 2);
    EXPECT_EQ(outcome.Output, "glyphary-cli: " + c.Refusal + "\n");
    // A folder has no text to read back, so the check is that it is still a folder.
    if (c.Kind == Existing::Folder) {
        EXPECT_TRUE(fs::is_directory(Work.PathOf(name)));
    } else {
        EXPECT_EQ(Workspace::ReadText(Work.PathOf(name)), c.Text) << "nothing written";
    }

    // "give another -o"
    const Outcome other = RunCli(Work.PathOf(""), With(c.Command, {"-o", "other"}));
    EXPECT_EQ(other.Status, 0) << other.Output;
    EXPECT_EQ(Workspace::ReadText(Work.PathOf("other")), expected);

    // "--force to overwrite it", where the refusal offers it
    const Outcome forced = RunCli(Work.PathOf(""), With(c.Command, {"-o", name, "--force"}));
    // A folder is refused with --force too, and in the same words as before, which is why its
    // refusal names only another -o.
    if (c.ForceWrites) {
        EXPECT_EQ(forced.Status, 0) << forced.Output;
        EXPECT_EQ(Workspace::ReadText(Work.PathOf(name)), expected);
    } else {
        EXPECT_EQ(forced.Status, 2);
        EXPECT_EQ(forced.Output, outcome.Output);
    }
}

// A header and one entry whose msgstr is empty, so no translation would be lost. Export may
// replace it without --force, while for table it is as foreign as a plain text.
const std::string AnExport =
    "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
    "#: A.EXE:0x3D2E6\nmsgctxt \"record 1\"\nmsgid \"Ghbdtn\"\nmsgstr \"\"\n";

// The last argument makes each Name part of the test's name, so names must be unique and hold only
// letters, digits and underscores. The table rows show how strict the check is: "22=Э\r\n51=Й"
// passes with CR LF and no last line end, but one bad line is enough to refuse, be it the two
// letters of "25=ЦУ" or the small hex digit of "2a=Й".
INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputTest,
    testing::Values(
        OutputCase{"ExportNewFile", Export, Existing::Nothing, "", "", true},
        OutputCase{"ExportEmptyFile", Export, Existing::Text, "", "", true},
        OutputCase{"ExportUntranslatedPoFile", Export, Existing::Text, AnExport, "", true},
        OutputCase{"ExportAnotherExecutable", Export, Existing::Text, "MZ\x90 game code\n",
                   NotAPoFile("out.po"), true},
        OutputCase{"ExportPlainText", Export, Existing::Text, "Notes on the translation\n",
                   NotAPoFile("out.po"), true},
        OutputCase{"ExportPoFileThatDoesNotParse", Export, Existing::Text, "msgid \"unclosed\nmsgstr \"\"\n",
                   NotAPoFile("out.po"), true},
        OutputCase{"ExportTableFile", Export, Existing::Text, "24=Й\n", NotAPoFile("out.po"), true},
        OutputCase{"ExportFolder", Export, Existing::Folder, "", "out.po is a folder; give another -o",
                   false},
        OutputCase{"TableNewFile", Table, Existing::Nothing, "", "", true},
        OutputCase{"TableEmptyFile", Table, Existing::Text, "", "", true},
        OutputCase{"TableOfTheOtherLayout", Table, Existing::Text, "22=Э\n51=Й\n", "", true},
        OutputCase{"TableWithCrLfAndNoLastLineEnd", Table, Existing::Text, "22=Э\r\n51=Й", "", true},
        OutputCase{"TablePlainText", Table, Existing::Text, "README\n", NotATable("out.tbl"), true},
        OutputCase{"TableLineWithTwoLetters", Table, Existing::Text, "24=Й\n25=ЦУ\n", NotATable("out.tbl"),
                   true},
        OutputCase{"TableLowerCaseCode", Table, Existing::Text, "2a=Й\n", NotATable("out.tbl"), true},
        OutputCase{"TablePoFile", Table, Existing::Text, AnExport, NotATable("out.tbl"), true},
        OutputCase{"TableFolder", Table, Existing::Folder, "", "out.tbl is a folder; give another -o",
                   false}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.Name); });

// The executable being read, under any name that leads to it, is never an output, --force or not.
TEST(ExecutableOutputTest, TheExecutableBeingReadIsNeverWritten) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    // Record 1 gets a text of its own here, so the two files differ and the checks at the end can
    // tell one from the other.
    const Bytes translated = GameImage(GameEdition::EditionA, {{1, {'J', 't', 'k'}}});
    const std::string other = work.Write("ru.bin", translated);
    // The row with --translation shows that the file the translations are taken from counts as
    // being read too, not only A.EXE.
    std::vector<std::vector<std::string>> refused = {
        {"export", "A.EXE", "-o", "A.EXE"},
        {"export", "A.EXE", "-o", "A.EXE", "--force"},
        {"export", "A.EXE", "--translation", "ru.bin", "-o", "ru.bin", "--force"},
        {"export", "A.EXE", "-o", "./sub/../A.EXE", "--force"},
    };
    // Has to exist before the commands run: on POSIX "./sub/../A.EXE" leads nowhere while sub is
    // missing.
    fs::create_directory(work.PathOf("sub"));
#ifndef _WIN32
    // (Links in a folder are POSIX's here.)
    fs::create_symlink("A.EXE", work.PathOf("link.po"));
    // A hard link is a second name of the same file, with no target to follow, so comparing
    // resolved paths would not find it out.
    fs::create_hard_link(exe, work.PathOf("hard.po"));
    refused.push_back({"export", "A.EXE", "-o", "link.po", "--force"});
    refused.push_back({"export", "A.EXE", "-o", "hard.po", "--force"});
#endif
    for (const std::vector<std::string>& command : refused) {
        // The output's name follows -o. With -o at index 2 it is command[3]; with "--translation
        // ru.bin" in between, -o moves to index 4 and the name to 5.
        const std::string& output = command[command[2] == "-o" ? 3 : 5];
        const Outcome outcome = RunCli(work.PathOf(""), command);
        EXPECT_EQ(outcome.Status, 2) << output;
        EXPECT_EQ(outcome.Output,
                  "glyphary-cli: -o " + output + " names the executable being read; give another file\n");
    }
    // Compared once after the loop, since all the commands ran in the same folder and a single
    // write by one of them would still show.
    EXPECT_EQ(Workspace::Read(exe), image);
    EXPECT_EQ(Workspace::Read(other), translated);
#ifndef _WIN32
    // Had the link been replaced by a regular file, A.EXE would still hold its bytes and the
    // comparison above would pass.
    EXPECT_TRUE(fs::is_symlink(work.PathOf("link.po")));
#endif

    // "give another file"
    const Outcome another =
        RunCli(work.PathOf(""), {"export", "A.EXE", "--translation", "ru.bin", "-o", "a.po"});
    EXPECT_EQ(another.Status, 0) << another.Output;
    EXPECT_NE(Workspace::ReadText(work.PathOf("a.po")).find("msgctxt \"record 1\""), std::string::npos);
}

#ifndef _WIN32
// (Permission bits and reads made to fail are POSIX's.)
TEST(ExistingOutputTest, APoFileKeepsItsPermissionBits) {
    const Workspace work;
    work.Write("A.EXE", GameImage(GameEdition::EditionA));
    // An empty file may be written over without --force, so the run below reaches the write.
    const std::string po = work.WriteText("a.po", "");
    // Set explicitly, because the mode of a new file depends on the umask; the common 022 would
    // give 0644, which differs from 0640.
    ASSERT_EQ(chmod(po.c_str(), 0640), 0);
    const Outcome outcome = RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "a.po"});
    ASSERT_EQ(outcome.Status, 0) << outcome.Output;
    // The word struct is needed, since the function stat hides the type of the same name.
    struct stat status {};
    ASSERT_EQ(stat(po.c_str(), &status), 0);
    // The mask drops the file type: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    // Record 155 is the last one, so finding it shows that the export replaced the empty file and
    // did not merely leave its bits alone.
    EXPECT_NE(Workspace::ReadText(po).find("msgctxt \"record 155\""), std::string::npos);
}

// A file that cannot be read cannot be told to be a PO file or a table: it is refused with the reason,
// and --force writes it.
TEST(ExistingOutputTest, AnOutputThatCannotBeReadIsRefusedWithTheReason) {
    const Workspace work;
    work.Write("A.EXE", GameImage(GameEdition::EditionA));
    const std::string po = work.WriteText("a.po", "unknown bytes");
    const std::string table = work.WriteText("a.tbl", "unknown bytes");
    // Fails only reads, and only on the two old outputs, which it knows by descriptor. A default
    // Outcome is returned for other calls, so A.EXE can still be read and the outputs written.
    const auto failing = [&](const testkit::Call& call) {
        const bool output = testkit::IsFile(call.Descriptor, po) || testkit::IsFile(call.Descriptor, table);
        return call.Kind == testkit::CallKind::Read && output
                   ? testkit::Outcome{testkit::Outcome::Action::Fail, EIO, 0}
                   : testkit::Outcome{};
    };
    // The options are filled in by hand with full paths, as no command line is parsed here.
    ExportOptions exported;
    exported.Exe = work.PathOf("A.EXE");
    exported.Output = po;
    TableOptions tabled;
    tabled.Output = table;
    std::ostringstream exportErr;
    std::ostringstream tableErr;
    std::ostringstream tableOut;
    {
        // Lives only to the end of this block, so that the ReadText calls further down can read
        // the same files again.
        const testkit::InjectedCalls calls(failing);
        EXPECT_EQ(RunExport(exported, exportErr), ExitError);
        EXPECT_EQ(RunTable(tabled, tableOut, tableErr), ExitError);
    }
    // Compared before the later runs, which are given the same streams.
    EXPECT_EQ(exportErr.str(),
              "glyphary-cli: " + po +
                  ": cannot read: Input/output error; export would overwrite it (give another "
                  "-o, or --force to overwrite it)\n");
    EXPECT_EQ(tableErr.str(),
              "glyphary-cli: " + table +
                  ": cannot read: Input/output error; table would overwrite it (give another -o, "
                  "or --force to overwrite it)\n");
    EXPECT_EQ(Workspace::ReadText(po), "unknown bytes");
    EXPECT_EQ(Workspace::ReadText(table), "unknown bytes");

    // "give another -o"
    ExportOptions elsewhere = exported;
    // Only the name differs from the refused run. The failing reads stay in place below but match
    // neither new file.
    elsewhere.Output = work.PathOf("other.po");
    TableOptions tableElsewhere = tabled;
    tableElsewhere.Output = work.PathOf("other.tbl");
    {
        const testkit::InjectedCalls calls(failing);
        EXPECT_EQ(RunExport(elsewhere, exportErr), ExitOk);
        EXPECT_EQ(RunTable(tableElsewhere, tableOut, tableErr), ExitOk);
    }

    // Set after the copies above were made, so those ran without --force.
    exported.Force = true;
    tabled.Force = true;
    {
        // The old files still cannot be read here, so --force has to work without knowing what
        // they hold.
        const testkit::InjectedCalls calls(failing);
        EXPECT_EQ(RunExport(exported, exportErr), ExitOk);
        EXPECT_EQ(RunTable(tabled, tableOut, tableErr), ExitOk);
    }
    EXPECT_NE(Workspace::ReadText(po).find("msgctxt \"record 0\""), std::string::npos);
    // Six bytes are the whole first line: "24=" is three, Й is two in UTF-8, and the line end is
    // one.
    EXPECT_EQ(Workspace::ReadText(table).substr(0, 6), "24=Й\n");
}
#endif

}  // namespace
}  // namespace glyphary
