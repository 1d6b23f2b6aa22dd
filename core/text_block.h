// SPDX-License-Identifier: GPL-3.0-or-later
// One loaded block: an owned buffer of exactly Size bytes and where it lives in the file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace glyphary {

struct TextBlock {
    // Exactly Size bytes. An owned array by design: the length is Size, which a vector would keep twice.
    std::unique_ptr<std::uint8_t[]> Data;  // NOLINT(modernize-avoid-c-arrays): the owned buffer
    std::uint32_t Size = 0;
    std::uint32_t FileOffset = 0;
};

// A block of `size` zero bytes (size may be 0, which gives no buffer).
TextBlock NewTextBlock(std::uint32_t size, std::uint32_t fileOffset = 0);

// A block holding a copy of `bytes`, exactly as many as there are (at most 2^32 - 1).
TextBlock TextBlockOf(std::span<const std::uint8_t> bytes, std::uint32_t fileOffset = 0);

}  // namespace glyphary
