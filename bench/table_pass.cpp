// SPDX-License-Identifier: GPL-3.0-or-later
// The plain table pass at -O2, the floor that the text operations are measured against.
#include "table_pass.h"

namespace glyphary {

// A permutation of the byte values, so that no pass can be folded into a copy.
const PassTable FloorTable = [] {
    PassTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<std::uint8_t>((i * 167 + 13) & 0xFF);
    }
    return table;
}();

void TablePassAtO2(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = FloorTable[in[i]];
    }
}

}  // namespace glyphary
