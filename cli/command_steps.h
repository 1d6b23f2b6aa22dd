// SPDX-License-Identifier: GPL-3.0-or-later
// The steps the commands share: the executable opened with its warnings said, the PO file read and
// checked, the findings and counts of their reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "block_table.h"
#include "checks.h"
#include "executable.h"
#include "layout_choice.h"

namespace glyphary {

// "0x3D2E6": a block's offset as list shows it and an export's reference gives it.
std::string Hex(std::uint32_t value);

// Opens the executable, to read or for writing, saying every warning and the error.
bool OpenExecutable(Executable& exe, const std::string& path, std::optional<GameEdition> edition,
                    std::ostream& err, bool forWriting = false);

// "1 record", "2 records"; "1 fuzzy entry", "2 fuzzy entries".
std::string Count(std::size_t n, const std::string& word, const std::string& words);
std::string Count(std::size_t n, const std::string& word);

// The PO file as messages name it: "<stdin>" for "-".
std::string ShownName(const std::string& poPath);

// Reads the PO file once and plans the import; prints the library's messages when it does not parse.
// `status` is the exit status when there is no plan: a file that does not parse fails the checks, one
// that cannot be read at all is a file error.
std::optional<ImportPlan> ReadAndPlan(const std::string& poPath, const Executable& exe,
                                      std::optional<LayoutChoice> layout, std::ostream& err, int& status);

// The findings, at most ShownFindings of them, then how many more there were; with `strict`, every
// warning is said as an error. `executable` is the file the plan was made against, as its advice names it.
void PrintFindings(const std::string& poPath, const std::string& executable, const ImportPlan& plan,
                   bool strict, std::ostream& err);

// What the file holds that an import leaves alone, as one line; "" when nothing.
std::string LeftOut(const ImportPlan& plan);

}  // namespace glyphary
