// SPDX-License-Identifier: GPL-3.0-or-later
// How the window words what a store found in the editor's text: the log lines that follow "Store
// block...".
#pragma once

#include <string>
#include <vector>

#include "text_block.h"

namespace glyphary {

// The log lines of storing `text` (the editor's, code page 1251) into `record`, held against the
// record's block as it is in the file, with the old or the new layout chosen: one line per finding,
// in code page 1251 as the log takes them; none when the game will show the text as meant.
std::vector<std::string> StoreFindingLines(int record, const std::string& text, const TextBlock& original,
                                           bool oldLayout);

}  // namespace glyphary
