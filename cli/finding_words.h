// SPDX-License-Identifier: GPL-3.0-or-later
// The findings of the checks as glyphary-cli says them, in English.
#pragma once

#include <string>

#include "checks.h"

namespace glyphary {

// The finding as one English sentence, without the file, the line, the record or the level, and without
// the advice that the command line adds.
std::string FindingText(const Finding& finding);

// "FILE:LINE: record N: error: text", one line, with `text` (FindingText's when not given) after the
// finding's level.
std::string FormatFinding(const std::string& poPath, const Finding& finding);
std::string FormatFinding(const std::string& poPath, const Finding& finding, const std::string& text);

}  // namespace glyphary
