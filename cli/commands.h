// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of glyphary-cli (list, export, import, check, table): each one's options declared on the
// command line, its run on them, and the exit statuses.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "block_table.h"
#include "layout_choice.h"

namespace CLI {
class App;
}  // namespace CLI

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
    bool Force = false;  // overwrite an Output that is not a PO file or template without translations
    std::optional<std::string> Original;
};

struct ImportOptions {
    std::string Exe;
    std::optional<GameEdition> Edition;
    std::string Po;                      // "-" for standard input
    std::optional<LayoutChoice> Layout;  // without it, the PO header's X-Glyphary-Layout, else new
    bool DryRun = false;
    bool NoBackup = false;  // write without making "<EXE>.bak" first
    // The executable as it was before any translation; without it, "<EXE>.bak" when it is whole.
    std::optional<std::string> Original;
};

struct CheckOptions {
    std::string Exe;
    std::optional<GameEdition> Edition;
    std::string Po;                      // "-" for standard input
    std::optional<LayoutChoice> Layout;  // without it, the PO header's X-Glyphary-Layout, else new
    bool Strict = false;
    std::optional<std::string> Original;  // as ImportOptions::Original
    bool Spell = false;                   // the Russian words of the translations against a dictionary
    // The .aff/.dic pair to spell by (either file or their stem); without it, the system's ru_RU.
    std::optional<std::string> Dictionary;
    // Where to look for ru_RU without Dictionary; by default the spelling library's DictionaryPlaces.
    std::optional<std::vector<std::filesystem::path>> DictionaryPlaces;
};

struct TableOptions {
    LayoutChoice Layout = LayoutChoice::New;
    std::string Output = "-";
    bool Force = false;  // overwrite an Output that is not a table file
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

// What main runs once the command line is parsed: the chosen command's run with its options.
using CommandRun = std::function<int()>;

// Each adds its command to `app`, with its options and their help, and sets `run` to the command's
// run on them when the command line chooses it.
void AddListCommand(CLI::App& app, CommandRun& run);
void AddExportCommand(CLI::App& app, CommandRun& run);
void AddImportCommand(CLI::App& app, CommandRun& run);
void AddCheckCommand(CLI::App& app, CommandRun& run);
void AddTableCommand(CLI::App& app, CommandRun& run);
void AddMergeCommand(CLI::App& app, CommandRun& run);

// The version the PO header and --version name.
const char* ToolVersion();

struct MergeOptions {
    std::string Exe;  // the translated executable
    std::optional<GameEdition> Edition;
    std::string Work;                    // the working PO file
    std::string Output = "-";            // ignored with Update
    bool Update = false;                 // write the result over Work
    std::optional<LayoutChoice> Layout;  // without it, Work's X-Glyphary-Layout, else new
    bool Force = false;  // overwrite an Output that is not a PO file or template without translations
};

// The merged working file goes to `out` when Output is "-"; messages to `err`.
int RunMerge(const MergeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace glyphary
