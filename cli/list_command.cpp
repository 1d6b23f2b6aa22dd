// SPDX-License-Identifier: GPL-3.0-or-later
// list: the 156 records as lines or as JSON.
#include "commands.h"

#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>

#include <CLI/CLI.hpp>

#include "command_options.h"
#include "command_steps.h"
#include "po_text.h"

namespace glyphary {

namespace {

// Prints the records of an executable, either as aligned columns or as a JSON array with one
// object per record. RunList opens the file, walks the blocks in record order and writes each one
// straight to the stream; JsonString makes the text fit for a JSON string. AddListCommand binds
// the arguments and leaves the call in run for later.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass the test
        // below 0x20; as unsigned values they are copied through unchanged.
        const auto byte = static_cast<std::uint8_t>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            std::array<char, 8> buffer{};
            std::snprintf(buffer.data(), buffer.size(), "\\u%04x", byte);
            out += buffer.data();
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace

int RunList(const ListOptions& options, std::ostream& out, std::ostream& err) {
    Executable exe;
    if (!OpenExecutable(exe, options.Exe, options.Edition, err)) {
        return ExitError;
    }
    const auto blocks = exe.Blocks();
    if (options.Json) {
        out << "[\n";
    }
    for (std::size_t record = 0; record < blocks.size(); ++record) {
        const TextBlock& block = blocks[record];
        const std::string text = ExportedOriginal(block);
        const std::uint32_t used = UsedLength(block);
        if (options.Json) {
            // The last object gets no comma, which JSON does not allow before the closing bracket.
            out << "  {\"record\": " << record << ", \"offset\": " << block.FileOffset
                << ", \"size\": " << block.Size << ", \"max_length\": " << block.Size - 1
                << ", \"used\": " << used << ", \"text\": " << JsonString(text)
                << (record + 1 < blocks.size() ? "},\n" : "}\n");
        } else {
            // Holds only the number columns; the text is streamed after it, so its length does not
            // matter to the buffer.
            std::array<char, 64> columns{};
            std::snprintf(columns.data(), columns.size(), "%3zu %s %4u %4u %4u  ", record,
                          Hex(block.FileOffset).c_str(), block.Size, block.Size - 1, used);
            out << columns.data() << text << '\n';
        }
    }
    if (options.Json) {
        out << "]\n";
    }
    // Flushing first brings a failed write, such as a full disk, into the stream's state before it
    // decides the exit code.
    out.flush();
    return out ? ExitOk : ExitError;
}

void AddListCommand(CLI::App& app, CommandRun& run) {
    struct Given {
        ListOptions Options;
        std::string Edition;
    };
    const auto given = std::make_shared<Given>();
    CLI::App* command = app.add_subcommand("list",
                                           "List the 156 records: number, offset, size, maximum "
                                           "length, bytes used and the text in the marker notation");
    command->add_option("EXE", given->Options.Exe, "The game executable")->required();
    command->add_flag("--json", given->Options.Json, "Print a JSON array of objects instead of lines");
    AddEdition(*command, given->Edition);
    command->callback([given, &run] {
        given->Options.Edition = EditionOf(given->Edition);
        run = [given] { return RunList(given->Options, std::cout, std::cerr); };
    });
}

}  // namespace glyphary
