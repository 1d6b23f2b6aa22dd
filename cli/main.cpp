// SPDX-License-Identifier: GPL-3.0-or-later
// glyphary-cli: the command line parsed with CLI11, each command handed to its file in this folder.
#include <algorithm>
#include <array>
#include <csignal>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "commands.h"

namespace {

using glyphary::GameEdition;
using glyphary::LayoutChoice;

const std::map<std::string, GameEdition> Editions = {{"a", GameEdition::EditionA},
                                                     {"acd", GameEdition::EditionAcd}};
const std::map<std::string, LayoutChoice> Layouts = {
    {"new", LayoutChoice::New}, {"old", LayoutChoice::Old}, {"none", LayoutChoice::None}};
const std::map<std::string, LayoutChoice> TableLayouts = {{"new", LayoutChoice::New},
                                                          {"old", LayoutChoice::Old}};

std::optional<GameEdition> EditionOf(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    return Editions.at(name);
}

void AddEdition(CLI::App* command, std::string& edition) {
    command
        ->add_option("--edition", edition,
                     "Read EXE at the offsets of this edition (a: A.EXE, acd: ACD.EXE); by default the file "
                     "name decides: ACD.EXE in any letter case, else A.EXE")
        ->check(CLI::IsMember({"a", "acd"}));
}

CLI::Option* AddLayout(CLI::App* command, std::string& layout, const char* what) {
    return command->add_option("--layout", layout, what)->check(CLI::IsMember({"new", "old", "none"}));
}

#ifdef _WIN32
// Windows hands main() its arguments in the ANSI code page, which turns every other letter of a path
// into '?': the wide command line is read instead, as UTF-8, the form the library takes paths in.
std::vector<std::string> Utf8Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        if (size > 1) {
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr, nullptr);
        }
        arguments.push_back(std::move(argument));
    }
    LocalFree(wide);
    return arguments;
}

// Output is UTF-8 byte for byte, as on Linux: no line ends turned into CR LF, and a console shows it
// in UTF-8 too.
void PrepareOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}
#endif
// The layout given, or none when --layout was left out.
std::optional<LayoutChoice> GivenLayout(const CLI::Option* option, const std::string& layout) {
    if (option->count() == 0) {
        return std::nullopt;
    }
    return Layouts.at(layout);
}

constexpr std::array<std::string_view, 6> Commands = {"list", "export", "import", "check", "merge", "table"};

// A first word that is neither an option nor a command: CLI11 would only say that a command is
// required, as if none had been typed.
bool IsUnknownCommand(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        return false;
    }
    return std::find(Commands.begin(), Commands.end(), std::string_view(argv[1])) == Commands.end();
}

// The help of every command fits 80 columns in the manual page, which indents it by 7.
constexpr std::size_t HelpWidth = 72;
constexpr std::size_t HelpColumn = 26;

// Each line of `text` broken at spaces into lines of at most `width` characters (UTF-8 counted by
// characters), where the words allow.
std::string Wrapped(const std::string& text, std::size_t width) {
    const auto columns = [](std::string_view part) {
        return static_cast<std::size_t>(std::count_if(part.begin(), part.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0U) != 0x80;
        }));
    };
    std::string out;
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        const bool last = lineEnd == std::string::npos;
        lineEnd = last ? text.size() : lineEnd;
        std::string_view line(text.data() + lineStart, lineEnd - lineStart);
        while (columns(line) > width) {
            std::size_t cut = line.size();
            while (cut > 0 && (line[cut - 1] != ' ' || columns(line.substr(0, cut - 1)) > width)) {
                --cut;
            }
            if (cut == 0) {
                break;
            }
            out.append(line.substr(0, cut - 1)).push_back('\n');
            line.remove_prefix(cut);
        }
        out.append(line);
        if (last) {
            break;
        }
        out.push_back('\n');
        lineStart = lineEnd + 1;
    }
    return out;
}

class WrappingFormatter : public CLI::Formatter {
public:
    WrappingFormatter() { column_width(HelpColumn); }
    std::string make_description(const CLI::App* app) const override {
        return Wrapped(CLI::Formatter::make_description(app), HelpWidth);
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        return Wrapped(CLI::Formatter::make_option_desc(option), HelpWidth - HelpColumn);
    }
    std::string make_subcommand(const CLI::App* command) const override {
        std::stringstream out;
        CLI::detail::format_help(out, command->get_display_name(),
                                 Wrapped(command->get_description(), HelpWidth - HelpColumn), HelpColumn);
        return out.str();
    }
};

}  // namespace

int main(int argc, char** argv) try {
#ifdef _WIN32
    PrepareOutput();
    std::vector<std::string> arguments = Utf8Arguments();
    std::vector<char*> utf8Argv;
    for (std::string& argument : arguments) {
        utf8Argv.push_back(argument.data());
    }
    utf8Argv.push_back(nullptr);
    if (!arguments.empty()) {
        argc = static_cast<int>(arguments.size());
        argv = utf8Argv.data();
    }
#endif
    if (IsUnknownCommand(argc, argv)) {
        std::cerr
            << "glyphary-cli: unknown command '" << argv[1]
            << "'; the commands are list, export, import, check, merge and table (glyphary-cli --help)\n";
        return glyphary::ExitError;
    }
#ifdef SIGXFSZ
    // A write past the file size limit then fails with its error, which is reported, instead of
    // ending the program half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CLI::App app{
        "Exchanges the 156 texts of the TES: Arena executables (A.EXE, ACD.EXE) with gettext PO files, and "
        "checks translations before anything is written.\n"
        "Exit status: 0 success, 1 checks failed and nothing written, 2 usage, file or system error.",
        "glyphary-cli"};
    app.formatter(std::make_shared<WrappingFormatter>());
    app.set_version_flag("--version", std::string("glyphary-cli ") + glyphary::ToolVersion());
    app.require_subcommand(1);
    // Options begin with '-' on Windows too, so that a path beginning with '/' stays a path.
    app.allow_windows_style_options(false);

    std::string edition;
    std::string layout = "new";

    glyphary::ListOptions list;
    CLI::App* listCommand = app.add_subcommand("list",
                                               "List the 156 records: number, offset, size, maximum "
                                               "length, bytes used and the text in the marker notation");
    listCommand->add_option("EXE", list.Exe, "The game executable")->required();
    listCommand->add_flag("--json", list.Json, "Print a JSON array of objects instead of lines");
    AddEdition(listCommand, edition);

    glyphary::ExportOptions exported;
    std::string translation;
    CLI::App* exportCommand =
        app.add_subcommand("export", "Write the texts as a PO file (UTF-8), one entry per record");
    exportCommand->add_option("EXE", exported.Exe, "The game executable")->required();
    exportCommand->add_option("-o,--output", exported.Output,
                              "The PO file to write; standard output without it or with -");
    exportCommand->add_option("--translation", translation,
                              "A translated copy of EXE: its records, where they differ, become the msgstr");
    AddLayout(exportCommand, layout,
              "Turn the translation's game codes into Russian letters by this layout (default: new)");
    exportCommand->add_flag("--force", exported.Force, "Overwrite an output file that holds translations");
    AddEdition(exportCommand, edition);

    glyphary::ImportOptions imported;
    CLI::App* importCommand = app.add_subcommand(
        "import",
        "Write the translations of a PO file into EXE: all of them after every check passed, or none");
    importCommand->add_option("EXE", imported.Exe, "The game executable to write into")->required();
    importCommand->add_option("PO", imported.Po, "The PO file with the translations; - for standard input")
        ->required();
    const CLI::Option* importLayout = AddLayout(importCommand, layout,
                                                "Turn Russian letters into game codes by this layout "
                                                "(default: the PO file's X-Glyphary-Layout, else new)");
    importCommand->add_flag("--dry-run", imported.DryRun,
                            "Check and say what would be written; write nothing");
    importCommand->add_flag("--no-backup", imported.NoBackup,
                            "Write without first keeping the file as it was in EXE.bak; without this "
                            "flag a backup that cannot be made stops the import");
    AddEdition(importCommand, edition);

    glyphary::CheckOptions checked;
    CLI::App* checkCommand =
        app.add_subcommand("check", "Run the checks of import without writing, and report warnings as well");
    checkCommand->add_option("EXE", checked.Exe, "The game executable")->required();
    checkCommand->add_option("PO", checked.Po, "The PO file with the translations; - for standard input")
        ->required();
    const CLI::Option* checkLayout = AddLayout(checkCommand, layout,
                                               "Turn Russian letters into game codes by this layout "
                                               "(default: the PO file's X-Glyphary-Layout, else new)");
    checkCommand->add_flag("--strict", checked.Strict, "Warnings fail as errors do");
    AddEdition(checkCommand, edition);

    glyphary::MergeOptions merged;
    CLI::App* mergeCommand = app.add_subcommand(
        "merge", "Bring the translations of a translated EXE into the working PO file, keeping all it holds");
    mergeCommand->add_option("EXE", merged.Exe, "The translated game executable")->required();
    mergeCommand->add_option("WORK", merged.Work, "The working PO file")->required();
    CLI::Option* mergeOutput = mergeCommand->add_option(
        "-o,--output", merged.Output, "The PO file to write; standard output without it or with -");
    mergeCommand
        ->add_flag("-U,--update", merged.Update,
                   "Write the result over WORK, by way of a new file beside it that takes its name, so that "
                   "a failure leaves WORK as it was")
        ->excludes(mergeOutput);
    const CLI::Option* mergeLayout = AddLayout(mergeCommand, layout,
                                               "Turn EXE's game codes into Russian letters by this layout "
                                               "(default: WORK's X-Glyphary-Layout, else new)");
    mergeCommand->add_flag("--force", merged.Force, "Overwrite an output file that holds translations");
    AddEdition(mergeCommand, edition);

    glyphary::TableOptions table;
    std::string tableLayout;
    CLI::App* tableCommand = app.add_subcommand(
        "table", "Write a layout as a hex editor's table file: XX=letter, UTF-8, one line per game code");
    tableCommand->add_option("--layout", tableLayout, "The layout")
        ->required()
        ->check(CLI::IsMember({"new", "old"}));
    tableCommand->add_option("-o,--output", table.Output,
                             "The table file to write; standard output without it or with -");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? glyphary::ExitOk : glyphary::ExitError;
    }

    if (listCommand->parsed()) {
        list.Edition = EditionOf(edition);
        return glyphary::RunList(list, std::cout, std::cerr);
    }
    if (exportCommand->parsed()) {
        exported.Edition = EditionOf(edition);
        exported.Layout = Layouts.at(layout);
        if (!translation.empty()) {
            exported.Translation = translation;
        }
        return glyphary::RunExport(exported, std::cerr);
    }
    if (importCommand->parsed()) {
        imported.Edition = EditionOf(edition);
        imported.Layout = GivenLayout(importLayout, layout);
        return glyphary::RunImport(imported, std::cerr);
    }
    if (checkCommand->parsed()) {
        checked.Edition = EditionOf(edition);
        checked.Layout = GivenLayout(checkLayout, layout);
        return glyphary::RunCheck(checked, std::cerr);
    }
    if (mergeCommand->parsed()) {
        merged.Edition = EditionOf(edition);
        merged.Layout = GivenLayout(mergeLayout, layout);
        return glyphary::RunMerge(merged, std::cout, std::cerr);
    }
    table.Layout = TableLayouts.at(tableLayout);
    return glyphary::RunTable(table, std::cout, std::cerr);
} catch (const std::exception& error) {
    // Out of memory, or a stream that failed: a system error, never a crash.
    std::cerr << "glyphary-cli: " << error.what() << '\n';
    return glyphary::ExitError;
}
