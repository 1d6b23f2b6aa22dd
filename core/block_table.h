// SPDX-License-Identifier: GPL-3.0-or-later
// Where the 156 text blocks lie in the two editions of the game executable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace glyphary {

// One row of the block table; the row index is the record number the user sees.
struct BlockLocation {
    std::uint32_t OffsetA;    // first byte of the block in A.EXE
    std::uint32_t OffsetAcd;  // first byte of the block in ACD.EXE
    std::uint32_t Size;       // whole block, its terminating zero byte included
};

enum class GameEdition { EditionA, EditionAcd };

constexpr std::size_t BlockRowCount = 156;

extern const std::array<BlockLocation, BlockRowCount> BlockTable;

// The offset of `row` in the column of `edition`; `row` must be below BlockRowCount.
std::uint32_t BlockOffset(std::size_t row, GameEdition edition);

}  // namespace glyphary
