// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for Transliterate in both layouts and both directions.
//
// Input: one mode byte, then the text. Bit 0 of the mode picks the old layout, bit 1 turns each byte
// of the text into a game code of the layout or a character that is neither code nor letter, so that
// the text holds no Russian letter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "layout.h"

using namespace glyphary;

namespace {

// The conversion as a plain scan with the 64-index search at every position, written without the
// lookup tables that Transliterate builds, so that the two are compared on every input.
std::string SearchTransliterate(std::string_view text, const Layout& layout, TranslitDirection direction) {
    std::string result(text);
    const std::size_t n = text.size();
    std::size_t p = 0;
    while (p < n) {
        if (n - p >= 3 && text.substr(p, 3) == "<0x") {
            const std::size_t close = text.find('>', p + 1);
            if (close == std::string_view::npos) {
                break;
            }
            p = close + 1;
            continue;
        }
        if (text[p] == '%') {
            ++p;
            while (p < n && ((text[p] >= 'a' && text[p] <= 'z') || (text[p] >= '0' && text[p] <= '9'))) {
                ++p;
            }
            continue;
        }
        const auto c = static_cast<std::uint8_t>(text[p]);
        for (std::size_t k = 0; k < 64; ++k) {
            if ((direction == TranslitDirection::EngToRus && c == layout.Eng[k]) || c == layout.Rus[k]) {
                result[p] = static_cast<char>(direction == TranslitDirection::EngToRus ? layout.Rus[k]
                                                                                       : layout.Eng[k]);
                break;
            }
        }
        ++p;
    }
    return result;
}

bool HasLetter(std::string_view text, const Layout& layout) {
    for (const char c : text) {
        for (const std::uint8_t letter : layout.Rus) {
            if (static_cast<std::uint8_t>(c) == letter) {
                return true;
            }
        }
    }
    return false;
}

// Characters that are no code and no letter of either layout, markers' and format runs' starts
// among them.
constexpr std::string_view Neutral = " %*=125\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const Layout& layout = (data[0] & 1) != 0 ? OldLayout : NewLayout;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 2) != 0) {
        for (char& c : text) {
            const auto b = static_cast<std::uint8_t>(c);
            c = b < 192 ? static_cast<char>(layout.Eng[b % 64]) : Neutral[b % Neutral.size()];
        }
    }

    const std::string letters = Transliterate(text, layout, TranslitDirection::EngToRus);
    const std::string codes = Transliterate(text, layout, TranslitDirection::RusToEng);
    GLYPHARY_FUZZ_CHECK(letters.size() == text.size());
    GLYPHARY_FUZZ_CHECK(codes.size() == text.size());
    GLYPHARY_FUZZ_CHECK(letters == SearchTransliterate(text, layout, TranslitDirection::EngToRus));
    GLYPHARY_FUZZ_CHECK(codes == SearchTransliterate(text, layout, TranslitDirection::RusToEng));

    // To letters and back: every code returns, markers and format runs were never touched, and the
    // letters the text already held become codes, exactly as converting the text itself would make
    // them. The other way round holds no such rule: codes made from letters can spell "<0x" or
    // lengthen a format run ("%dпривет" gives "%dghbdtn").
    const std::string back = Transliterate(letters, layout, TranslitDirection::RusToEng);
    GLYPHARY_FUZZ_CHECK(back == codes);
    if (!HasLetter(text, layout)) {
        GLYPHARY_FUZZ_CHECK(back == text);
    }
    return 0;
}
