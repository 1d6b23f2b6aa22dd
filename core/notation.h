// SPDX-License-Identifier: GPL-3.0-or-later
// The marker notation in which a block is shown and typed: "<0x0D>", "*", "<0xFA=12>".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text_block.h"

namespace glyphary {

struct FixedMarker {
    std::uint8_t Byte;
    std::string_view Text;  // always six characters: "<0x", two upper-case hex digits, ">"
};

extern const std::array<FixedMarker, 14> MarkerTable;

// Whether `byte` is one of MarkerTable's: written "<0xHH>" by the notation.
bool IsFixedMarkerByte(std::uint8_t byte);

// Marker text of bytes 0 to Size - 2; the terminator shows only as the parameter of a 0xFA or
// 0xFB standing at Size - 2. Reads nothing past Size. A block of Size below 2 gives "".
std::string DecodeBlock(const TextBlock& block);

// Writes the bytes that `text` stands for into `block`: at most Size - 1 of them, the rest zero.
// Text past the limit is dropped; a parameter marker that finds one place left keeps only its lead
// byte. CR skips itself and the character after it. A block of Size 0 is left alone.
void EncodeBlock(std::string_view text, TextBlock& block);

// The number of bytes EncodeBlock would write into a block with room for all of them.
std::uint32_t EncodedLength(std::string_view text);

// What "Store block..." writes: text that is exactly DecodeBlock of the block as it stands keeps the
// block's bytes (only the terminator becomes zero), so an unedited record never turns a 0x2A into
// 0x00 or a run that spells a marker into its byte; any other text goes through EncodeBlock.
void StoreBlockText(std::string_view text, TextBlock& block);

}  // namespace glyphary
