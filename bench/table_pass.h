// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of the text operations: one pass that looks each byte up in a 256-entry table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace glyphary {

using PassTable = std::array<std::uint8_t, 256>;

// The table the floor looks every byte up in.
extern const PassTable FloorTable;

// out[i] = FloorTable[in[i]] for i below `size`. Built in a translation unit of its own at -O2, where
// the loop stays the plain scalar one; how the -O3 build compares is told in bench/notes.md.
void TablePassAtO2(const std::uint8_t* in, std::uint8_t* out, std::size_t size);

// The same loop as the rest of the benchmarks are built, at -O3, to show what the floor would be there.
void TablePassAtO3(const std::uint8_t* in, std::uint8_t* out, std::size_t size);

}  // namespace glyphary
