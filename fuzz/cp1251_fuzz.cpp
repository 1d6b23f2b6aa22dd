// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the code page 1251 conversion in both directions.
//
// Input: one mode byte, then the rest. With bit 0 of the mode clear the rest is code page 1251 text;
// with it set the rest is UTF-16, two bytes per unit, low byte first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cp1251.h"
#include "fuzz_check.h"

using namespace glyphary;

namespace {

bool IsHigh(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The byte of each basic-plane character that one of the 256 bytes decodes to, '?' for the rest:
// built from the decoding direction, so that the encoder is checked against it.
struct ByteOfCharacter {
    std::array<std::uint8_t, 0x10000> Byte;
    ByteOfCharacter() {
        Byte.fill('?');
        for (unsigned b = 0; b < 256; ++b) {
            Byte[Cp1251ToUnicode(static_cast<std::uint8_t>(b))] = static_cast<std::uint8_t>(b);
        }
    }
};

void CheckBytes(std::string_view bytes) {
    const std::u16string text = Cp1251ToUtf16(bytes);
    GLYPHARY_FUZZ_CHECK(text.size() == bytes.size());
    GLYPHARY_FUZZ_CHECK(Utf16ToCp1251(text) == bytes);
}

// Any UTF-16, surrogates paired or not: one byte per character, the character's own byte when the
// code page has it and '?' otherwise.
void CheckUtf16(std::u16string_view text) {
    static const ByteOfCharacter byteOf;
    const std::string bytes = Utf16ToCp1251(text);
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++out) {
        GLYPHARY_FUZZ_CHECK(out < bytes.size());
        const char16_t unit = text[i];
        std::uint8_t expected = '?';
        if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
            ++i;
        } else if (!IsHigh(unit) && !IsLow(unit)) {
            expected = byteOf.Byte[unit];
            GLYPHARY_FUZZ_CHECK(UnicodeToCp1251(unit) == expected);
        }
        GLYPHARY_FUZZ_CHECK(static_cast<std::uint8_t>(bytes[out]) == expected);
    }
    GLYPHARY_FUZZ_CHECK(out == bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    if ((data[0] & 1) == 0) {
        CheckBytes(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        return 0;
    }
    std::u16string text((size - 1) / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    }
    CheckUtf16(text);
    return 0;
}
