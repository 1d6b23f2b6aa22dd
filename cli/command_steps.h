// SPDX-License-Identifier: GPL-3.0-or-later
// The steps the commands share: the executable opened with its warnings said, the PO file read and
// checked, the findings and counts of their reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// Whether `exe` is a PO file's name and `po` none: the arguments were given the wrong way round, which
// is said with the command as it was meant.
bool SwappedArguments(const std::string& command, const std::string& exe, const std::string& po,
                      std::ostream& err);

// The executable as it was before any translation, opened to read at `exe`'s edition: `given`, else
// "<EXE>.bak" when it exists and holds every block whole. False (the error said) only when `given`
// cannot be read; `known` tells whether there is an original.
bool OpenOriginal(Executable& original, const std::optional<std::string>& given, const Executable& exe,
                  std::ostream& err, bool& known);

// What the advice of the findings names: the executable the plan was made against, and its original
// when one was known.
struct AdviceNames {
    std::string Executable;
    GameEdition Edition = GameEdition::EditionA;
    std::string Original;  // "" when none was known
};

// A translation read and planned against its executable, with its original where one is known.
struct PlannedTranslation {
    Executable Exe;
    Executable Original;
    bool KnownOriginal = false;
    ImportPlan Plan;
    AdviceNames Names() const { return {Exe.Path(), Exe.Edition(), KnownOriginal ? Original.Path() : ""}; }
};

// What import and check do before their own work: the arguments' order looked at, the executable
// opened (for writing, for import), its original, the PO file read and planned. False when there is
// no plan, with the exit status in `status` and, for a file that fails the checks, a summary that ends
// in `nothing` ("nothing written to A.EXE"). With `spelling`, unknown words are warnings too.
bool OpenAndPlan(const std::string& command, const std::string& exe, const std::string& po,
                 std::optional<GameEdition> edition, const std::optional<std::string>& original,
                 std::optional<LayoutChoice> layout, bool forWriting, const std::string& nothing,
                 PlannedTranslation& planned, std::ostream& err, int& status,
                 const Speller* spelling = nullptr);

// Why `command` must not write its PO output to `output`, or "": never over a file it reads (`read`,
// under any name that leads to it), nor over a folder; without `force`, only over an empty file, a
// device or a pipe, or a PO file or template without translations. A file with translations is
// refused with `eraseAdvice`.
std::string PoOutputRefusal(const std::string& command, const std::string& output,
                            const std::vector<std::string>& read, bool force, const std::string& eraseAdvice);

// "1 record", "2 records"; "1 fuzzy entry", "2 fuzzy entries".
std::string Count(std::size_t n, const std::string& word, const std::string& words);
std::string Count(std::size_t n, const std::string& word);

// The PO file as messages name it: "<stdin>" for "-".
std::string ShownName(const std::string& poPath);

// Reads the PO file once and plans the import against `exe` and, when known, its `original`; prints
// the library's messages when it does not parse. `status` is the exit status when there is no plan: a
// file that does not parse fails the checks, one that cannot be read at all is a file error; `failure`
// is then what the summary says of the file.
std::optional<ImportPlan> ReadAndPlan(const std::string& poPath, const Executable& exe,
                                      const Executable* original, std::optional<LayoutChoice> layout,
                                      std::ostream& err, int& status, std::string& failure,
                                      const Speller* spelling = nullptr);

// The findings, at most ShownFindings of them, then how many more there were; with `strict`, every
// warning is said as an error.
void PrintFindings(const std::string& poPath, const AdviceNames& names, const ImportPlan& plan, bool strict,
                   std::ostream& err);

// The records no entry names, as one line; "" when every record has one.
std::string WithoutEntry(const std::string& poPath, const ImportPlan& plan);

// What the file holds that an import leaves alone, as one line; "" when nothing.
std::string LeftOut(const ImportPlan& plan);

}  // namespace glyphary
