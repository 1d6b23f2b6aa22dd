// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 1251 <-> Unicode over the whole range of both sides.
#include "cp1251.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>

namespace glyphary {
namespace {

TEST(Cp1251Test, EveryByteRoundTrips) {
    std::string all;
    std::set<char16_t> characters;
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const char16_t ch = Cp1251ToUnicode(byte);
        characters.insert(ch);
        EXPECT_EQ(UnicodeToCp1251(ch), byte) << "byte " << value;
        all.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(characters.size(), 256U);
    EXPECT_EQ(Utf16ToCp1251(Cp1251ToUtf16(all)), all);
}

TEST(Cp1251Test, KnownCharacters) {
    const auto known = std::to_array<std::pair<std::uint8_t, char16_t>>({
        {0x00, u'\0'},
        {0x41, u'A'},
        {0x7F, u'\u007F'},
        {0x80, u'\u0402'},
        {0x88, u'\u20AC'},
        {0x98, u'\u0098'},
        {0xA0, u'\u00A0'},
        {0xA8, u'\u0401'},
        {0xB8, u'\u0451'},
        {0xB9, u'\u2116'},
        {0xC0, u'\u0410'},
        {0xDF, u'\u042F'},
        {0xE0, u'\u0430'},
        {0xFF, u'\u044F'},
    });
    for (const auto& [byte, ch] : known) {
        EXPECT_EQ(Cp1251ToUnicode(byte), ch) << "byte " << int{byte};
    }
}

TEST(Cp1251Test, ExactlyTheCodePagesCharactersHaveAByte) {
    // Over the whole basic plane only the 256 characters of the code page come back as themselves;
    // everything else becomes '?'.
    int withByte = 0;
    for (char32_t ch = 0; ch <= 0xFFFF; ++ch) {
        const std::uint8_t byte = UnicodeToCp1251(ch);
        if (Cp1251ToUnicode(byte) == ch) {
            ++withByte;
        } else {
            ASSERT_EQ(byte, '?') << "U+" << std::hex << static_cast<unsigned>(ch);
        }
    }
    EXPECT_EQ(withByte, 256);
    EXPECT_EQ(UnicodeToCp1251(U'\U0001F600'), '?');
    EXPECT_EQ(UnicodeToCp1251(0x110000), '?');
}

TEST(Cp1251Test, SurrogatesBecomeOneQuestionMarkEach) {
    struct Case {
        std::u16string Text;
        std::string Bytes;
    };
    const auto cases = std::to_array<Case>({
        {u"a\U0001F600b", "a?b"},              // a pair is one character
        {std::u16string{u'a', 0xD83D}, "a?"},  // a high surrogate at the end
        {std::u16string{0xDE00, u'b'}, "?b"},  // a lone low surrogate
        {std::u16string{0xD83D, 0xD83D, 0xDE00}, "??"},
        {u"\u0416\u00A0\u2116", "\xC6\xA0\xB9"},
    });
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16ToCp1251(c.Text), c.Bytes);
    }
}

}  // namespace
}  // namespace glyphary
