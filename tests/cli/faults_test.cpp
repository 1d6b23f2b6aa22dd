// SPDX-License-Identifier: GPL-3.0-or-later
// glyphary-cli where it once wrote wrong bytes or reported success for nothing, and the rough edges
// a translation team met: each as the user runs it, with what the user sees and the bytes on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "exchange_fixture.h"
#include "po_file.h"
#ifndef _WIN32
#include "system_calls.h"
#endif

namespace glyphary {
namespace {

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string LastLines(const std::string& output, std::size_t count) {
    std::size_t at = output.size();
    for (std::size_t n = 0; n <= count && at != std::string::npos && at > 0; ++n) {
        at = output.rfind('\n', at - 1);
    }
    return at == std::string::npos ? output : output.substr(at + 1);
}

// msgfmt's verdict on a PO file, with the placeholders checked: "" when it accepts it silently.
std::string MsgfmtVerdict(const Workspace& work, const std::string& po) {
#ifdef _WIN32
    // msgfmt is Linux's tool, asked there; the rest of each case runs here too.
    static_cast<void>(work);
    static_cast<void>(po);
    return "";
#endif
    const std::string command = "'" + std::string(GLYPHARY_MSGFMT_PATH) +
                                "' -c --check-format -o /dev/null '" + work.PathOf(po) + "' 2>'" +
                                work.PathOf("msgfmt.log") + "'";
    const int status = std::system(command.c_str());
    return (status == 0 ? "" : "failed: ") + Workspace::ReadText(work.PathOf("msgfmt.log"));
}

// Replaces the one entry of `record` in the PO text with `entry`.
std::string WithEntry(std::string po, int record, const std::string& entry) {
    const std::string context = "msgctxt \"record " + std::to_string(record) + "\"\n";
    const std::size_t start = po.find(context);
    const std::size_t end = po.find("\n\n", start);
    return po.replace(start, (end == std::string::npos ? po.size() : end) - start, context + entry);
}

// The file of an earlier version: its msgid of record 1 is another text, with a directive the game's
// record does not have.
TEST(StaleFileTest, AnEntryMadeForAnotherTextIsRefusedByCheckAndImport) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "a.po"}).Status, 0);
    work.WriteText("stale.po", WithEntry(Workspace::ReadText(work.PathOf("a.po")), 1,
                                         "msgid \"you have %s coins\"\nmsgstr \"у вас %s монет\""));
    const std::string error =
        "record 1: error: the msgid is not the record's text in A.EXE; if A.EXE holds a translation already, "
        "give the executable as it was before with --original (for example --original A-orig.EXE); if the "
        "file was made for another executable, carry the translation over: glyphary-cli export A.EXE -o "
        "fresh.po, then msgmerge -o merged.po stale.po fresh.po\n";

    const Outcome check = RunCli(work.PathOf(""), {"check", "A.EXE", "stale.po"});
    EXPECT_EQ(check.Status, 1);
    EXPECT_NE(check.Output.find(error), std::string::npos) << check.Output;
    const Outcome import = RunCli(work.PathOf(""), {"import", "A.EXE", "stale.po"});
    EXPECT_EQ(import.Status, 1);
    EXPECT_EQ(LastLines(import.Output, 1), "glyphary-cli: 1 error, 0 warnings; nothing written to A.EXE\n");
    EXPECT_EQ(Workspace::Read(exe), image);
}

// A file whose entry of record 3 was given record 1's reference, as a hand merge of two exports leaves it.
TEST(StaleFileTest, AReferenceToAnotherRecordsPlaceIsRefused) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "a.po"}).Status, 0);
    std::string po = Workspace::ReadText(work.PathOf("a.po"));
    const auto referenceOf = [&po](int record) {
        const std::size_t context = po.find("msgctxt \"record " + std::to_string(record) + "\"\n");
        const std::size_t start = po.rfind("#: ", context);
        return std::make_pair(start, po.substr(start, po.find('\n', start) - start));
    };
    const std::string placeOfRecord1 = referenceOf(1).second;
    const auto [at, reference] = referenceOf(3);
    po.replace(at, reference.size(), placeOfRecord1);
    work.WriteText("moved.po", WithEntry(po, 3, "msgid \"" + OriginalText(3) + "\"\nmsgstr \"Привет\""));

    const Outcome check = RunCli(work.PathOf(""), {"check", "A.EXE", "moved.po"});
    EXPECT_EQ(check.Status, 1);
    EXPECT_NE(check.Output.find(": record 3: error: the reference " + placeOfRecord1.substr(3) +
                                " is the place of record 1, not of the record its msgctxt names; carry the "
                                "translation over: glyphary-cli export A.EXE -o fresh.po, then msgmerge -o "
                                "merged.po moved.po fresh.po\n"),
              std::string::npos)
        << check.Output;
    EXPECT_EQ(LastLines(check.Output, 1),
              "glyphary-cli: 1 error, 0 warnings; an import would write nothing\n");
    EXPECT_EQ(Workspace::Read(exe), image);
}

// Both editions hold the same texts at other offsets: a file exported from one imports into the other,
// its references read at the offsets of the edition it names.
TEST(StaleFileTest, TheOtherEditionsFileImportsWhereItsTextsAreTheSame) {
    const Workspace work;
    work.Write("ACD.EXE", GameImage(GameEdition::EditionAcd));
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "ACD.EXE", "-o", "acd.po"}).Status, 0);
    work.WriteText("acd.po", WithEntry(Workspace::ReadText(work.PathOf("acd.po")), 1,
                                       "msgid \"" + OriginalText(1) + "\"\nmsgstr \"Привет\""));
    const Outcome import = RunCli(work.PathOf(""), {"import", "A.EXE", "acd.po"});
    EXPECT_EQ(import.Status, 0);
    EXPECT_EQ(import.Output,
              "acd.po:1: note: the file was exported from ACD.EXE (X-Glyphary-Edition); its references are "
              "read at ACD.EXE's offsets, and its texts are those of A.EXE's records\n"
              "glyphary-cli: 1 record written into A.EXE (the file as it was is in A.EXE.bak)\n"
              "glyphary-cli: 155 untranslated entries left out\n");
    EXPECT_EQ(Workspace::Read(exe), GameImage(GameEdition::EditionA, {{1, Text("Ghbdtn")}}));

    // Where the texts differ, the msgid check refuses as it does for any other file.
    work.WriteText("other.po", WithEntry(Workspace::ReadText(work.PathOf("acd.po")), 2,
                                         "msgid \"Another text\"\nmsgstr \"Привет\""));
    const Outcome other = RunCli(work.PathOf(""), {"check", "A.EXE", "other.po"});
    EXPECT_EQ(other.Status, 1);
    EXPECT_NE(other.Output.find(
                  "other.po:1: note: the file was exported from ACD.EXE (X-Glyphary-Edition); its "
                  "references are read at ACD.EXE's offsets, but not all of its texts are those of A.EXE's "
                  "records\n"),
              std::string::npos)
        << other.Output;
    EXPECT_NE(other.Output.find(": record 2: error: the msgid is not the record's text in A.EXE"),
              std::string::npos)
        << other.Output;
}

// A translated copy whose records 1 and 10 differ from the original, record 10 with directives whose
// letters every layout would convert.
struct Translation {
    Workspace Work;
    Bytes Original = GameImage(GameEdition::EditionA, {{10, Text("E dfc %-5d ujkjd b %X")}});
    Bytes Translated =
        GameImage(GameEdition::EditionA, {{1, Text("Jtkelm")}, {10, Text("E dfc %-5d pjkjnf b %X")}});
    Translation() {
        Work.Write("A.EXE", Original);
        Work.Write("ru.bin", Translated);
    }
    std::string Fresh(const std::string& name) const { return Work.Write(name, Original); }
};

TEST(PipeTest, APoFileFromStandardInputOrAPipeIsReadOnce) {
    const Translation given;
    ASSERT_EQ(
        RunCli(given.Work.PathOf(""), {"export", "A.EXE", "--translation", "ru.bin", "-o", "ru.po"}).Status,
        0);
    const std::string po = Workspace::ReadText(given.Work.PathOf("ru.po"));
#ifdef _WIN32
    // Windows has no /dev/stdin; "-" alone names standard input there.
    for (const char* name : {"-"}) {
#else
    for (const char* name : {"-", "/dev/stdin"}) {
#endif
        const Outcome check = RunCliWithInput(given.Work.PathOf(""), {"check", "A.EXE", name}, po);
        EXPECT_EQ(check.Status, 0) << name;
        EXPECT_EQ(check.Output,
                  "glyphary-cli: 0 errors, 0 warnings; 2 records would change\n"
                  "glyphary-cli: 154 untranslated entries left out\n")
            << name;
        const std::string exe = given.Fresh("copy.exe");
        const Outcome import =
            RunCliWithInput(given.Work.PathOf(""), {"import", "copy.exe", name, "--edition", "a"}, po);
        EXPECT_EQ(import.Status, 0) << name << import.Output;
        EXPECT_EQ(Workspace::Read(exe), given.Translated) << name;
        std::filesystem::remove(exe + ".bak");
    }
    const Outcome broken = RunCliWithInput(given.Work.PathOf(""), {"check", "A.EXE", "-"}, "msgid \"x\n");
    EXPECT_EQ(broken.Status, 1);
    EXPECT_EQ(broken.Output.substr(0, 8), "<stdin>:") << broken.Output;
    EXPECT_EQ(LastLines(broken.Output, 1),
              "glyphary-cli: <stdin> does not parse; an import would write nothing\n");

    const Outcome exported =
        RunCli(given.Work.PathOf(""), {"export", "A.EXE", "--translation", "ru.bin", "-o", "-"});
    EXPECT_EQ(exported.Output, po) << "-o - is standard output";
}

TEST(LayoutTest, TheLayoutRecordedInTheFileIsTheDefaultAndAContradictionIsRefused) {
    const Translation given;
    ASSERT_EQ(RunCli(given.Work.PathOf(""),
                     {"export", "A.EXE", "--translation", "ru.bin", "--layout", "old", "-o", "old.po"})
                  .Status,
              0);
    EXPECT_NE(Workspace::ReadText(given.Work.PathOf("old.po")).find("\"X-Glyphary-Layout: old\\n\""),
              std::string::npos);

    const std::string exe = given.Fresh("copy.exe");
    const Outcome refused =
        RunCli(given.Work.PathOf(""), {"import", "copy.exe", "old.po", "--edition", "a", "--layout", "new"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(
        refused.Output,
        "old.po:1: error: the translations were written in the old layout (X-Glyphary-Layout: old), but "
        "--layout new was given; leave --layout out or give --layout old\n"
        "glyphary-cli: 1 error, 0 warnings; nothing written to copy.exe\n");
    EXPECT_EQ(Workspace::Read(exe), given.Original);

    const Outcome imported =
        RunCli(given.Work.PathOf(""), {"import", "copy.exe", "old.po", "--edition", "a"});
    EXPECT_EQ(imported.Status, 0) << imported.Output;
    EXPECT_EQ(Workspace::Read(exe), given.Translated) << "read by the old layout, as written";
}

TEST(DirectiveTest, ExportWithATranslationKeepsDirectivesWholeAndImportsIntoAFreshCopyWithoutAWarning) {
    const Translation given;
    ASSERT_EQ(
        RunCli(given.Work.PathOf(""), {"export", "A.EXE", "--translation", "ru.bin", "-o", "ru.po"}).Status,
        0);
    EXPECT_EQ(MsgfmtVerdict(given.Work, "ru.po"), "");
    const PoReadResult read = ReadPoFile(given.Work.PathOf("ru.po"));
    ASSERT_TRUE(read.Ok);
    EXPECT_EQ(read.Catalog.Entries[10].Msgstr, "У вас %-5d золота и %X");
    EXPECT_EQ(read.Catalog.Entries[1].Msgstr, "желудь");
    const auto untranslated = std::count_if(read.Catalog.Entries.begin(), read.Catalog.Entries.end(),
                                            [](const PoEntry& entry) { return entry.Msgstr.empty(); });
    EXPECT_EQ(untranslated, 154) << "records the translation leaves as they are get no msgstr";

    const std::string exe = given.Fresh("copy.exe");
    const Outcome imported = RunCli(given.Work.PathOf(""), {"import", "copy.exe", "ru.po", "--edition", "a"});
    EXPECT_EQ(imported.Status, 0);
    EXPECT_EQ(imported.Output,
              "glyphary-cli: 2 records written into copy.exe (the file as it was is in copy.exe.bak)\n"
              "glyphary-cli: 154 untranslated entries left out\n");
    EXPECT_EQ(Workspace::Read(exe), given.Translated);
}

TEST(EmptyRecordTest, IsExportedAsTheZeroByteThatGettextsToolsKeep) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA, {{20, Bytes{}}});
    work.Write("A.EXE", image);
    work.Write("ru.bin", GameImage(GameEdition::EditionA, {{20, Bytes{}}, {21, Bytes{}}}));
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "--translation", "ru.bin", "-o", "ru.po"}).Status,
              0);
    const std::string po = Workspace::ReadText(work.PathOf("ru.po"));
    EXPECT_NE(po.find("msgctxt \"record 20\"\nmsgid \"*\"\nmsgstr \"\""), std::string::npos) << po;
    const PoReadResult exported = ReadPoFile(work.PathOf("ru.po"));
    ASSERT_TRUE(exported.Ok);
    EXPECT_EQ(exported.Catalog.Entries[21].Msgstr, "*") << "the emptied record is a translation";

#ifdef _WIN32
    return;  // msgmerge is Linux's tool: the merge and the import of its output are tried there
#endif
    const std::string msgmerge = GLYPHARY_MSGMERGE_PATH;
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "fresh.po"}).Status, 0);
    const std::string command =
        "cd '" + work.PathOf("") + "' && '" + msgmerge + "' -q -o merged.po ru.po fresh.po 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const PoReadResult merged = ReadPoFile(work.PathOf("merged.po"));
    ASSERT_TRUE(merged.Ok);
    ASSERT_EQ(merged.Catalog.Entries.size(), BlockRowCount) << "no entry paired with the header";
    EXPECT_EQ(merged.Catalog.Entries[20].Msgstr, "");
    EXPECT_EQ(merged.Catalog.Entries[21].Msgstr, "*");

    const std::string exe = work.Write("copy.exe", image);
    const Outcome imported = RunCli(work.PathOf(""), {"import", "copy.exe", "merged.po", "--edition", "a"});
    EXPECT_EQ(imported.Status, 0) << imported.Output;
    EXPECT_EQ(Workspace::Read(exe), GameImage(GameEdition::EditionA, {{20, Bytes{}}, {21, Bytes{}}}));
}

struct SummaryCase {
    const char* Name;
    std::string Po;
    int Status;
    std::string Output;
};

void PrintTo(const SummaryCase& c, std::ostream* out) {
    *out << c.Name;
}

std::string Entry(int record, const std::string& msgstr, const std::string& flags = "") {
    return flags + "msgctxt \"record " + std::to_string(record) + "\"\nmsgid \"" +
           OriginalText(static_cast<std::size_t>(record)) + "\"\nmsgstr \"" + msgstr + "\"";
}

std::string ManyEntries(std::size_t count) {
    std::vector<std::string> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back("msgid \"text " + std::to_string(i) + "\"\nmsgstr \"текст\"");
    }
    return PoFile(entries);
}

class SummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTest, SaysWhatWasLeftOutAndWritesNothingForNothing) {
    const SummaryCase& c = GetParam();
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    work.WriteText("t.po", c.Po);
    const Outcome outcome = RunCli(work.PathOf(""), {"import", "A.EXE", "t.po"});
    EXPECT_EQ(outcome.Status, c.Status);
    EXPECT_EQ(outcome.Output, c.Output);
    if (c.Status != 0) {
        EXPECT_EQ(Workspace::Read(exe), image);
    }
}

const std::string NothingWritten = "glyphary-cli: 1 error, 0 warnings; nothing written to A.EXE\n";

INSTANTIATE_TEST_SUITE_P(
    Files, SummaryTest,
    ::testing::Values(
        SummaryCase{"EmptyFile", "", 1,
                    "t.po: error: the file holds no translation to import (no entries)\n" + NothingWritten},
        SummaryCase{"HeaderOnly", PoFile({}), 1,
                    "t.po: error: the file holds no translation to import (no entries)\n" + NothingWritten},
        SummaryCase{"AllFuzzy", PoFile({Entry(1, "Привет", "#, fuzzy\n"), Entry(2, "Мир", "#, fuzzy\n")}), 1,
                    "t.po: error: the file holds no translation to import (2 fuzzy entries left out)\n" +
                        NothingWritten},
        SummaryCase{"SomeFuzzy",
                    PoFile({Entry(1, "Привет", "#, fuzzy\n"), Entry(2, "Мир", "#, fuzzy\n"), Entry(3, "Да"),
                            Entry(4, "")}),
                    0,
                    "glyphary-cli: 1 record written into A.EXE (the file as it was is in A.EXE.bak)\n"
                    "glyphary-cli: 2 fuzzy entries (records 1-2) and 1 untranslated entry left out\n"},
        SummaryCase{"Cp1251OneLine",
                    "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CP1251\\n\"\n\n" +
                        Entry(1, "\xCF\xF0\xE8") + "\n\n" + Entry(2, "\xCF\xF0\xE8") + "\n",
                    1,
                    "t.po:1: error: the file's charset is CP1251; translations are read in UTF-8 (msgconv -t "
                    "UTF-8 converts it)\n" +
                        NothingWritten},
        SummaryCase{"ByteOrderMark", "\xEF\xBB\xBF" + PoFile({Entry(1, "Привет")}), 1,
                    "t.po: error: the file begins with a UTF-8 byte order mark, which gettext's tools do not "
                    "read; save "
                    "it without one (or remove it: sed -i '1s/^\\xEF\\xBB\\xBF//' FILE)\n"
                    "glyphary-cli: 1 error in t.po; nothing written to A.EXE\n"},
        SummaryCase{
            "AnotherProjectsFile", ManyEntries(5000), 1,
            "t.po: error: 5001 entries, far more than the 156 records of the game; this is another project's "
            "file, and it is not read any further\n"
            "glyphary-cli: 1 error in t.po; nothing written to A.EXE\n"}),
    [](const ::testing::TestParamInfo<SummaryCase>& info) { return info.param.Name; });

#ifndef _WIN32
// On a nearly full copy-on-write disk an import writes nothing and says why; once there is room it
// imports. Run in this process, where the disk is pretended.
TEST(CopyOnWriteTest, AnImportWithoutRoomToPutBackWritesNothing) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    work.WriteText("t.po", PoFile({Entry(1, "Привет")}));
    ImportOptions options;
    options.Exe = exe;
    options.Po = work.PathOf("t.po");
    std::ostringstream refused;
    int status = ExitOk;
    {
        const testkit::PretendedCopyOnWrite room({4096, 16384});
        status = RunImport(options, refused);
    }
    EXPECT_EQ(status, ExitError);
    EXPECT_NE(
        refused.str().find(exe + ": no room to write every record and put them back if a write fails: "),
        std::string::npos)
        << refused.str();
    EXPECT_NE(refused.str().find(" bytes needed, 16384 free; nothing written\n"), std::string::npos)
        << refused.str();
    EXPECT_EQ(Workspace::Read(exe), image);

    std::ostringstream imported;
    EXPECT_EQ(RunImport(options, imported), ExitOk) << imported.str();
    EXPECT_NE(Workspace::Read(exe), image);
}
#endif

TEST(FindingsTest, AreBoundedAndCountedInFull) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    std::vector<std::string> entries;
    entries.reserve(BlockRowCount);
    for (int record = 0; record < 156; ++record) {
        entries.push_back(Entry(record, "%d"));
    }
    work.WriteText("t.po", PoFile(entries));
    const Outcome outcome = RunCli(work.PathOf(""), {"check", "A.EXE", "t.po"});
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_EQ(static_cast<std::size_t>(std::count(outcome.Output.begin(), outcome.Output.end(), '\n')),
              ShownFindings + 2);
    const std::string more = LastLines(outcome.Output, 2);
    EXPECT_NE(more.find(" more findings not shown\nglyphary-cli: "), std::string::npos) << more;
    EXPECT_NE(more.find(" errors, 0 warnings; an import would write nothing\n"), std::string::npos) << more;
}

TEST(OverwriteTest, ExportRefusesToEraseTranslationsWithoutForce) {
    const Workspace work;
    work.Write("A.EXE", GameImage(GameEdition::EditionA));
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "a.po"}).Status, 0);
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "a.po"}).Status, 0) << "nothing to lose";
    const std::string translated = PoFile({Entry(1, "Привет"), Entry(2, "Мир", "#, fuzzy\n")});
    work.WriteText("a.po", translated);

    const Outcome refused = RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "a.po"});
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(
        refused.Output,
        "glyphary-cli: a.po holds 2 translations, which this export would erase; export into another file "
        "and msgmerge the translation into it, or give --force to overwrite\n");
    EXPECT_EQ(Workspace::ReadText(work.PathOf("a.po")), translated);

    EXPECT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "a.po", "--force"}).Status, 0);
    EXPECT_EQ(Workspace::ReadText(work.PathOf("a.po")).find("Привет"), std::string::npos);

    // A translation wrapped onto the lines below its keyword, as gettext writes a long one.
    const std::string wrapped =
        PoFile({"msgctxt \"record 1\"\nmsgid \"\"\n\"" + OriginalText(1) + "\"\nmsgstr \"\"\n\"Привет\""});
    work.WriteText("a.po", wrapped);
    EXPECT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "a.po"}).Status, 2);
    EXPECT_EQ(Workspace::ReadText(work.PathOf("a.po")), wrapped);
}

TEST(TableOutputTest, APathThatCannotBeWrittenIsAFileError) {
    const Workspace work;
    const Outcome missing = RunCli(work.PathOf(""), {"table", "--layout", "new", "-o", "no/such/t.tbl"});
    EXPECT_EQ(missing.Status, 2);
    // The system's reason follows, in its own words on each system.
    const std::string said = "glyphary-cli: no/such/t.tbl: cannot write the table: ";
    EXPECT_EQ(missing.Output.substr(0, said.size()), said);
#ifndef _WIN32
    // (Windows has no full device.)
    const Outcome full = RunCli(work.PathOf(""), {"table", "--layout", "new", "-o", "/dev/full"});
    EXPECT_EQ(full.Status, 2);
    EXPECT_EQ(full.Output, "glyphary-cli: /dev/full: cannot write the table: No space left on device\n");
#endif
    const Outcome dash = RunCli(work.PathOf(""), {"table", "--layout", "new", "-o", "-"});
    EXPECT_EQ(dash.Status, 0);
    EXPECT_EQ(dash.Output.substr(0, 6), "24=Й\n") << "- is standard output";
}

// The manual page shows each command's help in a block indented by 7 columns: 72 leave it in 80.
TEST(HelpTest, EveryLineOfEveryCommandsHelpFitsTheManualPage) {
    const Workspace work;
    for (const char* command : {"", "list", "export", "import", "check", "table"}) {
        const Outcome help =
            RunCli(work.PathOf(""), command[0] == '\0' ? std::vector<std::string>{"--help"}
                                                       : std::vector<std::string>{command, "--help"});
        ASSERT_EQ(help.Status, 0) << command;
        std::size_t start = 0;
        for (std::size_t end = 0; (end = help.Output.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = help.Output.substr(start, end - start);
            const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xC0U) != 0x80;
            });
            EXPECT_LE(columns, 72) << command << ": " << line;
        }
    }
}

}  // namespace
}  // namespace glyphary
