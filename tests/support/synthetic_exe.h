// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic game executables: every block at its offset for an edition, sentinel bytes around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "block_bytes.h"
#include "block_table.h"

namespace glyphary::testkit {

// Every byte outside the blocks, so that a write outside a block is seen.
constexpr std::uint8_t Sentinel = 0xEE;
// The file goes on this far past the end of the last block.
constexpr std::uint32_t TailLength = 64;

// What the blocks of a synthetic executable hold.
enum class BlockFill {
    // Every byte non-zero, the terminator included, and different from block to block: the first
    // byte alone tells the row. Shows which block's bytes landed where.
    Distinct,
    // "R<row> " and the row's letter up to the terminator, as the record list and the editor show
    // them; rows LookAlikeRow and GameCodeRow hold short texts with zeros after them.
    Records,
    // Text of the game's kind: lines broken by 0x0D 0x0A, parameter pairs (0xFA, 0xFB), bytes shown
    // as fixed markers, and about a tenth of the block zero after the text.
    GameText,
};

// Records rows whose text is not the plain "R<row> " with filler.
constexpr std::size_t LookAlikeRow = 2;  // a 0x2A and a spelled "<0x0D>" that the notation shows alike
constexpr std::size_t GameCodeRow = 3;   // game codes of the new layout, zeros after them

// The BlockTable[row].Size bytes of block `row`.
Bytes SyntheticBlock(std::size_t row, BlockFill fill);

// SyntheticBlock of every row, in row order.
std::vector<Bytes> SyntheticBlocks(BlockFill fill);

// One past the last byte of the block that reaches furthest into the file of `edition`.
std::uint32_t BlocksEnd(GameEdition edition);

// Writes `blocks` (one a row, in row order) at their offsets for `edition` into `image`, which grows
// with zeros first when it is too short to hold them.
void PlaceBlocks(Bytes& image, GameEdition edition, const std::vector<Bytes>& blocks);

// A whole synthetic executable: Sentinel bytes up to TailLength past BlocksEnd, the blocks placed.
Bytes SyntheticExe(GameEdition edition, BlockFill fill);

// `text` repeated up to exactly `size` bytes.
std::string RepeatedText(const std::string& text, std::size_t size);

// A temporary folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::filesystem::path& Path() const { return FolderPath; }

private:
    std::filesystem::path FolderPath;
};

// Writes `bytes` as the whole file `path`; throws when the file cannot be written.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

// The whole file `path`; empty when it cannot be read.
Bytes ReadFile(const std::filesystem::path& path);

// Writes SyntheticExe(edition, fill) into `folder` as A.EXE or ACD.EXE, the name of its edition.
std::filesystem::path WriteSyntheticExe(const std::filesystem::path& folder, GameEdition edition,
                                        BlockFill fill = BlockFill::GameText);

}  // namespace glyphary::testkit
