// SPDX-License-Identifier: GPL-3.0-or-later
// The new and the old keyboard layout, and the conversion between Russian letters and game codes.
#include "layout.h"

#include <algorithm>
#include <cstring>

namespace glyphary {

namespace {

// Both layouts share their letters: upper case in the order of the Russian keyboard's keys
// (ЙЦУКЕНГШЩЗХЪ ФЫВАПРОЛДЖЭ ЯЧСМИТЬБЮ), then the lower case letters in the same order.
constexpr std::array<std::uint8_t, 64> LayoutRus = {
    0xC9, 0xD6, 0xD3, 0xCA, 0xC5, 0xCD, 0xC3, 0xD8, 0xD9, 0xC7, 0xD5, 0xDA, 0xD4, 0xDB, 0xC2, 0xC0,
    0xCF, 0xD0, 0xCE, 0xCB, 0xC4, 0xC6, 0xDD, 0xDF, 0xD7, 0xD1, 0xCC, 0xC8, 0xD2, 0xDC, 0xC1, 0xDE,
    0xE9, 0xF6, 0xF3, 0xEA, 0xE5, 0xED, 0xE3, 0xF8, 0xF9, 0xE7, 0xF5, 0xFA, 0xF4, 0xFB, 0xE2, 0xE0,
    0xEF, 0xF0, 0xEE, 0xEB, 0xE4, 0xE6, 0xFD, 0xFF, 0xF7, 0xF1, 0xEC, 0xE8, 0xF2, 0xFC, 0xE1, 0xFE,
};

}  // namespace

const Layout NewLayout = {
    LayoutRus,
    {
        0x24, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x33, 0x58, 0x5D, 0x40, 0x5B, 0x44, 0x46,
        0x47, 0x48, 0x30, 0x4B, 0x4C, 0x51, 0x5F, 0x5A, 0x34, 0x43, 0x56, 0x42, 0x4E, 0x3C, 0x4D, 0x3E,
        0x71, 0x77, 0x65, 0x72, 0x74, 0x79, 0x75, 0x69, 0x6F, 0x70, 0x41, 0x5C, 0x61, 0x73, 0x64, 0x66,
        0x67, 0x68, 0x6A, 0x6B, 0x6C, 0x4A, 0x27, 0x7A, 0x78, 0x63, 0x76, 0x62, 0x6E, 0x6D, 0x53, 0x50,
    },
};

// The characters of the same keys on the US English keyboard.
const Layout OldLayout = {
    LayoutRus,
    {
        0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0x7B, 0x7D, 0x41, 0x53, 0x44, 0x46,
        0x47, 0x48, 0x4A, 0x4B, 0x4C, 0x3A, 0x22, 0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E, 0x4D, 0x3C, 0x3E,
        0x71, 0x77, 0x65, 0x72, 0x74, 0x79, 0x75, 0x69, 0x6F, 0x70, 0x5B, 0x5D, 0x61, 0x73, 0x64, 0x66,
        0x67, 0x68, 0x6A, 0x6B, 0x6C, 0x3B, 0x27, 0x7A, 0x78, 0x63, 0x76, 0x62, 0x6E, 0x6D, 0x2C, 0x2E,
    },
};

namespace {

// What each byte becomes in one direction of one layout. The table is filled from the highest index
// down, so that the lowest index whose comparison succeeds wins, as in a search from index 0 up.
std::array<std::uint8_t, 256> ConversionTable(const Layout& layout, TranslitDirection direction) {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = static_cast<std::uint8_t>(c);
    }
    for (std::size_t k = layout.Rus.size(); k-- > 0;) {
        if (direction == TranslitDirection::EngToRus) {
            // At one index the code is compared before the letter, but both lead to the letter.
            table[layout.Eng[k]] = layout.Rus[k];
            table[layout.Rus[k]] = layout.Rus[k];
        } else {
            table[layout.Rus[k]] = layout.Eng[k];
        }
    }
    return table;
}

bool IsFormatRunChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// One direction of one layout for the scan: the low byte is what the character becomes, RunEnds
// (the top bit) marks '<' and '%', where a marker or a format run may begin, and RunChar the
// characters a format run goes on over.
constexpr std::uint16_t RunEnds = 0x8000;
constexpr std::uint16_t RunChar = 0x100;
using ScanTable = std::array<std::uint16_t, 256>;

ScanTable ScanTableOf(const Layout& layout, TranslitDirection direction) {
    const std::array<std::uint8_t, 256> conversion = ConversionTable(layout, direction);
    ScanTable table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = conversion[c];
    }
    table['<'] |= RunEnds;  // the low byte stays what '<' becomes where it begins no marker
    table['%'] |= RunEnds;
    for (std::size_t c = 0; c < table.size(); ++c) {
        if (IsFormatRunChar(static_cast<char>(c))) {
            table[c] |= RunChar;
        }
    }
    return table;
}

using ScanTables = std::array<ScanTable, 2>;  // by direction

ScanTables TablesOf(const Layout& layout) {
    return {ScanTableOf(layout, TranslitDirection::RusToEng),
            ScanTableOf(layout, TranslitDirection::EngToRus)};
}

// Where the marker or format run that begins at `p` ('<' or '%') ends, or `p` for a '<' that begins
// no marker: a marker goes from "<0x" to the next '>', or to the end of the text when there is none.
std::size_t KeptEnd(std::string_view text, std::size_t p) {
    const std::size_t n = text.size();
    std::size_t end = p + 1;
    if (text[p] == '<') {
        if (n - p < 3 || text[p + 1] != '0' || text[p + 2] != 'x') {
            return p;
        }
        // The '>' of a marker is a few characters on: a plain loop finds it sooner than a search call.
        end = p + 3;
        while (end < n && text[end] != '>') {
            ++end;
        }
        return end == n ? n : end + 1;
    }
    while (end < n && IsFormatRunChar(text[end])) {
        ++end;
    }
    return end;
}

}  // namespace

std::string Transliterate(std::string_view text, const Layout& layout, TranslitDirection direction) {
    // The two layouts of the program get their tables once; any other layout builds them per call.
    static const ScanTables NewTables = TablesOf(NewLayout);
    static const ScanTables OldTables = TablesOf(OldLayout);
    const std::size_t way = direction == TranslitDirection::RusToEng ? 0 : 1;
    ScanTable ownTable{};
    const ScanTable* known = &layout == &NewLayout   ? &NewTables[way]
                             : &layout == &OldLayout ? &OldTables[way]
                                                     : nullptr;
    if (known == nullptr) {
        ownTable = ScanTableOf(layout, direction);
        known = &ownTable;
    }
    const ScanTable& table = *known;

    // A stretch at a time, into a small buffer that is appended to the result when the stretch is
    // done, so that the result is written once, in one allocation, while the buffer stays in the
    // cache. First every character as the layout converts it, noting where a '<' or '%' stands with
    // no branch per character (every place is stored, the count moves on by the table's flag); then
    // the markers and format runs among those places get their own characters back.
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::string result;
    result.reserve(n);
    constexpr std::size_t Chunk = 4096;
    constexpr std::size_t ShortMarker = 6;  // "<0xHH>"
    std::array<std::uint8_t, Chunk + ShortMarker>
        buffer;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    std::array<std::uint16_t, Chunk>
        places;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    // Where the last marker or format run ends, which may be past the stretch.
    std::size_t keptTo = 0;
    for (std::size_t from = 0; from < n; from += Chunk) {
        const std::size_t size = std::min(Chunk, n - from);
        const std::uint8_t* chunk = in + from;
        std::size_t found = 0;
#pragma GCC unroll 4
        for (std::size_t k = 0; k < size; ++k) {
            const std::uint16_t entry = table[chunk[k]];
            buffer[k] = static_cast<std::uint8_t>(entry);
            places[found] = static_cast<std::uint16_t>(k);
            found += static_cast<std::size_t>(entry >> 15);
        }
        // Characters from `begin` to `end` of the text pass over unchanged, as far as the stretch goes.
        const auto keep = [&](std::size_t begin, std::size_t end) {
            std::memcpy(buffer.data() + (begin - from), in + begin, std::min(end, from + size) - begin);
        };
        if (keptTo > from) {
            keep(from, keptTo);
        }
        for (std::size_t s = 0; s < found; ++s) {
            const std::size_t p = from + places[s];
            if (p < keptTo) {
                continue;
            }
            // The two common shapes, "<0xHH>" and "%d", are told by one test each of what stands
            // where, and copied back in pieces of a fixed size (past the stretch, into its spare room).
            const std::uint8_t* at = in + p;
            if (n - p >= ShortMarker) {
                const unsigned differences = (at[0] ^ unsigned{'<'}) | (at[1] ^ unsigned{'0'}) |
                                             (at[2] ^ unsigned{'x'}) | (at[5] ^ unsigned{'>'}) |
                                             static_cast<unsigned>(at[3] == '>') |
                                             static_cast<unsigned>(at[4] == '>');
                if (differences == 0) {
                    std::memcpy(buffer.data() + (p - from), at, ShortMarker);
                    keptTo = p + ShortMarker;
                    continue;
                }
                if (at[0] == '%' && (table[at[1]] & RunChar) != 0 && (table[at[2]] & RunChar) == 0) {
                    std::memcpy(buffer.data() + (p - from), at, 2);
                    keptTo = p + 2;
                    continue;
                }
            }
            const std::size_t end = KeptEnd(text, p);
            if (end == p) {
                continue;  // a '<' that begins no marker is a character like any other
            }
            keep(p, end);
            keptTo = end;
        }
        result.append(reinterpret_cast<const char*>(buffer.data()), size);
    }
    return result;
}

}  // namespace glyphary
