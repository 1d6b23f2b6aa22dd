// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the core suites: blocks as byte vectors, readable bytes in failures.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "block_bytes.h"
#include "text_block.h"

namespace glyphary {

using testkit::Bytes;
using testkit::BytesOf;
using testkit::Escaped;
using testkit::Hex;

// How many bytes of a case's block or text its printed form shows: enough to tell the case, short
// enough for a test name.
constexpr std::size_t ShownBytes = 16;

// Code page 1251 text from its characters, for readable Russian in test tables.
std::string Cp(std::u16string_view text);

}  // namespace glyphary
