// SPDX-License-Identifier: GPL-3.0-or-later
// The previous release's DecodeBlock, EncodeBlock, EncodedLength and Transliterate, as it built them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "layout.h"
#include "text_block.h"

namespace glyphary::previous {

std::string DecodeBlock(const TextBlock& block);
void EncodeBlock(std::string_view text, TextBlock& block);
std::uint32_t EncodedLength(std::string_view text);
std::string Transliterate(std::string_view text, const Layout& layout, TranslitDirection direction);

}  // namespace glyphary::previous
