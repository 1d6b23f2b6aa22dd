// SPDX-License-Identifier: GPL-3.0-or-later
// The marker notation: display, store and meter, on the cases that matter and on generated texts.
#include "notation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "test_support.h"

namespace glyphary {
namespace {

using namespace std::string_literals;

// ---- DecodeBlock -------------------------------------------------------------------------------

struct DecodeCase {
    // Used as the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* Name;
    // The whole block, its last byte included. That byte is the terminator's place whatever its
    // value.
    Bytes Block;
    std::string Text;
};

// Found by GoogleTest through argument-dependent lookup; it makes a failing case readable as bytes
// and text.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.Name << ": " << Hex(c.Block, ShownBytes) << " -> " << Escaped(c.Text, ShownBytes);
}

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ShowsTheBlockInMarkers) {
    const DecodeCase& c = GetParam();
    // The block is built from the case's bytes and compared with them again at the end, so a
    // decoder that wrote into its input would fail here.
    const BlockBuffer block = TextBlockOf(c.Block);
    EXPECT_EQ(DecodeBlock(block), c.Text) << Hex(DecodeBlock(block));
    EXPECT_EQ(BytesOf(block), c.Block) << "decoding must change nothing";
}

// The last byte is shown only when a lead byte stands right before it. {0x41, 0x42, 0x43} gives
// "AB", while in {0x41, 0xFB, 0x07} the lead at Size - 2 takes 0x07 as its parameter and gives
// "A<0xFB=7>". 0x00 and 0x2A both show as '*', and bytes that happen to spell a marker show as
// they are, so the display can't always be turned back into the same bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    testing::Values(
        DecodeCase{"LetterThenZeros", {0x41, 0x00, 0x00}, "A*"},
        DecodeCase{"ZeroBlockIsSizeLessOneStars", {0, 0, 0, 0, 0}, "****"},
        DecodeCase{"CrLfAsMarkersNoLineBreak", {0x0D, 0x0A, 0x00}, "<0x0D><0x0A>"},
        DecodeCase{"MarkerInUpperCase", {0xFC, 0x00}, "<0xFC>"},
        DecodeCase{"EveryFixedMarker",
                   {0x08, 0x09, 0x0A, 0x0D, 0x60, 0xC0, 0xD4, 0xD6, 0xD8, 0xF8, 0xFC, 0xFD, 0xFE, 0xFF, 0x00},
                   "<0x08><0x09><0x0A><0x0D><0x60><0xC0><0xD4><0xD6><0xD8><0xF8><0xFC><0xFD><0xFE><0xFF>"},
        DecodeCase{"NeighboursOfMarkersArePlain",
                   {0x07, 0x0B, 0x5F, 0x61, 0xC1, 0xD5, 0xF9, 0x00},
                   "\x07\x0B\x5F\x61\xC1\xD5\xF9"s},
        DecodeCase{"ParameterTwelve", {0xFB, 0x0C, 0x00}, "<0xFB=12>"},
        DecodeCase{"ParameterZero", {0xFA, 0x00, 0x41, 0x00}, "<0xFA=0>A"},
        DecodeCase{"ParameterMax", {0xFA, 0xFF, 0x00}, "<0xFA=255>"},
        DecodeCase{"ParameterThatIsAMarkedByte", {0xFA, 0x0D, 0x00}, "<0xFA=13>"},
        DecodeCase{"ParameterThatIsALeadByte", {0xFA, 0xFB, 0x00, 0x00}, "<0xFA=251>*"},
        DecodeCase{"LeadAtSizeMinusTwoTakesTerminator", {0x41, 0xFA, 0x00}, "A<0xFA=0>"},
        DecodeCase{"TerminatorValueShownOnlyAsParameter", {0x41, 0xFB, 0x07}, "A<0xFB=7>"},
        DecodeCase{"Byte2AShowsLikeZero", {0x2A, 0x00, 0x00}, "**"},
        DecodeCase{"BytesSpellingAMarkerShowUnchanged", {'<', '0', 'x', '0', 'D', '>', 0x00}, "<0x0D>"},
        DecodeCase{"TerminatorNeverShown", {0x41, 0x42, 0x43}, "AB"},
        DecodeCase{"SizeTwo", {0x41, 0x42}, "A"}, DecodeCase{"SizeOne", {0x41}, ""}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.Name); });

// With Size 0 there is not even a terminator, so a length worked out as Size - 1 would wrap round
// in unsigned arithmetic.
TEST(DecodeBlockTest, EmptyBlockGivesEmptyText) {
    EXPECT_EQ(DecodeBlock(TextBlock{}), "");
}

// The text takes about what it shows and no worst-case room for six characters a byte, whether the
// block is plain, all markers, or all parameter pairs whose last one takes the terminator.
TEST(DecodeBlockTest, TextHoldsOnlyItsOwnLength) {
    constexpr std::size_t Size = std::size_t{64} * 1024;
    struct Filling {
        const char* Name;
        // Repeated from the start of the block until Size bytes are filled; the last copy may be
        // cut short.
        Bytes Pattern;
        std::size_t Shown;  // characters of the whole text
    };
    // The lengths follow from 65,536 bytes. Plain bytes show one character each and fixed markers
    // six, both without the terminator. The pairs are 32,768 times "<0xFB=200>", ten characters,
    // the last pair using the terminator. The three-byte pattern fits 21,845 times at eleven
    // characters, and the one byte left over is the terminator.
    const std::array<Filling, 4> fillings = {
        {{"plain", {0x41}, Size - 1},
         {"fixed markers", {0xFC}, (Size - 1) * 6},
         {"parameter pairs", {0xFB, 0xC8}, Size / 2 * 10},
         {"pairs astride the stretches", {0x41, 0xFB, 0xC8}, (Size - 1) / 3 * 11}}};
    for (const Filling& f : fillings) {
        Bytes bytes(Size);
        for (std::size_t i = 0; i < Size; ++i) {
            bytes[i] = f.Pattern[i % f.Pattern.size()];
        }
        const std::string text = DecodeBlock(TextBlockOf(bytes));
        EXPECT_EQ(text.size(), f.Shown) << f.Name;
        // Allows a quarter more than the text plus 64. For the plain block that is 81,982
        // characters, where six for each byte would take over 390,000.
        EXPECT_LE(text.capacity(), text.size() + text.size() / 4 + 64) << f.Name;
    }
}

// ---- EncodeBlock -------------------------------------------------------------------------------

struct EncodeCase {
    const char* Name;
    std::string Text;
    Bytes Block;  // the whole block afterwards; its size is the block's Size
};

void PrintTo(const EncodeCase& c, std::ostream* out) {
    *out << c.Name << ": " << Escaped(c.Text, ShownBytes) << " -> " << Hex(c.Block, ShownBytes);
}

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

// Comparing the whole block checks the stored bytes, the zero padding and the terminator in one
// go.
TEST_P(EncodeTest, StoresTheBytesTheTextStandsFor) {
    const EncodeCase& c = GetParam();
    BlockBuffer block = TextBlockOf(Bytes(c.Block.size(), 0xEE));  // old bytes must all be overwritten
    EncodeBlock(c.Text, block);
    EXPECT_EQ(BytesOf(block), c.Block);
}

// Expected block for a text stored character by character: its bytes, then zeros up to size.
// Callers pass at least one more than the text's length, to leave room for the terminator.
Bytes Plain(std::string_view text, std::size_t size) {
    Bytes bytes(text.begin(), text.end());
    bytes.resize(size, 0x00);
    return bytes;
}

// A block of Size bytes takes Size - 1 from the text. A CR is dropped together with the character
// after it, whatever that is: "\r<0x0D>" loses its '<' and the rest is stored as plain "0x0D>". A
// marker must match exactly, otherwise its characters are stored one by one. A parameter pair may
// be cut in half: in a block of three, "A<0xFA=7>" keeps the lead byte, and the parameter's place
// goes to the terminator.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeTest,
    testing::Values(EncodeCase{"EmptyTextZeroesTheBlock", "", {0, 0, 0, 0}},
                    EncodeCase{"ShortTextPaddedWithZeros", "AB", {0x41, 0x42, 0, 0, 0}},
                    EncodeCase{"LongTextCutAtSizeLessOne", "ABCDEFG", {0x41, 0x42, 0x43, 0x44, 0x00}},
                    EncodeCase{"TextExactlyFills", "ABCD", {0x41, 0x42, 0x43, 0x44, 0x00}},
                    EncodeCase{"CrLfNotStored", "A\r\nB", {0x41, 0x42, 0, 0, 0}},
                    EncodeCase{"CrSwallowsALetter", "A\rXB", {0x41, 0x42, 0, 0, 0}},
                    EncodeCase{"CrSwallowsAMarkerStart", "\r<0x0D>", Plain("0x0D>", 6)},
                    EncodeCase{"CrAtTheVeryEnd", "A\r", {0x41, 0, 0}},
                    EncodeCase{"LoneLfIsPlain", "\n", {0x0A, 0}},
                    EncodeCase{"FixedMarker", "<0x0D>", {0x0D, 0}},
                    EncodeCase{"LowerCaseMarkerIsPlain", "<0x0d>", Plain("<0x0d>", 7)},
                    EncodeCase{"CapitalXIsPlain", "<0X0D>", Plain("<0X0D>", 7)},
                    EncodeCase{"UnmarkedByteInMarkerFormIsPlain", "<0x41>", Plain("<0x41>", 7)},
                    EncodeCase{"CutMarkerAtEndIsPlain", "<0x0D", Plain("<0x0D", 6)},
                    EncodeCase{"MarkerAfterStrayBracket", "<<0x0D>", {0x3C, 0x0D, 0}},
                    EncodeCase{"StarsAreZerosAndTextGoesOn", "**A", {0x00, 0x00, 0x41, 0}},
                    EncodeCase{"ParameterTwelve", "<0xFB=12>", {0xFB, 0x0C, 0}},
                    EncodeCase{"ParameterZero", "<0xFA=0>", {0xFA, 0x00, 0}},
                    EncodeCase{"ParameterMax", "<0xFA=255>B", {0xFA, 0xFF, 0x42, 0}},
                    EncodeCase{"ParameterLeadingZeroIsPlain", "<0xFA=012>", Plain("<0xFA=012>", 11)},
                    EncodeCase{"ParameterDoubleZeroIsPlain", "<0xFA=00>", Plain("<0xFA=00>", 10)},
                    EncodeCase{"ParameterOver255IsPlain", "<0xFA=256>", Plain("<0xFA=256>", 11)},
                    EncodeCase{"ParameterFourDigitsIsPlain", "<0xFB=1000>", Plain("<0xFB=1000>", 12)},
                    EncodeCase{"ParameterWithoutDigitsIsPlain", "<0xFA=>", Plain("<0xFA=>", 8)},
                    EncodeCase{"ParameterWithSignIsPlain", "<0xFA=+1>", Plain("<0xFA=+1>", 10)},
                    EncodeCase{"ParameterUnclosedIsPlain", "<0xFA=12", Plain("<0xFA=12", 9)},
                    EncodeCase{"ParameterOnOtherByteIsPlain", "<0xFC=1>", Plain("<0xFC=1>", 9)},
                    EncodeCase{"ParameterLowerCaseIsPlain", "<0xfa=1>", Plain("<0xfa=1>", 9)},
                    EncodeCase{"FixedFormOfParameterByteIsPlain", "<0xFA>", Plain("<0xFA>", 7)},
                    EncodeCase{"ParameterWithOnePlaceLeftKeepsLead", "A<0xFA=7>", {0x41, 0xFA, 0x00}},
                    EncodeCase{"ParameterWithNoPlaceLeftDropped", "AB<0xFA=7>", {0x41, 0x42, 0x00}},
                    EncodeCase{"RussianLettersAsTheirBytes", "\xC1\xD5\xF9"s, {0xC1, 0xD5, 0xF9, 0}},
                    EncodeCase{"SizeOneHoldsNothing", "ABC", {0x00}}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.Name); });

TEST(EncodeBlockTest, SizeZeroIsLeftAlone) {
    // Size 0 leaves no place for a terminator either, and Data is null, so the store must return
    // before it writes anything.
    TextBlock block;
    EncodeBlock("ABC", block);
    EXPECT_EQ(block.Size, 0U);
    EXPECT_EQ(block.Data, nullptr);
}

// ---- EncodedLength -----------------------------------------------------------------------------

struct MeterCase {
    const char* Name;
    std::string Text;
    // Bytes the text stands for, without a terminator and without the limit of any block.
    std::uint32_t Count;
};

void PrintTo(const MeterCase& c, std::ostream* out) {
    *out << c.Name << ": " << Escaped(c.Text, ShownBytes) << " -> " << c.Count;
}

class MeterTest : public testing::TestWithParam<MeterCase> {};

TEST_P(MeterTest, CountsTheBytesOfTheText) {
    EXPECT_EQ(EncodedLength(GetParam().Text), GetParam().Count);
}

// "Mixed" adds up as 1 for 'A', 1 for the marker, 1 for '*', 0 for CR and LF, 2 for the parameter
// pair and 1 for the last byte, 6 in all. In "\r\rA" the first CR swallows the second, so 'A'
// still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeterTest,
    testing::Values(MeterCase{"Empty", "", 0}, MeterCase{"FixedMarker", "<0x0D>", 1},
                    MeterCase{"LowerCaseMarker", "<0x0d>", 6}, MeterCase{"CrLf", "\r\n", 0},
                    MeterCase{"CrAndLetter", "\rA", 0}, MeterCase{"CrAtEnd", "AB\r", 2},
                    MeterCase{"CrCr", "\r\rA", 1}, MeterCase{"Star", "*", 1}, MeterCase{"TwoStars", "**", 2},
                    MeterCase{"Parameter", "<0xFB=12>", 2},
                    MeterCase{"ParameterLeadingZero", "<0xFA=012>", 10}, MeterCase{"CutMarker", "<0x0D", 5},
                    MeterCase{"NoLimit", std::string(5000, 'a'), 5000},
                    MeterCase{"Mixed", "A<0x0D>*\r\n<0xFA=7>\xC1"s, 6}),
    [](const testing::TestParamInfo<MeterCase>& info) { return std::string(info.param.Name); });

// ---- Generated texts ---------------------------------------------------------------------------

// Texts built from pieces that meet in every way: markers, near-markers, CR, LF, '*' and any byte.
std::string GeneratedText(std::mt19937& random) {
    // Incomplete pieces such as "<0xFA=" can be completed, or spoiled, by the piece that follows,
    // which gives combinations the tables above don't list.
    static const std::vector<std::string> Pieces = {
        "<0x0D>",    "<0x0A>",     "<0xFF>",     "<0x60>",  "<0xFA=0>",    "<0xFB=12>", "<0xFA=255>",
        "<0xFA=99>", "<0xFA=012>", "<0xFA=256>", "<0xFA=>", "<0xFB=1000>", "<0x0d>",    "<0x0D",
        "<0xFA=",    "<0x",        "<",          "*",       "**",          "\r",        "\n",
        "\r\n",      ">",          "=",          "0x",      "A",           "\xC0",      "\xFA",
    };
    std::uniform_int_distribution<std::size_t> pieceCount(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, Pieces.size());  // Pieces.size(): a random byte
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text;
    // The count is drawn once, before the loop; 0 is possible and gives an empty text.
    for (std::size_t n = pieceCount(random); n > 0; --n) {
        const std::size_t k = pick(random);
        text += k < Pieces.size() ? Pieces[k] : std::string(1, static_cast<char>(byte(random)));
    }
    return text;
}

TEST(GeneratedTextTest, MeterCountsExactlyWhatTheStoreWrites) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        // Ending in a letter, no CR can reach past the text and swallow the sentinel appended below.
        const std::string text = GeneratedText(random) + "Z";
        const std::uint32_t length = EncodedLength(text);
        SCOPED_TRACE(Hex(text));

        // A sentinel that no marker can absorb lands right after the bytes the text stands for.
        BlockBuffer roomy = NewTextBlock(length + 2);
        EncodeBlock(text + "\x01", roomy);
        // The sentinel at index length shows that the store wrote exactly as many bytes as the
        // meter counted; one byte more or less would move it.
        ASSERT_EQ(roomy.Data[length], 0x01);
        ASSERT_EQ(EncodedLength(text + "\x01"), length + 1);

        // With less room the store keeps a prefix of the same bytes and a zero terminator.
        for (std::uint32_t size = 1; size <= length + 1; ++size) {
            BlockBuffer tight = NewTextBlock(size);
            EncodeBlock(text, tight);
            ASSERT_TRUE(std::equal(tight.Data, tight.Data + size - 1, roomy.Data)) << "size " << size;
            ASSERT_EQ(tight.Data[size - 1], 0x00) << "size " << size;
        }
    }
}

TEST(GeneratedTextTest, DisplayedTextStoresBackTheSameBytes) {
    // Random blocks without 0x2A and without runs that spell a marker (no '<' at all): the store of
    // the display gives back bytes 0 to Size - 2, and the meter counts Size - 1. A lead byte at
    // Size - 2 would show the terminator as its parameter (a table case above), so none stands there.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::uint32_t> sizes(2, 300);
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes(sizes(random));
        for (std::uint8_t& b : bytes) {
            // Draws again until the byte is neither of the two that wouldn't come back: 0x2A would
            // return as 0x00, and '<' could begin a marker.
            do {
                b = static_cast<std::uint8_t>(byte(random));
            } while (b == '*' || b == '<');
        }
        // Clearing the lowest bit maps 0xFA and 0xFB to 0xFA, so one comparison catches both lead
        // bytes.
        if (bytes.size() >= 2 && (bytes[bytes.size() - 2] & 0xFE) == 0xFA) {
            bytes[bytes.size() - 2] = 0x41;
        }
        const BlockBuffer original = TextBlockOf(bytes);
        const std::string text = DecodeBlock(original);
        EXPECT_EQ(EncodedLength(text), original.Size - 1);
        BlockBuffer stored = TextBlockOf(Bytes(bytes.size(), 0xEE));
        EncodeBlock(text, stored);
        // The original's last byte is random and not shown, while the store ends the block with
        // zero, so the expected bytes are adjusted.
        bytes.back() = 0x00;
        ASSERT_EQ(BytesOf(stored), bytes) << Hex(text);
    }
}

// ---- Long blocks against the rules written out plainly -----------------------------------------

// The display and the store as the notation's rules state them, a byte or a character at a time,
// to hold the one-pass implementations against on blocks far longer than any of the game's.
std::string PlainDecode(const Bytes& bytes) {
    std::string text;
    // Written as i + 1 < size so that the terminator is left out and an empty block doesn't wrap
    // round.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        const auto* const marker = std::find_if(MarkerTable.begin(), MarkerTable.end(),
                                                [b](const FixedMarker& m) { return m.Byte == b; });
        // Lead bytes come first because they use up two bytes: ++i steps onto the parameter. The
        // loop condition guarantees that index i + 1 exists, even if it is the terminator.
        if (b == 0xFA || b == 0xFB) {
            text += (b == 0xFA ? "<0xFA=" : "<0xFB=") + std::to_string(bytes[++i]) + ">";
        } else if (b == 0x00) {
            text += '*';
        } else if (marker != MarkerTable.end()) {
            text += marker->Text;
        } else {
            // 0x2A ends up here and is shown as itself, the same '*' that the branch for 0x00
            // writes.
            text += static_cast<char>(b);
        }
    }
    return text;
}

// The bytes `text` stands for, all of them: what EncodedLength counts and EncodeBlock cuts to size.
Bytes PlainEncode(const std::string& text) {
    Bytes bytes;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::string_view rest = std::string_view(text).substr(p);
        if (rest[0] == '\r') {
            // Skips the CR and the character after it. With a CR at the very end p passes
            // text.size(), which the loop condition allows for.
            p += 2;
            continue;
        }
        const auto* const marker =
            std::find_if(MarkerTable.begin(), MarkerTable.end(),
                         [rest](const FixedMarker& m) { return rest.starts_with(m.Text); });
        if (marker != MarkerTable.end()) {
            bytes.push_back(marker->Byte);
            // Each marker text is six characters long, such as "<0x0D>".
            p += 6;
            continue;
        }
        if (rest.starts_with("<0xFA=") || rest.starts_with("<0xFB=")) {
            const std::size_t close = rest.find('>');
            // The digits begin after the six characters of "<0xFA=", which hold no '>', so close
            // is at least 6 when found. Without a '>' the view is empty and the form is rejected.
            const std::string_view digits = rest.substr(6, close == std::string_view::npos ? 0 : close - 6);
            const bool number =
                !digits.empty() && digits.size() <= 3 && (digits == "0" || digits[0] != '0') &&
                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (number && std::stoi(std::string(digits)) <= 255) {
                bytes.push_back(rest[4] == 'A' ? 0xFA : 0xFB);
                bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(digits))));
                // close counts from the start of rest: in "<0xFB=12>" it is 8, so p moves on by 9
                // characters.
                p += close + 1;
                continue;
            }
        }
        // Only one character is used up here, so after a failed marker the scan goes on at the
        // next one. "<<0x0D>" therefore gives 0x3C and then 0x0D.
        bytes.push_back(rest[0] == '*' ? 0x00 : static_cast<std::uint8_t>(rest[0]));
        ++p;
    }
    return bytes;
}

// Blocks of 1 to 70,000 bytes of three kinds: any byte, text of the game's kind (letters and
// spaces, line breaks and parameters), and mostly markers, which outgrow any reservation for text.
Bytes LongBlock(std::mt19937& random, int kind, std::size_t size) {
    // Indexed by kind. The empty first list marks the kind that draws any byte value; the others
    // are drawn from with equal chance for each entry, so a repeated entry comes up more often.
    static const std::array<Bytes, 3> Kinds = {{
        {},
        {'G', 'h',  'b',  'd',  't',  'n',  ' ',  'v', 'b', 'h', ',',
         ' ', 0x0D, 0x0A, 0xFB, 0x0C, 0xFC, 0x60, '%', 's', 0x00},
        {0xFC, 0xFA, 0xC8, 0x0D, 0x00, 0xFB, 0xFF, 'A'},
    }};
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(size);
    for (std::uint8_t& b : bytes) {
        const Bytes& from = Kinds[static_cast<std::size_t>(kind)];
        // The distribution is built only for a list that isn't empty, as size() - 1 would wrap
        // round otherwise.
        b = from.empty() ? static_cast<std::uint8_t>(byte(random))
                         : from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    }
    return bytes;
}

TEST(LongBlockTest, DisplayStoreAndMeterFollowTheRules) {
    std::mt19937 random(1717);
    std::uniform_int_distribution<std::size_t> sizes(1, 70000);
    for (int round = 0; round < 60; ++round) {
        const int kind = round % 3;
        // The first three rounds use blocks of 2, 3 and 4 bytes, one for each kind, so that tiny
        // sizes are always covered; later rounds draw the size.
        const Bytes bytes =
            LongBlock(random, kind, round < 3 ? 2 + static_cast<std::size_t>(round) : sizes(random));
        SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(bytes.size()) + " bytes");
        const std::string text = DecodeBlock(TextBlockOf(bytes));
        ASSERT_EQ(text, PlainDecode(bytes));

        // The text again with line breaks and near-markers let in, stored into blocks that cut it
        // anywhere: at a marker, inside a run of plain characters, or not at all.
        std::string typed = text;
        // A block of one byte shows as empty text, and then there is no position to draw: size() -
        // 1 would wrap round.
        for (std::size_t k = 0; k < 20 && !typed.empty(); ++k) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, typed.size() - 1)(random);
            // An insertion may split a marker. "<0x0D>" with CR and LF inside stands for six plain
            // bytes instead of one, since the line break vanishes but the marker no longer
            // matches.
            typed.insert(at, k % 2 == 0 ? "\r\n" : "<0xFA=012>");
        }
        const Bytes all = PlainEncode(typed);
        ASSERT_EQ(EncodedLength(typed), all.size());
        // In turn an exact fit with its terminator, a cut near the middle, a block that holds only
        // the terminator, and one with eight zeros more than needed.
        for (const std::size_t size : {all.size() + 1, all.size() / 2 + 1, std::size_t{1}, all.size() + 9}) {
            // Takes as many bytes as fit before the terminator; the resize below fills the rest of
            // the block with zeros.
            Bytes expected(all.begin(),
                           all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), size - 1)));
            expected.resize(size, 0x00);
            BlockBuffer block = TextBlockOf(Bytes(size, 0xEE));
            EncodeBlock(typed, block);
            ASSERT_EQ(BytesOf(block), expected) << "block of " << size;
        }
    }
}

// Each kind of unit at every place of texts up to some thousands of characters long, so that one
// lies across every place where the store and the meter hand a stretch of text on, and near the end
// of a block that it fills exactly.
TEST(LongBlockTest, UnitsAtEveryPlaceOfALongText) {
    struct Piece {
        std::string Text;
        Bytes Stands;  // the bytes it stands for
    };
    const std::array<Piece, 6> pieces = {{
        {"<0x0D>", {0x0D}},
        {"<0xFA=255>", {0xFA, 0xFF}},
        {"\r\n", {}},
        {"\r<0x0D>", {'0', 'x', '0', 'D', '>'}},
        {"<0x0d>", {'<', '0', 'x', '0', 'd', '>'}},
        {"<0xFB=7><0xFF>", {0xFB, 0x07, 0xFF}},
    }};
    constexpr std::size_t Tail = 2200;  // enough for the text after a unit to be read a stretch at a time
    for (const Piece& piece : pieces) {
        for (std::size_t at = 0; at < 4600; ++at) {
            const std::string text = std::string(at, 'a') + piece.Text + std::string(Tail, 'b');
            Bytes all(at, 'a');
            all.insert(all.end(), piece.Stands.begin(), piece.Stands.end());
            all.insert(all.end(), Tail, 'b');
            ASSERT_EQ(EncodedLength(text), all.size()) << Escaped(piece.Text) << " at " << at;
            for (const std::size_t size : {all.size() + 1, all.size() + 3000}) {
                BlockBuffer block = TextBlockOf(Bytes(size, 0xEE));
                EncodeBlock(text, block);
                Bytes expected = all;
                expected.resize(size, 0x00);
                ASSERT_EQ(BytesOf(block), expected)
                    << Escaped(piece.Text) << " at " << at << ", block of " << size;
            }
        }
    }
    // A CR as the very last character stands for nothing and takes nothing after the text.
    for (std::size_t at = 0; at < 4600; ++at) {
        ASSERT_EQ(EncodedLength(std::string(at, 'a') + "\r"), at);
    }
}

// ---- Every byte value --------------------------------------------------------------------------

TEST(EveryByteTest, DecodeThenEncodeGivesTheByteBack) {
    for (int value = 0; value < 256; ++value) {
        const auto b = static_cast<std::uint8_t>(value);
        // The two bytes after b show what follows it undisturbed. For 0xFA the display is
        // "<0xFA=55>Z", with 0x37 as the parameter, and for '<' it is "<7Z", which is no marker.
        const BlockBuffer original = TextBlockOf(Bytes{b, 0x37, 0x5A, 0x00});
        BlockBuffer stored = NewTextBlock(4);
        EncodeBlock(DecodeBlock(original), stored);
        // 0x2A is shown as '*', which always reads back as the zero byte.
        const Bytes expected = b == 0x2A ? Bytes{0x00, 0x37, 0x5A, 0x00} : BytesOf(original);
        EXPECT_EQ(BytesOf(stored), expected) << "byte " << value;
    }
}

TEST(EveryByteTest, EveryParameterValueRoundTrips) {
    for (const std::uint8_t lead : {0xFA, 0xFB}) {
        for (int value = 0; value < 256; ++value) {
            // Here 0x2A does come back, since a parameter is shown as the number 42 and not as
            // '*'.
            const BlockBuffer original =
                TextBlockOf(Bytes{lead, static_cast<std::uint8_t>(value), 0x5A, 0x00});
            BlockBuffer stored = NewTextBlock(4);
            EncodeBlock(DecodeBlock(original), stored);
            EXPECT_EQ(BytesOf(stored), BytesOf(original)) << "lead " << int{lead} << " value " << value;
        }
    }
}

TEST(EveryByteTest, ExactlyTheTableBytesHaveFixedMarkers) {
    std::set<int> marked;
    for (const FixedMarker& marker : MarkerTable) {
        marked.insert(marker.Byte);
        // Six characters and the closing zero that snprintf writes.
        std::array<char, 7> expected{};
        std::snprintf(expected.data(), expected.size(), "<0x%02X>", marker.Byte);
        EXPECT_EQ(marker.Text, expected.data());
    }
    // Equal sets mean that none of these bytes is absent from the table and no other byte is in
    // it.
    EXPECT_EQ(marked, (std::set<int>{0x08, 0x09, 0x0A, 0x0D, 0x60, 0xC0, 0xD4, 0xD6, 0xD8, 0xF8, 0xFC, 0xFD,
                                     0xFE, 0xFF}));
    for (int value = 0; value < 256; ++value) {
        std::array<char, 7> spelled{};
        std::snprintf(spelled.data(), spelled.size(), "<0x%02X>", value);
        // The spelled form counts as one byte if the table has it and as six plain characters
        // otherwise. 0xFA and 0xFB belong to the second group, because they need a parameter.
        EXPECT_EQ(EncodedLength(spelled.data()), marked.contains(value) ? 1U : 6U) << spelled.data();
    }
}

// ---- StoreBlockText ----------------------------------------------------------------------------

TEST(StoreBlockTextTest, UneditedTextKeepsBytesTheNotationCannotTellApart) {
    // 0x2A shows as '*', and these bytes spell "<0x0D>" and "<0xFA=1>"; only the terminator changes.
    Bytes bytes = {0x41, 0x2A, '<', '0', 'x', '0', 'D', '>',  '<',
                   '0',  'x',  'F', 'A', '=', '1', '>', 0x42, 0x99};
    BlockBuffer block = TextBlockOf(bytes);
    // Encoding this text afresh would turn 0x2A into 0x00 and shrink the spelled markers to one
    // and two bytes. A text equal to the block's own display must leave those bytes as they are.
    StoreBlockText(DecodeBlock(block), block);
    bytes.back() = 0x00;
    EXPECT_EQ(BytesOf(block), bytes);
}

TEST(StoreBlockTextTest, EditedTextIsEncoded) {
    BlockBuffer block = TextBlockOf(Bytes{0x41, 0x2A, 0x42, 0x43, 0x00});
    // The block displays as "A*BC", so this text counts as edited and is encoded in full: the '*'
    // becomes 0x00 although 0x2A stood there, and the place of 0x43 is filled with zero.
    StoreBlockText("A*B", block);
    EXPECT_EQ(BytesOf(block), (Bytes{0x41, 0x00, 0x42, 0x00, 0x00}));
}

TEST(StoreBlockTextTest, LeadByteBeforeTerminatorKeepsOnlyLead) {
    BlockBuffer block = TextBlockOf(Bytes{0x41, 0xFA, 0x07});
    StoreBlockText(DecodeBlock(block), block);  // "A<0xFA=7>"
    // The display borrowed the terminator's 0x07 as the parameter. Storing ends the block with
    // zero, so the lead byte remains but its old parameter doesn't.
    EXPECT_EQ(BytesOf(block), (Bytes{0x41, 0xFA, 0x00}));
}

TEST(StoreBlockTextTest, TinyBlocksAreSafe) {
    TextBlock empty;
    StoreBlockText("A", empty);
    EXPECT_EQ(empty.Data, nullptr);
    BlockBuffer one = TextBlockOf(Bytes{0x41});
    // A block of one byte displays as "", so this text is unedited, yet the single byte still
    // becomes the zero terminator.
    StoreBlockText("", one);
    EXPECT_EQ(BytesOf(one), Bytes{0x00});
}

}  // namespace
}  // namespace glyphary
