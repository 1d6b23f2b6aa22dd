// SPDX-License-Identifier: GPL-3.0-or-later
// Game text varied for the benchmarks.
#include "game_text.h"

#include <cstdint>

namespace glyphary {

// Rewrites the image in place, asking for one step per block; lengths and bytes other than Latin
// letters stay as they were.
void TurnLetters(testkit::Bytes& image, GameEdition edition,
                 const std::function<int(std::size_t row)>& stepOfRow) {
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const std::uint32_t offset = BlockOffset(row, edition);
        const int step = stepOfRow(row);
        // Starting at 1 gives every byte a predecessor in its block; `i + 1 < Size` spares the
        // last byte without wrapping at size 0.
        for (std::uint32_t i = 1; i + 1 < BlockTable[row].Size; ++i) {
            std::uint8_t& byte = image[offset + i];
            const std::uint8_t before = image[offset + i - 1];
            // `before` may already be turned, but letters only become letters, so this test is
            // unaffected.
            if (before == '%' || before == 0xFA || before == 0xFB) {
                continue;
            }
            if (byte >= 'a' && byte <= 'z') {
                // Step 8 takes 'x' to (23 + 8) % 26 = 5, 'f'; the step must not be negative, or
                // the remainder could be.
                byte = static_cast<std::uint8_t>('a' + (byte - 'a' + step) % 26);
            } else if (byte >= 'A' && byte <= 'Z') {
                byte = static_cast<std::uint8_t>('A' + (byte - 'A' + step) % 26);
            }
        }
    }
}

}  // namespace glyphary
