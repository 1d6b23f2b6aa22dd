// SPDX-License-Identifier: GPL-3.0-or-later
// export: the texts as a PO file, with a translated copy's records as msgstr, never over a translation.
#include "commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_options.h"
#include "command_steps.h"
#include "file_system.h"
#include "po_file.h"
#include "po_text.h"

namespace glyphary {

namespace {

// Turns the records of one executable into a PO catalog and, when a second executable is given,
// fills the msgstr from its records. RunExport settles which file gives the msgids and which the
// translations, opens them and asks whether the output may be written; then it builds the header
// and one entry per record, and writes the catalog as the last step. The two files are matched by
// record index alone. AddExportCommand exports nothing itself: it fills shared options during
// parsing and leaves a closure in run.
std::string BareName(const std::string& path) {
    return NativePath(path).filename().string();
}

// The file's modification time as a PO header date, so that exporting the same file twice gives the
// same PO file; "" when it cannot be read.
std::string FileDate(const std::string& path) {
    FileStatus status;
    // A failed lookup does not stop the export: the header's date field just stays blank.
    if (StatusOfPath(path, status) != 0) {
        return {};
    }
    using namespace std::chrono;
    const sys_seconds modified{seconds(status.Modified)};
    // floor rounds towards the past, so the remainder is never negative even before 1970. 90000 s
    // splits into 1970-01-02 and 3600 s, printed as 1970-01-02 01:00+0000; sys_seconds counts in
    // UTC, hence the fixed offset.
    const sys_days day = floor<days>(modified);
    const year_month_day date(day);
    const hh_mm_ss time(modified - day);
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04d-%02u-%02u %02d:%02d+0000",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()));
    return buffer.data();
}

}  // namespace

const char* ToolVersion() {
    return GLYPHARY_VERSION;
}

int RunExport(const ExportOptions& options, std::ostream& err) {
    // With --original, the msgids are the original's texts and EXE is the translation.
    const std::string& source = options.Original.has_value() ? *options.Original : options.Exe;
    // Empty when neither option is given; the entries then keep an empty msgstr and the header
    // gets no layout line.
    const std::optional<std::string> translation =
        options.Original.has_value() ? std::optional<std::string>(options.Exe) : options.Translation;
    if (options.Original.has_value() && options.Translation.has_value()) {
        err << "glyphary-cli: give --translation or --original, not both: export A-orig.EXE --translation "
               "A.EXE is export A.EXE --original A-orig.EXE\n";
        return ExitError;
    }
    Executable exe;
    if (!OpenExecutable(exe, source, options.Edition, err)) {
        return ExitError;
    }
    Executable translated;
    // Both editions hold the same texts: a translated file whose name says its edition is read at its
    // own offsets, any other at the edition of the file it translates.
    if (translation.has_value() &&
        !OpenExecutable(translated, *translation,
                        NameSaysEdition(*translation) && !options.Edition.has_value()
                            ? EditionOfName(*translation)
                            : exe.Edition(),
                        err)) {
        return ExitError;
    }
    // Holds the input paths whatever their role, EXE first, so that the refusal below can weigh
    // the output path against them.
    std::vector<std::string> read = {options.Exe};
    for (const std::optional<std::string>& other : {options.Translation, options.Original}) {
        if (other.has_value()) {
            read.push_back(*other);
        }
    }
    if (const std::string refusal =
            PoOutputRefusal("export", options.Output, read, options.Force,
                            "export into another file and msgmerge the translation into it, or give --force "
                            "to overwrite");
        !refusal.empty()) {
        err << "glyphary-cli: " << refusal << '\n';
        return ExitError;
    }

    PoCatalog catalog;
    // Creation is dated by the file that gives the msgids, revision by the translation; without a
    // translation both dates are the same.
    const std::string created = FileDate(source);
    const std::string revised = translation.has_value() ? FileDate(*translation) : created;
    catalog.Header = std::string("Project-Id-Version: TES: Arena ") + EditionName(exe.Edition()) +
                     "\nReport-Msgid-Bugs-To: \nPOT-Creation-Date: " + created +
                     "\nPO-Revision-Date: " + revised +
                     "\nLast-Translator: \nLanguage-Team: \nLanguage: ru\nMIME-Version: 1.0\n"
                     "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n"
                     "X-Generator: glyphary-cli " +
                     ToolVersion() + "\nX-Glyphary-Edition: " + EditionName(exe.Edition()) + "\n";
    // The layout describes how the msgstr letters were decoded, so it is recorded only when there
    // can be any. An import under another layout can then be told apart
    // (FindingKind::LayoutConflict).
    if (translation.has_value()) {
        catalog.Header += std::string("X-Glyphary-Layout: ") + LayoutName(options.Layout) + "\n";
    }
    const std::string fileName = BareName(source);
    const auto blocks = exe.Blocks();
    for (std::size_t record = 0; record < blocks.size(); ++record) {
        const TextBlock& block = blocks[record];
        // Only Original and Marker are used from this side, so no layout is passed; options.Layout
        // applies to the translated record.
        const RecordTexts texts = TextsOfRecord(block, LayoutChoice::None);
        PoEntry entry;
        entry.Context = "record " + std::to_string(record);
        entry.Msgid = texts.Original;
        // The last byte is kept for the zero that ends the text: a block of 20 bytes takes at most
        // 19.
        entry.Comment = "maximum length: " + std::to_string(block.Size - 1) + " bytes";
        entry.Reference = fileName + ":" + Hex(block.FileOffset);
        // gettext tools compare the directives of msgid and msgstr in entries flagged c-format, so
        // a text without directives, or one that is not a format as a whole, goes unflagged.
        const Directives directives = PrintfDirectives(entry.Msgid);
        entry.CFormat = !directives.Kinds.empty() && directives.WholeFormat;
        if (translation.has_value()) {
            const RecordTexts other = TextsOfRecord(translated.Blocks()[record], options.Layout);
            // Records are compared by Marker, but Translation is what gets stored. An equal record
            // keeps an empty msgstr, which PO tools count as untranslated.
            if (other.Marker != texts.Marker) {
                entry.Msgstr = other.Translation;
            }
        }
        catalog.Entries.push_back(std::move(entry));
    }
    if (const std::string error = WritePoFile(catalog, options.Output); !error.empty()) {
        err << "glyphary-cli: " << error << '\n';
        return ExitError;
    }
    return ExitOk;
}

void AddExportCommand(CLI::App& app, CommandRun& run) {
    struct Given {
        ExportOptions Options;
        std::string Edition;
        std::string Layout;
        std::string Translation;
        std::string Original;
    };
    // The parser writes into these fields after this function has returned. The callback and the
    // closure in run hold copies of the pointer, which keep the fields alive until the export has
    // run.
    const auto given = std::make_shared<Given>();
    CLI::App* command =
        app.add_subcommand("export", "Write the texts as a PO file (UTF-8), one entry per record");
    command->add_option("EXE", given->Options.Exe, "The game executable")->required();
    command->add_option("-o,--output", given->Options.Output,
                        "The PO file to write; standard output without it or with -");
    command->add_option("--translation", given->Translation,
                        "A translated copy of EXE: its records, where they differ, become the msgstr");
    // The option itself is kept, not just its text, so that the callback can ask GivenLayout about
    // it and fall back to the new layout.
    const CLI::Option* layout =
        AddLayout(*command, given->Layout,
                  "Turn the translation's game codes into Russian letters by this layout (default: new)");
    command->add_flag("--force", given->Options.Force,
                      "Overwrite an output file that is not a PO file or template without translations");
    AddEdition(*command, given->Edition);
    const CLI::Option* original =
        AddOriginal(*command, given->Original,
                    "The executable as it was before any translation: the msgids are its texts, and EXE's "
                    "records that differ become the msgstr (as export ORIGINAL --translation EXE)");
    command->callback([given, layout, original, &run] {
        ExportOptions& options = given->Options;
        options.Edition = EditionOf(given->Edition);
        options.Layout = GivenLayout(layout, given->Layout).value_or(LayoutChoice::New);
        if (!given->Translation.empty()) {
            options.Translation = given->Translation;
        }
        options.Original = GivenOriginal(original, given->Original);
        run = [given] { return RunExport(given->Options, std::cerr); };
    });
}

}  // namespace glyphary
