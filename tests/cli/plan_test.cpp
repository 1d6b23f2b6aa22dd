// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of a translation in process: PlanImport on catalogs made in memory, the directives kept
// through the layouts, and the bytes of a PO file looked over before gettext's library reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "checks.h"
#include "exchange_fixture.h"
#include "finding_words.h"
#include "po_file.h"
#include "po_text.h"

namespace glyphary {
namespace {

// Copies byte for byte without any conversion. A literal given here becomes a std::string first
// and would end at its first zero byte.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The 156 blocks of edition A as GameImage holds them, at their offsets, with `texts` in place.
class Blocks {
public:
    // LayOut runs before the loop, so the blocks have their places when the bytes of each row are
    // copied in. The bytes come out of a whole GameImage, which keeps these blocks the same as
    // those the tests of the commands read from a file.
    explicit Blocks(const std::map<std::size_t, Bytes>& texts = {}) : Image(std::make_unique<BlockImage>()) {
        const Bytes image = GameImage(GameEdition::EditionA, texts);
        Image->LayOut(GameEdition::EditionA);
        for (std::size_t row = 0; row < BlockRowCount; ++row) {
            const Bytes bytes = BlockIn(image, GameEdition::EditionA, row);
            std::copy(bytes.begin(), bytes.end(), Image->Blocks()[row].Data);
        }
    }

    // Stands for the blocks wherever they are asked for.
    operator std::span<const TextBlock>() const { return Image->Blocks(); }
    // The row is not checked, so it must be below BlockRowCount.
    const TextBlock& operator[](std::size_t row) const { return Image->Blocks()[row]; }

private:
    // Owned here, which lets Blocks be moved but not copied. Spans and references handed out must
    // not be used after this object is gone; a temporary Blocks lasts only to the end of its full
    // expression.
    std::unique_ptr<BlockImage> Image;
};

// Originals a case needs; the other records hold RecordBytes.
const std::map<std::size_t, Bytes>& Originals() {
    // Built on the first call, so it is ready whenever Cases() asks for it. In record 11 the bytes
    // FA 03 are one marker, <0xFA=3>, followed by <0x0D> and <0x0A>. The escape \x0A ends there
    // only because G is no hex digit; a text starting with A to F or a digit would be swallowed by
    // it.
    static const std::map<std::size_t, Bytes> texts = {
        {2, Text("Ghbdtn")},                        // holds what "Привет" gives: imported before
        {10, Text("E dfc %-5d ujkjd b %X")},        // directives whose letters a layout would convert
        {11, Text("Ndjq \xFA\x03\x0D\x0AGhbdtn")},  // markers
        {20, Bytes{}},                              // an empty record
    };
    return texts;
}

// An entry as an export would give it, with a translation. Without a msgid it takes the record's
// own exported text, so the comparison with the record passes; a msgid given here makes it differ.
// The default is worked out even when a msgid is given, so the record must be from 0 to 155 in
// either case.
PoEntry Entry(int record, std::string msgstr, const std::optional<std::string>& msgid = std::nullopt) {
    PoEntry entry;
    entry.Context = "record " + std::to_string(record);
    entry.Msgid = msgid.value_or(ExportedOriginal(Blocks(Originals())[static_cast<std::size_t>(record)]));
    entry.Msgstr = std::move(msgstr);
    return entry;
}

// Like the three helpers after it, changes a copy and returns it, so they can be wrapped around
// Entry and each other. A fuzzy entry is left out of the import and counted apart from the
// untranslated ones.
PoEntry Fuzzy(PoEntry entry) {
    entry.Fuzzy = true;
    return entry;
}

// Such an entry is an error even if its text is fine, since a record has room for one text only.
PoEntry Plural(PoEntry entry) {
    entry.Plural = true;
    return entry;
}

// std::nullopt takes the msgctxt away altogether; the record can then be named only by the
// reference.
PoEntry WithContext(PoEntry entry, std::optional<std::string> context) {
    entry.Context = std::move(context);
    return entry;
}

// The offset names the record, not the file name before it: "A-orig.EXE:0x39E8B" leads to record 1
// just as "A.EXE:0x39E8B" does.
PoEntry WithReference(PoEntry entry, std::string reference) {
    entry.Reference = std::move(reference);
    return entry;
}

// Ends with a line end, so that the rows can append an X-Glyphary line to it.
const std::string Utf8 = "Content-Type: text/plain; charset=UTF-8\n";

// Findings are compared in order and in full, so a row also says that nothing else is reported. In
// the rows below an error comes with no changes at all, while a warning or a note leaves the
// change in place.
struct PlanCase {
    const char* Name;
    std::string Header;
    std::vector<PoEntry> Entries;
    PlanContext Context;
    std::vector<std::string> Findings;   // each as FormatFinding gives it for "t.po"
    std::map<int, std::string> Changes;  // record: the text bytes it gets, zeros after them
};

void PrintTo(const PlanCase& c, std::ostream* out) {
    *out << c.Name;
}

// A layout of std::nullopt means that none was asked for: the header's is then used, or the new
// one if the header names none. That is not the same as LayoutChoice::None, which is a choice and
// can contradict the header. The executable's name turns up in the findings, as in Stale.
PlanContext Context(std::optional<LayoutChoice> layout, std::optional<GameEdition> edition = std::nullopt) {
    PlanContext context;
    context.Layout = layout;
    context.Edition = edition;
    context.Executable = "A.EXE";
    return context;
}

// Lacks the "t.po: " that FormatFinding puts in front; the rows add it.
const std::string Stale = "record 1: error: the msgid is not the record's text in A.EXE";

// The two layouts differ in some letters, which is how the rows tell them apart: ж is J in the new
// one and ; in the old one, so "желудь" becomes "Jtkelm" or ";tkelm". In
// TranslationAlreadyInTheRecord the msgid is stale, but record 2 already holds "Ghbdtn", which is
// what "Привет" gives, so there is neither a finding nor a change.
std::vector<PlanCase> Cases() {
    // A msgstr of "*" and an empty one mean different things. "*" empties the record, so record 1
    // gets "" while record 20, empty already, needs no change; "" is an untranslated entry and is
    // left out.
    const auto none = std::nullopt;
    // For directives and markers only the first difference is reported. Record 11 has <0xFA=3>,
    // <0x0D>, <0x0A>; with the first one missing every later place is shifted, yet there is one
    // warning, about the 1st. A wrong charset likewise stops at one finding for the file, however
    // many entries it has: Koi8rText holds two. A marker that is not quite one, such as
    // '<0xFA=07>', is stored as its 9 characters.
    return {
        // The checks compare with the record, never with the file's msgid.
        {"MsgidOfAnotherText",
         Utf8,
         {Entry(1, "у вас %s монет", "you have %s coins")},
         Context(none),
         {"t.po: " + Stale},
         {}},
        {"EditedMsgidWithoutDirectives",
         Utf8,
         {Entry(1, "Привет", "Ghbdtn, vbh")},
         Context(none),
         {"t.po: " + Stale},
         {}},
        {"TranslationAlreadyInTheRecord", Utf8, {Entry(2, "Привет", "Ljhjuf")}, Context(none), {}, {}},
        {"DirectivesOfTheRecord",
         Utf8,
         {Entry(10, "У вас %d золота")},
         Context(none),
         {"t.po: record 10: error: printf directives: the 2nd differs from the original's: %X in the "
          "original, none at this place in the translation"},
         {}},
        {"DirectivesSurviveTheLayout",
         Utf8,
         {Entry(10, "У вас %-5d золота и %X")},
         Context(LayoutChoice::New),
         {},
         {{10, "E dfc %-5d pjkjnf b %X"}}},
        {"DirectivesSurviveTheOldLayout",
         Utf8,
         {Entry(10, "Жук %-5d ж %X")},
         Context(LayoutChoice::Old),
         {},
         {{10, ":er %-5d ; %X"}}},
        {"MarkersOfTheRecord",
         Utf8,
         {Entry(11, "Твой <0x0D><0x0A>Привет")},
         Context(none),
         {"t.po: record 11: warning: parameter and line markers: the 1st differs from the original's: "
          "<0xFA=3> "
          "in the original, <0x0D> at this place in the translation"},
         {{11, "Ndjq \x0D\x0AGhbdtn"}}},
        {"MissingMarkerAtTheEnd",
         Utf8,
         {Entry(11, "Твой <0xFA=3><0x0D>Привет")},
         Context(none),
         {"t.po: record 11: warning: parameter and line markers: the 3rd differs from the original's: <0x0A> "
          "in the original, none at this place in the translation"},
         {{11, "Ndjq \xFA\x03\x0DGhbdtn"}}},
        // The file's own header.
        {"OtherEdition",
         Utf8 + "X-Glyphary-Edition: ACD.EXE\n",
         {Entry(1, "Привет")},
         Context(none, GameEdition::EditionA),
         {"t.po:1: note: the file was exported from ACD.EXE (X-Glyphary-Edition); its references are read at "
          "ACD.EXE's offsets, and its texts are those of A.EXE's records"},
         {{1, "Ghbdtn"}}},
        {"SameEdition",
         Utf8 + "X-Glyphary-Edition: A.EXE\n",
         {Entry(1, "Привет")},
         Context(none, GameEdition::EditionA),
         {},
         {{1, "Ghbdtn"}}},
        {"LayoutOfTheHeader",
         Utf8 + "X-Glyphary-Layout: old\n",
         {Entry(1, "желудь")},
         Context(none),
         {},
         {{1, ";tkelm"}}},
        {"LayoutGivenAsRecorded",
         Utf8 + "X-Glyphary-Layout: old\n",
         {Entry(1, "желудь")},
         Context(LayoutChoice::Old),
         {},
         {{1, ";tkelm"}}},
        {"LayoutContradicted",
         Utf8 + "X-Glyphary-Layout: old\n",
         {Entry(1, "желудь")},
         Context(LayoutChoice::New),
         {"t.po:1: error: the translations were written in the old layout (X-Glyphary-Layout: old), but "
          "the new layout was asked for"},
         {}},
        {"LayoutUnknown",
         Utf8 + "X-Glyphary-Layout: latin\n",
         {Entry(1, "желудь")},
         Context(none),
         {"t.po:1: error: X-Glyphary-Layout: latin names no layout (new, old or none)"},
         {}},
        {"NewLayoutWithoutAHeader", Utf8, {Entry(1, "желудь")}, Context(none), {}, {{1, "Jtkelm"}}},
        {"TemplateCharset",
         "Content-Type: text/plain; charset=CHARSET\n",
         {Entry(1, "Привет")},
         Context(none),
         {},
         {{1, "Ghbdtn"}}},
        {"Latin1HeaderOverUtf8",
         "Content-Type: text/plain; charset=ISO-8859-1\n",
         {Entry(1, "Привет")},
         Context(none),
         {"t.po:1: error: the header names charset=ISO-8859-1, but the text is UTF-8: change the charset in "
          "the "
          "header's Content-Type to UTF-8 (msgconv would convert the UTF-8 text a second time)"},
         {}},
        {"Koi8rText",
         "Content-Type: text/plain; charset=KOI8-R\n",
         {Entry(1, "\xF0\xD2\xC9"), Entry(3, "\xF0")},
         Context(none),
         {"t.po:1: error: the file's charset is KOI8-R; translations are read in UTF-8 (msgconv -t UTF-8 "
          "converts it)"},
         {}},
        // Naming the record.
        {"ContextWithALeadingZero",
         Utf8,
         {WithContext(Entry(7, "Привет"), "record 07")},
         Context(none),
         {R"(t.po: error: msgctxt "record 07" names no record ("record 0" to "record 155"))"},
         {}},
        {"NoContextButTheReference",
         Utf8,
         {WithReference(WithContext(Entry(1, "Привет"), none), "A-orig.EXE:0x39E8B")},
         Context(none),
         {},
         {{1, "Ghbdtn"}}},
        {"ContextAndReferenceDisagree",
         Utf8,
         {WithReference(Entry(3, "Привет"), "A.EXE:0x39E8B")},
         Context(none),
         {"t.po: record 3: error: the reference A.EXE:0x39E8B is the place of record 1, not of the record "
          "its msgctxt names"},
         {}},
        {"NoContextNorReference",
         Utf8,
         {WithContext(Entry(1, "Привет"), none)},
         Context(none),
         {"t.po: error: the entry has no msgctxt; each entry names its record as \"record N\""},
         {}},
        // What the translation holds.
        {"ParameterMarkerWithALeadingZero",
         Utf8,
         {Entry(1, "Привет <0xFA=07>")},
         Context(none),
         {"t.po: record 1: warning: '<0xFA=07>' looks like a marker but is none; it is stored as 9 plain "
          "characters"},
         {{1, "Ghbdtn <0xFA=07>"}}},
        {"InvisibleCharacters",
         Utf8,
         {Entry(1, "При\tвет\u00A0мир\u00AD\x7F")},
         Context(none),
         {"t.po: record 1: warning: the translation holds invisible characters, stored as they are: TAB "
          "(<0x09> "
          "as a marker), no-break space (<0xA0> as a marker), soft hyphen (<0xAD> as a marker), DEL (<0x7F> "
          "as "
          "a marker)"},
         {{1, "Ghb\tdtn\xA0vbh\xAD\x7F"}}},
        {"LettersWithoutACode",
         Utf8,
         {Entry(1, "ёлка ☺ Ёж ☺")},
         Context(none),
         {"t.po: record 1: error: no code page 1251 byte for '☺' (U+263A)",
          "t.po: record 1: error: no code in the new layout for 'ё', 'Ё'; write 'е' for 'ё' and 'Е' for 'Ё'"},
         {}},
        {"NotUtf8",
         Utf8,
         {Entry(1, "\xFF\xFE")},
         Context(none),
         {"t.po: record 1: error: the translation is not valid UTF-8"},
         {}},
        {"PluralForms",
         Utf8,
         {Plural(Entry(1, "Привет"))},
         Context(none),
         {"t.po: record 1: error: the entry has plural forms; a record holds one text"},
         {}},
        {"EmptyRecordLeftAlone", Utf8, {Entry(20, "*")}, Context(none), {}, {}},
        {"RecordEmptied", Utf8, {Entry(1, "*")}, Context(none), {}, {{1, ""}}},
        {"EmptyRecordTranslated", Utf8, {Entry(20, "Привет")}, Context(none), {}, {{20, "Ghbdtn"}}},
        // Nothing to import is not success.
        {"OnlyFuzzyAndEmpty",
         Utf8,
         {Fuzzy(Entry(1, "Привет")), Fuzzy(Entry(3, "Мир")), Entry(4, "")},
         Context(none),
         {"t.po: error: the file holds no translation to import (2 fuzzy and 1 untranslated entries left "
          "out)"},
         {}},
        {"NoEntries",
         Utf8,
         {},
         Context(none),
         {"t.po: error: the file holds no translation to import (no entries)"},
         {}},
    };
}

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

// Runs PlanImport on the row's catalog against the same originals that Entry takes its msgids
// from; with other blocks nearly every row would report a stale msgid. Both comparisons are
// EXPECTs, so a failing row shows its findings and its changes together.
TEST_P(PlanTest, FindsAndChanges) {
    const PlanCase& c = GetParam();
    const Blocks blocks(Originals());
    PoCatalog catalog;
    catalog.Header = c.Header;
    catalog.Entries = c.Entries;
    const ImportPlan plan = PlanImport(catalog, blocks, c.Context);

    std::vector<std::string> findings;
    // Compared as text, so these rows also fix the wording of FormatFinding, including the place
    // in front: "t.po:1:" for the header and "t.po: record 1:" for an entry.
    for (const Finding& finding : plan.Findings) {
        findings.push_back(FormatFinding("t.po", finding));
    }
    EXPECT_EQ(findings, c.Findings);
    std::map<int, std::string> changes;
    for (const RecordChange& change : plan.Changes) {
        // The text ends at the first zero byte, and the rest must be zeros too, or the end of a
        // longer original would stay behind a shorter translation. For an emptied record this is
        // the very first byte, which gives "". Without any zero, end is the end of the bytes and
        // the check below holds for an empty range.
        const auto end = std::find(change.Bytes.begin(), change.Bytes.end(), std::uint8_t{0});
        changes[change.Record] = std::string(change.Bytes.begin(), end);
        EXPECT_TRUE(std::all_of(end, change.Bytes.end(), [](std::uint8_t b) { return b == 0; }))
            << change.Record;
    }
    EXPECT_EQ(changes, c.Changes);
}

// ValuesIn copies the rows, so the vector that Cases() returns need not live on. The names become
// part of the tests' names and must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, PlanTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.Name; });

// Five entries, of which one is a translation, one is untranslated and three are fuzzy; each must
// be counted in exactly one place.
TEST(PlanSummaryTest, CountsWhatIsLeftOutAndTheLayoutItReadBy) {
    PoCatalog catalog;
    catalog.Header = Utf8 + "X-Glyphary-Layout: old\n";
    catalog.Entries = {Fuzzy(Entry(5, "Мир")), Entry(1, "Привет"), Fuzzy(Entry(3, "Мир")), Entry(4, ""),
                       Fuzzy(Entry(6, "Мир"))};
    const ImportPlan plan = PlanImport(catalog, Blocks(Originals()), Context(std::nullopt));
    // The context asks for no layout, so this one can only come from the header.
    EXPECT_EQ(plan.Layout, LayoutChoice::Old);
    // The records come in the order of the file, not sorted. The parentheses keep the commas of
    // the braced list from splitting the macro's arguments.
    EXPECT_EQ(plan.Fuzzy, (std::vector<int>{5, 3, 6}));
    EXPECT_EQ(plan.Untranslated, 1U);
    EXPECT_EQ(plan.Translations, 1U);
    // Neighbouring numbers are joined: 5, 6 and 7 become "5-7", while 3 and 9 stand alone.
    EXPECT_EQ(RecordRanges({3, 5, 6, 7, 9}), "3, 5-7, 9");
}

// A contradicting header comes with what it contradicts, which each program words its own way.
TEST(HeaderConflictTest, SaysWhatTheHeaderContradicts) {
    PoCatalog catalog;
    catalog.Header = Utf8 + "X-Glyphary-Edition: ACD.EXE\n";
    catalog.Entries = {Entry(1, "Привет")};
    const ImportPlan edition =
        PlanImport(catalog, Blocks(Originals()), Context(std::nullopt, GameEdition::EditionA));
    // An ASSERT, here and below, because the next lines read the first finding, which must exist.
    ASSERT_EQ(edition.Findings.size(), 1U);
    // A difference of edition is only a finding to be worded; the entry's text matches the record
    // of edition A, hence "same texts".
    EXPECT_EQ(edition.Findings[0].Kind, FindingKind::OtherEditionSameTexts);
    EXPECT_EQ(edition.Findings[0].Conflict.Recorded, "ACD.EXE");
    EXPECT_EQ(edition.Findings[0].Conflict.ReadAs, GameEdition::EditionA);
    EXPECT_EQ(edition.Findings[0].Executable, "A.EXE");

    // The same catalog is used again with its header replaced, so the entry is not what makes the
    // difference.
    catalog.Header = Utf8 + "X-Glyphary-Layout: old\n";
    // Asking for no layout contradicts "old" as much as asking for the new one does.
    const ImportPlan layout = PlanImport(catalog, Blocks(Originals()), Context(LayoutChoice::None));
    ASSERT_EQ(layout.Findings.size(), 1U);
    EXPECT_EQ(layout.Findings[0].Kind, FindingKind::LayoutConflict);
    EXPECT_EQ(layout.Findings[0].Conflict.Recorded, "old");
    EXPECT_EQ(layout.Findings[0].Conflict.Written, LayoutChoice::Old);
    EXPECT_EQ(layout.Findings[0].Conflict.Asked, LayoutChoice::None);

    catalog.Header = Utf8 + "X-Glyphary-Layout: latin\n";
    // A layout is asked for here as well, but a name that is no layout cannot be compared with it,
    // so this is reported as unknown and not as a conflict. The word itself is then in Value, not
    // in Conflict.
    const ImportPlan unknown = PlanImport(catalog, Blocks(Originals()), Context(LayoutChoice::New));
    ASSERT_EQ(unknown.Findings.size(), 1U);
    EXPECT_EQ(unknown.Findings[0].Kind, FindingKind::UnknownLayout);
    EXPECT_EQ(unknown.Findings[0].Value, "latin");
}

// An entry made from another export says which of its parts is not this executable's, for each program
// to say how to carry the translation over; an entry wrong in itself, or a file whose header is, is a
// kind of its own.
TEST(FindingKindTest, SaysWhichPartOfTheEntryIsAnotherExports) {
    struct Case {
        const char* Name;
        std::string Header;
        PoEntry Given;
        FindingKind Kind;
    };
    // Each entry is wrong in one way only. In ReferenceOfAnotherRecord, for instance, the msgctxt
    // and the msgid are those of record 3 and only the offset is that of record 1.
    const std::vector<Case> cases = {
        {"MsgidOfAnotherText", Utf8, Entry(1, "Привет", "Ghbdtn, vbh"), FindingKind::MsgidNotRecordText},
        {"ReferenceOfAnotherRecord", Utf8, WithReference(Entry(3, "Привет"), "A.EXE:0x39E8B"),
         FindingKind::ReferenceOfOtherRecord},
        {"PluralForms", Utf8, Plural(Entry(1, "Привет")), FindingKind::PluralForms},
        {"OtherEdition", Utf8 + "X-Glyphary-Edition: ACD.EXE\n", Entry(1, "Привет"),
         FindingKind::OtherEditionSameTexts},
    };
    for (const Case& c : cases) {
        PoCatalog catalog;
        catalog.Header = c.Header;
        catalog.Entries = {c.Given};
        // The edition is given for every case, though only the last one needs it, to have
        // something for the header's ACD.EXE to differ from.
        const ImportPlan plan =
            PlanImport(catalog, Blocks(Originals()), Context(std::nullopt, GameEdition::EditionA));
        // Guards the access below and ends the whole test at the first case that fails, so the
        // name in the message is that of the first one only.
        ASSERT_EQ(plan.Findings.size(), 1U) << c.Name;
        EXPECT_EQ(plan.Findings[0].Kind, c.Kind) << c.Name;
    }
}

// glyphary-cli has words of its own for every kind, also for a finding that holds none of its data.
TEST(FindingWordsTest, EveryKindHasASentenceOfItsOwn) {
    std::set<std::string> sentences;
    // Relies on the kinds being numbered from 0 without gaps and on LastFindingKind naming the
    // last of them; a kind added behind it would not be looked at.
    for (int kind = 0; kind <= static_cast<int>(LastFindingKind); ++kind) {
        // Nothing but the kind is set, so FindingText has to manage with every other field at its
        // default.
        Finding finding;
        finding.Kind = static_cast<FindingKind>(kind);
        const std::string text = FindingText(finding);
        EXPECT_FALSE(text.empty()) << kind;
        // insert reports false in second when the sentence is in the set already, that is, when
        // two kinds share one.
        EXPECT_TRUE(sentences.insert(text).second) << kind << ": " << text;
    }
}

// Both texts are written out, so that each direction is compared with a fixed text and not only
// with the other's result.
struct TransliterationCase {
    const char* Name;
    std::string Codes;    // game codes, code page 1251 marker text
    std::string Letters;  // the same in Russian letters of the new layout, UTF-8
};

void PrintTo(const TransliterationCase& c, std::ostream* out) {
    *out << c.Name;
}

class DirectiveKeptTest : public ::testing::TestWithParam<TransliterationCase> {};

// The way back starts from the row's Letters, not from the result of the first half, so an error
// in one direction does not hide or cause one in the other.
TEST_P(DirectiveKeptTest, BothWays) {
    const TransliterationCase& c = GetParam();
    // TransliterateText gives code page 1251, while the row is in UTF-8, hence the conversion
    // before the comparison.
    const std::string letters =
        Cp1251ToUtf8(TransliterateText(c.Codes, NewLayout, TranslitDirection::EngToRus));
    EXPECT_EQ(letters, c.Letters);
    const Cp1251Conversion back = Utf8ToCp1251(c.Letters);
    // Missing holds the characters without a code page 1251 byte; with any of them, or with text
    // that is not UTF-8, back.Text would not stand for the whole of Letters.
    ASSERT_TRUE(back.Valid && back.Missing.empty());
    EXPECT_EQ(TransliterateText(back.Text, NewLayout, TranslitDirection::RusToEng), c.Codes);
}

// The letters inside a directive or marker must stay while those around it change: in "Dct %-5d"
// the D becomes В, but the d of %-5d is kept. In "12%% dct" the two percent signs have to be taken
// as a pair; otherwise the second one, the space and the d would read as the directive "% d", and
// the d would not become в.
INSTANTIATE_TEST_SUITE_P(
    Directives, DirectiveKeptTest,
    ::testing::Values(TransliterationCase{"FlagsAndWidth", "Dct %-5d", "Все %-5d"},
                      TransliterationCase{"UpperCaseConversion", "%X b %E", "%X и %E"},
                      TransliterationCase{"LengthModifier", "%lld, %hhu", "%lld, %hhu"},
                      TransliterationCase{"Precision", "%.2f %+08.3e", "%.2f %+08.3e"},
                      TransliterationCase{"PercentSign", "12%% dct", "12%% все"},
                      TransliterationCase{"PoMarker", "Z<0x04>Z", "Я<0x04>Я"},
                      TransliterationCase{"ParameterMarker", "Z<0xFA=30>Z", "Я<0xFA=30>Я"}),
    [](const ::testing::TestParamInfo<TransliterationCase>& info) { return info.param.Name; });

// Error is the whole message with the file's name in front, as a reader would see it.
struct ParseCase {
    const char* Name;
    std::string Text;
    std::string Error;  // the one message; "" when the file reads
};

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.Name;
}

// A header and `count` entries: `count` + 1 entries as gettext counts them.
std::string ManyEntries(std::size_t count) {
    // The doubled backslash puts the two characters \n into the PO text, where gettext reads them
    // as the line end of the header field.
    std::string text = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    for (std::size_t i = 0; i < count; ++i) {
        // The number makes each msgid different, since gettext takes a repeated msgid for a
        // duplicate definition and the file would fail for that instead of for its size.
        text += "\nmsgid \"text " + std::to_string(i) + "\"\nmsgstr \"\"\n";
    }
    return text;
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// Comparing the whole list of errors shows that a problem is reported once, without further
// messages that follow from it.
TEST_P(ParseTest, OneMessageForOneProblem) {
    const ParseCase& c = GetParam();
    const PoReadResult read = ParsePoText(c.Text, "t.po");
    if (c.Error.empty()) {
        // The list may be empty even when Ok is false, so the first message is read only if there
        // is one.
        EXPECT_TRUE(read.Ok) << (read.Errors.empty() ? "" : read.Errors[0]);
        return;
    }
    EXPECT_FALSE(read.Ok);
    EXPECT_EQ(read.Errors, std::vector<std::string>{c.Error});
}

// The UTF-16 texts give their length, 8 and 6 bytes, because they hold zero bytes at which a plain
// literal would end. The limit counts the header: ManyEntries(MaxPoEntries - 1) makes exactly
// MaxPoEntries entries and is read, while one more makes the 1001 of the message and is refused.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ParseTest,
    ::testing::Values(
        ParseCase{"Utf8", PoFile({"msgctxt \"record 1\"\nmsgid \"x\"\nmsgstr \"Привет\""}), ""},
        ParseCase{"ByteOrderMark", "\xEF\xBB\xBF" + PoFile({}),
                  "t.po: error: the file begins with a UTF-8 byte order mark, which gettext's tools do not "
                  "read; save "
                  "it without one (or remove it: sed -i '1s/^\\xEF\\xBB\\xBF//' FILE)"},
        ParseCase{
            "Utf16WithItsMark", std::string("\xFF\xFEm\0s\0g\0", 8),
            "t.po: error: the file is in UTF-16; translations are read in UTF-8 (iconv -f UTF-16 -t UTF-8 "
            "converts it)"},
        ParseCase{
            "Utf16BigEndianWithout", std::string("\0m\0s\0g", 6),
            "t.po: error: the file is in UTF-16; translations are read in UTF-8 (iconv -f UTF-16 -t UTF-8 "
            "converts it)"},
        ParseCase{"AsManyEntriesAsMayBe", ManyEntries(MaxPoEntries - 1), ""},
        ParseCase{
            "AnotherProjectsFile", ManyEntries(MaxPoEntries),
            "t.po: error: 1001 entries, far more than the 156 records of the game; this is another project's "
            "file, and it is not read any further"},
        ParseCase{"LibraryMessageNamesTheFile", PoFile({"msgid \"x\nmsgstr \"y\""}),
                  "t.po:6: error: end-of-line within string"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.Name; });

// A plain TEST, so it runs once in the suite ParseTest, apart from the rows above, which run as
// Bytes/ParseTest.
TEST(ParseTest, ReadsTheReferenceBack) {
    const PoReadResult read =
        ParsePoText(PoFile({"#: A.EXE:0x39E8B\nmsgctxt \"record 1\"\nmsgid \"x\"\nmsgstr \"\""}), "t.po");
    // Both ASSERTs come first because the reference is read from the first entry.
    ASSERT_TRUE(read.Ok);
    ASSERT_EQ(read.Catalog.Entries.size(), 1U);
    EXPECT_EQ(read.Catalog.Entries[0].Reference, "A.EXE:0x39E8B");
    // The offset must be exactly where a record starts: 0x39E8B gives record 1, but 0x39E8C, one
    // byte further on, gives -1, which stands for no record.
    EXPECT_EQ(RecordOfReference("A.EXE:0x39E8B", GameEdition::EditionA), 1);
    EXPECT_EQ(RecordOfReference("A.EXE:12", GameEdition::EditionA), -1);
    EXPECT_EQ(RecordOfReference("A.EXE:0x39E8C", GameEdition::EditionA), -1);
}

}  // namespace
}  // namespace glyphary
