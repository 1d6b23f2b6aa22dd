// SPDX-License-Identifier: GPL-3.0-or-later
// table: a layout as a hex editor's table file.
#include "commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_options.h"
#include "file_system.h"
#include "layout_choice.h"
#include "po_text.h"

namespace glyphary {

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
    std::FILE* file = OpenFile(options.Output, "wb");
    bool written = file != nullptr && std::fwrite(table.data(), 1, table.size(), file) == table.size();
    int error = errno;
    if (file != nullptr && std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        err << "glyphary-cli: " << options.Output << ": cannot write the table: " << std::strerror(error)
            << '\n';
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
