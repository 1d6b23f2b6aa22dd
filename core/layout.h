// SPDX-License-Identifier: GPL-3.0-or-later
// The two keyboard layouts that pair Russian letters with the game's ASCII codes, and the conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace glyphary {

struct Layout {
    std::array<std::uint8_t, 64> Rus;  // code page 1251 letters, keyboard order, upper case first
    std::array<std::uint8_t, 64> Eng;  // game codes, printable ASCII, paired by index
};

extern const Layout NewLayout;
extern const Layout OldLayout;

enum class TranslitDirection { RusToEng, EngToRus };

// Replaces each letter (RusToEng) or each game code (EngToRus) of `layout` one for one; markers
// from "<0x" to the next ">" (or to the end when there is none) and "%" with its run of
// lower-case letters and digits pass over unchanged. The result has the length of `text`.
std::string Transliterate(std::string_view text, const Layout& layout, TranslitDirection direction);

}  // namespace glyphary
