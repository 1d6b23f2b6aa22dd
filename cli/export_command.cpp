// SPDX-License-Identifier: GPL-3.0-or-later
// export: the texts as a PO file, with a translated copy's records as msgstr, never over a translation.
#include "commands.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "command_options.h"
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
    std::tm utc{};
#ifdef _WIN32
    struct _stat64 status {};
    if (_wstat64(NativePath(path).c_str(), &status) != 0) {
        return {};
    }
    gmtime_s(&utc, &status.st_mtime);
#else
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    gmtime_r(&status.st_mtime, &utc);
#endif
    std::array<char, 32> buffer{};
    std::strftime(buffer.data(), buffer.size(), "%Y-%m-%d %H:%M+0000", &utc);
    return buffer.data();
}

// Whether a PO file's text may hold a translation: a msgstr other than the header's that is not
// written `msgstr ""` alone, obsolete ones included. A file of plain exports is told apart without
// gettext's library; any other is read by it.
bool MayHoldTranslations(const std::string& text) {
    enum class Seen { Nothing, FirstMsgid, Header, Entries };
    Seen seen = Seen::Nothing;
    bool inMsgstr = false;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.substr(0, 3) == "#~ ") {
            line.remove_prefix(3);
        }
        const bool continued = !line.empty() && line[0] == '"';
        if (seen == Seen::FirstMsgid) {
            // The header is a first entry whose msgid is empty, not one wrapped onto the lines below.
            seen = continued ? Seen::Entries : Seen::Header;
        }
        if (inMsgstr && continued) {
            return true;
        }
        if (line.substr(0, 6) == "msgstr") {
            const bool header = seen == Seen::Header;
            seen = Seen::Entries;
            if (!header && line != "msgstr \"\"") {
                return true;
            }
            inMsgstr = !header;
        } else if (!continued) {
            inMsgstr = false;
            if (seen == Seen::Nothing && line.substr(0, 5) == "msgid") {
                seen = line == "msgid \"\"" ? Seen::FirstMsgid : Seen::Entries;
            }
        }
    }
    return false;
}

// Whether `path` is a PO file that holds translations, which an export over it would erase; the
// message that says so, or "".
std::string WouldErase(const std::string& path) {
    std::error_code error;
    if (path == "-" || !std::filesystem::is_regular_file(NativePath(path), error) ||
        std::filesystem::file_size(NativePath(path), error) == 0) {
        return {};
    }
    std::string text;
    if (std::FILE* file = OpenFile(path, "rb"); file != nullptr) {
        std::array<char, 1 << 16> buffer{};
        for (std::size_t count = 0; (count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
            text.append(buffer.data(), count);
        }
        std::fclose(file);
    }
    if (!MayHoldTranslations(text)) {
        return {};
    }
    const PoReadResult read = ParsePoText(text, path);
    if (!read.Ok) {
        return path + " exists and is not a PO file that can be read; give --force to overwrite it";
    }
    const auto translated =
        static_cast<std::size_t>(std::count_if(read.Catalog.Entries.begin(), read.Catalog.Entries.end(),
                                               [](const PoEntry& entry) { return !entry.Msgstr.empty(); }));
    if (translated == 0) {
        return {};
    }
    return path + " holds " + Count(translated, "translation") +
           ", which this export would erase; export into another file and msgmerge the translation into "
           "it, or give --force to overwrite";
}

}  // namespace

const char* ToolVersion() {
    return GLYPHARY_VERSION;
}

int RunExport(const ExportOptions& options, std::ostream& err) {
    // With --original, the msgids are the original's texts and EXE is the translation.
    const std::string& source = options.Original.has_value() ? *options.Original : options.Exe;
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
    if (!options.Force) {
        if (const std::string refusal = WouldErase(options.Output); !refusal.empty()) {
            err << "glyphary-cli: " << refusal << '\n';
            return ExitError;
        }
    }

    PoCatalog catalog;
    const std::string created = FileDate(source);
    const std::string revised = translation.has_value() ? FileDate(*translation) : created;
    catalog.Header = std::string("Project-Id-Version: TES: Arena ") + EditionName(exe.Edition()) +
                     "\nReport-Msgid-Bugs-To: \nPOT-Creation-Date: " + created +
                     "\nPO-Revision-Date: " + revised +
                     "\nLast-Translator: \nLanguage-Team: \nLanguage: ru\nMIME-Version: 1.0\n"
                     "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n"
                     "X-Generator: glyphary-cli " +
                     ToolVersion() + "\nX-Glyphary-Edition: " + EditionName(exe.Edition()) + "\n";
    if (translation.has_value()) {
        catalog.Header += std::string("X-Glyphary-Layout: ") + LayoutName(options.Layout) + "\n";
    }
    const std::string fileName = BareName(source);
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
        if (translation.has_value()) {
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

void AddExportCommand(CLI::App& app, CommandRun& run) {
    struct Given {
        ExportOptions Options;
        std::string Edition;
        std::string Layout;
        std::string Translation;
        std::string Original;
    };
    const auto given = std::make_shared<Given>();
    CLI::App* command =
        app.add_subcommand("export", "Write the texts as a PO file (UTF-8), one entry per record");
    command->add_option("EXE", given->Options.Exe, "The game executable")->required();
    command->add_option("-o,--output", given->Options.Output,
                        "The PO file to write; standard output without it or with -");
    command->add_option("--translation", given->Translation,
                        "A translated copy of EXE: its records, where they differ, become the msgstr");
    const CLI::Option* layout =
        AddLayout(*command, given->Layout,
                  "Turn the translation's game codes into Russian letters by this layout (default: new)");
    command->add_flag("--force", given->Options.Force, "Overwrite an output file that holds translations");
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
