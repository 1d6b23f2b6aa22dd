// SPDX-License-Identifier: GPL-3.0-or-later
// The two layouts' data, and Transliterate against the cases and a plain reference scan.
#include "layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <utility>

#include "test_support.h"

namespace glyphary {
namespace {

// Both tables by pointer, so that one loop can run the same checks over each. The first tests
// settle what the tables hold. The later ones feed those tables to Transliterate and compare its
// results with written cases or with ReferenceTransliterate, a slow scan that serves as the second
// opinion.
const std::array<const Layout*, 2> Layouts = {&NewLayout, &OldLayout};

// Takes the half-open stretch from `first` to `first + count` as text. The sum must not pass 64,
// since nothing here checks it.
std::string Chars(const std::array<std::uint8_t, 64>& bytes, std::size_t first, std::size_t count) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                       bytes.begin() + static_cast<std::ptrdiff_t>(first + count));
}

// ---- Layout data -------------------------------------------------------------------------------

TEST(LayoutTest, LettersAreTheRussianAlphabetInKeyboardOrder) {
    // With the letter halves equal, the checks below on NewLayout.Rus hold for OldLayout.Rus too.
    EXPECT_EQ(NewLayout.Rus, OldLayout.Rus);
    // A set of int is sorted by value, so its first and last elements are the lowest and highest
    // byte, and a repeated byte would make it smaller than 64.
    std::set<int> letters(NewLayout.Rus.begin(), NewLayout.Rus.end());
    EXPECT_EQ(letters.size(), 64U);
    EXPECT_EQ(*letters.begin(), 0xC0);
    EXPECT_EQ(*letters.rbegin(), 0xFF);  // 64 different bytes from 0xC0 to 0xFF: each exactly once
    EXPECT_EQ(Chars(NewLayout.Rus, 0, 32), Cp(u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ"));
    // Capitals fill indexes 0 to 31 and each small letter sits 32 places after its capital. In the
    // code page it is also 0x20 higher: Й is 0xC9 at index 0, й is 0xE9 at index 32.
    for (std::size_t k = 0; k < 32; ++k) {
        EXPECT_EQ(NewLayout.Rus[k + 32], NewLayout.Rus[k] + 0x20) << "index " << k;
    }
}

TEST(LayoutTest, CodesAreDistinctPrintableAsciiWithEveryLatinLetter) {
    for (const Layout* layout : Layouts) {
        // Distinct codes make going back from a code to a letter unambiguous; two equal codes
        // would leave the second one's letter unreachable.
        std::set<int> codes(layout->Eng.begin(), layout->Eng.end());
        EXPECT_EQ(codes.size(), 64U);
        EXPECT_GE(*codes.begin(), 0x22);
        EXPECT_LE(*codes.rbegin(), 0x7D);
        for (int c = 'A'; c <= 'Z'; ++c) {
            // A small Latin letter is its capital plus 0x20, as 'A' 0x41 and 'a' 0x61. The 52
            // letters leave 12 of the 64 codes for digits and signs.
            EXPECT_TRUE(codes.contains(c) && codes.contains(c + 0x20)) << static_cast<char>(c);
        }
        // No byte may be both a code and a letter, or a letter already in the text would be
        // changed when going from codes to letters.
        for (const std::uint8_t letter : layout->Rus) {
            EXPECT_FALSE(codes.contains(letter)) << "byte in both halves: " << int{letter};
        }
    }
}

TEST(LayoutTest, OldCodesAreTheSameKeysOnTheUsKeyboard) {
    // The halves are the same keys with and without Shift: index 10 is '{' for Х, and index 42 is
    // '[' for х.
    EXPECT_EQ(Chars(OldLayout.Eng, 0, 32), "QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>");
    EXPECT_EQ(Chars(OldLayout.Eng, 32, 32), "qwertyuiop[]asdfghjkl;'zxcvbnm,.");
}

TEST(LayoutTest, NewCodesDifferAtSeventeenIndexes) {
    std::vector<std::size_t> differing;
    for (std::size_t k = 0; k < 64; ++k) {
        if (NewLayout.Eng[k] != OldLayout.Eng[k]) {
            differing.push_back(k);
        }
    }
    // Twelve of these are capitals (below 32) and five are small letters. Index 42, for example,
    // is х, coded '[' in the old layout and 'A' in the new one.
    EXPECT_EQ(differing,
              (std::vector<std::size_t>{0, 9, 10, 11, 12, 13, 18, 21, 22, 24, 29, 30, 42, 43, 53, 62, 63}));
}

// The code `code` stands for `letter` in `layout`.
::testing::AssertionResult Pairs(const Layout& layout, char code, std::u16string_view letter) {
    // Looks the code up in Eng and compares the letter at the same index in Rus. The first hit
    // decides, which is enough because the codes are distinct.
    for (std::size_t i = 0; i < layout.Eng.size(); ++i) {
        if (layout.Eng[i] != static_cast<std::uint8_t>(code)) {
            continue;
        }
        const std::uint8_t paired = layout.Rus[i];
        // Cp turns the letter into the tables' single-byte form, so both sides are compared as
        // strings of one byte.
        if (std::string(1, static_cast<char>(paired)) != Cp(letter)) {
            return ::testing::AssertionFailure() << code << " stands for byte " << int{paired};
        }
        return ::testing::AssertionSuccess();
    }
    // A code the layout lacks is a failure of its own, with a message different from that of a
    // wrong letter.
    return ::testing::AssertionFailure() << "no code " << code;
}

TEST(LayoutTest, NewLayoutSpecialCodes) {
    const auto specials = std::to_array<std::pair<char, std::u16string_view>>({
        {'$', u"Й"},
        {'3', u"З"},
        {']', u"Ъ"},
        {'@', u"Ф"},
        {'[', u"Ы"},
        {'0', u"О"},
        {'_', u"Э"},
        {'4', u"Ч"},
        {'<', u"Ь"},
        {'>', u"Ю"},
        {'\\', u"ъ"},
        {'\'', u"э"},
        {'A', u"х"},
        {'J', u"ж"},
        {'S', u"б"},
        {'P', u"ю"},
    });
    for (const auto& [code, letter] : specials) {
        EXPECT_TRUE(Pairs(NewLayout, code, letter));
    }
    // '3' is the one digit in this list that is a code. 0 and 4 are left out of the list because
    // the pairs above already show them standing for О and Ч.
    for (const char digit : std::string("12356789")) {
        EXPECT_EQ(std::count(NewLayout.Eng.begin(), NewLayout.Eng.end(), digit), digit == '3' ? 1 : 0);
    }
    // With no digit among the old codes, digits in a text pass through that layout unchanged.
    for (const char digit : std::string("0123456789")) {
        EXPECT_EQ(std::count(OldLayout.Eng.begin(), OldLayout.Eng.end(), digit), 0);
    }
}

// The same byte read with the wrong table gives another letter, not an error: 'A' is х in the new
// layout and Ф in the old one.
TEST(LayoutTest, TenSharedCodesStandForDifferentLetters) {
    struct Shared {
        char Code;
        std::u16string_view New, Old;
    };
    const auto shared = std::to_array<Shared>({
        {'<', u"Ь", u"Б"},
        {'A', u"х", u"Ф"},
        {'J', u"ж", u"О"},
        {'M', u"Б", u"Ь"},
        {'P', u"ю", u"З"},
        {'Q', u"Ж", u"Й"},
        {'S', u"б", u"Ы"},
        {'X', u"Х", u"Ч"},
        {'[', u"Ы", u"х"},
        {']', u"Ъ", u"ъ"},
    });
    for (const Shared& s : shared) {
        EXPECT_TRUE(Pairs(NewLayout, s.Code, s.New));
        EXPECT_TRUE(Pairs(OldLayout, s.Code, s.Old));
    }
    // The reverse case, one letter under two codes: Й is '$' in the new layout and 'Q' in the old
    // one, where the new one uses 'Q' for Ж.
    EXPECT_TRUE(Pairs(NewLayout, '$', u"Й"));
    EXPECT_TRUE(Pairs(OldLayout, 'Q', u"Й"));
}

// ---- Transliterate -----------------------------------------------------------------------------

struct TranslitCase {
    // Becomes part of the test's name, so it has to be unique and made of ASCII letters and
    // digits.
    const char* Name;
    const Layout* Table;
    TranslitDirection Direction;
    // Kept as UTF-16 literals for legibility; the test passes both through Cp before it compares
    // bytes.
    std::u16string_view Text, Result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TranslitCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const TranslitCase& c, std::ostream* out) {
    *out << c.Name;
}

class TransliterateTest : public testing::TestWithParam<TranslitCase> {};

TEST_P(TransliterateTest, ConvertsAsTheCaseSays) {
    const TranslitCase& c = GetParam();
    const std::string result = Transliterate(Cp(c.Text), *c.Table, c.Direction);
    EXPECT_EQ(result, Cp(c.Result)) << Hex(result);
}

constexpr auto R2E = TranslitDirection::RusToEng;
constexpr auto E2R = TranslitDirection::EngToRus;

// The pairs of New and Old cases show where the tables part. "<0X0D>" is no marker because of its
// capital X, so each character is looked up: the new layout gives ЬОХОВЮ, while the old one keeps
// both zeros and gives Б0Ч0ВЮ. In "%-5s" the run ends at once at '-', so the 's' is converted to
// ы. ЬОч becomes "<0x", which then reads as a marker start, so such a text does not convert back.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransliterateTest,
    testing::Values(
        TranslitCase{"NewRusToEng", &NewLayout, R2E, u"Привет", u"Ghbdtn"},
        TranslitCase{"NewEngToRus", &NewLayout, E2R, u"Ghbdtn", u"Привет"},
        TranslitCase{"OldRusToEngSameCodes", &OldLayout, R2E, u"Привет", u"Ghbdtn"},
        TranslitCase{"NewSpecialLetters", &NewLayout, R2E, u"Шхабю", u"IAfSP"},
        TranslitCase{"OldSpecialLetters", &OldLayout, R2E, u"Шхабю", u"I[f,."},
        TranslitCase{"MarkerStays", &NewLayout, E2R, u"<0x0D>ghbdtn", u"<0x0D>привет"},
        TranslitCase{"CapitalXIsNoMarkerNew", &NewLayout, E2R, u"<0X0D>", u"ЬОХОВЮ"},
        TranslitCase{"CapitalXIsNoMarkerOld", &OldLayout, E2R, u"<0X0D>", u"Б0Ч0ВЮ"},
        TranslitCase{"UnclosedMarkerEndsConversion", &NewLayout, E2R, u"ab <0x12 cd", u"фи <0x12 cd"},
        TranslitCase{"DigitsAfterMarkerNew", &NewLayout, E2R, u"<0xFA=30>30", u"<0xFA=30>ЗО"},
        TranslitCase{"DigitsAfterMarkerOld", &OldLayout, E2R, u"<0xFA=30>30", u"<0xFA=30>30"},
        TranslitCase{"DigitCodes", &NewLayout, E2R, u"3 0 4", u"З О Ч"},
        TranslitCase{"FormatRunEndsAtSpace", &NewLayout, E2R, u"%s ghbdtn", u"%s привет"},
        TranslitCase{"FormatRunTakesLettersAndDigits", &NewLayout, E2R, u"%sghbdtn", u"%sghbdtn"},
        TranslitCase{"FormatWithDigits", &NewLayout, E2R, u"%02d", u"%02d"},
        TranslitCase{"PercentStartsOwnRun", &NewLayout, E2R, u"%%d", u"%%d"},
        TranslitCase{"CapitalEndsRunNew", &NewLayout, E2R, u"%S", u"%б"},
        TranslitCase{"CapitalEndsRunOld", &OldLayout, E2R, u"%S", u"%Ы"},
        TranslitCase{"EmptyRun", &NewLayout, E2R, u"%-5s", u"%-5ы"},
        TranslitCase{"RunStopsAtRussianLetter", &NewLayout, R2E, u"%dпривет", u"%dghbdtn"},
        TranslitCase{"RunHidesCodesWhenConvertingBack", &NewLayout, E2R, u"%dghbdtn", u"%dghbdtn"},
        TranslitCase{"EveryCodeBecomesALetter", &NewLayout, E2R, u"Ghbdtn, Vbh!", u"Привет, Мир!"},
        TranslitCase{"NoEntryNew", &NewLayout, E2R, u"Ёё*", u"Ёё*"},
        TranslitCase{"NoEntryOld", &OldLayout, R2E, u"Ёё*", u"Ёё*"},
        TranslitCase{"LettersThatCodeAMarkerStart", &NewLayout, R2E, u"ЬОч", u"<0x"},
        TranslitCase{"CodedMarkerStartPassesOver", &NewLayout, E2R, u"<0xfa> и<0x", u"<0xfa> и<0x"},
        TranslitCase{"ShortTailIsNoMarker", &NewLayout, E2R, u"f<0", u"аЬО"},
        TranslitCase{"Empty", &NewLayout, E2R, u"", u""}),
    [](const testing::TestParamInfo<TranslitCase>& info) { return std::string(info.param.Name); });

// The conversion exactly as written: positions from 1, a marker to its '>', a '%' run, then the search
// from index 0 up in which, going to letters, the code is compared before the letter.
std::string ReferenceTransliterate(const std::string& text, const Layout& layout,
                                   TranslitDirection direction) {
    // Starts as a copy and is overwritten in place one byte at a time, so whatever the scan skips
    // stays as it was. The scan reads `text`, not `out`, so a converted byte cannot start a marker
    // or a run.
    std::string out = text;
    const std::size_t n = text.size();
    std::size_t p = 1;
    while (p <= n) {
        // Three characters must remain for a marker start. In "f<0" n is 3 and '<' is at p = 2, so
        // p + 2 is 4 and '<' is converted as a plain code.
        if (p + 2 <= n && text.substr(p - 1, 3) == "<0x") {
            // Zero means that no '>' was found, which is free to use because positions start at 1.
            std::size_t q = 0;
            for (std::size_t r = p + 1; r <= n && q == 0; ++r) {
                if (text[r - 1] == '>') {
                    q = r;
                }
            }
            // A marker without its '>' ends the whole conversion, and the rest is kept: "ab <0x12
            // cd" becomes "фи <0x12 cd".
            if (q == 0) {
                break;
            }
            p = q + 1;
            continue;
        }
        if (text[p - 1] == '%') {
            ++p;
            // The character that ends the run is not consumed but goes round the outer loop again.
            // So in "%%d" the second '%' starts its own run, and in "%S" the 'S' is converted.
            // Bytes of Russian letters fall outside both ranges whether char is signed or not, so
            // they end a run too.
            while (p <= n && ((text[p - 1] >= 'a' && text[p - 1] <= 'z') ||
                              (text[p - 1] >= '0' && text[p - 1] <= '9'))) {
                ++p;
            }
            continue;
        }
        // Without the cast a letter such as 0xC0 would be negative where char is signed, and would
        // match no table entry.
        const auto c = static_cast<std::uint8_t>(text[p - 1]);
        for (std::size_t k = 0; k < 64; ++k) {
            if (direction == TranslitDirection::EngToRus && c == layout.Eng[k]) {
                out[p - 1] = static_cast<char>(layout.Rus[k]);
                break;
            }
            // Going to letters, a letter found here is written over itself, which just ends the
            // search. A byte that matches neither half runs through all 64 indexes and is kept.
            if (c == layout.Rus[k]) {
                out[p - 1] = static_cast<char>(direction == TranslitDirection::EngToRus ? layout.Rus[k]
                                                                                        : layout.Eng[k]);
                break;
            }
        }
        ++p;
    }
    return out;
}

TEST(TransliterateReferenceTest, EveryByteValueMatchesTheSearch) {
    for (const Layout* layout : Layouts) {
        for (const TranslitDirection direction : {R2E, E2R}) {
            // A single byte cannot form a marker, and a lone '%' is an empty run, so this compares
            // the bare table lookup for every byte.
            for (int value = 0; value < 256; ++value) {
                const std::string text(1, static_cast<char>(value));
                EXPECT_EQ(Transliterate(text, *layout, direction),
                          ReferenceTransliterate(text, *layout, direction))
                    << "byte " << value;
            }
        }
    }
}

TEST(TransliterateReferenceTest, GeneratedTextsMatchTheSearch) {
    const std::vector<std::string> pieces = {"<0x",  "<0x0D>", ">",           "<",       "%",
                                             "%s",   "%02d",   "0",           "x",       " ",
                                             "\r\n", "Ghbdtn", Cp(u"Привет"), Cp(u"Ёё"), "*"};
    // A fixed seed repeats the same texts on each run with a given standard library, so a failure
    // can be reproduced.
    std::mt19937 random(4242);
    // The upper bound is one past the last piece on purpose: with 15 pieces, a pick of 15 means a
    // random byte instead of a piece.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size());
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // Pieces also join across their borders: "<", "0" and "x" in a row make a marker start
        // that is in the list as one piece as well.
        for (int n = 0; n < 30; ++n) {
            const std::size_t k = pick(random);
            text += k < pieces.size() ? pieces[k] : std::string(1, static_cast<char>(byte(random)));
        }
        for (const Layout* layout : Layouts) {
            for (const TranslitDirection direction : {R2E, E2R}) {
                ASSERT_EQ(Transliterate(text, *layout, direction),
                          ReferenceTransliterate(text, *layout, direction))
                    << Hex(text);
            }
        }
    }
}

// Texts of thousands of pieces, so that markers, format runs and an unclosed marker lie across every
// place where the conversion hands a stretch of its result on.
TEST(TransliterateReferenceTest, LongTextsMatchTheSearch) {
    const std::vector<std::string> pieces = {
        "<0x0D><0x0A>", "<0xFA=12>",    "<0x", ">", "<", "%s", "%02d", "%",
        "Ghbdtn ",      Cp(u"Привет "), "0",   "3", "4", "*",  "x"};
    std::mt19937 random(1717);
    // Here each pick is a piece, so the bound is the last index.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (const std::size_t count : {std::size_t{1500}, std::size_t{4000}, std::size_t{9000}}) {
        std::string text;
        // The limit is on characters, not pieces: the three texts are at least 4500, 12000 and
        // 27000 characters long.
        while (text.size() < count * 3) {
            text += pieces[pick(random)];
        }
        // Each text is tried alone and with an unclosed marker start of 5003 characters. As the
        // tail has no '>', it has to come out unchanged however many stretches it covers.
        for (const std::string& tail : {std::string(), std::string("<0x") + std::string(5000, 'f')}) {
            const std::string whole = text + tail;
            for (const Layout* layout : Layouts) {
                for (const TranslitDirection direction : {R2E, E2R}) {
                    ASSERT_EQ(Transliterate(whole, *layout, direction),
                              ReferenceTransliterate(whole, *layout, direction))
                        << whole.size() << " characters";
                }
            }
        }
    }
}

// Each marker and format run at every place of texts some thousands of characters long, so that one
// lies across every place where the conversion hands a stretch of its result on.
TEST(TransliterateReferenceTest, KeptStretchesAtEveryPlace) {
    struct Piece {
        std::string Text;
        std::string Tail;  // what the letters after it become: "<0x" without '>' keeps them
    };
    // 'Q' is a code in the new layout, so these letters change when converted, and being capitals
    // they end the run of "%02d" at its 'd'.
    const std::string letters(40, 'Q');  // no format run goes on over capitals
    const std::string converted = Transliterate(letters, NewLayout, E2R);
    // If the letters stayed the same, the two kinds of Tail would be equal and the test could not
    // tell a kept stretch from a converted one.
    ASSERT_NE(converted, letters);
    const std::array<Piece, 5> pieces = {{{"<0x0D>", converted},
                                          {"<0xFA=12>", converted},
                                          {"%02d", converted},
                                          {"<0x" + std::string(30, 'q') + ">", converted},
                                          {"<0x", letters}}};
    for (const Piece& piece : pieces) {
        // Steps of 97 cover the start coarsely, up to 3880 and then 3977; from there every place
        // up to 8399 is tried.
        for (std::size_t at = 0; at < 8400; at += at < 3900 ? 97 : 1) {
            std::string text(at, 'q');
            // The text is still a plain row of 'q' here, so this must come before the piece is
            // appended to it. Transliterate supplies its own expected prefix, so what is tested is
            // the effect of the piece and its place.
            std::string expected = Transliterate(text, NewLayout, E2R);
            expected.append(piece.Text).append(piece.Tail);
            text.append(piece.Text).append(letters);
            ASSERT_EQ(Transliterate(text, NewLayout, E2R), expected) << piece.Text << " at " << at;
        }
    }
}

TEST(TransliterateReferenceTest, EveryLetterGoesThereAndBack) {
    for (const Layout* layout : Layouts) {
        const std::string letters(layout->Rus.begin(), layout->Rus.end());
        const std::string codes(layout->Eng.begin(), layout->Eng.end());
        // Spaced out, so that no "<0x" or "%" run forms between neighbours.
        std::string spacedLetters;
        std::string spacedCodes;
        // Letter k and code k land at the same place in the two strings, so each can serve as the
        // expected result of converting the other.
        for (std::size_t k = 0; k < 64; ++k) {
            spacedLetters += {letters[k], ' '};
            spacedCodes += {codes[k], ' '};
        }
        EXPECT_EQ(Transliterate(spacedLetters, *layout, R2E), spacedCodes);
        EXPECT_EQ(Transliterate(spacedCodes, *layout, E2R), spacedLetters);
        // Converting a second time in the same direction changes nothing in these texts: letters
        // stay letters here, and codes stay codes in the next check.
        EXPECT_EQ(Transliterate(spacedLetters, *layout, E2R), spacedLetters) << "letters match themselves";
        EXPECT_EQ(Transliterate(spacedCodes, *layout, R2E), spacedCodes) << "codes are no letters";
    }
}

}  // namespace
}  // namespace glyphary
