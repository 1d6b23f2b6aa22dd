// SPDX-License-Identifier: GPL-3.0-or-later
// The loop a translation team runs, end to end as the user runs it: import, play, mend, import again
// into the same file; carry a translation to the other edition; and every piece of advice followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "exchange_fixture.h"

namespace glyphary {
namespace {

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The PO text with the msgstr of `record`'s entry set to `msgstr`.
std::string Translated(std::string po, int record, const std::string& msgstr) {
    const std::size_t context = po.find("msgctxt \"record " + std::to_string(record) + "\"\n");
    const std::size_t start = po.find("msgstr \"", context);
    const std::size_t end = po.find('\n', start);
    return po.replace(start, end - start, "msgstr \"" + msgstr + "\"");
}

std::vector<std::string> Words(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Runs what a message advises after `lead`: commands joined by ", then ", up to the line's end, each
// glyphary-cli or msgmerge, in the workspace's folder. Fails the test when one fails.
void Follow(const Workspace& work, const std::string& output, const std::string& lead) {
    const std::size_t at = output.find(lead);
    ASSERT_NE(at, std::string::npos) << output;
    std::string advice = output.substr(at + lead.size(), output.find('\n', at) - at - lead.size());
    std::vector<std::string> commands;
    for (std::size_t then = 0; (then = advice.find(", then ")) != std::string::npos;) {
        commands.push_back(advice.substr(0, then));
        advice.erase(0, then + 7);
    }
    commands.push_back(advice);
    for (const std::string& command : commands) {
        std::vector<std::string> words = Words(command);
        ASSERT_FALSE(words.empty());
        if (words[0] == "glyphary-cli") {
            words.erase(words.begin());
            const Outcome run = RunCli(work.PathOf(""), words);
            ASSERT_EQ(run.Status, 0) << command << ": " << run.Output;
            continue;
        }
        ASSERT_EQ(words[0], "msgmerge") << command;
        std::string line = "cd '" + work.PathOf("") + "' && '" + GLYPHARY_MSGMERGE_PATH + "' -q";
        for (std::size_t i = 1; i < words.size(); ++i) {
            line += " '" + words[i] + "'";
        }
        ASSERT_EQ(std::system((line + " 2>/dev/null").c_str()), 0) << command;
    }
}

// One line of the output that contains `part`, or "".
std::string LineWith(const std::string& output, const std::string& part) {
    const std::size_t at = output.find(part);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = output.rfind('\n', at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return output.substr(from, output.find('\n', at) - from);
}

// Import, play, mend a word, import again into the same file; then five more translations. The backup
// that the first import made is the original that the mended entries' msgids are the texts of.
TEST(TranslatorLoopTest, AMendedTranslationGoesBackIntoTheSameFile) {
    const Workspace work;
    const std::string exe = work.Write("A.EXE", GameImage(GameEdition::EditionA));
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "ru.po"}).Status, 0);
    std::string po = Workspace::ReadText(work.PathOf("ru.po"));
    po = Translated(Translated(Translated(po, 1, "Привет"), 2, "Мир"), 3, "Дом");
    work.WriteText("ru.po", po);
    const Outcome first = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"});
    ASSERT_EQ(first.Status, 0) << first.Output;

    // A word mended after the game was tried: only its record is written again.
    po = Translated(po, 2, "Мирок");
    work.WriteText("ru.po", po);
    const Outcome mended = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"});
    EXPECT_EQ(mended.Status, 0) << mended.Output;
    EXPECT_EQ(LineWith(mended.Output, "written into"), "glyphary-cli: 1 record written into A.EXE");
    EXPECT_EQ(LineWith(mended.Output, "exists already"),
              "glyphary-cli: warning: A.EXE.bak exists already; no new backup is made");

    // Five more translations, the earlier ones left as they are.
    for (int record = 10; record < 15; ++record) {
        po = Translated(po, record, "Текст");
    }
    work.WriteText("ru.po", po);
    const Outcome more = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"});
    EXPECT_EQ(more.Status, 0) << more.Output;
    EXPECT_EQ(LineWith(more.Output, "written into"), "glyphary-cli: 5 records written into A.EXE");
    std::map<std::size_t, Bytes> texts = {{1, Text("Ghbdtn")}, {2, Text("Vbhjr")}, {3, Text("Ljv")}};
    for (std::size_t record = 10; record < 15; ++record) {
        texts[record] = Text("Ntrcn");
    }
    EXPECT_EQ(Workspace::Read(exe), GameImage(GameEdition::EditionA, texts));
    EXPECT_EQ(Workspace::Read(work.PathOf("A.EXE.bak")), GameImage(GameEdition::EditionA));

    // Exported again, the file's translations are what the executable holds, and importing it writes nothing.
    const Outcome check = RunCli(work.PathOf(""), {"check", "A.EXE", "ru.po"});
    EXPECT_EQ(check.Status, 0) << check.Output;
    EXPECT_EQ(LineWith(check.Output, "would change"),
              "glyphary-cli: 0 errors, 0 warnings; 0 records would change");
}

// Without a backup, the mended file's msgids are the texts of an original that only the user has: the
// message says to name it, and naming it imports.
TEST(TranslatorLoopTest, WithoutABackupTheOriginalIsNamed) {
    const Workspace work;
    const std::string exe = work.Write("A.EXE", GameImage(GameEdition::EditionA));
    work.Write("A-orig.EXE", GameImage(GameEdition::EditionA));
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "ru.po"}).Status, 0);
    std::string po = Translated(Workspace::ReadText(work.PathOf("ru.po")), 1, "Привет");
    work.WriteText("ru.po", po);
    ASSERT_EQ(RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po", "--no-backup"}).Status, 0);
    work.WriteText("ru.po", Translated(po, 1, "Здравствуй"));

    const Outcome refused = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Output.find("ru.po:"), std::string::npos);
    EXPECT_NE(
        refused.Output.find("record 1: error: the msgid is not the record's text in A.EXE; if A.EXE holds "
                            "a translation already, give the executable as it was before with --original "
                            "(for example --original A-orig.EXE)"),
        std::string::npos)
        << refused.Output;
    const Outcome named = RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po", "--original", "A-orig.EXE"});
    EXPECT_EQ(named.Status, 0) << named.Output;
    EXPECT_EQ(Workspace::Read(exe), GameImage(GameEdition::EditionA, {{1, Text("3lhfdcndeq")}}));
}

// What a finding says to write instead, written so, passes the checks.
TEST(TranslatorLoopTest, TheFindingsAdviceWrittenInPasses) {
    struct Case {
        const char* Name;
        std::string Msgstr;  // as the translator wrote it, in a PO string
        std::string Advice;  // what the finding says
        std::string Mended;  // written as it says
    };
    // Record 1 holds "Все %d" in game codes.
    const std::vector<Case> cases = {
        {"Yo", "Ёлка %d", "write 'Е' for 'Ё'", "Елка %d"},
        {"LineBreak", "Все\\n%d", "the game's line break is written <0x0D><0x0A>", "Все<0x0D><0x0A>%d"},
        {"PercentSign", "Все %d на 5% сейчас", "a percent sign is written %%", "Все %d на 5%% сейчас"},
        {"Tab", "Все\\t%d", "TAB (<0x09> as a marker)", "Все<0x09>%d"},
    };
    for (const Case& c : cases) {
        const Workspace work;
        work.Write("A.EXE", GameImage(GameEdition::EditionA, {{1, Text("Dct %d")}}));
        const auto po = [](const std::string& msgstr) {
            return PoFile({"#, c-format\nmsgctxt \"record 1\"\nmsgid \"Dct %d\"\nmsgstr \"" + msgstr + "\""});
        };
        work.WriteText("ru.po", po(c.Msgstr));
        const Outcome found = RunCli(work.PathOf(""), {"check", "A.EXE", "ru.po"});
        EXPECT_NE(found.Output.find(c.Advice), std::string::npos) << c.Name << ": " << found.Output;
        work.WriteText("ru.po", po(c.Mended));
        const Outcome mended = RunCli(work.PathOf(""), {"check", "A.EXE", "ru.po"});
        EXPECT_EQ(mended.Status, 0) << c.Name << ": " << mended.Output;
        EXPECT_EQ(mended.Output.find(c.Advice), std::string::npos) << c.Name << ": " << mended.Output;
    }
}

// The other edition under another name is said in its own words: --edition only for a name that
// does not say the edition, and that advice, followed, reads the file without the warning.
TEST(TranslatorLoopTest, TheOtherEditionsFileIsNamedByItsName) {
    const Workspace work;
    work.Write("A.EXE", GameImage(GameEdition::EditionAcd));
    work.Write("copy.exe", GameImage(GameEdition::EditionAcd));
    const Outcome renamed = RunCli(work.PathOf(""), {"list", "A.EXE"});
    EXPECT_EQ(renamed.Status, 0);
    const std::string warning = LineWith(renamed.Output, "glyphary-cli: warning:");
    EXPECT_NE(
        warning.find(" blocks end with a zero byte; this may be another file, or ACD.EXE under the name "
                     "A.EXE"),
        std::string::npos)
        << warning;
    EXPECT_EQ(warning.find("--edition"), std::string::npos) << warning;

    const Outcome copy = RunCli(work.PathOf(""), {"list", "copy.exe"});
    EXPECT_NE(LineWith(copy.Output, "glyphary-cli: warning:")
                  .find("; this may be another file, or the other edition (--edition acd)"),
              std::string::npos)
        << copy.Output;
    const Outcome advised = RunCli(work.PathOf(""), {"list", "copy.exe", "--edition", "acd"});
    EXPECT_EQ(advised.Status, 0);
    EXPECT_EQ(advised.Output.find("warning"), std::string::npos) << advised.Output;
}

// A copy of the other edition under a name that says none is read at the offsets of the edition that
// the name selects: its texts are not the file's, and the note says which --edition reads it.
TEST(TranslatorLoopTest, ACopyOfTheOtherEditionIsReadAsTheNoteSays) {
    const Workspace work;
    work.Write("ACD.EXE", GameImage(GameEdition::EditionAcd));
    const std::string copy = work.Write("copy.exe", GameImage(GameEdition::EditionAcd));
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "ACD.EXE", "-o", "ru.po"}).Status, 0);
    work.WriteText("ru.po",
                   Translated(Translated(Workspace::ReadText(work.PathOf("ru.po")), 1, "Привет"), 2, "Мир"));

    const Outcome refused = RunCli(work.PathOf(""), {"import", "copy.exe", "ru.po"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(
        LineWith(refused.Output, "note:"),
        "ru.po:1: note: the file was exported from ACD.EXE (X-Glyphary-Edition); its references are read at "
        "ACD.EXE's offsets, but not all of its texts are those of copy.exe's records; if copy.exe is "
        "ACD.EXE, give --edition acd");
    const Outcome advised = RunCli(work.PathOf(""), {"import", "copy.exe", "ru.po", "--edition", "acd"});
    EXPECT_EQ(advised.Status, 0) << advised.Output;
    EXPECT_EQ(Workspace::Read(copy),
              GameImage(GameEdition::EditionAcd, {{1, Text("Ghbdtn")}, {2, Text("Vbh")}}));
}

// export EXE --original ORIGINAL is the export of the original with EXE as its translation.
TEST(TranslatorLoopTest, AnExportWithTheOriginalIsTheOriginalsWithItsTranslation) {
    const Workspace work;
    work.Write("A-orig.EXE", GameImage(GameEdition::EditionA));
    work.Write("A.EXE", GameImage(GameEdition::EditionA, {{1, Text("Ghbdtn")}}));
    ASSERT_EQ(RunCli(work.PathOf(""),
                     {"export", "A.EXE", "--original", "A-orig.EXE", "--edition", "a", "-o", "1.po"})
                  .Status,
              0);
    ASSERT_EQ(RunCli(work.PathOf(""),
                     {"export", "A-orig.EXE", "--translation", "A.EXE", "--edition", "a", "-o", "2.po"})
                  .Status,
              0);
    EXPECT_EQ(Workspace::ReadText(work.PathOf("1.po")), Workspace::ReadText(work.PathOf("2.po")));
    EXPECT_NE(Workspace::ReadText(work.PathOf("1.po")).find("msgstr \"Привет\""), std::string::npos);

    const Outcome both = RunCli(work.PathOf(""), {"export", "A.EXE", "--original", "A-orig.EXE",
                                                  "--translation", "A.EXE", "-o", "3.po"});
    EXPECT_EQ(both.Status, 2);
    EXPECT_EQ(
        both.Output,
        "glyphary-cli: give --translation or --original, not both: export A-orig.EXE --translation A.EXE is "
        "export A.EXE --original A-orig.EXE\n");
}

// The arguments the wrong way round are named before anything is opened, and the command as it says
// runs.
TEST(TranslatorLoopTest, SwappedArgumentsAreNamedAndTheCommandAsSaidRuns) {
    const Workspace work;
    const Bytes image = GameImage(GameEdition::EditionA);
    const std::string exe = work.Write("A.EXE", image);
    work.WriteText("ru.po",
                   PoFile({"msgctxt \"record 1\"\nmsgid \"" + OriginalText(1) + "\"\nmsgstr \"Привет\""}));
    const Outcome swapped = RunCli(work.PathOf(""), {"import", "ru.po", "A.EXE"});
    EXPECT_EQ(swapped.Status, 2);
    const std::string lead = "the executable comes first: ";
    EXPECT_EQ(swapped.Output, "glyphary-cli: ru.po is a PO file, given where the executable goes; " + lead +
                                  "glyphary-cli import A.EXE ru.po\n");
    EXPECT_EQ(Workspace::Read(exe), image);
    EXPECT_FALSE(std::filesystem::exists(work.PathOf("ru.po.bak")));
    Follow(work, swapped.Output, lead);
    EXPECT_EQ(Workspace::Read(exe), GameImage(GameEdition::EditionA, {{1, Text("Ghbdtn")}}));
}

#ifndef _WIN32
// (msgmerge is Linux's tool: the advice that runs it is followed there.)

// A translation made for an earlier version of the executable, whose record 1 held another text: one
// line for the file, and the advice, followed, carries over every translation whose text is unchanged.
TEST(TranslatorLoopTest, AStaleFileIsCarriedOverAsTheMessageSays) {
    const Workspace work;
    std::map<std::size_t, Bytes> earlier;
    for (std::size_t record = 1; record <= 4; ++record) {
        earlier[record] = Text("Cnfhsq ntrcn " + std::to_string(record));
    }
    work.Write("old.EXE", GameImage(GameEdition::EditionA, earlier));
    const std::string exe = work.Write("A.EXE", GameImage(GameEdition::EditionA));
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "old.EXE", "--edition", "a", "-o", "old.po"}).Status, 0);
    std::string po = Workspace::ReadText(work.PathOf("old.po"));
    for (int record = 1; record <= 5; ++record) {
        po = Translated(po, record, "Перевод");
    }
    work.WriteText("old.po", po);

    const Outcome refused = RunCli(work.PathOf(""), {"import", "A.EXE", "old.po"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(
        LineWith(refused.Output, "old.po: error:"),
        "old.po: error: the msgids of 4 of 5 translated entries are not the records' texts in A.EXE "
        "(records 1-4); if A.EXE holds a translation already, give the executable as it was before with "
        "--original (for example --original A-orig.EXE); if the file was made for another executable, "
        "carry the translation over: glyphary-cli export A.EXE -o fresh.po, then msgmerge -o merged.po "
        "old.po fresh.po");
    Follow(work, refused.Output, "carry the translation over: ");
    const Outcome carried = RunCli(work.PathOf(""), {"import", "A.EXE", "merged.po"});
    EXPECT_EQ(carried.Status, 0) << carried.Output;
    EXPECT_EQ(Workspace::Read(exe), GameImage(GameEdition::EditionA, {{5, Text("Gthtdjl")}}));
}

// Once the executable is translated, the fresh export that the advice names is of the original.
TEST(TranslatorLoopTest, TheAdviceExportsTheOriginalOfATranslatedFile) {
    const Workspace work;
    const std::string exe = work.Write("A.EXE", GameImage(GameEdition::EditionA));
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "ru.po"}).Status, 0);
    const std::string po = Translated(Workspace::ReadText(work.PathOf("ru.po")), 1, "Привет");
    work.WriteText("ru.po", po);
    ASSERT_EQ(RunCli(work.PathOf(""), {"import", "A.EXE", "ru.po"}).Status, 0);
    // A hand-edited msgid, which neither A.EXE nor its backup holds.
    const std::size_t context = po.find("msgctxt \"record 2\"\n");
    std::string edited = po;
    edited.replace(po.find("msgid \"", context),
                   po.find('\n', po.find("msgid \"", context)) - po.find("msgid \"", context),
                   "msgid \"Edited\"");
    work.WriteText("edited.po", Translated(edited, 2, "Мир"));

    const Outcome refused = RunCli(work.PathOf(""), {"check", "A.EXE", "edited.po"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(
        refused.Output.find(
            "record 2: error: the msgid is not the record's text in A.EXE nor in its original A.EXE.bak; "
            "the file was made for another executable (or the msgid was edited); carry the translation "
            "over: glyphary-cli export A.EXE.bak -o fresh.po, then msgmerge -o merged.po edited.po "
            "fresh.po\n"),
        std::string::npos)
        << refused.Output;
    Follow(work, refused.Output, "carry the translation over: ");
    const Outcome carried = RunCli(work.PathOf(""), {"import", "A.EXE", "merged.po"});
    EXPECT_EQ(carried.Status, 0) << carried.Output;
    EXPECT_EQ(Workspace::Read(exe), GameImage(GameEdition::EditionA, {{1, Text("Ghbdtn")}}));
}
// Each message about the file's bytes names a command that mends them: run as it says (FILE being the
// file, NEW.po the new one), the file checks.
TEST(TranslatorLoopTest, TheFilesBytesAreMendedAsTheMessagesSay) {
    struct Case {
        const char* Name;
        std::string Po;
        std::string Advice;   // what the message says to run, as it says it
        std::string Command;  // the same, run here: FILE is t.po, the result t.po again
    };
    const std::string entry = "msgctxt \"record 1\"\nmsgid \"" + OriginalText(1) + "\"\nmsgstr \"Привет\"";
    const std::string utf8 = PoFile({entry});
    std::string crOnly = utf8;
    std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
    std::string koi8 = utf8;
    koi8.replace(koi8.find("UTF-8"), 5, "KOI8-R");
    const std::string misnamed = koi8;
    koi8.replace(koi8.find("Привет"), std::string("Привет").size(), "\xF0\xD2\xC9\xD7\xC5\xD4");
    // Its letters are Hebrew; an ASCII translation keeps the case to the charset.
    std::string cp1255 = PoFile({"msgctxt \"record 1\"\nmsgid \"" + OriginalText(1) + "\"\nmsgstr \"x\""});
    cp1255.replace(cp1255.find("UTF-8"), 5, "CP1255");
    const std::vector<Case> cases = {
        {"ByteOrderMark", "\xEF\xBB\xBF" + utf8, R"(sed -i '1s/^\xEF\xBB\xBF//' FILE)",
         R"(sed -i '1s/^\xEF\xBB\xBF//' t.po)"},
        {"Utf16",
         [&] {
             std::string wide = "\xFF\xFE";
             // Only ASCII here: each byte becomes its UTF-16LE pair.
             for (const char c :
                  PoFile({"msgctxt \"record 1\"\nmsgid \"" + OriginalText(1) + "\"\nmsgstr \"x\""})) {
                 wide += c;
                 wide += '\0';
             }
             return wide;
         }(),
         "iconv -f UTF-16 -t UTF-8 converts it", "iconv -f UTF-16 -t UTF-8 t.po > NEW.po && mv NEW.po t.po"},
        {"CrAlone", crOnly, "tr '\\r' '\\n' < FILE > NEW.po converts it",
         "tr '\\r' '\\n' < t.po > NEW.po && mv NEW.po t.po"},
        {"AnotherCharset", koi8, "msgconv -t UTF-8 converts it",
         "msgconv -t UTF-8 t.po -o NEW.po && mv NEW.po t.po"},
        {"CharsetNamedOverUtf8", misnamed, "change the charset in the header's Content-Type to UTF-8",
         "sed -i 's/charset=KOI8-R/charset=UTF-8/' t.po"},
        {"Cp1255", cp1255, "iconv -f CP1255 -t UTF-8 converts it; then write charset=UTF-8 in the header",
         "iconv -f CP1255 -t UTF-8 t.po > NEW.po && sed -i 's/charset=CP1255/charset=UTF-8/' NEW.po && mv "
         "NEW.po t.po"},
    };
    for (const Case& c : cases) {
        const Workspace work;
        work.Write("A.EXE", GameImage(GameEdition::EditionA));
        work.Write("t.po", Bytes(c.Po.begin(), c.Po.end()));
        const Outcome refused = RunCli(work.PathOf(""), {"check", "A.EXE", "t.po"});
        EXPECT_EQ(refused.Status, 1) << c.Name;
        EXPECT_NE(refused.Output.find(c.Advice), std::string::npos) << c.Name << ": " << refused.Output;
        const std::string command = "cd '" + work.PathOf("") + "' && " + c.Command;
        ASSERT_EQ(std::system(command.c_str()), 0) << c.Name;
        const Outcome mended = RunCli(work.PathOf(""), {"check", "A.EXE", "t.po"});
        EXPECT_EQ(mended.Status, 0) << c.Name << ": " << mended.Output;
    }
}
// translate-toolkit's round trips through CSV and XLIFF drop the msgctxt, and give the entries whose
// msgids are alike (the empty records' "*") their reference as msgctxt instead: both import exactly.
TEST(TranslatorLoopTest, CsvAndXliffRoundTripsImportExactly) {
    const std::string tools = GLYPHARY_TRANSLATE_TOOLKIT;
    struct Case {
        const char* Name;
        std::string To, Back, Exchanged;
        std::function<std::string(std::string)> Translate;  // the exchanged file with two translations
    };
    const auto replaceAfter = [](std::string text, const std::string& mark, const std::string& from,
                                 const std::string& to) {
        const std::size_t at = text.find(from, text.find(mark));
        return text.replace(at, from.size(), to);
    };
    const std::vector<Case> cases = {
        {"Csv", "po2csv", "csv2po", "a.csv",
         [&](std::string csv) {
             csv = replaceAfter(csv, R"("*")", R"("*","")", R"("*","Новый")");
             return replaceAfter(csv, "\"" + OriginalText(5) + "\"", R"(","")", R"(","Мир")");
         }},
        {"Xliff", "po2xliff", "xliff2po", "a.xlf",
         [&](std::string xliff) {
             xliff = replaceAfter(xliff, "<source>*</source>", "<target></target>", "<target>Новый</target>");
             xliff = replaceAfter(xliff, "<source>" + OriginalText(5) + "</source>", "<target></target>",
                                  "<target>Мир</target>");
             // A translator's approval, without which the entry comes back fuzzy.
             for (const std::string& source : {std::string("*"), OriginalText(5)}) {
                 const std::size_t unit =
                     xliff.rfind("<trans-unit", xliff.find("<source>" + source + "</source>"));
                 xliff.insert(xliff.find('>', unit), " approved=\"yes\"");
             }
             return xliff;
         }},
    };
    for (const Case& c : cases) {
        const Workspace work;
        const std::string exe = work.Write("A.EXE", GameImage(GameEdition::EditionA, {{3, {}}, {7, {}}}));
        ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "a.po"}).Status, 0);
        const std::string to = "cd '" + work.PathOf("") + "' && '" + tools + "/" + c.To + "' a.po " +
                               c.Exchanged + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(to.c_str()), 0) << c.Name;
        work.WriteText(c.Exchanged, c.Translate(Workspace::ReadText(work.PathOf(c.Exchanged))));
        const std::string back = "cd '" + work.PathOf("") + "' && '" + tools + "/" + c.Back + "' " +
                                 c.Exchanged + " back.po >/dev/null 2>&1";
        ASSERT_EQ(std::system(back.c_str()), 0) << c.Name;

        const Outcome import = RunCli(work.PathOf(""), {"import", "A.EXE", "back.po"});
        EXPECT_EQ(import.Status, 0) << c.Name << ": " << import.Output;
        EXPECT_EQ(LineWith(import.Output, "written into"),
                  "glyphary-cli: 2 records written into A.EXE (the file as it was is in A.EXE.bak)")
            << c.Name;
        EXPECT_EQ(Workspace::Read(exe),
                  GameImage(GameEdition::EditionA, {{3, Text("Yjdsq")}, {5, Text("Vbh")}, {7, {}}}))
            << c.Name;
    }
}
#endif

// Both editions hold the same texts: a translation made from one goes into the other, and a translated
// copy of one exports against the other.
TEST(TranslatorLoopTest, ATranslationGoesIntoTheOtherEdition) {
    const Workspace work;
    work.Write("A.EXE", GameImage(GameEdition::EditionA));
    const std::string acd = work.Write("ACD.EXE", GameImage(GameEdition::EditionAcd));
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "ru.po"}).Status, 0);
    std::string po = Workspace::ReadText(work.PathOf("ru.po"));
    po = Translated(Translated(po, 1, "Привет"), 155, "Мир");
    work.WriteText("ru.po", po);

    const Outcome import = RunCli(work.PathOf(""), {"import", "ACD.EXE", "ru.po"});
    EXPECT_EQ(import.Status, 0) << import.Output;
    EXPECT_EQ(
        LineWith(import.Output, "note:"),
        "ru.po:1: note: the file was exported from A.EXE (X-Glyphary-Edition); its references are read at "
        "A.EXE's offsets, and its texts are those of ACD.EXE's records");
    const Bytes translated = GameImage(GameEdition::EditionAcd, {{1, Text("Ghbdtn")}, {155, Text("Vbh")}});
    EXPECT_EQ(Workspace::Read(acd), translated);

    // The translated ACD.EXE, exported against the untranslated A.EXE, gives the same translations.
    const Outcome exported =
        RunCli(work.PathOf(""), {"export", "A.EXE", "--translation", "ACD.EXE", "-o", "back.po"});
    ASSERT_EQ(exported.Status, 0) << exported.Output;
    const std::string back = Workspace::ReadText(work.PathOf("back.po"));
    EXPECT_NE(back.find("msgctxt \"record 1\"\nmsgid \"" + OriginalText(1) + "\"\nmsgstr \"Привет\""),
              std::string::npos);
    EXPECT_NE(back.find("msgctxt \"record 155\"\nmsgid \"" + OriginalText(155) + "\"\nmsgstr \"Мир\""),
              std::string::npos);
}

}  // namespace
}  // namespace glyphary
