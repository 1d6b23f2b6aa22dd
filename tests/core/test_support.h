// Helpers shared by the core suites: blocks as byte vectors, readable bytes in failures.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "text_block.h"

namespace glyphary {

using Bytes = std::vector<std::uint8_t>;

// A block of exactly `bytes`.
TextBlock BlockOf(const Bytes& bytes);
// The bytes of `block`, all Size of them.
Bytes BytesOf(const TextBlock& block);
// Code page 1251 text from its characters, for readable Russian in test tables.
std::string Cp(std::u16string_view text);
// Hex dump, for failure messages.
std::string Hex(std::string_view bytes);

// So that a failing expectation on a block shows its size, offset and bytes.
void PrintTo(const TextBlock& block, std::ostream* out);

}  // namespace glyphary
