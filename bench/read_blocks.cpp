// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of the command-line benchmark: a bare program that opens the file and reads the 156 blocks.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "block_table.h"

using namespace glyphary;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyphary_read_blocks FILE\n");
        return 2;
    }
    // One buffer for all blocks, as the connection keeps them: one allocation, not one per block.
    std::size_t size = 0;
    for (const BlockLocation& row : BlockTable) {
        size += row.Size;
    }
    std::vector<std::uint8_t> blocks(size);
    const int file = open(argv[1], O_RDONLY);
    if (file < 0) {
        return 2;
    }
    std::size_t total = 0;
    std::size_t at = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const ssize_t got =
            pread(file, blocks.data() + at, BlockTable[row].Size, BlockOffset(row, GameEdition::EditionA));
        total += got > 0 ? static_cast<std::size_t>(got) : 0;
        at += BlockTable[row].Size;
    }
    close(file);
    return total > 0 ? 0 : 1;
}
