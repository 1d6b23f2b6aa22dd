// SPDX-License-Identifier: GPL-3.0-or-later
// A block as a view of its bytes, where it lives in the file, and the storage such views point into.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "block_table.h"

namespace glyphary {

// One block: Size bytes at Data, which belong to a BlockImage or a BlockBuffer, and the block's
// place in the file. Copying a TextBlock copies the view, never the bytes.
struct TextBlock {
    std::uint8_t* Data = nullptr;  // null only when Size is 0
    std::uint32_t Size = 0;
    std::uint32_t FileOffset = 0;
};

// One block with bytes of its own, for a block that belongs to no file: a trial store, a test.
// A copy gets bytes of its own as well.
class BlockBuffer : public TextBlock {
public:
    // `size` zero bytes (size may be 0, which gives no bytes).
    explicit BlockBuffer(std::uint32_t size = 0, std::uint32_t fileOffset = 0);
    // A copy of `bytes`, exactly as many as there are (at most 2^32 - 1).
    explicit BlockBuffer(std::span<const std::uint8_t> bytes, std::uint32_t fileOffset = 0);
    BlockBuffer(const BlockBuffer& other);
    BlockBuffer& operator=(const BlockBuffer& other);
    BlockBuffer(BlockBuffer&& other) noexcept;
    BlockBuffer& operator=(BlockBuffer&& other) noexcept;
    ~BlockBuffer() = default;

private:
    std::vector<std::uint8_t> Storage;
};

// A block of `size` zero bytes (size may be 0, which gives no bytes).
BlockBuffer NewTextBlock(std::uint32_t size, std::uint32_t fileOffset = 0);

// A block holding a copy of `bytes`, exactly as many as there are (at most 2^32 - 1).
BlockBuffer TextBlockOf(std::span<const std::uint8_t> bytes, std::uint32_t fileOffset = 0);

// The 156 blocks of one edition as views into one contiguous image of the file, from the first
// block's offset to the last block's end; the bytes between blocks are in the image too. The views
// stay valid while the image lasts and is not laid out again. Neither copied nor moved, so that no
// view outlives its bytes.
class BlockImage {
public:
    BlockImage() = default;
    BlockImage(const BlockImage&) = delete;
    BlockImage& operator=(const BlockImage&) = delete;
    BlockImage(BlockImage&&) = delete;
    BlockImage& operator=(BlockImage&&) = delete;
    ~BlockImage() = default;

    // Lays the blocks of `edition` out over the image, reusing the storage and the views of an earlier
    // layout: the bytes are whatever the storage held (zero when new) until the caller fills them.
    // Throws std::bad_alloc, leaving no block.
    void LayOut(GameEdition edition);
    // Leaves no block; the storage and the views are kept for the next layout.
    void Clear();

    std::span<TextBlock> Blocks() { return {Views.data(), Laid ? Views.size() : 0}; }
    std::span<const TextBlock> Blocks() const { return {Views.data(), Laid ? Views.size() : 0}; }
    // The whole image, whose first byte is at Start() in the file.
    std::span<std::uint8_t> Bytes() { return Image; }
    std::span<const std::uint8_t> Bytes() const { return Image; }
    std::uint32_t Start() const { return ImageStart; }

private:
    std::vector<std::uint8_t> Image;
    std::uint32_t ImageStart = 0;
    std::array<TextBlock, BlockRowCount> Views{};
    std::optional<GameEdition> ViewsOf;  // the edition the views were laid out for, over this storage
    bool Laid = false;
};

}  // namespace glyphary
