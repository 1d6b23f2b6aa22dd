// Helpers shared by the core suites: blocks as byte vectors, readable bytes in failures.
#pragma once

#include <string>
#include <string_view>

#include "block_bytes.h"
#include "text_block.h"

namespace glyphary {

using testkit::Bytes;
using testkit::BytesOf;
using testkit::Hex;

// Code page 1251 text from its characters, for readable Russian in test tables.
std::string Cp(std::u16string_view text);

}  // namespace glyphary
