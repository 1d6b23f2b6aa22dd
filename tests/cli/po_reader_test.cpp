// SPDX-License-Identifier: GPL-3.0-or-later
// The fast reader of well-formed PO text held against gettext's library, field by field: tricky files it
// must read as the library does, whole exports among them, and texts it must leave to the library.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "po_file.h"
#include "po_reader.h"

namespace glyphary {
namespace {

// One row of either table of texts. Text is a whole PO file as bytes, so in the literals below \n
// ends a line of the file, while \\n is the two characters of a PO escape that the reader has to
// decode.
struct ReaderCase {
    const char* Name;
    std::string Text;
};

// gtest finds this by argument-dependent lookup when it prints a parameter. Only the name is
// printed, so a failing case does not fill the log with its whole text.
void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.Name;
}

// Makes a string readable in a failure message without two different strings ever looking alike:
// control bytes, the quote and the backslash become \xNN, so a line feed shows as \x0A and a
// backslash as \x5C. Bytes from 0x80 up pass as they are, which keeps Russian letters legible.
std::string Shown(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of Russian letters are negative: they would pass the
        // test for control bytes, and the shift below would give a negative index.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
            static const char* const digits = "0123456789ABCDEF";
            // The high four bits choose the first digit, the low four the second: 0x0D gives 0 and
            // D.
            out += std::string("\\x") + digits[byte >> 4] + digits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The first field in which two catalogs differ, in words; "" when they are the same.
std::string Difference(const PoCatalog& fast, const PoCatalog& library) {
    if (fast.Header != library.Header) {
        return "header: " + Shown(fast.Header) + " against the library's " + Shown(library.Header);
    }
    if (fast.ObsoleteTranslations != library.ObsoleteTranslations) {
        return std::to_string(fast.ObsoleteTranslations) + " obsolete translations against the library's " +
               std::to_string(library.ObsoleteTranslations);
    }
    // Once the counts are known to be equal, the loop below may index both lists with the same i.
    if (fast.Entries.size() != library.Entries.size()) {
        return std::to_string(fast.Entries.size()) + " entries against the library's " +
               std::to_string(library.Entries.size());
    }
    for (std::size_t i = 0; i < fast.Entries.size(); ++i) {
        const PoEntry& a = fast.Entries[i];
        const PoEntry& b = library.Entries[i];
        const std::string where = "entry " + std::to_string(i) + ": ";
        // Captures the entry's prefix by reference, so it may only be called within this turn of
        // the loop, as each use here does.
        const auto differ = [&](const char* field, const std::string& x, const std::string& y) {
            return where + field + " " + Shown(x) + " against the library's " + Shown(y);
        };
        if (a.Line != b.Line) {
            return where + "line " + std::to_string(a.Line) + " against the library's " +
                   std::to_string(b.Line);
        }
        // Absent and empty contexts are different things in PO, so presence is compared before the
        // text. After this check both entries have a context or neither has, which makes it enough
        // for the next check to ask one of them before it dereferences both.
        if (a.Context.has_value() != b.Context.has_value()) {
            return where + (a.Context.has_value() ? "a msgctxt the library has not" : "no msgctxt");
        }
        if (a.Context.has_value() && *a.Context != *b.Context) {
            return differ("msgctxt", *a.Context, *b.Context);
        }
        if (a.Msgid != b.Msgid) {
            return differ("msgid", a.Msgid, b.Msgid);
        }
        if (a.Msgstr != b.Msgstr) {
            return differ("msgstr", a.Msgstr, b.Msgstr);
        }
        if (a.Comment != b.Comment) {
            return differ("comment", a.Comment, b.Comment);
        }
        if (a.Reference != b.Reference) {
            return differ("reference", a.Reference, b.Reference);
        }
        // Joins the three booleans into one string, so a single comparison covers them and the
        // message names those that are set: a fuzzy c-format entry gives "fuzzy c-format", one
        // with none of them an empty string.
        const auto flags = [](const PoEntry& e) {
            return std::string(e.Fuzzy ? "fuzzy " : "") + (e.Plural ? "plural " : "") +
                   (e.CFormat ? "c-format" : "");
        };
        if (flags(a) != flags(b)) {
            return differ("flags", flags(a), flags(b));
        }
    }
    // The tests compare the result with "", so that a failure prints the sentence found above
    // instead of a bare false.
    return {};
}

const std::string Header =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"X-Glyphary-Layout: new\\n\"\n\n";

// What an export writes for record 154, with the comments of every kind.
const std::string Exported =
    "#. maximum length: 20 bytes\n"
    "#: A.EXE:0x3D2E6\n"
    "#, c-format\n"
    "msgctxt \"record 154\"\n"
    "msgid \"Ghbdtn %s vbh <0x0D><0x0A> <0xFA=0>\"\n"
    "msgstr \"Привет %s мир <0x0D><0x0A> <0xFA=0>\"\n";

// Rows for texts the fast reader must take itself. A row holds no expected result: the library's
// reading of the same text supplies it. A new row therefore needs only a text that the library
// reads without error and a name that no other row here has.
std::vector<ReaderCase> AcceptedCases() {
    // Some rows turn on byte arithmetic. In EveryEscape, \1234 is the octal escape \123 followed
    // by the digit 4, since an octal escape takes at most three digits, and \302\230 gives the
    // bytes 0xC2 0x98, one two-byte UTF-8 character made of two escapes. In OctalAboveAByte, \777
    // is 511 and \501 is 321, both more than a byte holds, and the fast reader has to end up with
    // the library's bytes.
    return {
        {"Export", Header + Exported},
        {"HeaderOnly", Header},
        {"NoHeader", Exported},
        {"Empty", ""},
        {"HeaderWithoutCharset", "msgid \"\"\nmsgstr \"Language: ru\\n\"\n\n" + Exported},
        {"HeaderNotFirst", Exported + "\n" + Header},
        {"CharsetInOtherCase",
         "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=utf-8\\n\"\n\n" + Exported},
        {"EveryEscape",
         Header + "msgctxt \"record 1\"\nmsgid \"a\\n\\t\\r\\b\\f\\v\\a\\\\\\\"z\"\n"
                  "msgstr \"\\1\\12\\123\\1234\\177\\x41\\x4a\\x4B\\x1234\\xaBc\\302\\230 \\x7\"\n"},
        {"OctalAboveAByte", Header + "msgctxt \"record 1\"\nmsgid \"\\777\\501\"\nmsgstr \"\"\n"},
        {"RawControlsAndSpaces",
         Header + "msgctxt \"record 1\"\nmsgid \"a\tb\rc\fd\ve\x7F\x01\"\nmsgstr \" \"\n"},
        {"ObsoleteEntries",
         Header + Exported +
             "\n#~ msgctxt \"record 153\"\n#~ msgid \"Ghbdtn %s vbh <0x0D><0x0A> <0xFA=0>\"\n" +
             "#~ msgstr \"old\"\n\n#. kept apart\n#, fuzzy\n#~ msgid \"gone\"\n#~ msgstr \"\"\n#~ "
             "\"more\"\n"},
        {"ObsoletePlural",
         Header + "#~ msgid \"a\"\n#~ msgid_plural \"b\"\n#~ msgstr[0] \"x\"\n#~ msgstr[1] \"\"\n\n" +
             "#~ msgid \"c\"\n#~ msgid_plural \"d\"\n#~ msgstr[0] \"\"\n#~ msgstr[1] \"y\"\n"},
        {"ObsoleteHeaderAlike", "#~ msgid \"\"\n#~ msgstr \"charset=KOI8-R\"\n\n" + Exported},
        {"PreviousStrings",
         Header +
             "#, fuzzy\n#| msgctxt \"record 2\"\n#| msgid \"Ghbdtn\"\n#| \" more\"\nmsgctxt \"record 3\"\n"
             "msgid \"Gjrf\"\nmsgstr \"Пока\"\n\n#| msgid \"one\"\n#| msgid_plural \"many\"\n"
             "msgctxt \"record 4\"\nmsgid \"x\"\nmsgstr \"y\"\n"},
        {"PluralEntry", Header +
                            "#: A.EXE:0x100\nmsgctxt \"record 5\"\nmsgid \"one\"\nmsgid_plural \"many\"\n"
                            "msgstr[0] \"один\"\nmsgstr[1] \"много\"\n\"ещё\"\nmsgstr[2] \"\"\n"},
        {"CommentsOfEachKind",
         Header + "# translator's note\n#\n#x no space\n#. first\n#.second\n#.\n#.  two spaces\n"
                  "#: A.EXE:0x3D2E6 B.EXE:0x10\n#: C.EXE:12\n#, fuzzy, c-format\n#, no-wrap python-format\n"
                  "msgctxt \"record 6\"\nmsgid \"a\"\nmsgstr \"b\"\n"},
        {"ReferenceWithLine", Header + "#: src/main.c:42 other.c:7\nmsgid \"a\"\nmsgstr \"b\"\n"},
        {"ReferenceColonFirst", Header + "#: :5\nmsgid \"a\"\nmsgstr \"b\"\n"},
        {"ReferenceLineZero", Header + "#: a.c:0\nmsgid \"a\"\nmsgstr \"b\"\n"},
        {"ReferenceOnSecondLine", Header + "#:\n#:   x.c\nmsgid \"a\"\nmsgstr \"b\"\n"},
        {"FormatFlagsOverride",
         Header +
             "#, c-format\n#, no-c-format\nmsgid \"a\"\nmsgstr \"\"\n\n#, no-c-format, c-format\nmsgid "
             "\"b\"\n"
             "msgstr \"\"\n\n#, possible-c-format\nmsgid \"c\"\nmsgstr \"\"\n\n#, impossible-c-format\n"
             "msgid \"d\"\nmsgstr \"\"\n\n#, c-format\n#, fuzzy\nmsgid \"e\"\nmsgstr \"\"\n\n"
             "#, fuzzy\n#, c-format\nmsgid \"f\"\nmsgstr \"\"\n\n#, fuzzy\n#,\nmsgid \"g\"\nmsgstr \"\"\n"},
        {"CrlfLineEnds",
         "msgid \"\"\r\nmsgstr \"\"\r\n\"Content-Type: text/plain; charset=UTF-8\\n\"\r\n\r\n"
         "#. maximum length: 20 bytes\r\n#: A.EXE:0x3D2E6\r\n#, c-format\r\nmsgctxt \"record 154\"\r\n"
         "msgid \"Ghbdtn\"\r\nmsgstr \"Привет\"\r\n"},
        {"EmptyStringsOverLines",
         Header + "msgctxt \"\"\n\"record \"\n\"\"\n\"7\"\nmsgid \"\"\n\"\"\n\"a\"\nmsgstr \"\"\n\"\"\n\n"
                  "msgctxt \"record 8\"\nmsgid \"\"\nmsgstr \"\"\n"},
        {"MsgidHoldsMsgstr",
         Header + "msgctxt \"record 9\"\nmsgid \"msgstr \\\"\"\n\"msgstr\"\nmsgstr \"msgid\"\n"},
        {"SpacingAroundTokens",
         Header + "msgctxt\t\"record 10\"  \nmsgid\"a\" \"b\"\t\"c\"\n\n\nmsgstr \"d\"\n\n\"e\"\n"},
        {"ContextEmptyAndAbsentApart",
         Header + "msgctxt \"\"\nmsgid \"a\"\nmsgstr \"\"\n\nmsgid \"a\"\nmsgstr \"\"\n"},
        {"NoFinalLineFeed", Header + "msgid \"a\"\nmsgstr \"b\""},
        {"FourByteLetters", Header + "msgid \"\xF0\x9F\x98\x80 \xE2\x82\xAC \xEF\xBB\xBF\"\nmsgstr \"\"\n"},
        {"TranslatorCommentNotSolaris",
         Header + "# Filename: x, line: 3\n# file x\nmsgid \"a\"\nmsgstr \"\"\n"},
        {"TrailingComments", Header + Exported + "\n# the end\n#. dropped\n"},
    };
}

// Adds nothing to the gtest base but a name of its own, which ties the table of accepted texts to
// the test below and keeps it apart from the refused ones.
class Accepted : public testing::TestWithParam<ReaderCase> {};

// Reads each text three ways: by the library, by the fast reader and by ParsePoText. The library's
// catalog is the standard for the other two.
TEST_P(Accepted, ReadsWhatTheLibraryReads) {
    const std::string& text = GetParam().Text;
    const PoReadResult library = ParsePoTextByLibrary(text, "t.po");
    // A row the library itself reports would leave nothing to compare with, so the test stops
    // here. The check for an empty list keeps the message from indexing a vector without elements.
    ASSERT_TRUE(library.Ok) << (library.Errors.empty() ? "" : library.Errors[0]);
    const std::optional<PoCatalog> fast = ReadWellFormedPo(text);
    // Must be an ASSERT, because the next line dereferences the optional. It is also the check
    // that shows the fast reader took the text; the comparison of ParsePoText below would hold
    // just as well if that had gone to the library.
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(Difference(*fast, library.Catalog), "");
    const PoReadResult parsed = ParsePoText(text, "t.po");
    ASSERT_TRUE(parsed.Ok);
    EXPECT_EQ(Difference(parsed.Catalog, library.Catalog), "");
}

// The lambda turns a row's Name into the last part of the test's name, as in
// Reader/Accepted.ReadsWhatTheLibraryReads/Export. gtest wants these names unique within the table
// and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Reader, Accepted, testing::ValuesIn(AcceptedCases()),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.Name; });

// Texts the reader leaves to the library: those it reports, and those it reads specially.
std::vector<ReaderCase> RefusedCases() {
    // A plain entry that is well formed by itself. In the rows that add it to a faulty or special
    // line, that line alone must cause the refusal.
    const std::string entry = "msgid \"a\"\nmsgstr \"b\"\n";
    // The UTF-8 rows each break a different rule: in C3 28 the second byte is no continuation
    // byte, C0 AF spells a slash in two bytes instead of one, ED A0 80 is the surrogate U+D800,
    // and the lone D0 lacks its second byte. \004 and a raw 0x04 are the same byte, the one
    // gettext puts between context and msgid in its compiled catalogs. The number in
    // ReferenceLineTooLong exceeds 9223372036854775807, the greatest signed 64-bit integer.
    return {
        {"InvalidUtf8InString", Header + "msgid \"\xC3\x28\"\nmsgstr \"\"\n"},
        {"OverlongUtf8", Header + "msgid \"\xC0\xAF\"\nmsgstr \"\"\n"},
        {"Surrogate", Header + "msgid \"\xED\xA0\x80\"\nmsgstr \"\"\n"},
        {"CutUtf8AtEnd", Header + "# \xD0"},
        {"InvalidUtf8InComment", Header + "#. \xFF\n" + entry},
        {"UnknownEscape", Header + "msgid \"\\q\"\nmsgstr \"\"\n"},
        {"HexEscapeWithoutDigits", Header + "msgid \"\\xg\"\nmsgstr \"\"\n"},
        {"EscapedEot", Header + "msgid \"a\\004\"\nmsgstr \"\"\n"},
        {"RawEot", Header + "msgid \"a\x04\"\nmsgstr \"\"\n"},
        {"BackslashNewlineInString", Header + "msgid \"a\\\nb\"\nmsgstr \"\"\n"},
        {"BackslashNewlineInComment", Header + "#. a\\\n" + entry},
        {"UnclosedString", Header + "msgid \"a\nmsgstr \"\"\n"},
        {"DuplicateEntry", Header + entry + "\n" + entry},
        {"DuplicateWithContext", Header + "msgctxt \"c\"\n" + entry + "\nmsgctxt \"c\"\n" + entry},
        {"DuplicateHeader", Header + Header},
        {"ObsoleteDuplicate", Header + entry + "\n#~ msgid \"a\"\n#~ msgstr \"c\"\n"},
        {"MissingMsgstr", Header + "msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"\"\n"},
        {"MsgstrBeforeMsgid", Header + "msgstr \"b\"\nmsgid \"a\"\n"},
        {"ContextAfterMsgid", Header + "msgid \"a\"\nmsgctxt \"c\"\nmsgstr \"\"\n"},
        {"CommentInsideEntry", Header + "msgid \"a\"\n#. note\nmsgstr \"\"\n"},
        {"PluralWithoutForms", Header + "msgid \"a\"\nmsgid_plural \"b\"\n"},
        {"PluralFormsOutOfOrder",
         Header + "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[1] \"\"\nmsgstr[0] \"\"\n"},
        // The library counts plural forms across its calls and sets the count again at msgid_plural, so
        // a plural entry goes first to make its messages the same on every read.
        {"PluralFormWithoutPluralId",
         Header + "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"\"\n\nmsgid \"c\"\nmsgstr[1] \"\"\n"},
        {"KeywordWithoutString", Header + "msgid\nmsgstr \"\"\n"},
        {"IndentedKeyword", Header + "  msgid \"a\"\nmsgstr \"\"\n"},
        {"DomainDirective", Header + "domain \"other\"\n" + entry},
        {"UnknownKeyword", Header + "msgfoo \"a\"\n" + entry},
        {"JunkAfterString", Header + "msgid \"a\" b\nmsgstr \"\"\n"},
        {"InconsistentObsolete", Header + "#~ msgid \"a\"\nmsgstr \"\"\n"},
        {"PreviousStringAfterComment", Header + "#| msgid \"x\"\n#, fuzzy\n" + entry},
        {"PreviousContextAlone", Header + "#| msgctxt \"x\"\n" + entry},
        {"PreviousStringAtEnd", Header + entry + "#| msgid \"x\"\n"},
        {"ObsoletePrevious", Header + "#~| msgid \"x\"\n#~ msgid \"a\"\n#~ msgstr \"\"\n"},
        {"OtherCharset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=KOI8-R\\n\"\n\n" + entry},
        {"TemplateCharset",
         "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CHARSET\\n\"\n\n" + entry},
        {"PluralHeader", "msgid \"\"\nmsgid_plural \"x\"\nmsgstr[0] \"charset=UTF-8\"\n\n" + entry},
        {"RangeFlag", Header + "#, range: 1..5\n" + entry},
        {"UnknownFlag", Header + "#, something\n" + entry},
        {"BangComment", Header + "#! fuzzy\n" + entry},
        {"SolarisReference", Header + "# File: a.c, line: 12\n" + entry},
        {"ReferenceLineWithSpaces", Header + "#: a.c : 12\n" + entry},
        {"ReferenceColonBeforeSpace", Header + "#: a.c: 12\n" + entry},
        {"ReferenceLineLeadingZero", Header + "#: a.c:012\n" + entry},
        {"ReferenceLineTooLong", Header + "#: a.c:12345678901234567890\n" + entry},
    };
}

// The counterpart of Accepted for the second table. Separate fixtures let each table run against
// its own test body.
class Refused : public testing::TestWithParam<ReaderCase> {};

// A refusal is an empty optional, not an error: it says only that the fast reader does not vouch
// for the text. The second half checks that the caller of ParsePoText cannot notice that refusal.
TEST_P(Refused, LeavesTheTextToTheLibrary) {
    const std::string& text = GetParam().Text;
    EXPECT_FALSE(ReadWellFormedPo(text).has_value());
    // ParsePoText then gives what the library gives, messages and all.
    const PoReadResult library = ParsePoTextByLibrary(text, "t.po");
    // Both calls get the same file name, so messages that carry it can be compared word for word.
    const PoReadResult parsed = ParsePoText(text, "t.po");
    // Compared with the library's status instead of with false, since a refused text may still be
    // one that the library reads in its own way.
    EXPECT_EQ(parsed.Ok, library.Ok);
    EXPECT_EQ(parsed.Errors, library.Errors);
    // The catalogs are compared even when the reading failed, so whatever the library leaves in
    // one must be left in the other too.
    EXPECT_EQ(Difference(parsed.Catalog, library.Catalog), "");
}

INSTANTIATE_TEST_SUITE_P(Reader, Refused, testing::ValuesIn(RefusedCases()),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.Name; });

// Whole files as glyphary-cli exports them: the records in game codes, in Russian letters of both
// layouts, and from a translated copy, with every kind of byte the synthetic game text holds.
TEST(ReaderOnExports, ReadsWhatTheLibraryReads) {
    const Workspace space;
    const std::string original =
        space.Write("A.EXE", testkit::SyntheticExe(GameEdition::EditionA, testkit::BlockFill::GameText));
    const std::string translated = space.Write("B.EXE", GameImage(GameEdition::EditionA));
    // The value of -o must stay last in each row, because the loop takes arguments.back() as the
    // name of the file to read. The fourth row swaps the two executables, so the translated copy
    // is the one exported.
    const std::vector<std::vector<std::string>> exports = {
        {"export", original, "-o", "plain.po"},
        {"export", original, "--translation", translated, "-o", "new.po"},
        {"export", original, "--translation", translated, "--layout", "old", "-o", "old.po"},
        {"export", translated, "--translation", original, "--layout", "none", "-o", "none.po"},
    };
    for (const std::vector<std::string>& arguments : exports) {
        // The output names are relative, so the command has to run in the workspace for PathOf to
        // find its files afterwards.
        const Outcome outcome = RunCli(space.PathOf(""), arguments);
        ASSERT_EQ(outcome.Status, 0) << outcome.Output;
        const std::string text = Workspace::ReadText(space.PathOf(arguments.back()));
        // One test body covers all four exports; the trace tells which of them a failure belongs
        // to.
        SCOPED_TRACE(arguments.back());
        const PoReadResult library = ParsePoTextByLibrary(text, arguments.back());
        ASSERT_TRUE(library.Ok);
        // Two catalogs that are both short or both empty would also agree. The count makes sure
        // that every record of the executable is in the text being compared.
        ASSERT_EQ(library.Catalog.Entries.size(), BlockRowCount);
        const std::optional<PoCatalog> fast = ReadWellFormedPo(text);
        ASSERT_TRUE(fast.has_value());
        EXPECT_EQ(Difference(*fast, library.Catalog), "");
    }
}

}  // namespace
}  // namespace glyphary
