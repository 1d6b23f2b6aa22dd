// SPDX-License-Identifier: GPL-3.0-or-later
// Blocks as byte vectors and bytes in readable form, for test tables and failure messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "text_block.h"

namespace glyphary {

namespace testkit {

using Bytes = std::vector<std::uint8_t>;

// The bytes of `block`, all Size of them.
Bytes BytesOf(const TextBlock& block);

// Hex dump, two digits a byte, separated by spaces; cut after `limit` bytes with "...".
std::string Hex(std::string_view bytes, std::size_t limit = std::string_view::npos);
std::string Hex(const Bytes& bytes, std::size_t limit = std::string_view::npos);

// `bytes` in double quotes with every byte outside printable ASCII as \xHH (and \r, \n, \t, \\, \"),
// cut after `limit` bytes with "..." so that a long text stays one short line.
std::string Escaped(std::string_view bytes, std::size_t limit = 24);

}  // namespace testkit

// So that a failing expectation on a block shows its size, offset and bytes.
void PrintTo(const TextBlock& block, std::ostream* out);

}  // namespace glyphary
