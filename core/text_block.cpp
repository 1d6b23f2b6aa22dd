// SPDX-License-Identifier: GPL-3.0-or-later
// The storage that blocks are views into: one block's own bytes, or one image of every block of a file.
#include "text_block.h"

#include <algorithm>
#include <utility>

namespace glyphary {

namespace {

// Gives blocks their bytes and keeps each Data pointer in step with the vector behind it, null
// when that vector is empty. A BlockBuffer owns one vector, so its constructors and assignments
// set Data only once the bytes are in place. A BlockImage owns one vector for all its blocks:
// LayOut sizes it and computes the views, and Clear merely hides them.
std::uint8_t* FirstOf(std::vector<std::uint8_t>& storage) {
    return storage.empty() ? nullptr : storage.data();
}

}  // namespace

BlockBuffer::BlockBuffer(std::uint32_t size, std::uint32_t fileOffset) : Storage(size) {
    Data = FirstOf(Storage);
    Size = size;
    FileOffset = fileOffset;
}

BlockBuffer::BlockBuffer(std::span<const std::uint8_t> bytes, std::uint32_t fileOffset)
    : Storage(bytes.begin(), bytes.end()) {
    Data = FirstOf(Storage);
    Size = static_cast<std::uint32_t>(bytes.size());
    FileOffset = fileOffset;
}

// The base copy brings along a Data that points into the other block's storage, so it is replaced
// by a pointer into the new vector.
BlockBuffer::BlockBuffer(const BlockBuffer& other) : TextBlock(other), Storage(other.Storage) {
    Data = FirstOf(Storage);
}

BlockBuffer& BlockBuffer::operator=(const BlockBuffer& other) {
    if (this != &other) {
        Storage = other.Storage;
        Size = other.Size;
        FileOffset = other.FileOffset;
        Data = FirstOf(Storage);
    }
    return *this;
}

// The base part copies only the view's fields; the source ends as a block of Size 0 with null Data
// but keeps its FileOffset.
BlockBuffer::BlockBuffer(BlockBuffer&& other) noexcept : TextBlock(other), Storage(std::move(other.Storage)) {
    Data = FirstOf(Storage);
    other.Data = nullptr;
    other.Size = 0;
}

BlockBuffer& BlockBuffer::operator=(BlockBuffer&& other) noexcept {
    if (this != &other) {
        Storage = std::move(other.Storage);
        Size = other.Size;
        FileOffset = other.FileOffset;
        Data = FirstOf(Storage);
        other.Data = nullptr;
        other.Size = 0;
    }
    return *this;
}

BlockBuffer NewTextBlock(std::uint32_t size, std::uint32_t fileOffset) {
    return BlockBuffer(size, fileOffset);
}

BlockBuffer TextBlockOf(std::span<const std::uint8_t> bytes, std::uint32_t fileOffset) {
    return BlockBuffer(bytes, fileOffset);
}

void BlockImage::LayOut(GameEdition edition) {
    Laid = false;
    if (ViewsOf == edition) {
        Laid = true;  // the views of this edition still point into the same storage
        return;
    }
    // The extent is found without relying on row order: 20 bytes at 100 and 10 bytes at 60 give
    // start 60, end 120 and an image of 60 bytes.
    std::uint32_t start = UINT32_MAX;
    std::uint32_t end = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const std::uint32_t offset = BlockOffset(row, edition);
        start = std::min(start, offset);
        end = std::max(end, offset + BlockTable[row].Size);
    }
    // Forgotten before the resize, which may throw or move the storage, so that a failed layout is
    // never taken for a usable one by the next call.
    ViewsOf.reset();
    Image.resize(end - start);
    ImageStart = start;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        TextBlock& view = Views[row];
        view.Size = BlockTable[row].Size;
        view.FileOffset = BlockOffset(row, edition);
        view.Data = view.Size > 0 ? Image.data() + (view.FileOffset - start) : nullptr;
    }
    ViewsOf = edition;
    Laid = true;
}

void BlockImage::Clear() {
    // ViewsOf stays set, so laying out the same edition again returns at once with the old bytes
    // still in the image.
    Laid = false;
}

}  // namespace glyphary
