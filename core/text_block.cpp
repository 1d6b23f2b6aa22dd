// Allocation of a loaded block's buffer.
#include "text_block.h"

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

}  // namespace glyphary
