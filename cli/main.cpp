// SPDX-License-Identifier: GPL-3.0-or-later
// glyphary-cli: the program's command line parsed with CLI11; each command declares its own options in
// its file in this folder.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <iostream>
#include <memory>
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

#include "command_line.h"
#include "commands.h"
#include "file_system.h"

namespace {

#ifdef _WIN32
// Windows hands main() its arguments in the ANSI code page, which turns every other letter of a path
// into '?': the wide command line is read instead, as UTF-8, the form the library takes paths in. It
// is split here rather than by CommandLineToArgvW, whose SHELL32 costs more to load than the whole
// rest of the program's start.
std::vector<std::string> Utf8Arguments() {
    std::vector<std::string> arguments;
    for (const std::wstring& wide : glyphary::SplitCommandLine(GetCommandLineW())) {
        const int length = static_cast<int>(wide.size());
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
        if (size > 0) {
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, argument.data(), size, nullptr, nullptr);
        }
        arguments.push_back(std::move(argument));
    }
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

// The names of the commands added to `app`, in the order its help lists them.
std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (!command->get_name().empty()) {
            names.push_back(command->get_name());
        }
    }
    return names;
}

// "list, export and table" with `last` " and ", "list, export, table" with ", ".
std::string Joined(const std::vector<std::string>& names, std::string_view last) {
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) {
            out += k + 1 == names.size() ? last : std::string_view(", ");
        }
        out += names[k];
    }
    return out;
}

// A first word that is neither an option nor a command: CLI11 would only say that a command is
// required, as if none had been typed.
bool IsUnknownCommand(int argc, char** argv, const std::vector<std::string>& commands) {
    if (argc < 2 || argv[1][0] == '-') {
        return false;
    }
    return std::find(commands.begin(), commands.end(), std::string_view(argv[1])) == commands.end();
}

// The help of every command fits 80 columns in the manual page, which indents it by 7.
constexpr std::size_t HelpWidth = 72;
// Descriptions start at this column, which leaves them 72 - 26 = 46 characters a line.
constexpr std::size_t HelpColumn = 26;

// Each line of `text` broken at spaces into lines of at most `width` characters (UTF-8 counted by
// characters), where the words allow.
std::string Wrapped(const std::string& text, std::size_t width) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a Cyrillic letter of
    // two bytes takes one column.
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
            // Walks back from the end to the last space with at most `width` characters before it;
            // `cut` ends just past that space. With width 10, "alpha beta gamma" gives cut 11:
            // "alpha beta" goes out and "gamma" stays in `line`.
            std::size_t cut = line.size();
            while (cut > 0 && (line[cut - 1] != ' ' || columns(line.substr(0, cut - 1)) > width)) {
                --cut;
            }
            // No space lies early enough, so the rest of this line stays whole. A word longer than
            // `width` is never split, and leaving the loop here keeps it from running forever.
            if (cut == 0) {
                break;
            }
            // The space at cut - 1 is dropped, as the line break takes its place.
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

// CLI11 calls these overrides while it builds the help. Each wraps the text to the room it has:
// the full width for a command's own description, the part right of HelpColumn for options and
// subcommands.
class WrappingFormatter : public CLI::Formatter {
public:
    WrappingFormatter() { column_width(HelpColumn); }
    std::string make_description(const CLI::App* app) const override {
        return Wrapped(CLI::Formatter::make_description(app), HelpWidth);
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        return Wrapped(CLI::Formatter::make_option_desc(option), HelpWidth - HelpColumn);
    }
    // The description is wrapped before it is joined to the name; wrapping the finished entry
    // would count the name and its padding as part of the text.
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
    glyphary::ReportWritesPastTheSizeLimit();
    CLI::App app{
        "Exchanges the 156 texts of the TES: Arena executables (A.EXE, ACD.EXE) with gettext PO files, and "
        "checks translations before anything is written.\n"
        "Exit status: 0 success, 1 checks failed and nothing written, 2 usage, file or system error.",
        "glyphary-cli"};
    app.formatter(std::make_shared<WrappingFormatter>());
    app.set_version_flag("--version", std::string("glyphary-cli ") + glyphary::ToolVersion());
    app.require_subcommand(1);
    // Options begin with '-' on Windows too, so that a path beginning with '/' stays a path. The
    // commands take this and the formatter from the app as they are added.
    app.allow_windows_style_options(false);

    glyphary::CommandRun run;
    glyphary::AddListCommand(app, run);
    glyphary::AddExportCommand(app, run);
    glyphary::AddImportCommand(app, run);
    glyphary::AddCheckCommand(app, run);
    glyphary::AddMergeCommand(app, run);
    glyphary::AddTableCommand(app, run);

    const std::vector<std::string> commands = CommandNames(app);
    if (argc < 2) {
        std::cerr << "usage: glyphary-cli COMMAND [OPTIONS]\n"
                  << "commands: " << Joined(commands, ", ") << '\n'
                  << "glyphary-cli --help describes them; glyphary-cli COMMAND --help describes one\n";
        return glyphary::ExitError;
    }
    if (IsUnknownCommand(argc, argv, commands)) {
        std::cerr << "glyphary-cli: unknown command '" << argv[1] << "'; the commands are "
                  << Joined(commands, " and ") << " (glyphary-cli --help)\n";
        return glyphary::ExitError;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? glyphary::ExitOk : glyphary::ExitError;
    }
    // A parse without error chose exactly one command, whose callback set its run.
    return run ? run() : glyphary::ExitError;
} catch (const std::exception& error) {
    // Out of memory, or a stream that failed: a system error, never a crash.
    std::cerr << "glyphary-cli: " << error.what() << '\n';
    return glyphary::ExitError;
}
