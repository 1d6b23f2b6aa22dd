// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of glyphary-cli on parsed options (list, export, import, check, table) and its exit
// statuses.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "block_table.h"
#include "layout_choice.h"

namespace glyphary {

// Exit statuses: success; checks failed and nothing written; usage, file or system error.
constexpr int ExitOk = 0;
constexpr int ExitChecksFailed = 1;
constexpr int ExitError = 2;

struct ListOptions {
    std::string Exe;
    std::optional<GameEdition> Edition;
    bool Json = false;
};

struct ExportOptions {
    std::string Exe;
    std::optional<GameEdition> Edition;
    std::string Output = "-";
    std::optional<std::string> Translation;
    LayoutChoice Layout = LayoutChoice::New;
    bool Force = false;  // overwrite an Output that holds translations
};

struct ImportOptions {
    std::string Exe;
    std::optional<GameEdition> Edition;
    std::string Po;                      // "-" for standard input
    std::optional<LayoutChoice> Layout;  // without it, the PO header's X-Glyphary-Layout, else new
    bool DryRun = false;
    bool NoBackup = false;  // write without making "<EXE>.bak" first
};

struct CheckOptions {
    std::string Exe;
    std::optional<GameEdition> Edition;
    std::string Po;                      // "-" for standard input
    std::optional<LayoutChoice> Layout;  // without it, the PO header's X-Glyphary-Layout, else new
    bool Strict = false;
};

struct TableOptions {
    LayoutChoice Layout = LayoutChoice::New;
    std::string Output = "-";
};

// At most this many findings are printed; the summary counts them all.
constexpr std::size_t ShownFindings = 100;

// Data goes to `out`; messages, in English, to `err`. Each returns the exit status. Only import opens
// the executable for writing.
int RunList(const ListOptions& options, std::ostream& out, std::ostream& err);
int RunExport(const ExportOptions& options, std::ostream& err);
int RunImport(const ImportOptions& options, std::ostream& err);
int RunCheck(const CheckOptions& options, std::ostream& err);
int RunTable(const TableOptions& options, std::ostream& out, std::ostream& err);

// The version the PO header and --version name.
const char* ToolVersion();

struct MergeOptions {
    std::string Exe;  // the translated executable
    std::optional<GameEdition> Edition;
    std::string Work;                    // the working PO file
    std::string Output = "-";            // ignored with Update
    bool Update = false;                 // write the result over Work
    std::optional<LayoutChoice> Layout;  // without it, Work's X-Glyphary-Layout, else new
    bool Force = false;                  // overwrite an Output that holds translations
};

// The merged working file goes to `out` when Output is "-"; messages to `err`.
int RunMerge(const MergeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace glyphary
