// SPDX-License-Identifier: GPL-3.0-or-later
// Every kind of check failure and warning, one small PO file each, with the exact report of `check`,
// run in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "exchange_fixture.h"

namespace glyphary {
namespace {

// Copies the string's bytes one for one, with no conversion. A literal passed here first becomes a
// std::string and so would end at its first zero byte; a record that needs one has to be built
// with an explicit length.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Records whose original text a case needs; the rest hold RecordBytes.
const std::map<std::size_t, Bytes>& FixtureTexts() {
    // Built on the first call and kept to the end of the program, so the returned reference stays
    // valid. In record 11 the bytes FA 03 are what the cases write as <0xFA=3>. The escape \x0A
    // there ends because 'G' is no hex digit; a text going on with a letter from A to F would be
    // swallowed by the escape, and the literal would have to be split. Record 12 holds a real
    // 0x2A, which the AmbiguousRecord case depends on.
    static const std::map<std::size_t, Bytes> texts = {
        {10, Text("E dfc %d ujkjd b %s")},
        {11, Text("Ndjq \xFA\x03\x0D\x0AGhbdtn")},
        {12, Text("F*B")},
    };
    return texts;
}

// One row of the table: a PO file, the options it is checked with, and the outcome expected. The
// row's image is the same for all cases, so a case that needs a special original text takes it
// from FixtureTexts by record number.
struct CheckCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores, as GoogleTest demands.
    const char* Name;
    // The bytes of t.po as they are written to disk. They may include zero bytes, as in
    // AnExecutable, where the length 8 is given by hand because the literal would otherwise end
    // after "MZ\x90".
    std::string Po;
    std::vector<std::string> Arguments;  // after "check A.EXE t.po"
    // Compared as a whole: the order of the messages, the line numbers and the summary lines all
    // count.
    std::string Report;
    // What RunCheck returns: 1 when an import would be refused, else 0. Warnings alone leave it 0
    // (MarkersDiffer) unless --strict is given (MarkersDifferStrict).
    int Status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase. Without it a failing case would be printed as a dump of the object's raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.Name;
}

std::string Entry(int record, const std::string& msgid, const std::string& msgstr) {
    // The texts go in unescaped, so a caller writes PO escapes itself: "\\n" in the C++ source is
    // a backslash and an n in the file, which the PO reader turns into a line break. A bare quote
    // in a text would end the PO string early.
    return "msgctxt \"record " + std::to_string(record) + "\"\nmsgid \"" + msgid + "\"\nmsgstr \"" + msgstr +
           "\"";
}

// The summary for a file that has a translation to import, but one equal to the text already in
// the record.
const std::string Clean = "glyphary-cli: 0 errors, 0 warnings; 0 records would change\n";
// Fits a report of exactly one error and no warning. A case with warnings as well spells out its
// own summary, and so do the files refused before their entries are checked, whose summary reads
// "1 error in t.po".
const std::string Refused = "glyphary-cli: 1 error, 0 warnings; an import would write nothing\n";

// Lengths count code page 1251 bytes, one a letter, not UTF-8 bytes. Record 155 takes 20: the
// words of Overflow make 5 + 1 + 7 + 1 + 7 = 21, one too many, and those of FitsExactly 5 + 1 + 8
// + 1 + 5 = 20. FuzzyAndEmptyAreSkipped reuses the 21-byte text in a fuzzy entry; that no length
// error is expected there shows that fuzzy entries are left out before the checks.
std::vector<CheckCase> Cases() {
    return {
        {"Overflow",
         PoFile({Entry(155, OriginalText(155), "Очень длинный перевод")}),
         {},
         "t.po:5: record 155: error: the translation takes 21 bytes, 1 more than the block's maximum length "
         "of "
         "20\n" +
             Refused,
         1},
        {"FitsExactly",
         PoFile({Entry(155, OriginalText(155), "Ровно двадцать байт!")}),
         {},
         "glyphary-cli: 0 errors, 0 warnings; 1 record would change\n",
         0},
        {"NoCodePageByte",
         PoFile({Entry(1, OriginalText(1), "Привет ☺")}),
         {},
         "t.po:5: record 1: error: no code page 1251 byte for '☺' (U+263A)\n" + Refused,
         1},
        {"NoLayoutCode",
         PoFile({Entry(1, OriginalText(1), "Ёлка")}),
         {},
         "t.po:5: record 1: error: no code in the new layout for 'Ё'; write 'Е' for 'Ё'\n" + Refused,
         1},
        {"NoLayoutCodeIsFineWithoutLayout",
         PoFile({Entry(1, OriginalText(1), "Ёлка")}),
         {"--layout", "none"},
         "glyphary-cli: 0 errors, 0 warnings; 1 record would change\n",
         0},
        {"ContextNamesNoRecord",
         PoFile({Entry(156, "x", "y")}),
         {},
         "t.po:5: error: msgctxt \"record 156\" names no record (\"record 0\" to \"record 155\")\n" + Refused,
         1},
        {"NoContext",
         PoFile({"msgid \"x\"\nmsgstr \"y\""}),
         {},
         "t.po:5: error: the entry has no msgctxt; each entry names its record as \"record N\"\n" + Refused,
         1},
        {"RecordTwice",
         PoFile({Entry(3, OriginalText(3), ""), Entry(3, "y", "")}),
         {},
         "t.po:9: record 3: error: record 3 is given twice (first at line 5)\n" + Refused,
         1},
        {"DoesNotParse",
         PoFile({"msgctxt \"record 1\"\nmsgid \"x\nmsgstr \"y\""}),
         {},
         "t.po:7: error: end-of-line within string\nglyphary-cli: t.po does not parse; an import would write "
         "nothing\n",
         1},
        {"DirectivesReordered",
         PoFile({Entry(10, "E dfc %d ujkjd b %s", "У вас %s золота в %d")}),
         {},
         "t.po:5: record 10: error: printf directives: the 1st differs from the original's: %d in the "
         "original, "
         "%s at this place in the translation\n" +
             Refused,
         1},
        {"DirectiveLost",
         PoFile({Entry(10, "E dfc %d ujkjd b %s", "У вас %5d золота")}),
         {},
         "t.po:5: record 10: error: printf directives: the 2nd differs from the original's: %s in the "
         "original, "
         "none at this place in the translation\n" +
             Refused,
         1},
        {"StrayPercent",
         PoFile({Entry(10, "E dfc %d ujkjd b %s", "У вас %d золота в %s, % больше")}),
         {},
         "t.po:5: record 10: error: the translation holds a '%' that begins no printf directive (a percent "
         "sign "
         "is written %%)\n" +
             Refused,
         1},
        {"RawLineBreak",
         PoFile({Entry(1, OriginalText(1), "Привет\\nмир")}),
         {},
         "t.po:5: record 1: error: the translation holds a line break; the game's line break is written "
         "<0x0D><0x0A>\n" +
             Refused,
         1},
        {"MarkersDiffer",
         PoFile({Entry(11, "Ndjq <0xFA=3><0x0D><0x0A>Ghbdtn", "Твой <0x0D><0x0A>Привет")}),
         {},
         "t.po:5: record 11: warning: parameter and line markers: the 1st differs from the original's: "
         "<0xFA=3> in the original, <0x0D> at this place in the translation\n"
         "glyphary-cli: 0 errors, 1 warning; 1 record would change\n",
         0},
        {"MarkersDifferStrict",
         PoFile({Entry(11, "Ndjq <0xFA=3><0x0D><0x0A>Ghbdtn", "Твой <0x0D><0x0A>Привет")}),
         {"--strict"},
         "t.po:5: record 11: error: parameter and line markers: the 1st differs from the original's: "
         "<0xFA=3> in the original, <0x0D> at this place in the translation\n"
         "glyphary-cli: 0 errors, 1 warning (warnings fail with --strict); an import would write nothing\n",
         1},
        {"AsciiShowsAsLetters",
         PoFile({Entry(1, OriginalText(1), "Привет 3D, %d")}),
         {},
         "t.po:5: record 1: warning: ASCII characters that the new layout uses as letter codes show as "
         "letters in the game: '3' as З, 'D' as В\n"
         "t.po:5: record 1: error: printf directives: the 1st differs from the original's: none in the "
         "original, %d at this place in the translation\n"
         "glyphary-cli: 1 error, 1 warning; an import would write nothing\n",
         1},
        {"LooksLikeAMarker",
         PoFile({Entry(1, OriginalText(1), "Привет <0x0d><0xFA=300><0x0D")}),
         {},
         "t.po:5: record 1: warning: '<0x0d>' looks like a marker but is none; it is stored as 6 plain "
         "characters\n"
         "t.po:5: record 1: warning: '<0xFA=300>' looks like a marker but is none; it is stored as 10 plain "
         "characters\n"
         "t.po:5: record 1: warning: '<0x0D' looks like a marker but is none; it is stored as 5 plain "
         "characters\nglyphary-cli: 0 errors, 3 warnings; 1 record would change\n",
         0},
        {"AmbiguousRecord",
         PoFile({Entry(12, "F*B", "А*Б")}),
         {},
         "t.po:5: record 12: warning: the record holds bytes its text cannot show exactly (0x2A shown as *, "
         "or "
         "bytes that spell a marker); the translation stores * as 0x00 and each marker as its byte(s)\n"
         "glyphary-cli: 0 errors, 1 warning; 1 record would change\n",
         0},
        {"FuzzyAndEmptyAreSkipped",
         PoFile({"#, fuzzy\n" + Entry(155, OriginalText(155), "Очень длинный перевод"),
                 Entry(154, OriginalText(154), "")}),
         {},
         "t.po: error: the file holds no translation to import (1 fuzzy and 1 untranslated entries left "
         "out)\n" +
             Refused,
         1},
        {"ExportedTextChangesNothing",
         PoFile({Entry(10, "E dfc %d ujkjd b %s", "E dfc %d ujkjd b %s")}),
         {},
         Clean,
         0},
        {"NotUtf8",
         "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CP1251\\n\"\n\n" +
             Entry(1, OriginalText(1), "\xCF\xF0\xE8"),
         {},
         "t.po:1: error: the file's charset is CP1251; translations are read in UTF-8 (msgconv -t UTF-8 "
         "converts it)\n" +
             Refused,
         1},
        // gettext's library aborts on these letters read through glibc's CP1255 converter, so that
        // charset is refused before the library reads the file, however the header spells it.
        {"Cp1255Refused",
         "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CP1255\\n\"\n\n" +
             Entry(1, OriginalText(1), "\xCF\xF0\xE8"),
         {},
         "t.po:2: error: the file's charset is CP1255, which gettext's library cannot read; translations are "
         "read "
         "in UTF-8 (iconv -f CP1255 -t UTF-8 converts it; then write charset=UTF-8 in the header)\n"
         "glyphary-cli: 1 error in t.po; an import would write nothing\n",
         1},
        {"Cp1255SplitAndEscaped",
         "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=c\"\n\"p1\\0625\\x35\\n\"\n\n" +
             Entry(1, OriginalText(1), "\xCF\xF0\xE8"),
         {},
         "t.po:3: error: the file's charset is CP1255, which gettext's library cannot read; translations are "
         "read "
         "in UTF-8 (iconv -f CP1255 -t UTF-8 converts it; then write charset=UTF-8 in the header)\n"
         "glyphary-cli: 1 error in t.po; an import would write nothing\n",
         1},
        // An escape the library does not know is dropped, so the name it reads ends right there.
        {"Cp1255BeforeAnUnknownEscape",
         "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CP1255\\q\"\n\n" +
             Entry(1, OriginalText(1), "\xCF\xF0\xE8"),
         {},
         "t.po:2: error: the file's charset is CP1255, which gettext's library cannot read; translations are "
         "read "
         "in UTF-8 (iconv -f CP1255 -t UTF-8 converts it; then write charset=UTF-8 in the header)\n"
         "glyphary-cli: 1 error in t.po; an import would write nothing\n",
         1},
        // A hex escape takes every digit that follows; the library keeps the last byte of them, 'C'.
        {"Cp1255InALongHexEscape",
         "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=\\x" + std::string(30, '3') +
             "43P1255\\n\"\n\n" + Entry(1, OriginalText(1), "\xCF\xF0\xE8"),
         {},
         "t.po:2: error: the file's charset is CP1255, which gettext's library cannot read; translations are "
         "read "
         "in UTF-8 (iconv -f CP1255 -t UTF-8 converts it; then write charset=UTF-8 in the header)\n"
         "glyphary-cli: 1 error in t.po; an import would write nothing\n",
         1},
        // A '*' typed inside a translation is the zero byte, where the game's text ends; at its end it
        // is the filler.
        {"TypedAsterisk",
         PoFile({Entry(1, OriginalText(1), "Внимание * важно")}),
         {},
         "t.po:5: record 1: warning: the '*' at character 10 is stored as the zero byte, where the game ends "
         "the text: what follows it is not shown\nglyphary-cli: 0 errors, 1 warning; 1 record would change\n",
         0},
        {"AsterisksAtTheEnd",
         PoFile({Entry(1, OriginalText(1), "Внимание**")}),
         {},
         "glyphary-cli: 0 errors, 0 warnings; 1 record would change\n",
         0},
        // A NUL byte would end gettext's string there: the rest of the translation would be lost.
        {"NulEscape",
         PoFile({Entry(1, OriginalText(1), "При\\0вет")}),
         {},
         "t.po:7: error: the string holds a NUL byte (\\0 or the raw byte), which would cut it short; the "
         "game's zero byte is written *\nglyphary-cli: 1 error in t.po; an import would write nothing\n",
         1},
        {"RawNul",
         PoFile({Entry(1, OriginalText(1), std::string("При\0вет", 10))}),
         {},
         "t.po:7: error: the string holds a NUL byte (\\0 or the raw byte), which would cut it short; the "
         "game's zero byte is written *\nglyphary-cli: 1 error in t.po; an import would write nothing\n",
         1},
        {"LinesEndedByCrAlone",
         [] {
             std::string po = PoFile({Entry(1, OriginalText(1), "Привет")});
             // Swaps the real line ends one byte for one; a PO escape \n is a backslash and a
             // letter, so it stays. The report gives no line number, since the whole file counts
             // as one line.
             std::replace(po.begin(), po.end(), '\n', '\r');
             return po;
         }(),
         {},
         "t.po: error: the lines end in CR alone, which gettext's tools read as one line; turn them into LF "
         "(tr '\\r' '\\n' < FILE > NEW.po converts it)\nglyphary-cli: 1 error in t.po; an import would write "
         "nothing\n",
         1},
        // Saved by a Windows editor: the reference names the record as it does in a file of LF line ends.
        {"CrLfLineEndsAndAReference",
         [] {
             // Written out rather than made by Entry, which would add a msgctxt: here the "#:"
             // reference is what names the record.
             std::string po =
                 PoFile({"#: A.EXE:0x39E8B\nmsgid \"" + OriginalText(1) + "\"\nmsgstr \"Привет\""});
             std::string crlf;
             for (const char c : po) {
                 // The text grows by a byte at each line end, so it is built anew instead of
                 // replaced in place. Both branches are a std::string because a conditional
                 // expression needs one common type.
                 crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             }
             return crlf;
         }(),
         {},
         "glyphary-cli: 0 errors, 0 warnings; 1 record would change\n",
         0},
        {"AnExecutable",
         std::string("MZ\x90\0\x03\0\0\0", 8) + PoFile({}),
         {},
         "t.po: error: this is an executable, not a PO file\nglyphary-cli: 1 error in t.po; an import would "
         "write nothing\n",
         1},
        // и followed by a combining breve is й.
        {"DecomposedLetter",
         PoFile({Entry(1, OriginalText(1), "Чаи\xCC\x86")}),
         {},
         "glyphary-cli: 0 errors, 0 warnings; 1 record would change\n",
         0},
        {"FileCutShort",
         [] {
             std::vector<std::string> entries;
             entries.reserve(100);
             // Entries for records 0 to 99, of which record 1 alone is translated. That gives the
             // report's three figures: 1 record changed, 99 entries untranslated, and records 100
             // to 155 without an entry.
             for (int record = 0; record < 100; ++record) {
                 entries.push_back(Entry(record, OriginalText(static_cast<std::size_t>(record)),
                                         record == 1 ? "Привет" : ""));
             }
             return PoFile(entries);
         }(),
         {},
         "glyphary-cli: 0 errors, 0 warnings; 1 record would change\nglyphary-cli: 99 untranslated entries "
         "left "
         "out\nglyphary-cli: t.po has no entry for records 100-155 (the file stops after record 99)\n",
         0},
    };
}

// The options that a case's arguments after "check A.EXE t.po" give.
CheckOptions OptionsOf(const std::vector<std::string>& arguments) {
    CheckOptions options;
    // Relative names, as a user would type them: they have to match the files the test writes, and
    // the Po name is what the expected reports begin their messages with.
    options.Exe = "A.EXE";
    options.Po = "t.po";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--strict") {
            options.Strict = true;
        } else if (arguments[i] == "--layout" && i + 1 < arguments.size()) {
            // The ++i also steps over the value, so that the loop does not take it for an option.
            // For {"--layout", "none"}, i goes from 0 to 1 here and to 2 at the loop's end. A
            // --layout with no value after it fails the condition above and lands in the else
            // branch.
            options.Layout = LayoutNamed(arguments[++i]);
        } else {
            // Marks the running test as failed but goes on, so a mistyped option in the table
            // cannot pass unnoticed as a check with default options.
            ADD_FAILURE() << "no option " << arguments[i] << " in this table";
        }
    }
    return options;
}

// The working folder changed for the lifetime of the object, so that the report names the files as
// the user gave them.
class InFolder {
public:
    // Before is set ahead of the change, while the old folder is still the current one. If the
    // change throws, the destructor does not run, and there is nothing to undo.
    explicit InFolder(const std::string& folder) : Before(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // A copy would set the folder back a second time, at the end of its own lifetime.
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() {
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the program. A failure to go back is therefore dropped.
        std::error_code ignored;
        std::filesystem::current_path(Before, ignored);
    }

private:
    // An absolute path, so it still leads back from inside the other folder. The working folder
    // belongs to the whole process: code on another thread would see the change too.
    std::filesystem::path Before;
};

// Adds nothing to its base; it ties the parameter type to the suite name that TEST_P and the
// instantiation below share.
class CheckReportTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckReportTest, ReportsExactly) {
    const CheckCase& c = GetParam();
    const Workspace work;
    // Kept in memory after it is written, to compare with the file once the check has run.
    const Bytes image = GameImage(GameEdition::EditionA, FixtureTexts());
    const std::string exe = work.Write("A.EXE", image);
    work.WriteText("t.po", c.Po);
    std::ostringstream report;
    // A value no case expects, so it cannot be mistaken for a result of RunCheck.
    int status = -1;
    {
        // The folder that holds both files, so the relative names from OptionsOf are found there.
        // The block limits the change to the call: the old folder is back before the results are
        // compared, and before the workspace, declared earlier, is destroyed.
        const InFolder in(work.PathOf(""));
        status = RunCheck(OptionsOf(c.Arguments), report);
    }
    // EXPECT rather than ASSERT, so that a wrong report does not hide a wrong status or a changed
    // executable.
    EXPECT_EQ(report.str(), c.Report);
    EXPECT_EQ(status, c.Status);
    // The whole file is compared, in refused and accepted cases alike: "would change" in a report
    // must stay a forecast.
    EXPECT_EQ(Workspace::Read(exe), image) << "check never writes";
}

// ValuesIn copies the cases, so the temporary vector may go. The lambda names each test after its
// row, for instance Kinds/CheckReportTest.ReportsExactly/Overflow, which lets a single case be
// picked with --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Kinds, CheckReportTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace glyphary
