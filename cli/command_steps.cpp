// SPDX-License-Identifier: GPL-3.0-or-later
// The steps the commands share, and the words they report in.
#include "command_steps.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "po_file.h"

namespace glyphary {

// Opens the executable, turns a PO file into an import plan, and words the outcome for the error
// stream. OpenExecutable comes first, because ReadAndPlan takes the edition, path and blocks from
// the opened Executable. PrintFindings and LeftOut then read the finished plan without changing
// it. No state is kept between calls; a failure goes back as false, or as an empty optional with
// an exit status.
std::string Hex(std::uint32_t value) {
    // Five digits are a minimum, not a limit: 0x1F gives 0x0001F, and a full 32-bit value still
    // fits with its eight digits, the prefix and the terminator.
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "0x%05X", value);
    return buffer.data();
}

bool OpenExecutable(Executable& exe, const std::string& path, std::optional<GameEdition> edition,
                    std::ostream& err, bool forWriting) {
    const OpenOutcome opened = forWriting ? exe.Open(path, edition) : exe.OpenToRead(path, edition);
    // Said before the result is looked at, since a failed open can carry warnings too: a packed
    // file that another program holds gives both.
    for (const std::string& warning : opened.Warnings) {
        err << "glyphary-cli: warning: " << warning << '\n';
    }
    if (!opened.Ok) {
        err << "glyphary-cli: " << opened.Error << '\n';
    }
    return opened.Ok;
}

std::string Count(std::size_t n, const std::string& word, const std::string& words) {
    return std::to_string(n) + " " + (n == 1 ? word : words);
}

std::string Count(std::size_t n, const std::string& word) {
    // Fits only words that take a plain s; others, such as "fuzzy entry", need the overload with
    // both forms.
    return Count(n, word, word + "s");
}

std::string ShownName(const std::string& poPath) {
    return poPath == "-" ? StandardInputName : poPath;
}

std::optional<ImportPlan> ReadAndPlan(const std::string& poPath, const Executable& exe,
                                      std::optional<LayoutChoice> layout, std::ostream& err, int& status) {
    const PoReadResult read = ReadPoFile(poPath);
    if (!read.Ok) {
        for (const std::string& message : read.Errors) {
            err << (read.Unreadable ? "glyphary-cli: " : "") << message << '\n';
        }
        status = read.Unreadable ? ExitError : ExitChecksFailed;
        return std::nullopt;
    }
    PlanContext context;
    context.Layout = layout;
    context.Edition = exe.Edition();
    context.Executable = exe.Path();
    return PlanImport(read.Catalog, exe.Blocks(), context);
}

namespace {

// A finding as the command line says it: a header that contradicts the options (or what the file's name
// selects) ends in the options that resolve it.
std::string CommandLineText(const Finding& finding) {
    if (!finding.Conflict.has_value()) {
        return finding.Text;
    }
    const HeaderConflict& conflict = *finding.Conflict;
    if (conflict.On == HeaderConflict::Field::Edition) {
        // The advice names the edition opposite to ReadAs: EditionAcd there gives "--edition a".
        const bool acd = conflict.ReadAs == GameEdition::EditionAcd;
        return finding.Text + ", or give --edition " + (acd ? "a" : "acd") + " if it is that edition";
    }
    return std::string("the translations were written in the ") + LayoutName(conflict.Written) +
           " layout (X-Glyphary-Layout: " + conflict.Recorded + "), but --layout " +
           LayoutName(conflict.Asked) + " was given; leave --layout out or give --layout " +
           LayoutName(conflict.Written);
}

}  // namespace

void PrintFindings(const std::string& poPath, const ImportPlan& plan, bool strict, std::ostream& err) {
    std::size_t shown = 0;
    for (const Finding& finding : plan.Findings) {
        // The count is compared before it goes up, so with 103 findings the 101st prints "3 more
        // findings not shown" and ends the loop, while exactly 100 give no such line.
        if (shown++ == ShownFindings) {
            err << "glyphary-cli: " << Count(plan.Findings.size() - ShownFindings, "more finding")
                << " not shown\n";
            break;
        }
        // Changed on a copy: `strict` alters only the printed level, and the plan's own counts
        // stay as they were.
        Finding line = finding;
        line.Text = CommandLineText(finding);
        if (strict) {
            line.Level = Severity::Error;
        }
        err << FormatFinding(ShownName(poPath), line) << '\n';
    }
}

std::string LeftOut(const ImportPlan& plan) {
    std::string line;
    if (!plan.Fuzzy.empty()) {
        // Sorted in a copy, as the plan is const, so that RecordRanges gets ascending numbers.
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
    // The line brings its own newline, so a caller can append the result even when it is empty.
    return "glyphary-cli: " + line + " left out\n";
}

}  // namespace glyphary
