// SPDX-License-Identifier: GPL-3.0-or-later
// How the window words what a store found in the editor's text: the log lines that follow "Store
// block...".
#pragma once

#include <string>
#include <vector>

#include "text_block.h"

namespace glyphary {

class Speller;

// The log lines of storing `text` (the editor's, code page 1251) into `record`, held against the
// record's block as it is in the file, with the old or the new layout chosen: one line per finding,
// in code page 1251 as the log takes them; none when the game will show the text as meant. With a
// `speller`, the last line names the words of the text, as the game shows it in Russian letters, that
// the speller does not know.
std::vector<std::string> StoreFindingLines(int record, const std::string& text, const TextBlock& original,
                                           bool oldLayout, const Speller* speller = nullptr);

}  // namespace glyphary
