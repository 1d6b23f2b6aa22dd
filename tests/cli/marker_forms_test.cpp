// SPDX-License-Identifier: GPL-3.0-or-later
// One table of marker texts read in both forms: the display form (what the editor shows and stores)
// and the PO form (a PO file's texts), which read markers through the same reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layout.h"
#include "notation.h"
#include "po_text.h"
#include "text_block.h"

namespace glyphary {
namespace {

using ByteList = std::vector<std::uint8_t>;

struct MarkerCase {
    const char* Name;
    std::string Text;
    std::optional<ByteList> Display;  // the bytes the display form stores; nullopt: plain characters
    bool Po;                          // whether the PO form reads the whole text as one marker
};

void PrintTo(const MarkerCase& c, std::ostream* out) {
    *out << c.Name << " \"" << c.Text << "\"";
}

std::vector<MarkerCase> Cases() {
    return {
        {"Fixed", "<0x0D>", ByteList{0x0D}, true},
        {"FixedHighest", "<0xFF>", ByteList{0xFF}, true},
        {"PoOnlyControl", "<0x04>", std::nullopt, true},
        {"PoOnlyNoBreakSpace", "<0xA0>", std::nullopt, true},
        {"HexOfAPlainByte", "<0x41>", std::nullopt, false},
        {"LowerCaseDigits", "<0x0d>", std::nullopt, false},
        {"UpperCaseX", "<0X0D>", std::nullopt, false},
        {"FixedCutShort", "<0x0D", std::nullopt, false},
        {"ParameterZero", "<0xFA=0>", ByteList{0xFA, 0}, true},
        {"ParameterOneDigit", "<0xFA=7>", ByteList{0xFA, 7}, true},
        {"ParameterHighest", "<0xFB=255>", ByteList{0xFB, 255}, true},
        {"ParameterLeadingZero", "<0xFA=07>", std::nullopt, false},
        {"ParameterDoubleZero", "<0xFB=00>", std::nullopt, false},
        {"ParameterAbove255", "<0xFA=256>", std::nullopt, false},
        {"ParameterFourDigits", "<0xFA=1000>", std::nullopt, false},
        {"ParameterWithoutDigits", "<0xFA=>", std::nullopt, false},
        {"ParameterOfAFixedByte", "<0xFC=5>", std::nullopt, false},
        {"ParameterCutShort", "<0xFA=12", std::nullopt, false},
        {"ParameterWithoutEquals", "<0xFA>", std::nullopt, false},
    };
}

ByteList Stored(const std::string& text) {
    BlockBuffer block = NewTextBlock(static_cast<std::uint32_t>(text.size() + 2));
    EncodeBlock(text, block);
    ByteList bytes(block.Data, block.Data + EncodedLength(text));
    return bytes;
}

class MarkerFormsTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerFormsTest, DisplayFormStoresTheMarkerOrThePlainCharacters) {
    const MarkerCase& c = GetParam();
    const ByteList plain(c.Text.begin(), c.Text.end());
    EXPECT_EQ(Stored(c.Text), c.Display.value_or(plain));
    if (c.Display.has_value()) {
        ByteList terminated = *c.Display;
        terminated.push_back(0);
        const BlockBuffer block = TextBlockOf(terminated);
        EXPECT_EQ(DecodeBlock(block), c.Text) << "the marker is shown as it is read";
    }
}

TEST_P(MarkerFormsTest, PoFormReadsTheSameMarkers) {
    const MarkerCase& c = GetParam();
    EXPECT_EQ(MarkerLengthAt(c.Text, 0), c.Po ? c.Text.size() : 0);
    // Inside other text, from its place, and never from the place after its '<'.
    const std::string within = "ab" + c.Text + "cd";
    EXPECT_EQ(MarkerLengthAt(within, 2), c.Po ? c.Text.size() : 0);
    EXPECT_EQ(MarkerLengthAt(within, 3), 0U);
    if (c.Po) {
        EXPECT_NE(TransliterateText(within, NewLayout, TranslitDirection::EngToRus).find(c.Text),
                  std::string::npos)
            << "a marker is kept whole when the text around it is transliterated";
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, MarkerFormsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MarkerCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace glyphary
