// SPDX-License-Identifier: GPL-3.0-or-later
// check --spell: the unknown words of each translation against a tiny dictionary, the personal word
// list, and what the command says when it has no dictionary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "exchange_fixture.h"
#include "scoped_variable.h"

namespace glyphary {
namespace {

using testkit::ScopedVariable;

// Builds one PO entry of three lines, or four with the fuzzy flag, and no newline at its end. The
// msgid is OriginalText of the same record, so it fits the image the fixture writes; msgstr goes
// in unescaped and must already be valid inside a PO string.
std::string Entry(int record, const std::string& msgstr, bool fuzzy = false) {
    return std::string(fuzzy ? "#, fuzzy\n" : "") + "msgctxt \"record " + std::to_string(record) +
           "\"\nmsgid \"" + OriginalText(static_cast<std::size_t>(record)) + "\"\nmsgstr \"" + msgstr + "\"";
}

// A Hunspell dictionary of a few words, as UTF-8 as the Russian one.
void WriteDictionary(const Workspace& work) {
    // Hunspell tries the TRY letters when it looks for suggestions: и turns «превет» into
    // «привет», and з turns «сдесь» into «здесь».
    work.WriteText("tiny.aff", "SET UTF-8\nTRY оеаинтсрвлкмдпуяызьбгчйхжшюцщэфъё\n");
    // The first line of a .dic file is its word count, so change the 8 when adding or removing
    // words.
    work.WriteText("tiny.dic", "8\nпривет\nздесь\nкто-то\nты\nвпервые\nждёт\nтебя\nу\n");
}

#ifdef _WIN32
constexpr const char* DataVariable = "APPDATA";
constexpr const char* PersonalFolder = "Glyphary";
#else
// The personal list is then read from glyphary/words.txt below the folder this variable names.
constexpr const char* DataVariable = "XDG_DATA_HOME";
constexpr const char* PersonalFolder = "glyphary";
#endif

class SpellCheckTest : public testing::Test {
protected:
    // The members are initialised before this body runs, so the variable already names the data
    // folder when the folder is created here.
    SpellCheckTest() {
        WriteDictionary(Work);
        Exe = Work.Write("A.EXE", GameImage(GameEdition::EditionA));
        std::filesystem::create_directories(Work.PathOf("data"));
    }

    // Takes the options by value, so a test can change one field and run again. Exe, Po and Spell
    // are overwritten whatever the caller set, and status receives the exit code.
    std::string Run(CheckOptions options, int& status) const {
        options.Exe = Exe;
        options.Po = Work.PathOf("t.po");
        options.Spell = true;
        std::ostringstream report;
        status = RunCheck(options, report);
        return report.str();
    }

    // The declaration order matters: DataFolder is built from Work, and Data from DataFolder.
    Workspace Work;
    std::string Exe;
    // No personal words but those a test writes.
    std::string DataFolder = Work.PathOf("data");
    ScopedVariable Data{DataVariable, DataFolder.c_str()};
};

TEST_F(SpellCheckTest, WarnsOfEachTranslationsUnknownWordsWithSuggestions) {
    // Record 0 has «Превет» twice and record 2 has «ворот» twice, the second time right after a
    // marker, yet each is reported once. The number, the Latin words and «5й» are not reported,
    // and capitalised «Ты» passes by the dictionary's «ты».
    Work.WriteText("t.po", PoFile({
                               Entry(0, "Превет, странник! Ты сдесь впервые? Превет!"),
                               Entry(2, "Кто-то ждёт тебя у ворот: 100 HP, 5й, Dfhjn<0x04>ворот"),
                               Entry(3, "Привет"),
                               Entry(4, "Превет", true),
                               Entry(5, ""),
                           }));
    CheckOptions options;
    options.Dictionary = Work.PathOf("tiny.dic");
    options.Layout = LayoutChoice::None;  // Russian letters and Latin ones stored as they are
    int status = -1;
    const std::string report = Run(options, status);
    const std::string po = Work.PathOf("t.po");
    // Records 0, 2 and 3 count as changes; fuzzy record 4 and empty record 5 do not, so the
    // misspelling in record 4 gives no warning.
    EXPECT_EQ(report,
              po + ":5: record 0: warning: unknown words: «Превет» (Привет), «странник», «сдесь» (здесь)\n" +
                  po + ":9: record 2: warning: unknown words: «ворот»\n" +
                  "glyphary-cli: 0 errors, 2 warnings; 3 records would change\n"
                  "glyphary-cli: 1 fuzzy entry (record 4) and 1 untranslated entry left out\n");
    EXPECT_EQ(status, ExitOk);

    // Strict turns the same findings into errors, which also changes the exit code.
    options.Strict = true;
    EXPECT_NE(Run(options, status).find("record 2: error: unknown words"), std::string::npos);
    EXPECT_EQ(status, ExitChecksFailed);
}

TEST_F(SpellCheckTest, KnowsThePersonalWords) {
    std::filesystem::create_directories(Work.PathOf("data/" + std::string(PersonalFolder)));
    // The lower-case «ворот» in the list also covers «Ворот» at the start of record 2.
    Work.WriteText("data/" + std::string(PersonalFolder) + "/words.txt", "странник\nворот\n");
    Work.WriteText("t.po", PoFile({Entry(0, "Привет, странник!"), Entry(2, "Ворот, сдесь")}));
    CheckOptions options;
    // Naming the .aff file works as well as naming the .dic.
    options.Dictionary = Work.PathOf("tiny.aff");
    int status = -1;
    EXPECT_EQ(Run(options, status), Work.PathOf("t.po") +
                                        ":9: record 2: warning: unknown words: «сдесь» (здесь)\n"
                                        "glyphary-cli: 0 errors, 1 warning; 2 records would change\n");
}

TEST_F(SpellCheckTest, WithoutADictionarySaysWhatToInstallOrGive) {
    Work.WriteText("t.po", PoFile({Entry(0, "Превет")}));
    CheckOptions options;
    // The only place searched is a folder that is never created, so a dictionary installed on the
    // machine cannot affect the result.
    options.DictionaryPlaces = std::vector<std::filesystem::path>{Work.PathOf("none")};
    int status = -1;
    std::string expected =
        "glyphary-cli: --spell: no Russian dictionary: looked for ru_RU.aff and ru_RU.dic in " +
        Work.PathOf("none");
#ifndef _WIN32
    expected += "; install the package hunspell-ru";
#endif
    EXPECT_EQ(Run(options, status), expected + ", or give --dictionary FILE.dic\n");
    EXPECT_EQ(status, ExitError);

    // DictionaryPlaces is still set, but the named dictionary decides: the message gives its two
    // files, with the .aff path derived from the .dic one.
    options.Dictionary = Work.PathOf("missing.dic");
    EXPECT_EQ(Run(options, status), "glyphary-cli: --spell: no dictionary at " + Work.PathOf("missing.dic") +
                                        ": looked for " + Work.PathOf("missing.aff") + " and " +
                                        Work.PathOf("missing.dic") + "\n");
    EXPECT_EQ(status, ExitError);
}

// As the user types it: --dictionary with the dictionary's file, as the advice says; --dictionary alone is
// a usage error; import spells nothing.
TEST_F(SpellCheckTest, TheCommandLineTakesTheDictionaryAndImportSpellsNothing) {
    Work.WriteText("t.po", PoFile({Entry(0, "Превет")}));
    const Outcome spelled =
        RunCli(Work.PathOf(""), {"check", "A.EXE", "t.po", "--spell", "--dictionary", "tiny.dic"});
    // The path appears as typed, relative to the workspace, where the tests that call Run get the
    // full path.
    EXPECT_EQ(spelled.Output,
              "t.po:5: record 0: warning: unknown words: «Превет» (Привет)\n"
              "glyphary-cli: 0 errors, 1 warning; 1 record would change\n");
    EXPECT_EQ(spelled.Status, ExitOk);

    const Outcome alone = RunCli(Work.PathOf(""), {"check", "A.EXE", "t.po", "--dictionary", "tiny.dic"});
    EXPECT_NE(alone.Output.find("--spell"), std::string::npos) << alone.Output;
    EXPECT_EQ(alone.Status, ExitError);

    // Import comes last because it writes the translation into A.EXE; a check after it would no
    // longer count record 0 as a change.
    const Outcome imported = RunCli(Work.PathOf(""), {"import", "A.EXE", "t.po"});
    EXPECT_EQ(imported.Output.find("unknown"), std::string::npos) << imported.Output;
    EXPECT_EQ(imported.Status, ExitOk);
}

}  // namespace
}  // namespace glyphary
