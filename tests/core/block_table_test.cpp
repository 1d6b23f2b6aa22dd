// SPDX-License-Identifier: GPL-3.0-or-later
// Properties of the built-in block table that a mistyped row would break.
#include "block_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace glyphary {
namespace {

// Checks the built-in block table against figures written out by hand: sizes, offsets in both
// editions, the order of the blocks in the file and the distances between them. The order and
// overlap tests sort the row numbers by offset first, because table order and file order differ.
// The other tests go through the table by row number. Together they tie a row's size and its two
// offsets to its neighbours, so a slip in a single number tends to fail a test that names the row.
constexpr std::array Editions = {GameEdition::EditionA, GameEdition::EditionAcd};

std::vector<std::size_t> RowsInFileOrder(GameEdition edition) {
    std::vector<std::size_t> rows(BlockRowCount);
    std::iota(rows.begin(), rows.end(), 0);
    // Sorts row numbers and not the rows themselves, so the callers can still look up size and
    // offset by row.
    std::sort(rows.begin(), rows.end(), [edition](std::size_t a, std::size_t b) {
        return BlockOffset(a, edition) < BlockOffset(b, edition);
    });
    return rows;
}

TEST(BlockTableTest, SizesRangeFromThreeToRowZero) {
    // An assertion, because the fixed indexes below would read outside a shorter table.
    ASSERT_EQ(BlockTable.size(), 156U);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        EXPECT_GE(BlockTable[row].Size, 3U) << "row " << row;
        EXPECT_LE(BlockTable[row].Size, 1347U) << "row " << row;
    }
    EXPECT_EQ(BlockTable[0].Size, 1347U);
    EXPECT_EQ(BlockTable[93].Size, 3U);
    EXPECT_EQ(BlockTable[97].Size, 4U);
    EXPECT_EQ(BlockTable[133].Size, 4U);
}

TEST(BlockTableTest, TwentyOneByteRowsAreTheLateGroupAndThreeOthers) {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        if (BlockTable[row].Size == 21) {
            rows.push_back(row);
        }
    }
    // Ascending like the loop above collects them: three early rows and the sixteen from 140 to
    // 155.
    std::vector<std::size_t> expected = {42, 50, 67};
    for (std::size_t row = 140; row <= 155; ++row) {
        expected.push_back(row);
    }
    EXPECT_EQ(rows, expected);
}

TEST(BlockTableTest, FileOrderInBothEditions) {
    std::vector<std::size_t> expected;
    // Both ends are included, so append(7, 7) adds one row.
    auto append = [&expected](std::size_t first, std::size_t last) {
        for (std::size_t row = first; row <= last; ++row) {
            expected.push_back(row);
        }
    };
    // Rows 140 to 155 stand last in the table but lie around row 7 in the file. The five runs add
    // up to 7 + 7 + 1 + 9 + 132 = 156 rows.
    append(0, 6);
    append(140, 146);
    append(7, 7);
    append(147, 155);
    append(8, 139);
    for (const GameEdition edition : Editions) {
        EXPECT_EQ(RowsInFileOrder(edition), expected) << "edition " << static_cast<int>(edition);
    }
}

TEST(BlockTableTest, NeighboursNeverOverlapAndLeaveTwoBytes) {
    for (const GameEdition edition : Editions) {
        const std::vector<std::size_t> rows = RowsInFileOrder(edition);
        // Written as i + 1 < size because size() - 1 would wrap on an empty list.
        for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
            const std::uint32_t end = BlockOffset(rows[i], edition) + BlockTable[rows[i]].Size;
            // The end is the first byte behind the block. Two late rows 98 bytes apart with 21
            // bytes each leave 77 bytes between them, far above the required two.
            EXPECT_GE(BlockOffset(rows[i + 1], edition), end + 2)
                << "rows " << rows[i] << " and " << rows[i + 1] << ", edition " << static_cast<int>(edition);
        }
    }
}

TEST(BlockTableTest, FirstAndLastBlocks) {
    EXPECT_EQ(BlockOffset(0, GameEdition::EditionA), 0x397C0U);
    EXPECT_EQ(BlockOffset(0, GameEdition::EditionAcd), 0x39BE0U);
    EXPECT_EQ(BlockOffset(139, GameEdition::EditionA), 0x47F22U);
    EXPECT_EQ(BlockOffset(139, GameEdition::EditionAcd), 0x484E6U);
    EXPECT_EQ(BlockTable[139].Size, 54U);
    EXPECT_EQ(BlockOffset(140, GameEdition::EditionA), 0x3C418U);
    EXPECT_EQ(BlockOffset(140, GameEdition::EditionAcd), 0x3C838U);
}

TEST(BlockTableTest, LateGroupsStartNinetyEightBytesApart) {
    for (const GameEdition edition : Editions) {
        // Starts at 141 because each row is measured from the one before it.
        for (std::size_t row = 141; row <= 155; ++row) {
            if (row == 147) {
                continue;  // the second group starts afresh behind row 7
            }
            const std::uint32_t step = BlockOffset(row, edition) - BlockOffset(row - 1, edition);
            // Row 144 is the one exception, eight bytes further on than the others.
            EXPECT_EQ(step, row == 144 ? 106U : 98U) << "row " << row;
        }
    }
}

TEST(BlockTableTest, EditionShiftIsConstantOverItsStretches) {
    // First and Last both belong to the stretch; Shift is how much further on a block lies in
    // ACD.EXE.
    struct Stretch {
        std::size_t First, Last;
        std::uint32_t Shift;
    };
    const auto stretches = std::to_array<Stretch>({
        {0, 10, 1056},
        {11, 12, 1106},
        {13, 36, 1316},
        {37, 37, 1288},
        {38, 45, 1372},
        {46, 57, 1370},
        {58, 59, 1380},
        {60, 75, 1476},
        {76, 78, 1472},
        {79, 79, 1474},
        {80, 114, 1482},
        {115, 118, 1477},
        {119, 139, 1476},
        {140, 155, 1056},
    });
    std::size_t covered = 0;
    for (const Stretch& stretch : stretches) {
        for (std::size_t row = stretch.First; row <= stretch.Last; ++row) {
            // For row 139 this is 0x484E6 - 0x47F22 = 0x5C4, or 1476.
            EXPECT_EQ(BlockTable[row].OffsetAcd - BlockTable[row].OffsetA, stretch.Shift) << "row " << row;
            ++covered;
        }
    }
    // Without this count, a stretch missing from the list would leave its rows unchecked
    // unnoticed.
    EXPECT_EQ(covered, BlockRowCount);
}

}  // namespace
}  // namespace glyphary
