// SPDX-License-Identifier: GPL-3.0-or-later
// table: a layout as a hex editor's table file.
#include "commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_options.h"
#include "file_system.h"
#include "layout_choice.h"
#include "po_text.h"

namespace glyphary {

namespace {

// The length of the UTF-8 character that `lead` begins, 0 for a byte that begins none.
std::size_t CharacterLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// Whether `line` is one line of a table file: two upper-case hex digits, '=', and one character.
bool IsTableLine(std::string_view line) {
    const auto hexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);  // a table that went through an editor that ends lines in CR LF
    }
    if (line.size() < 4 || !hexDigit(line[0]) || !hexDigit(line[1]) || line[2] != '=') {
        return false;
    }
    const std::string_view letter = line.substr(3);
    const std::size_t length = CharacterLength(static_cast<unsigned char>(letter[0]));
    return length == letter.size() && std::all_of(letter.begin() + 1, letter.end(), [](char c) {
               return (static_cast<unsigned char>(c) & 0xC0U) == 0x80;
           });
}

// Whether `text` is a table file as this command writes them: nothing but table lines.
bool IsTableFile(std::string_view text) {
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (!IsTableLine(text.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Why the table must not write `options.Output`, or "": never over a folder; without --force, only
// over an empty file, a device or a pipe, or a table file.
std::string OutputRefusal(const TableOptions& options) {
    const std::string& output = options.Output;
    FileStatus status;
    if (StatusOfPath(output, status) != 0) {
        return {};  // nothing there yet, or nothing that can be looked at: the write says why
    }
    if (status.Folder) {
        return output + " is a folder; give another -o";
    }
    if (!status.Regular || status.Length == 0 || options.Force) {
        return {};
    }
    const std::string overwrite = "; table would overwrite it (give another -o, or --force to overwrite it)";
    // Every table file of a layout is a few hundred bytes; one far larger is another file.
    constexpr std::size_t LargestTable = 1 << 16;
    std::string text;
    const int error = ReadWholeFile(output, LargestTable, text);
    if (error != 0 && error != EFBIG) {
        return output + ": cannot read: " + SystemReason(error) + overwrite;
    }
    if (error == EFBIG || !IsTableFile(text)) {
        return output + " is not a table file" + overwrite;
    }
    return {};
}

}  // namespace

int RunTable(const TableOptions& options, std::ostream& out, std::ostream& err) {
    const Layout* layout = LayoutOf(options.Layout);
    if (layout == nullptr) {
        err << "glyphary-cli: table: --layout must be new or old\n";
        return ExitError;
    }
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
    for (std::size_t k = 0; k < layout->Eng.size(); ++k) {
        pairs.emplace_back(layout->Eng[k], layout->Rus[k]);
    }
    std::sort(pairs.begin(), pairs.end());
    std::string table;
    for (const auto& [code, letter] : pairs) {
        std::array<char, 8> hex{};
        std::snprintf(hex.data(), hex.size(), "%02X=", code);
        table += hex.data() + Cp1251ToUtf8(std::string(1, static_cast<char>(letter))) + "\n";
    }
    if (options.Output == "-") {
        out << table;
        out.flush();
        return out ? ExitOk : ExitError;
    }
    if (const std::string refusal = OutputRefusal(options); !refusal.empty()) {
        err << "glyphary-cli: " << refusal << '\n';
        return ExitError;
    }
    if (std::string reason; ReplaceFileWith(options.Output, table, reason) != 0) {
        err << "glyphary-cli: " << options.Output << ": cannot write the table: " << reason << '\n';
        return ExitError;
    }
    return ExitOk;
}

void AddTableCommand(CLI::App& app, CommandRun& run) {
    struct Given {
        TableOptions Options;
        std::string Layout;
    };
    const auto given = std::make_shared<Given>();
    CLI::App* command = app.add_subcommand(
        "table", "Write a layout as a hex editor's table file: XX=letter, UTF-8, one line per game code");
    const CLI::Option* layout = command->add_option("--layout", given->Layout, "The layout")
                                    ->required()
                                    ->check(CLI::IsMember({"new", "old"}));
    command->add_option("-o,--output", given->Options.Output,
                        "The table file to write; standard output without it or with -");
    command->add_flag("--force", given->Options.Force, "Overwrite an output file that is not a table file");
    command->callback([given, layout, &run] {
        given->Options.Layout = GivenLayout(layout, given->Layout).value_or(LayoutChoice::New);
        run = [given] { return RunTable(given->Options, std::cout, std::cerr); };
    });
}

}  // namespace glyphary
