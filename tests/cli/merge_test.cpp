// SPDX-License-Identifier: GPL-3.0-or-later
// glyphary-cli merge as a user runs it: the cycle from the window back into the working PO file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "file_system.h"
#include "po_file.h"

#ifndef _WIN32
#include "immutable_file.h"
#include "small_mount.h"
#endif

namespace glyphary {
namespace {

// Copies the characters one for one and adds no closing zero byte. The argument is given in game
// codes, not in the letters shown: Codes("Vbh") is three bytes, which the merge tests expect to
// come back as "Мир".
Bytes Codes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The working file's entry of `record`, as an export wrote it, given `msgstr` and `before` put in
// front of its first line.
void Translate(std::string& po, int record, const std::string& msgstr, const std::string& before = "") {
    // The closing quote and newline belong to the search text: without them "record 1" would also
    // match "record 10" or "record 15".
    const std::size_t context = po.find("msgctxt \"record " + std::to_string(record) + "\"\n");
    // A failed ASSERT returns from this helper only, so the calling test goes on with `po`
    // unchanged.
    ASSERT_NE(context, std::string::npos) << record;
    // Takes the first empty msgstr after the context line, so the record must still be
    // untranslated. If it had a text already, the search would run on into a later entry.
    const std::size_t empty = po.find("msgstr \"\"\n", context);
    // 10 is the length of the line being replaced: six letters, a space, two quotes and the
    // newline.
    po.replace(empty, 10, "msgstr \"" + msgstr + "\"\n");
    // `context` is still valid because the replacement was made after it. The last blank line
    // before it ends the previous entry, and two characters further on this entry begins. `before`
    // therefore needs whole lines, each with its own newline.
    po.insert(po.rfind("\n\n", context) + 2, before);
}

// Leaves the entry's other lines in place, so EntriesByRecord has to fall back on the reference.
// Translate finds an entry by the line removed here, so any call to it for the same record has to
// come first. The line must be present, as erase throws when given npos.
void DropContext(std::string& po, int record) {
    const std::string line = "msgctxt \"record " + std::to_string(record) + "\"\n";
    po.erase(po.find(line), line.size());
}

// The entries of a PO file by the record each names, by msgctxt or else by the export's reference.
std::map<int, PoEntry> EntriesByRecord(const std::string& text) {
    // A failed parse is reported but does not stop the helper, and whatever entries the reader
    // returned are still mapped.
    const PoReadResult read = ParsePoText(text, "merged.po");
    EXPECT_TRUE(read.Ok) << (read.Errors.empty() ? "" : read.Errors.front());
    std::map<int, PoEntry> entries;
    for (const PoEntry& entry : read.Catalog.Entries) {
        int record = -1;
        if (entry.Context.has_value()) {
            // Skips the seven characters of "record ", so "record 12" gives 12. A context without
            // a number there makes stoi throw.
            record = std::stoi(entry.Context->substr(7));
        } else {
            // The hexadecimal number after ":0x" is compared with the offset of each row in turn.
            // Only edition A's offsets are tried, so an entry without msgctxt is recognised only
            // if it was exported from that edition.
            for (std::size_t row = 0; row < BlockRowCount; ++row) {
                if (entry.Reference.find(":0x") != std::string::npos &&
                    std::stoul(entry.Reference.substr(entry.Reference.find(":0x") + 3), nullptr, 16) ==
                        BlockOffset(row, GameEdition::EditionA)) {
                    record = static_cast<int>(row);
                }
            }
        }
        // A later entry for the same record replaces an earlier one, and all entries that name no
        // record share the key -1.
        entries[record] = entry;
    }
    return entries;
}

// msgfmt's own verdict on a PO file, with the placeholders checked; asked on Linux only.
void ExpectMsgfmtAccepts(const Workspace& work, const std::string& po) {
#ifdef _WIN32
    static_cast<void>(work);
    static_cast<void>(po);
#else
    const std::string log = work.PathOf("msgfmt.log");
    // The compiled catalogue is thrown away, as only the checks matter. The paths are in single
    // quotes so that the shell keeps one with spaces whole.
    const std::string command = "'" + std::string(GLYPHARY_MSGFMT_PATH) +
                                "' -c --check-format -o /dev/null '" + work.PathOf(po) + "' 2>'" + log + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << Workspace::ReadText(log);
    // A warning leaves msgfmt's exit status at zero, so the log has to be empty as well.
    EXPECT_EQ(Workspace::ReadText(log), "") << "msgfmt warns";
#endif
}

// The records the window changed in A.EXE after the working file was exported, in game codes of the
// new layout: 6 differs from the working file's translation, 7 and 8 have none there, 9 is the
// working file's translation imported before.
std::map<std::size_t, Bytes> WindowTexts() {
    // In the new layout these read "Привет", "Мир", "Да" and "Нет". The same map builds the
    // changed executable and, with record 3 added, the image expected after the import.
    return {{6, Codes("Ghbdtn")}, {7, Codes("Vbh")}, {8, Codes("Lf")}, {9, Codes("Ytn")}};
}

// Goes once round the cycle: export, edit the PO text, replace the executable, merge, merge again,
// import. Each step works on the files the previous one left, so the order cannot be changed.
// Records 3 and 5 to 9 each stand for a different state of a translation, and the other records
// stay untranslated.
TEST(MergeCycleTest, KeepsAllTheWorkingFileHoldsAndImportsWhatItHasBeyondTheExecutable) {
    const Workspace work;
    const std::string exe = work.Write("A.EXE", GameImage(GameEdition::EditionA));
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "arena.po"}).Status, 0);
    std::string po = Workspace::ReadText(work.PathOf("arena.po"));
    Translate(po, 3, "Привет, мир!");                              // not imported yet
    Translate(po, 5, "Пока", "# Спросить редактора\n#, fuzzy\n");  // fuzzy
    Translate(po, 6, "Здравствуй", "# Проверить падеж\n");         // the window made it another text
    DropContext(po, 8);                                            // named by its reference alone
    Translate(po, 9, "Нет");                                       // imported before
    po += "\n#~ msgid \"Old text\"\n#~ msgstr \"Старый текст\"\n";
    work.WriteText("arena.po", po);
    // Replaces A.EXE only after the export, so the working file knows nothing of these texts.
    work.Write("A.EXE", GameImage(GameEdition::EditionA, WindowTexts()));

    // Record 9 is the same on both sides and records 3 and 5 have a text only in the working file,
    // so none of them appears in the summary.
    const Outcome merged = RunCli(work.PathOf(""), {"merge", "A.EXE", "arena.po", "--update"});
    EXPECT_EQ(merged.Status, 0) << merged.Output;
    EXPECT_EQ(merged.Output,
              "glyphary-cli: 2 translations brought in from A.EXE (records 7-8); 1 record differs between "
              "A.EXE and arena.po and is marked fuzzy with A.EXE's text beside it (record 6); arena.po "
              "updated\n");
    const std::string result = Workspace::ReadText(work.PathOf("arena.po"));
    ExpectMsgfmtAccepts(work, "arena.po");

    // Compares with the edited text rather than the raw export, so the translations and comments
    // added above must survive too.
    const std::map<int, PoEntry> before = EntriesByRecord(po);
    const std::map<int, PoEntry> after = EntriesByRecord(result);
    ASSERT_EQ(after.size(), BlockRowCount);
    // The text and fuzzy flag expected where the merge acts: record 6 keeps its own text but turns
    // fuzzy, while 7 and 8 take A.EXE's text and are not fuzzy. Any record missing here must be as
    // it was before.
    const std::map<int, std::pair<std::string, bool>> changed = {
        {6, {"Здравствуй", true}}, {7, {"Мир", false}}, {8, {"Да", false}}};
    for (const auto& [record, entry] : after) {
        const PoEntry& old = before.at(record);
        const auto change = changed.find(record);
        EXPECT_EQ(entry.Msgstr, change != changed.end() ? change->second.first : old.Msgstr) << record;
        EXPECT_EQ(entry.Fuzzy, change != changed.end() ? change->second.second : old.Fuzzy) << record;
        EXPECT_EQ(entry.Msgid, old.Msgid) << record;
        EXPECT_EQ(entry.Context, old.Context) << record;
        // This holds for record 6 too, so the line the merge adds to it must not show up in
        // Comment. The "# " lines are looked for in the raw text below.
        EXPECT_EQ(entry.Comment, old.Comment) << record;
        EXPECT_EQ(entry.Reference, old.Reference) << record;
    }
    EXPECT_NE(result.find("# Спросить редактора\n"), std::string::npos);
    EXPECT_NE(result.find("# Проверить падеж\n# A.EXE holds: Привет\n"), std::string::npos) << result;
    EXPECT_NE(result.find("#~ msgid \"Old text\"\n#~ msgstr \"Старый текст\"\n"), std::string::npos);
    // Everything up to the first blank line is the header, which the merge must leave exactly as
    // it was.
    EXPECT_EQ(result.substr(0, result.find("\n\n")), po.substr(0, po.find("\n\n"))) << "the header";

    // A second merge finds the file as the first left it.
    const Outcome again = RunCli(work.PathOf(""), {"merge", "A.EXE", "arena.po", "-U"});
    EXPECT_EQ(again.Output,
              "glyphary-cli: no translation brought in from A.EXE; 1 record differs between A.EXE and "
              "arena.po and is marked fuzzy with A.EXE's text beside it (record 6); arena.po left as it "
              "was\n");
    // Record 6 still differs and is reported again, but equality of the whole text shows that its
    // "A.EXE holds" line is not added a second time.
    EXPECT_EQ(Workspace::ReadText(work.PathOf("arena.po")), result);

    // The import writes what only the working file had; the fuzzy entries wait for review.
    const Outcome imported = RunCli(work.PathOf(""), {"import", "A.EXE", "arena.po"});
    EXPECT_EQ(imported.Status, 0) << imported.Output;
    // Of the 156 records six have a translation, which leaves 150 untranslated. Records 5 and 6
    // are fuzzy, and 7, 8 and 9 already match the executable, so record 3 is the only one written.
    EXPECT_EQ(imported.Output,
              "glyphary-cli: 1 record written into A.EXE (the file as it was is in A.EXE.bak)\n"
              "glyphary-cli: 2 fuzzy entries (records 5-6) and 150 untranslated entries left out\n");
    // Record 6 keeps the window's text in the executable, because its fuzzy entry is left out of
    // the import.
    std::map<std::size_t, Bytes> expected = WindowTexts();
    expected[3] = Codes("Ghbdtn, vbh!");
    EXPECT_EQ(Workspace::Read(exe), GameImage(GameEdition::EditionA, expected));
}

// A working file with record 7 untranslated, and an A.EXE whose record 7 the window changed.
std::string WorkingFile(const std::string& headerLines = "") {
    // Record 9 has a translation that the executables in the tests below lack, so the merge has to
    // cope with an entry that only the working file fills.
    std::string po = PoFile({"msgctxt \"record 7\"\nmsgid \"" + OriginalText(7) + "\"\nmsgstr \"\"",
                             "msgctxt \"record 9\"\nmsgid \"" + OriginalText(9) + "\"\nmsgstr \"Нет\""});
    // Goes in at the end of the header, just before the blank line that closes it. The added text
    // must therefore start with a newline and end without one, as in "\n\"X-Glyphary-Layout:
    // old\\n\"".
    po.insert(po.find("\n\n"), headerLines);
    return po;
}

// One run of merge with its -o target. Existing separates a missing out.po (nullopt) from an empty
// one (""), and Output is the complete message, compared exactly.
struct OutputCase {
    const char* Name;
    std::optional<std::string> Existing;  // out.po before the merge
    std::vector<std::string> Arguments;
    int Status;
    std::string Output;
};

// Makes a failure show the case by its name instead of a dump of the struct's bytes.
void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.Name;
}

class MergeOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(MergeOutputTest, WritesOnlyOverWhatHoldsNoTranslation) {
    const OutputCase& c = GetParam();
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA, {{7, Codes("Vbh")}});
    work.Write("A.EXE", image);
    work.WriteText("arena.po", WorkingFile());
    if (c.Existing.has_value()) {
        work.WriteText("out.po", *c.Existing);
    }
    std::vector<std::string> arguments = {"merge", "A.EXE", "arena.po"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());

    const Outcome outcome = RunCli(work.PathOf(""), arguments);
    EXPECT_EQ(outcome.Status, c.Status);
    EXPECT_EQ(outcome.Output, c.Output);
    EXPECT_EQ(Workspace::ReadText(work.PathOf("arena.po")), WorkingFile());
    EXPECT_EQ(Workspace::Read(work.PathOf("A.EXE")), image);
    if (c.Status != 0) {
        // A refused merge must neither create out.po nor remove it, so it exists afterwards
        // exactly when the case put it there.
        EXPECT_EQ(std::filesystem::exists(NativePath(work.PathOf("out.po"))), c.Existing.has_value());
        if (c.Existing.has_value()) {
            EXPECT_EQ(Workspace::ReadText(work.PathOf("out.po")), *c.Existing);
        }
    } else {
        EXPECT_EQ(EntriesByRecord(Workspace::ReadText(work.PathOf("out.po"))).at(7).Msgstr, "Мир");
    }
}

// Has to stand before OutputCases, which copies it: globals in one source file are initialised in
// the order they are written.
const std::string Brought =
    "glyphary-cli: 1 translation brought in from A.EXE (record 7); written to out.po\n";

// What decides is whether the target holds translations, not whether it exists. Entries with an
// empty msgstr may be overwritten, whereas obsolete "#~" translations count like live ones.
// --force lifts that refusal, but not the one for the executable, which is recognised even when
// spelled "./A.EXE".
const std::vector<OutputCase> OutputCases = {
    {"NewFile", std::nullopt, {"-o", "out.po"}, 0, Brought},
    {"EmptyFile", "", {"-o", "out.po"}, 0, Brought},
    {"PoFileWithoutTranslations",
     PoFile({"msgctxt \"record 1\"\nmsgid \"a\"\nmsgstr \"\""}),
     {"-o", "out.po"},
     0,
     Brought},
    {"PoFileWithATranslation",
     PoFile({"msgctxt \"record 1\"\nmsgid \"a\"\nmsgstr \"б\""}),
     {"-o", "out.po"},
     2,
     "glyphary-cli: out.po holds 1 translation, which this merge would erase; give another -o, or "
     "--force to overwrite it\n"},
    {"ObsoleteTranslations",
     PoFile({"#~ msgid \"a\"\n#~ msgstr \"б\"", "#~ msgid \"в\"\n#~ msgstr \"г\""}),
     {"-o", "out.po"},
     2,
     "glyphary-cli: out.po holds 2 translations, which this merge would erase; give another -o, or "
     "--force to overwrite it\n"},
    {"NotAPoFile",
     "MZ\x01\x02 msgid",
     {"-o", "out.po"},
     2,
     "glyphary-cli: out.po is not a PO file or template without translations; merge would overwrite it (give "
     "another -o, or --force to overwrite it)\n"},
    {"ForcedOverATranslation",
     PoFile({"msgctxt \"record 1\"\nmsgid \"a\"\nmsgstr \"б\""}),
     {"-o", "out.po", "--force"},
     0,
     Brought},
    {"TheExecutableEvenWithForce",
     std::nullopt,
     {"-o", "./A.EXE", "--force"},
     2,
     "glyphary-cli: -o ./A.EXE names the executable being read; give another file\n"},
    {"UpdateAndOutput",
     std::nullopt,
     {"-U", "-o", "out.po"},
     2,
     "--output excludes --update\nRun with --help for more information.\n"},
};

// The case's Name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Merge, MergeOutputTest, ::testing::ValuesIn(OutputCases),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.Name; });

// Follows both ways out that the refusal message offers, starting from the same refused run.
TEST(MergeAdviceTest, ARefusedOutputIsWrittenUnderAnotherNameOrWithForce) {
    const Workspace work;
    work.Write("A.EXE", GameImage(GameEdition::EditionA, {{7, Codes("Vbh")}}));
    work.WriteText("arena.po", WorkingFile());
    const std::string foreign = PoFile({"msgctxt \"record 1\"\nmsgid \"a\"\nmsgstr \"б\""});
    work.WriteText("out.po", foreign);
    ASSERT_EQ(RunCli(work.PathOf(""), {"merge", "A.EXE", "arena.po", "-o", "out.po"}).Status, 2);

    const Outcome other = RunCli(work.PathOf(""), {"merge", "A.EXE", "arena.po", "-o", "other.po"});
    EXPECT_EQ(other.Status, 0) << other.Output;
    EXPECT_EQ(Workspace::ReadText(work.PathOf("out.po")), foreign);
    const std::string merged = Workspace::ReadText(work.PathOf("other.po"));
    EXPECT_EQ(EntriesByRecord(merged).at(7).Msgstr, "Мир");

    const Outcome forced = RunCli(work.PathOf(""), {"merge", "A.EXE", "arena.po", "-o", "out.po", "--force"});
    EXPECT_EQ(forced.Status, 0) << forced.Output;
    // Forcing the write gives the same bytes as writing to a new name, so nothing of the old
    // out.po is mixed in.
    EXPECT_EQ(Workspace::ReadText(work.PathOf("out.po")), merged);

    // Without -o, the same file comes on standard output, with the summary after it on standard error.
    const Outcome standard = RunCli(work.PathOf(""), {"merge", "A.EXE", "arena.po"});
    EXPECT_EQ(standard.Status, 0);
    // Outcome.Output holds both streams, which is why the PO text and the summary are compared as
    // one string. The summary names no output file here.
    EXPECT_EQ(standard.Output, merged + "glyphary-cli: 1 translation brought in from A.EXE (record 7)\n");
}

// A run that must be refused and the run that follows its advice. Refused and Advised are options
// added to the same basic command, and BroughtIn is record 7's text after the second run.
struct HeaderCase {
    const char* Name;
    std::string HeaderLines;
    GameEdition Edition;  // of the image, written as copy.EXE, read as A.EXE by its name
    std::vector<std::string> Refused;
    std::string Output;
    std::vector<std::string> Advised;  // what the message advises, followed
    std::string BroughtIn;
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.Name;
}

class MergeHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// The refused run comes first and must leave arena.po unchanged, so the second run starts from the
// same working file.
TEST_P(MergeHeaderTest, AHeaderThatContradictsTheOptionsMergesNothingUntilTheAdviceIsFollowed) {
    const HeaderCase& c = GetParam();
    const Workspace work;
    // "Pfvjr" is "Замок" in the old layout, "юамок" in the new one.
    work.Write("copy.EXE", GameImage(c.Edition, {{7, Codes("Pfvjr")}}));
    const std::string po = WorkingFile(c.HeaderLines);
    work.WriteText("arena.po", po);
    std::vector<std::string> arguments = {"merge", "copy.EXE", "arena.po", "-U"};

    // A copy, so that the options of the refused run are not carried into the advised one.
    std::vector<std::string> refused = arguments;
    refused.insert(refused.end(), c.Refused.begin(), c.Refused.end());
    const Outcome outcome = RunCli(work.PathOf(""), refused);
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_EQ(outcome.Output, c.Output);
    EXPECT_EQ(Workspace::ReadText(work.PathOf("arena.po")), po);

    arguments.insert(arguments.end(), c.Advised.begin(), c.Advised.end());
    const Outcome followed = RunCli(work.PathOf(""), arguments);
    EXPECT_EQ(followed.Status, 0) << followed.Output;
    // The entries in this file have a msgctxt, so the lookup works for the ACD image too, although
    // the fallback by reference knows only edition A's offsets.
    EXPECT_EQ(EntriesByRecord(Workspace::ReadText(work.PathOf("arena.po"))).at(7).Msgstr, c.BroughtIn);
}

// In the first case the advice is to leave --layout out, so Advised is empty and the header alone
// selects the old layout, giving "Замок". In the second the image is read at the wrong edition's
// offsets until --edition acd is given, and the text then comes out in the new layout as "юамок".
const std::vector<HeaderCase> HeaderCases = {
    {"LayoutAskedAgainstTheHeaders",
     "\n\"X-Glyphary-Layout: old\\n\"",
     GameEdition::EditionA,
     {"--layout", "new"},
     "arena.po:1: error: the translations were written in the old layout (X-Glyphary-Layout: old), but "
     "--layout new was given; leave --layout out or give --layout old\n"
     "glyphary-cli: arena.po not merged; nothing written\n",
     {},
     "Замок"},
    {"EditionOfTheHeader",
     "\n\"X-Glyphary-Edition: ACD.EXE\\n\"",
     GameEdition::EditionAcd,
     {},
     "glyphary-cli: warning: copy.EXE: only 2 of 156 blocks end with a zero byte; this may be another file, "
     "or the other edition (--edition acd)\n"
     "arena.po:1: error: the file was exported from ACD.EXE (X-Glyphary-Edition), and copy.EXE, whose name "
     "does not say its edition, is read as A.EXE; give --edition acd if it is ACD.EXE, or --edition a to "
     "merge it as A.EXE\n"
     "glyphary-cli: arena.po not merged; nothing written\n",
     {"--edition", "acd"},
     "юамок"},
};

INSTANTIATE_TEST_SUITE_P(Merge, MergeHeaderTest, ::testing::ValuesIn(HeaderCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.Name; });

// Working is written as arena.po in every case, while Given may name something else. Output is
// only the end of the expected message.
struct RefusalCase {
    const char* Name;
    std::string Working;  // arena.po
    std::string Given;    // the working file named on the command line
    int Status;
    std::string Output;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.Name;
}

class MergeRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MergeRefusalTest, AWorkingFileWithNothingToMergeIsNamedAndLeftAlone) {
    const RefusalCase& c = GetParam();
    const Workspace work;
    work.Write("A.EXE", GameImage(GameEdition::EditionA, {{7, Codes("Vbh")}}));
    work.WriteText("arena.po", c.Working);
    const Outcome outcome = RunCli(work.PathOf(""), {"merge", "A.EXE", c.Given, "-U"});
    EXPECT_EQ(outcome.Status, c.Status);
    // Compares just the tail, as parser or system messages may come first. The min keeps the
    // subtraction from wrapping round when the output is shorter than expected: the whole output
    // is then compared and the test fails normally.
    EXPECT_EQ(outcome.Output.substr(outcome.Output.size() - std::min(outcome.Output.size(), c.Output.size())),
              c.Output);
    EXPECT_EQ(Workspace::ReadText(work.PathOf("arena.po")), c.Working);
}

// Status 1 goes with a working file that was read but cannot be merged, status 2 with one that
// could not be read by its name. "record 156" is one past the last valid record, 155, so it names
// none.
const std::vector<RefusalCase> RefusalCases = {
    {"DoesNotParse", "msgid \"a\"\nmsgstr", "arena.po", 1,
     "\nglyphary-cli: arena.po does not parse; nothing written\n"},
    {"NoEntryNamesARecord",
     PoFile({"msgid \"a\"\nmsgstr \"\"", "msgctxt \"record 156\"\nmsgid \"b\"\nmsgstr \"\""}), "arena.po", 1,
     "glyphary-cli: arena.po has no entry that names a record (msgctxt \"record 0\" to \"record 155\", or "
     "the "
     "reference of an export); nothing written\n"},
    {"Missing", WorkingFile(), "gone.po", 2,
#ifdef _WIN32
     "\n"
#else
     "glyphary-cli: gone.po: cannot read: No such file or directory\n"
#endif
    },
    {"StandardInput", WorkingFile(), "-", 2,
     "glyphary-cli: -: not a regular file; merge reads the working file by its name\n"},
};

INSTANTIATE_TEST_SUITE_P(Merge, MergeRefusalTest, ::testing::ValuesIn(RefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.Name; });

#ifndef _WIN32
// What stands in the way of the update: a folder that accepts no new file, a working file that
// cannot be replaced, or a device without space.
enum class Obstacle { FolderTakesNoFile, WorkingFileStaysPut, DeviceIsFull };

struct UpdateFailureCase {
    const char* Name;
    Obstacle In;
    std::string Output;
};

void PrintTo(const UpdateFailureCase& c, std::ostream* out) {
    *out << c.Name;
}

class MergeUpdateFailureTest : public ::testing::TestWithParam<UpdateFailureCase> {};

// Fills the device the file system of `folder` is on, up to its last byte.
void Fill(const std::string& folder) {
    std::FILE* file = std::fopen((folder + "/filler").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::vector<char> chunk(4096, 'x');
    // The flush after each chunk pushes the data out of the stdio buffer, so a full device shows
    // at once as a short write or a failed flush and ends the loop.
    while (std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size() && std::fflush(file) == 0) {
    }
    std::fclose(file);
}

// The order of the setup matters. The device is mounted before arena.po is written, since a mount
// would hide a file already in the folder, and it is filled afterwards, so that the working file
// itself still fits.
TEST_P(MergeUpdateFailureTest, LeavesTheWorkingFileAsItWasAndNothingBesideIt) {
    const UpdateFailureCase& c = GetParam();
    const Workspace work;
    work.Write("A.EXE", GameImage(GameEdition::EditionA, {{7, Codes("Vbh")}}));
    const std::string folder = work.PathOf("work");
    std::filesystem::create_directory(folder);
    // Declared outside the inner block, so it lives on while the folder is checked, and after
    // `work`, so it is destroyed before it.
    std::optional<testkit::SmallMount> device;
    if (c.In == Obstacle::DeviceIsFull) {
        device.emplace(folder);
        ASSERT_TRUE(device->Holds()) << "a small device cannot be mounted here";
    }
    const std::string working = work.WriteText("work/arena.po", WorkingFile());
    if (c.In == Obstacle::DeviceIsFull) {
        Fill(folder);
    }
    Outcome outcome;
    {
        // The block ends the guard's life straight after the run, before the folder is examined.
        std::optional<testkit::ImmutableFile> guard;
        if (c.In != Obstacle::DeviceIsFull) {
            // The immutable attribute holds even for root, whom ordinary permission bits would not
            // stop.
            guard.emplace(c.In == Obstacle::FolderTakesNoFile ? folder : working);
            ASSERT_TRUE(guard->Holds()) << "the immutable attribute cannot be set here";
        }
        outcome = RunCli(work.PathOf(""), {"merge", "A.EXE", "work/arena.po", "--update"});
    }
    EXPECT_EQ(outcome.Status, 2);
    EXPECT_EQ(outcome.Output, c.Output);
    EXPECT_EQ(Workspace::ReadText(working), WorkingFile());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // After sorting, "arena.po" comes before "filler", so the last name and the count together
    // settle the list. A leftover temporary file would raise the count wherever it sorted.
    EXPECT_EQ(names.back(), c.In == Obstacle::DeviceIsFull ? "filler" : "arena.po");
    EXPECT_EQ(names.size(), c.In == Obstacle::DeviceIsFull ? 2U : 1U) << "a new file left behind";
}

// The first two obstacles must end in the same message, so a user sees no difference between a
// folder that refuses a new file and a working file that refuses to be replaced.
INSTANTIATE_TEST_SUITE_P(
    Merge, MergeUpdateFailureTest,
    ::testing::Values(
        UpdateFailureCase{
            "FolderTakesNoNewFile", Obstacle::FolderTakesNoFile,
            "glyphary-cli: work/arena.po: cannot write: Operation not permitted; work/arena.po is "
            "as it was\n"},
        UpdateFailureCase{
            "WorkingFileCannotBeReplaced", Obstacle::WorkingFileStaysPut,
            "glyphary-cli: work/arena.po: cannot write: Operation not permitted; work/arena.po is "
            "as it was\n"},
        UpdateFailureCase{
            "DeviceIsFull", Obstacle::DeviceIsFull,
            "glyphary-cli: work/arena.po: cannot write: No space left on device; work/arena.po is "
            "as it was\n"}),
    [](const ::testing::TestParamInfo<UpdateFailureCase>& info) { return info.param.Name; });
#endif

}  // namespace
}  // namespace glyphary
