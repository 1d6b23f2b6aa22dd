// SPDX-License-Identifier: GPL-3.0-or-later
// The plain table pass at the benchmarks' own -O3, measured beside the -O2 one.
#include "table_pass.h"

namespace glyphary {

void TablePassAtO3(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = FloorTable[in[i]];
    }
}

}  // namespace glyphary
