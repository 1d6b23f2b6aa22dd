// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 1251 <-> Unicode: a fixed table for the upper half, ASCII as itself.
#include "cp1251.h"

#include <algorithm>
#include <array>

namespace glyphary {

namespace {

// Characters of the bytes 0x80 to 0xFF. 0x98 has none in the code page and keeps its own code point,
// so that every byte survives a trip through Unicode.
constexpr std::array<char16_t, 128> UpperHalf = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',  // 0x80
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',  // 0x88
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',  // 0x90
    u'\u0098', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',  // 0x98
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',  // 0xA0
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',  // 0xA8
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',  // 0xB0
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',  // 0xB8
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417',  // 0xC0
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F',  // 0xC8
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427',  // 0xD0
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F',  // 0xD8
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437',  // 0xE0
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F',  // 0xE8
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447',  // 0xF0
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F',  // 0xF8
};

struct ReverseEntry {
    char16_t Unicode;
    std::uint8_t Byte;
};

// The bytes 0x80 to 0xBF by character, for a binary search; 0xC0 to 0xFF are one run of code points
// and need no table.
constexpr std::array<ReverseEntry, 64> ReverseTable = [] {
    std::array<ReverseEntry, 64> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = {UpperHalf[i], static_cast<std::uint8_t>(0x80 + i)};
    }
    std::sort(entries.begin(), entries.end(),
              [](const ReverseEntry& a, const ReverseEntry& b) { return a.Unicode < b.Unicode; });
    return entries;
}();

constexpr char16_t CyrillicA = u'\u0410';
constexpr char16_t CyrillicLastLower = u'\u044F';

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

char16_t Cp1251ToUnicode(std::uint8_t byte) {
    return byte < 0x80 ? static_cast<char16_t>(byte) : UpperHalf[byte - 0x80];
}

std::uint8_t UnicodeToCp1251(char32_t ch) {
    if (ch < 0x80) {
        return static_cast<std::uint8_t>(ch);
    }
    if (ch >= CyrillicA && ch <= CyrillicLastLower) {
        return static_cast<std::uint8_t>(0xC0 + (ch - CyrillicA));
    }
    if (ch <= 0xFFFF) {
        const auto unit = static_cast<char16_t>(ch);
        // Plain auto: the iterator is a pointer with some standard libraries only, so auto* would not build
        // with the others.
        const auto found =  // NOLINT(readability-qualified-auto)
            std::lower_bound(ReverseTable.begin(), ReverseTable.end(), unit,
                             [](const ReverseEntry& entry, char16_t value) { return entry.Unicode < value; });
        if (found != ReverseTable.end() && found->Unicode == unit) {
            return found->Byte;
        }
    }
    return '?';
}

std::u16string Cp1251ToUtf16(std::string_view bytes) {
    std::u16string text(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[i] = Cp1251ToUnicode(static_cast<std::uint8_t>(bytes[i]));
    }
    return text;
}

std::string Utf16ToCp1251(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            // No character outside the basic plane has a byte; a pair is still one character.
            if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                ++i;
            }
            bytes.push_back('?');
        } else {
            bytes.push_back(static_cast<char>(UnicodeToCp1251(unit)));
        }
    }
    return bytes;
}

void AppendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        AppendUtf8(out, Cp1251ToUnicode(static_cast<std::uint8_t>(c)));
    }
    return out;
}

}  // namespace glyphary
