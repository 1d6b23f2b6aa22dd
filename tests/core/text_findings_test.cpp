// SPDX-License-Identifier: GPL-3.0-or-later
// What a store finds in the editor's text against the record's original, rule by rule.
#include "text_findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp1251.h"
#include "layout.h"
#include "test_support.h"

namespace glyphary {
namespace {

// A finding in one line, its details included, so that a row reads as what the user is told.
std::string Summary(const TextFinding& finding) {
    std::string items;
    for (const std::string& item : finding.Items) {
        // The comma goes in front of an item, not after it, so the first one gets none and a
        // finding without items gives an empty string.
        items += (items.empty() ? "" : ",") + item;
    }
    // Prints one side-by-side difference, with "none" for a side that has no value: a dropped
    // second directive reads "directives #1 %s -> none". Place counts from 0.
    const auto difference = [&finding](const char* name) {
        return std::string(name) + " #" + std::to_string(finding.Place) + " " +
               finding.Original.value_or("none") + " -> " + finding.Changed.value_or("none");
    };
    switch (finding.Kind) {
        case TextFindingKind::TooLong:
            return "too long " + std::to_string(finding.Length) + "/" + std::to_string(finding.Limit);
        case TextFindingKind::UnconvertedLetters:
            // Items lists distinct letters, while Count counts their occurrences: "Привет тебе"
            // gives seven items and x10, because е comes three times and т twice.
            return "unconverted " + items + " x" + std::to_string(finding.Count);
        case TextFindingKind::UncodedLetters:
            return "uncoded " + items;
        case TextFindingKind::LettersFromCodes:
            return "codes " + items;
        case TextFindingKind::InvisibleCharacters:
            return "invisible " + items;
        case TextFindingKind::DirectivesDiffer:
            return difference("directives");
        case TextFindingKind::StrayPercent:
            return "stray %";
        case TextFindingKind::MarkersDiffer:
            return difference("markers");
        case TextFindingKind::FalseMarker:
            return "false marker " + items;
    }
    // Reached only by a kind that has no case above. No expected row reads "?", so such a finding
    // fails its test.
    return "?";
}

// One row of the table. Text and Findings are UTF-16 so that Russian can be typed in the source;
// the test turns both into code page 1251 before use. Empty Findings means that the store must
// report nothing.
struct StoreCase {
    const char* Name;
    Bytes Original;  // the block as it is in the file, terminator included
    std::u16string Text;
    std::vector<std::u16string> Findings;  // each as Summary gives it
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of StoreCase.
void PrintTo(const StoreCase& c, std::ostream* out) {
    *out << c.Name << ": " << Escaped(Utf16ToCp1251(c.Text), ShownBytes);
}

// Fills the rest of the block with zeros, the last of which is the terminator: Block("AB", 6)
// leaves room for 5 characters, hence "too long 8/5" for eight letters. Keep `size` above the
// text's length, or resize cuts the text and no terminator is left.
Bytes Block(const std::string& text, std::size_t size) {
    Bytes bytes(text.begin(), text.end());
    bytes.resize(size, 0);
    return bytes;
}

class StoreFindingsTest : public testing::TestWithParam<StoreCase> {};

TEST_P(StoreFindingsTest, FindsWhatTheGameWillNotShow) {
    const StoreCase& c = GetParam();
    const BlockBuffer original = TextBlockOf(c.Original);
    std::vector<std::string> found;
    // The findings are gathered in the order StoreFindings gives them, and the vectors are
    // compared whole, so a row fixes the order of its findings as well as their wording.
    for (const TextFinding& finding : StoreFindings(Utf16ToCp1251(c.Text), original, NewLayout)) {
        found.push_back(Summary(finding));
    }
    std::vector<std::string> expected;
    for (const std::u16string& finding : c.Findings) {
        expected.push_back(Utf16ToCp1251(finding));
    }
    EXPECT_EQ(found, expected);
}

// Lengths are counted in block bytes, not typed characters: "ABC<0xFA=7>" is 3 letters plus a
// 2-byte marker, so 5 against a limit of 4, and the editor's line breaks add nothing. A malformed
// marker counts as plain text: "Ъ%s<0x0a>" is 1 + 2 + 6 = 9. The names become test names, so they
// must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreFindingsTest,
    testing::Values(
        StoreCase{"TheOriginalUnchanged", Block("Ghbdtn %d", 12), u"Ghbdtn %d**", {}},
        // 0x2A shows as "*" and cannot be typed back, but the unedited text keeps the bytes: no finding.
        StoreCase{"TheOriginalWithAStar", Block("A*B", 6), u"A*B**", {}},
        StoreCase{"AnEditThatFits", Block("Ghbdtn", 8), u"Vbh", {}},
        StoreCase{"CutToTheBlock", Block("AB", 6), u"ABCDEFGH", {u"too long 8/5"}},
        StoreCase{"AParameterMarkerCutInTwo",
                  Block("AB", 5),
                  u"ABC<0xFA=7>",
                  {u"too long 5/4", u"markers #0 none -> <0xFA=7>"}},
        StoreCase{"LineBreaksOfTheEditorCountNothing", Block("AB", 5), u"A\r\nB\r\nC\r\nD", {}},
        StoreCase{"RussianLettersLeftAsLetters",
                  Block("Ghbdtn", 12),
                  u"Привет тебе",
                  {u"unconverted П,р,и,в,е,т,б x10"}},
        StoreCase{"ALetterWithoutACode", Block("Tkrf", 8), u"Ёлка", {u"unconverted л,к,а x3", u"uncoded Ё"}},
        StoreCase{"ADirectiveOfAnotherKind", Block("%d bp %s", 12), u"%s bp %d", {u"directives #0 %d -> %s"}},
        StoreCase{"ADirectiveLeftOut", Block("%d bp %s", 12), u"%d bp", {u"directives #1 %s -> none"}},
        StoreCase{"APercentThatBeginsNothing", Block("%d%%", 8), u"%d %", {u"stray %"}},
        StoreCase{"AParameterMarkerLeftOut",
                  Block("\xFB\x0C"
                        "A",
                        6),
                  u"A",
                  {u"markers #0 <0xFB=12> -> none"}},
        StoreCase{"ALineMarkerAdded", Block("AB", 8), u"A<0x0D><0x0A>B", {u"markers #0 none -> <0x0D>"}},
        // "<0x41>" and "<0x04>" are markers of no byte in the editor's notation (a PO file has the latter).
        StoreCase{"MarkerLookAlikes",
                  Block("A", 40),
                  u"<0x0d>A<0x41><0x04><0xFA=012>",
                  {u"false marker <0x0d>", u"false marker <0x41>", u"false marker <0x04>",
                   u"false marker <0xFA=012>"}},
        StoreCase{"EverythingAtOnce",
                  Block("%d", 4),
                  u"Ъ%s<0x0a>",
                  {u"too long 9/3", u"unconverted Ъ x1", u"directives #0 %d -> %s", u"false marker <0x0a>"}}),
    [](const testing::TestParamInfo<StoreCase>& info) { return info.param.Name; });

TEST(TextRulesTest, LettersAndInvisibleCharacters) {
    // The old layout has a code for every letter the new one has: Ё is the odd one out in both.
    const std::optional<TextFinding> uncoded = UncodedLetters("\xA8\xB8\xC0\xAA", OldLayout);
    // ASSERT rather than EXPECT: it leaves the test here, before an empty optional is dereferenced
    // below.
    ASSERT_TRUE(uncoded.has_value());
    EXPECT_EQ(uncoded->Items, (std::vector<std::string>{"\xA8", "\xB8", "\xAA"}));

    // The second literal is split after \xE0 because a hex escape takes in every hex digit that
    // follows, and the "1" would become part of it. The digit and the space read the same in both
    // texts, so only f and d are reported, paired by position with what they show as.
    const std::optional<TextFinding> read = LettersFromCodes("f1 fd",
                                                             "\xE0"
                                                             "1 \xE0\xE2");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Items, (std::vector<std::string>{"f", "d"}));
    EXPECT_EQ(read->Shown, (std::vector<std::string>{"\xE0", "\xE2"}));

    const std::optional<TextFinding> invisible = InvisibleCharacters("a\tb\r\nc\xA0\x7F\t\x98\xAD\x01");
    ASSERT_TRUE(invisible.has_value());
    // Items come in order of first appearance and without repeats: the second tab adds nothing,
    // and the \r\n pair is not reported.
    EXPECT_EQ(invisible->Items, (std::vector<std::string>{"\t", "\xA0", "\x7F", "\x98", "\xAD", "\x01"}));
    EXPECT_FALSE(InvisibleCharacters("plain <0x0D><0x0A> text").has_value());
}

}  // namespace
}  // namespace glyphary
