// SPDX-License-Identifier: GPL-3.0-or-later
// The five commands: each opens what it needs, reports in English and returns its exit status.
#include "commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "executable.h"
#include "po_file.h"
#include "translations.h"

#ifndef GLYPHARY_VERSION
// Runs the command line's list, export, import, check and table commands, each of which returns an
// exit status and writes its messages to err. The first four open an executable through
// OpenExecutable and work on its blocks. Import and check share ReadAndPlan, which reads the PO
// file and has PlanImport check it, then print the plan's findings; only import goes on to copy
// the changes into the blocks and write the executable. Export turns the blocks into a PO file
// after WouldErase has looked at what the output would replace. The macro here is the version
// shown when the build defines none.
#define GLYPHARY_VERSION "0"
#endif

namespace glyphary {

namespace {

std::string Hex(std::uint32_t value) {
    std::array<char, 16> buffer{};
    // Five digits at least, in capitals, which RecordOfReference needs to read the offset back
    // from a reference.
    std::snprintf(buffer.data(), buffer.size(), "0x%05X", value);
    return buffer.data();
}

// Drops the directories, so an export does not depend on where the executable lies.
std::string BareName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The file's modification time as a PO header date, so that exporting the same file twice gives the
// same PO file; "" when it cannot be read.
std::string FileDate(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    // The date is taken in UTC, which is what the fixed +0000 in the format below states; local
    // time would make the result depend on the machine.
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &status.st_mtime);
#else
    gmtime_r(&status.st_mtime, &utc);
#endif
    std::array<char, 32> buffer{};
    std::strftime(buffer.data(), buffer.size(), "%Y-%m-%d %H:%M+0000", &utc);
    return buffer.data();
}

bool OpenExecutable(Executable& exe, const std::string& path, std::optional<GameEdition> edition,
                    std::ostream& err, bool forWriting = false) {
    // Only an import asks for writing; the other commands use the call that opens for reading.
    // Passing no edition leaves it to Executable to settle.
    const OpenOutcome opened = forWriting ? exe.Open(path, edition) : exe.OpenToRead(path, edition);
    for (const std::string& warning : opened.Warnings) {
        err << "glyphary-cli: warning: " << warning << '\n';
    }
    if (!opened.Ok) {
        err << "glyphary-cli: " << opened.Error << '\n';
    }
    return opened.Ok;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // With a signed char the bytes of Cyrillic letters would be negative, fall below 0x20 and
        // be escaped one by one.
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

// Takes the plural for words that do not just add an s; 0 uses it too, as in "0 errors".
std::string Count(std::size_t n, const std::string& word, const std::string& words) {
    return std::to_string(n) + " " + (n == 1 ? word : words);
}

std::string Count(std::size_t n, const std::string& word) {
    return Count(n, word, word + "s");
}

std::string ShownName(const std::string& poPath) {
    return poPath == "-" ? StandardInputName : poPath;
}

// Reads the PO file and plans the import; prints the library's messages when it does not parse.
// `status` is the exit status when there is no plan: a file that does not parse fails the checks, one
// that cannot be read at all is a file error.
std::optional<ImportPlan> ReadAndPlan(const std::string& poPath, const Executable& exe,
                                      std::optional<LayoutChoice> layout, std::ostream& err, int& status) {
    const PoReadResult read = ReadPoFile(poPath);
    if (!read.Ok) {
        for (const std::string& message : read.Errors) {
            // An unreadable file is the tool's own complaint and gets its name in front; parse
            // messages are printed as the PO reader worded them.
            err << (read.Unreadable ? "glyphary-cli: " : "") << message << '\n';
        }
        status = read.Unreadable ? ExitError : ExitChecksFailed;
        return std::nullopt;
    }
    PlanContext context;
    // An empty layout is passed on as it is, so that the one recorded in the file's header can
    // take effect.
    context.Layout = layout;
    context.Edition = exe.Edition();
    context.Executable = exe.Path();
    return PlanImport(read.Catalog, exe.Blocks(), context);
}

// The findings, at most ShownFindings of them, then how many more there were.
void PrintFindings(const std::string& poPath, const ImportPlan& plan, bool strict, std::ostream& err) {
    std::size_t shown = 0;
    for (const Finding& finding : plan.Findings) {
        // True once ShownFindings lines are out and another finding follows. With three beyond the
        // limit it prints "3 more findings not shown"; with exactly the limit the loop ends before
        // this is reached.
        if (shown++ == ShownFindings) {
            err << "glyphary-cli: " << Count(plan.Findings.size() - ShownFindings, "more finding")
                << " not shown\n";
            break;
        }
        // The level is changed in a copy, so the plan keeps its real levels and RunCheck can still
        // count errors and warnings apart.
        Finding line = finding;
        if (strict) {
            line.Level = Severity::Error;
        }
        err << FormatFinding(ShownName(poPath), line) << '\n';
    }
}

// What the file holds that an import leaves alone, as one line; "" when nothing.
std::string LeftOut(const ImportPlan& plan) {
    std::string line;
    if (!plan.Fuzzy.empty()) {
        // Fuzzy is in the order of the entries, while RecordRanges joins only ascending
        // neighbours. The plan is const, so a copy is sorted. Records 7, 1 and 2 give "3 fuzzy
        // entries (records 1-2, 7)".
        std::vector<int> records = plan.Fuzzy;
        std::sort(records.begin(), records.end());
        line += Count(records.size(), "fuzzy entry", "fuzzy entries") + " (record" +
                (records.size() == 1 ? " " : "s ") + RecordRanges(records) + ")";
    }
    if (plan.Untranslated > 0) {
        line += (line.empty() ? "" : " and ") +
                Count(plan.Untranslated, "untranslated entry", "untranslated entries");
    }
    if (line.empty()) {
        return {};
    }
    // Comes with its own line end, or is empty, so callers can print it without a test.
    return "glyphary-cli: " + line + " left out\n";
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
        // An obsolete entry is judged like a live one once its mark is taken off.
        if (line.substr(0, 3) == "#~ ") {
            line.remove_prefix(3);
        }
        const bool continued = !line.empty() && line[0] == '"';
        if (seen == Seen::FirstMsgid) {
            // The header is a first entry whose msgid is empty, not one wrapped onto the lines below.
            seen = continued ? Seen::Entries : Seen::Header;
        }
        // A quoted line after an empty msgstr means a wrapped translation. The header's own lines
        // do not get here, as its msgstr leaves inMsgstr false.
        if (inMsgstr && continued) {
            return true;
        }
        if (line.substr(0, 6) == "msgstr") {
            const bool header = seen == Seen::Header;
            seen = Seen::Entries;
            // Plural forms such as msgstr[0] also begin with msgstr and differ from the empty
            // form, so they count as a possible translation.
            if (!header && line != "msgstr \"\"") {
                return true;
            }
            // For the header this stays false, so that its fields, which are quoted lines too, are
            // not taken for a translation.
            inMsgstr = !header;
        } else if (!continued) {
            inMsgstr = false;
            if (seen == Seen::Nothing && line.substr(0, 5) == "msgid") {
                // Only the first msgid is looked at. An empty one may still turn out to be a long
                // msgid wrapped onto the next lines, which the following line decides.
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
    // Standard output, a path that is no regular file and an empty file hold nothing to lose.
    if (path == "-" || !std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) == 0) {
        return {};
    }
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb"); file != nullptr) {
        std::array<char, 1 << 16> buffer{};
        for (std::size_t count = 0; (count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
            text.append(buffer.data(), count);
        }
        std::fclose(file);
    }
    if (!MayHoldTranslations(text)) {
        return {};
    }
    // Parses the text already in memory, so the file is read once. A text that may hold
    // translations but does not parse is refused, as its content cannot be counted.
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
            // The offset is a decimal number here, since JSON has no hexadecimal form; the plain
            // table shows it in hexadecimal.
            out << "  {\"record\": " << record << ", \"offset\": " << block.FileOffset
                << ", \"size\": " << block.Size << ", \"max_length\": " << block.Size - 1
                << ", \"used\": " << used << ", \"text\": " << JsonString(text)
                << (record + 1 < blocks.size() ? "},\n" : "}\n");
        } else {
            // The buffer takes only the fixed columns. The text follows through the stream, so its
            // length is not bound by the buffer.
            std::array<char, 64> columns{};
            std::snprintf(columns.data(), columns.size(), "%3zu %s %4u %4u %4u  ", record,
                          Hex(block.FileOffset).c_str(), block.Size, block.Size - 1, used);
            out << columns.data() << text << '\n';
        }
    }
    if (options.Json) {
        out << "]\n";
    }
    // Output may still sit in the stream's buffer. Flushing first lets a failed write, to a full
    // disk for instance, show in the exit status.
    out.flush();
    return out ? ExitOk : ExitError;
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
    // Both executables are open by now, and nothing has been written yet when this refuses.
    if (!options.Force) {
        if (const std::string refusal = WouldErase(options.Output); !refusal.empty()) {
            err << "glyphary-cli: " << refusal << '\n';
            return ExitError;
        }
    }

    PoCatalog catalog;
    const std::string created = FileDate(options.Exe);
    const std::string revised = options.Translation.has_value() ? FileDate(*options.Translation) : created;
    // The dates come from the files and not from the clock. The edition is recorded so that
    // PlanImport can refuse the file for the other executable.
    catalog.Header = std::string("Project-Id-Version: TES: Arena ") + EditionName(exe.Edition()) +
                     "\nReport-Msgid-Bugs-To: \nPOT-Creation-Date: " + created +
                     "\nPO-Revision-Date: " + revised +
                     "\nLast-Translator: \nLanguage-Team: \nLanguage: ru\nMIME-Version: 1.0\n"
                     "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n"
                     "X-Generator: glyphary-cli " +
                     ToolVersion() + "\nX-Glyphary-Edition: " + EditionName(exe.Edition()) + "\n";
    // Without a translation no layout was used, so none is recorded; a later import then takes the
    // one asked for, or New.
    if (options.Translation.has_value()) {
        catalog.Header += std::string("X-Glyphary-Layout: ") + LayoutName(options.Layout) + "\n";
    }
    const std::string fileName = BareName(options.Exe);
    const auto blocks = exe.Blocks();
    for (std::size_t record = 0; record < blocks.size(); ++record) {
        const TextBlock& block = blocks[record];
        PoEntry entry;
        entry.Context = "record " + std::to_string(record);
        entry.Msgid = ExportedOriginal(block);
        entry.Comment = "maximum length: " + std::to_string(block.Size - 1) + " bytes";
        // The reference gives the block's place a second time beside the msgctxt, and an import
        // can find the record by it when the msgctxt is gone.
        entry.Reference = fileName + ":" + Hex(block.FileOffset);
        const Directives directives = PrintfDirectives(entry.Msgid);
        // Both conditions are needed: the text holds at least one directive, and it reads as a
        // format string as a whole.
        entry.CFormat = !directives.Kinds.empty() && directives.WholeFormat;
        if (options.Translation.has_value()) {
            const TextBlock& other = translated.Blocks()[record];
            // A record with the same text in both files is exported as untranslated, so an import
            // leaves it alone.
            if (RecordText(other) != RecordText(block)) {
                entry.Msgstr = ExportedTranslation(other, options.Layout);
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

int RunImport(const ImportOptions& options, std::ostream& err) {
    Executable exe;
    // Opened for writing from the start, so a file that does not open this way is reported before
    // the PO file is read.
    if (!OpenExecutable(exe, options.Exe, options.Edition, err, true)) {
        return ExitError;
    }
    int status = ExitOk;
    const std::optional<ImportPlan> plan = ReadAndPlan(options.Po, exe, options.Layout, err, status);
    if (!plan.has_value()) {
        // An unreadable file has already been explained by ReadAndPlan, so the extra line is for
        // parse errors only.
        if (status == ExitChecksFailed) {
            err << "glyphary-cli: " << ShownName(options.Po) << " does not parse; nothing written to "
                << options.Exe << '\n';
        }
        return status;
    }
    PrintFindings(options.Po, *plan, false, err);
    // All or nothing: a single error keeps every change out of the executable, including those of
    // entries that passed. Warnings do not stop the import.
    if (plan->Errors() > 0) {
        err << "glyphary-cli: " << Count(plan->Errors(), "error") << ", "
            << Count(plan->Warnings(), "warning") << "; nothing written to " << options.Exe << '\n';
        return ExitChecksFailed;
    }
    const std::string leftOut = LeftOut(*plan);
    if (plan->Changes.empty()) {
        err << "glyphary-cli: every record already holds its text; nothing written to " << options.Exe << '\n'
            << leftOut;
        return ExitOk;
    }
    // Comes after all the checks, so a dry run reports and fails exactly as far as a real one
    // would, up to the writing itself.
    if (options.DryRun) {
        err << "glyphary-cli: would write " << Count(plan->Changes.size(), "record") << " into "
            << options.Exe << " (dry run, nothing written)\n"
            << leftOut;
        return ExitOk;
    }
    const auto blocks = exe.Blocks();
    for (const RecordChange& change : plan->Changes) {
        TextBlock& block = blocks[static_cast<std::size_t>(change.Record)];
        // Bytes holds the whole block, as long as its Size, so the copy replaces it completely.
        // The file itself is not touched until Write.
        std::copy(change.Bytes.begin(), change.Bytes.end(), block.Data);
    }
    const WriteOutcome written = exe.Write(options.NoBackup ? BackupMode::Skip : BackupMode::Make);
    if (!written.Ok) {
        err << "glyphary-cli: " << written.Error << '\n';
        return ExitError;
    }
    // A problem with the backup that did not stop the writing is only a warning; the command still
    // succeeds.
    if (!written.BackupWarning.empty()) {
        err << "glyphary-cli: warning: " << written.BackupWarning << '\n';
    }
    err << "glyphary-cli: " << Count(plan->Changes.size(), "record") << " written into " << options.Exe;
    if (!written.BackupPath.empty()) {
        err << " (the file as it was is in " << written.BackupPath << ")";
    }
    err << '\n' << leftOut;
    return ExitOk;
}

int RunCheck(const CheckOptions& options, std::ostream& err) {
    Executable exe;
    if (!OpenExecutable(exe, options.Exe, options.Edition, err)) {
        return ExitError;
    }
    int status = ExitOk;
    const std::optional<ImportPlan> plan = ReadAndPlan(options.Po, exe, options.Layout, err, status);
    if (!plan.has_value()) {
        if (status == ExitChecksFailed) {
            err << "glyphary-cli: " << ShownName(options.Po) << " does not parse\n";
        }
        return status;
    }
    PrintFindings(options.Po, *plan, options.Strict, err);
    // With --strict each finding is a failure, otherwise only the errors are. The counts printed
    // next keep the two levels apart even then.
    const std::size_t failures = options.Strict ? plan->Findings.size() : plan->Errors();
    err << "glyphary-cli: " << Count(plan->Errors(), "error") << ", " << Count(plan->Warnings(), "warning");
    if (options.Strict && plan->Warnings() > 0) {
        err << " (warnings fail with --strict)";
    }
    if (failures > 0) {
        err << "; an import would write nothing\n";
    } else {
        err << "; " << Count(plan->Changes.size(), "record") << " would change\n" << LeftOut(*plan);
    }
    return failures > 0 ? ExitChecksFailed : ExitOk;
}

int RunTable(const TableOptions& options, std::ostream& out, std::ostream& err) {
    // Null means the choice has no letter table, so there is nothing to print.
    const Layout* layout = LayoutOf(options.Layout);
    if (layout == nullptr) {
        err << "glyphary-cli: table: --layout must be new or old\n";
        return ExitError;
    }
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
    for (std::size_t k = 0; k < layout->Eng.size(); ++k) {
        // Eng and Rus run in parallel: the code at k stands for the letter at k.
        pairs.emplace_back(layout->Eng[k], layout->Rus[k]);
    }
    // Orders the lines by code, whatever order the layout keeps its letters in.
    std::sort(pairs.begin(), pairs.end());
    std::string table;
    for (const auto& [code, letter] : pairs) {
        std::array<char, 8> hex{};
        std::snprintf(hex.data(), hex.size(), "%02X=", code);
        // The letter is a code page 1251 byte and is written as UTF-8, so each line is the code in
        // two hexadecimal digits, "=" and the letter.
        table += hex.data() + Cp1251ToUtf8(std::string(1, static_cast<char>(letter))) + "\n";
    }
    if (options.Output == "-") {
        out << table;
        out.flush();
        return out ? ExitOk : ExitError;
    }
    // Binary mode keeps the line ends as a single LF on Windows too.
    std::FILE* file = std::fopen(options.Output.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(table.data(), 1, table.size(), file) == table.size();
    // Saved before fclose, which may change errno.
    int error = errno;
    // An opened file is closed even after a failed write. Closing can fail as well, when buffered
    // bytes do not reach the disk, but its error is taken only if the write had succeeded, so the
    // first cause is the one reported.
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

}  // namespace glyphary
