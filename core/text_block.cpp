// SPDX-License-Identifier: GPL-3.0-or-later
// Allocation of a block's buffer, empty or copied from bytes.
#include "text_block.h"

#include <algorithm>

namespace glyphary {

TextBlock NewTextBlock(std::uint32_t size, std::uint32_t fileOffset) {
    TextBlock block;
    if (size > 0) {
        // Value-initialised: all zero. The array type is that of TextBlock::Data, an owned buffer.
        // NOLINTNEXTLINE(modernize-avoid-c-arrays)
        block.Data = std::make_unique<std::uint8_t[]>(size);
    }
    block.Size = size;
    block.FileOffset = fileOffset;
    return block;
}

TextBlock TextBlockOf(std::span<const std::uint8_t> bytes, std::uint32_t fileOffset) {
    TextBlock block = NewTextBlock(static_cast<std::uint32_t>(bytes.size()), fileOffset);
    std::copy(bytes.begin(), bytes.end(), block.Data.get());
    return block;
}

}  // namespace glyphary
