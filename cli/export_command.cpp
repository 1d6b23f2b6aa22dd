// SPDX-License-Identifier: GPL-3.0-or-later
// export: the texts as a PO file, with a translated copy's records as msgstr, never over a translation.
#include "commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "command_steps.h"
#include "file_system.h"
#include "po_file.h"
#include "po_text.h"

#ifndef GLYPHARY_VERSION
#define GLYPHARY_VERSION "0"
#endif

namespace glyphary {

namespace {

std::string BareName(const std::string& path) {
    return NativePath(path).filename().string();
}

// The file's modification time as a PO header date, so that exporting the same file twice gives the
// same PO file; "" when it cannot be read.
std::string FileDate(const std::string& path) {
    FileStatus status;
    if (StatusOfPath(path, status) != 0) {
        return {};
    }
    using namespace std::chrono;
    const sys_seconds modified{seconds(status.Modified)};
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

// Why the export must not write `options.Output`, or "": never over the executable it reads, nor over
// a folder; without --force, only over an empty file, a device or a pipe, or a PO file or template
// without translations, which an export only brings up to date.
std::string OutputRefusal(const ExportOptions& options) {
    const std::string& output = options.Output;
    if (output == "-") {
        return {};
    }
    if (NameTheSameFile(output, options.Exe) ||
        (options.Translation.has_value() && NameTheSameFile(output, *options.Translation))) {
        return "-o " + output + " names the executable being read; give another file";
    }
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
    const std::string overwrite = "; export would overwrite it (give another -o, or --force to overwrite it)";
    std::string text;
    const int error = ReadWholeFile(output, MaxPoFileBytes, text);
    if (error != 0 && error != EFBIG) {
        return output + ": cannot read: " + SystemReason(error) + overwrite;
    }
    // A file above the size that a PO file of the records can reach is no such file.
    const PoReadResult read = error == EFBIG ? PoReadResult() : ParsePoText(text, output);
    if (!read.Ok) {
        return output + " is not a PO file or template without translations" + overwrite;
    }
    const auto translated =
        static_cast<std::size_t>(std::count_if(read.Catalog.Entries.begin(), read.Catalog.Entries.end(),
                                               [](const PoEntry& entry) { return !entry.Msgstr.empty(); }));
    if (translated == 0) {
        return {};
    }
    return output + " holds " + Count(translated, "translation") +
           ", which this export would erase; export into another file and msgmerge the translation into "
           "it, or give --force to overwrite";
}

}  // namespace

const char* ToolVersion() {
    return GLYPHARY_VERSION;
}

int RunExport(const ExportOptions& options, std::ostream& err) {
    Executable exe;
    if (!OpenExecutable(exe, options.Exe, options.Edition, err)) {
        return ExitError;
    }
    Executable translated;
    if (options.Translation.has_value() &&
        !OpenExecutable(translated, *options.Translation, exe.Edition(), err)) {
        return ExitError;
    }
    if (const std::string refusal = OutputRefusal(options); !refusal.empty()) {
        err << "glyphary-cli: " << refusal << '\n';
        return ExitError;
    }

    PoCatalog catalog;
    const std::string created = FileDate(options.Exe);
    const std::string revised = options.Translation.has_value() ? FileDate(*options.Translation) : created;
    catalog.Header = std::string("Project-Id-Version: TES: Arena ") + EditionName(exe.Edition()) +
                     "\nReport-Msgid-Bugs-To: \nPOT-Creation-Date: " + created +
                     "\nPO-Revision-Date: " + revised +
                     "\nLast-Translator: \nLanguage-Team: \nLanguage: ru\nMIME-Version: 1.0\n"
                     "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n"
                     "X-Generator: glyphary-cli " +
                     ToolVersion() + "\nX-Glyphary-Edition: " + EditionName(exe.Edition()) + "\n";
    if (options.Translation.has_value()) {
        catalog.Header += std::string("X-Glyphary-Layout: ") + LayoutName(options.Layout) + "\n";
    }
    const std::string fileName = BareName(options.Exe);
    const auto blocks = exe.Blocks();
    for (std::size_t record = 0; record < blocks.size(); ++record) {
        const TextBlock& block = blocks[record];
        const RecordTexts texts = TextsOfRecord(block, LayoutChoice::None);
        PoEntry entry;
        entry.Context = "record " + std::to_string(record);
        entry.Msgid = texts.Original;
        entry.Comment = "maximum length: " + std::to_string(block.Size - 1) + " bytes";
        entry.Reference = fileName + ":" + Hex(block.FileOffset);
        const Directives directives = PrintfDirectives(entry.Msgid);
        entry.CFormat = !directives.Kinds.empty() && directives.WholeFormat;
        if (options.Translation.has_value()) {
            const RecordTexts other = TextsOfRecord(translated.Blocks()[record], options.Layout);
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

}  // namespace glyphary
