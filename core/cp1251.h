// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 1251 <-> Unicode, one byte per character both ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glyphary {

// Every byte has a character; 0x98, undefined in the code page, maps to U+0098.
char16_t Cp1251ToUnicode(std::uint8_t byte);

// The byte of `ch`, or '?' when the code page has none.
std::uint8_t UnicodeToCp1251(char32_t ch);

std::u16string Cp1251ToUtf16(std::string_view bytes);

// The UTF-8 of `ch`, appended to `out`.
void AppendUtf8(std::string& out, char32_t ch);

// The text in UTF-8, one character per byte.
std::string Cp1251ToUtf8(std::string_view bytes);

// One byte per character; a surrogate pair is one character, a lone surrogate becomes '?'.
std::string Utf16ToCp1251(std::u16string_view text);

}  // namespace glyphary
