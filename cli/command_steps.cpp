// SPDX-License-Identifier: GPL-3.0-or-later
// The steps the commands share, and the words they report in.
#include "command_steps.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <vector>

#include "commands.h"
#include "file_system.h"
#include "finding_words.h"
#include "po_file.h"

namespace glyphary {

// Opens the executables, reads a PO file and plans its import against them, and words the results
// for the command line. OpenAndPlan ties the steps together: argument order, target executable,
// original, then ReadAndPlan, and a failing step ends the chain with the exit status set. The
// PlannedTranslation it fills holds the plan and the names from which PrintFindings, WithoutEntry
// and LeftOut make their text. PoOutputRefusal stands apart: it judges an output path and returns
// the reason against it instead of printing. No state is kept between calls; text is returned or
// goes to the stream passed in.
std::string Hex(std::uint32_t value) {
    std::array<char, 16> buffer{};
    // Five digits are a minimum, not a limit: 0x1A2 becomes "0x001A2", and a full 32-bit value
    // takes ten characters and the terminator, which the buffer holds.
    std::snprintf(buffer.data(), buffer.size(), "0x%05X", value);
    return buffer.data();
}

bool OpenExecutable(Executable& exe, const std::string& path, std::optional<GameEdition> edition,
                    std::ostream& err, bool forWriting) {
    // EditionOfName drops a .bak ending first, so A.EXE.bak is judged as A.EXE. Both ways of
    // opening then get a definite edition and do not use their own fallback.
    const GameEdition chosen = edition.value_or(EditionOfName(path));
    const OpenOutcome opened = forWriting ? exe.Open(path, chosen) : exe.OpenToRead(path, chosen);
    // Warnings come before the error because a failed open can carry them too: OpenToRead notes
    // another program's hold on the file before it looks at read errors.
    for (const std::string& warning : opened.Warnings) {
        err << "glyphary-cli: warning: " << warning << '\n';
    }
    if (!opened.Ok) {
        err << "glyphary-cli: " << opened.Error;
        // Executable::Open sets Locked and OpenToRead does not, so "nothing written" is said where
        // writing was intended.
        if (opened.Locked) {
            err << "; nothing written (if the Glyphary window has the file open, disconnect it there, then "
                   "run the command again)";
        }
        err << '\n';
    }
    return opened.Ok;
}

bool SwappedArguments(const std::string& command, const std::string& exe, const std::string& po,
                      std::ostream& err) {
    // The size tests ask for at least one character before the ending: "x.po" counts, a file
    // called just ".po" does not. Folder and letter case play no part, since LowerBareName removes
    // both.
    const auto poName = [](const std::string& path) {
        const std::string name = LowerBareName(path);
        return (name.size() > 3 && name.compare(name.size() - 3, 3, ".po") == 0) ||
               (name.size() > 4 && name.compare(name.size() - 4, 4, ".pot") == 0);
    };
    // Two PO names are not treated as swapped, since turning them round would not help; the open
    // that follows then judges the first one.
    if (!poName(exe) || poName(po)) {
        return false;
    }
    err << "glyphary-cli: " << exe << " is a PO file, given where the executable goes; the executable comes "
        << "first: glyphary-cli " << command << " " << po << " " << exe << '\n';
    return true;
}

// There are two answers: the return value says whether the command may go on, `known` whether
// `original` can be used. With `given` they agree. Without it the result is true even when the
// backup is missing or unusable, and `known` stays false.
bool OpenOriginal(Executable& original, const std::optional<std::string>& given, const Executable& exe,
                  std::ostream& err, bool& known) {
    known = false;
    if (given.has_value()) {
        // Read at the edition of `exe`, not at the one the original's own name suggests, so that
        // both files are cut into records at the same offsets.
        known = OpenExecutable(original, *given, exe.Edition(), err);
        return known;
    }
    // The backup that the first write made is the original, when it is whole: a backup cut short, or
    // anything else under its name, is no original, and nothing is said of it.
    const std::string backup = exe.Path() + ".bak";
    FileStatus status;
    if (StatusOfPath(backup, status) != 0 || !status.Regular) {
        return true;
    }
    // The furthest block end, whatever order the table's rows are in, added in 64 bits so that the
    // sum cannot wrap. With blocks at 100 of size 20 and at 50 of size 10 the end is 120: a backup
    // of 119 bytes is passed over, one of 120 is tried.
    std::uint64_t end = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        end = std::max<std::uint64_t>(end,
                                      std::uint64_t{BlockOffset(row, exe.Edition())} + BlockTable[row].Size);
    }
    if (status.Length < end) {
        return true;
    }
    // The messages go into a stream that is dropped, so a backup that fails to open leaves `known`
    // false and the command goes on without an original.
    std::ostringstream quiet;
    known = OpenExecutable(original, backup, exe.Edition(), quiet);
    return true;
}

bool OpenAndPlan(const std::string& command, const std::string& exe, const std::string& po,
                 std::optional<GameEdition> edition, const std::optional<std::string>& original,
                 std::optional<LayoutChoice> layout, bool forWriting, const std::string& nothing,
                 PlannedTranslation& planned, std::ostream& err, int& status, const Speller* spelling) {
    // Set ahead of the three steps because a failure in one of them is a usage or file error.
    // Their order matters: swapped names are caught before a PO file is opened as the executable,
    // and OpenOriginal needs the path and edition of the opened planned.Exe.
    status = ExitError;
    if (SwappedArguments(command, exe, po, err) ||
        !OpenExecutable(planned.Exe, exe, edition, err, forWriting) ||
        !OpenOriginal(planned.Original, original, planned.Exe, err, planned.KnownOriginal)) {
        return false;
    }
    // ReadAndPlan sets the status only when reading or parsing fails, so the ExitError from above
    // must be cleared first.
    status = ExitOk;
    std::string failure;
    // KnownOriginal decides whether the original is passed on, not the object itself: a failed
    // open has already stored its path in planned.Original.
    std::optional<ImportPlan> plan =
        ReadAndPlan(po, planned.Exe, planned.KnownOriginal ? &planned.Original : nullptr, layout, err, status,
                    failure, spelling);
    if (!plan.has_value()) {
        // The summary belongs to a file that was read but failed the checks. For an unreadable
        // one, ReadAndPlan has printed the reason already.
        if (status == ExitChecksFailed) {
            err << "glyphary-cli: " << failure << "; " << nothing << '\n';
        }
        return false;
    }
    planned.Plan = std::move(*plan);
    return true;
}

std::string PoOutputRefusal(const std::string& command, const std::string& output,
                            const std::vector<std::string>& read, bool force,
                            const std::string& eraseAdvice) {
    if (output == "-") {
        return {};
    }
    // This test and the folder test stand before the look at `force`, so --force cannot lift
    // either refusal.
    for (const std::string& file : read) {
        if (NameTheSameFile(output, file)) {
            return "-o " + output + " names the executable being read; give another file";
        }
    }
    FileStatus status;
    if (StatusOfPath(output, status) != 0) {
        return {};  // nothing there yet, or nothing that can be looked at: the write says why
    }
    if (status.Folder) {
        return output + " is a folder; give another -o";
    }
    if (!status.Regular || status.Length == 0 || force) {
        return {};
    }
    const std::string overwrite =
        "; " + command + " would overwrite it (give another -o, or --force to overwrite it)";
    std::string text;
    const int error = ReadWholeFile(output, MaxPoFileBytes, text);
    // EFBIG is let through because the size is the finding, not a failure to read: the file is
    // then refused as no PO file instead of as unreadable.
    if (error != 0 && error != EFBIG) {
        return output + ": cannot read: " + SystemReason(error) + overwrite;
    }
    // A file above the size that a PO file of the records can reach is no such file.
    const PoReadResult existing = error == EFBIG ? PoReadResult() : ParsePoText(text, output);
    if (!existing.Ok) {
        return output + " is not a PO file or template without translations" + overwrite;
    }
    // Obsolete translations count as well, since overwriting loses them too, and so does a fuzzy
    // entry with a text, as only an empty Msgstr is passed over. Two obsolete ones and three
    // filled entries give "5 translations"; a template gives 0 and may be overwritten.
    const auto translated = existing.Catalog.ObsoleteTranslations +
                            static_cast<std::size_t>(std::count_if(
                                existing.Catalog.Entries.begin(), existing.Catalog.Entries.end(),
                                [](const PoEntry& entry) { return !entry.Msgstr.empty(); }));
    if (translated == 0) {
        return {};
    }
    return output + " holds " + Count(translated, "translation") + ", which this " + command +
           " would erase; " + eraseAdvice;
}

// Zero takes the plural: "0 records".
std::string Count(std::size_t n, const std::string& word, const std::string& words) {
    return std::to_string(n) + " " + (n == 1 ? word : words);
}

// Fits words whose plural just adds an "s"; "entry" needs the form above with both words.
std::string Count(std::size_t n, const std::string& word) {
    return Count(n, word, word + "s");
}

std::string ShownName(const std::string& poPath) {
    return poPath == "-" ? StandardInputName : poPath;
}

std::optional<ImportPlan> ReadAndPlan(const std::string& poPath, const Executable& exe,
                                      const Executable* original, std::optional<LayoutChoice> layout,
                                      std::ostream& err, int& status, std::string& failure,
                                      const Speller* spelling) {
    const PoReadResult read = ReadPoFile(poPath);
    if (!read.Ok) {
        for (const std::string& message : read.Errors) {
            // Messages about the content are printed as they come; the program's name goes before
            // those about a file that could not be read.
            err << (read.Unreadable ? "glyphary-cli: " : "") << message << '\n';
        }
        status = read.Unreadable ? ExitError : ExitChecksFailed;
        // A parse error gets a plain statement, other errors a count, such as "3 errors in ru.po".
        // OpenAndPlan completes the sentence with its own ending.
        failure = read.ParseError ? ShownName(poPath) + " does not parse"
                                  : Count(read.Errors.size(), "error") + " in " + ShownName(poPath);
        return std::nullopt;
    }
    // Edition and path are taken from the opened executable, so the plan is made at the edition
    // its blocks were read at, even when no --edition was given.
    PlanContext context;
    context.Layout = layout;
    context.Edition = exe.Edition();
    context.Executable = exe.Path();
    context.Spelling = spelling;
    if (original != nullptr) {
        context.Original = original->Blocks();
        context.OriginalName = original->Path();
    }
    return PlanImport(read.Catalog, exe.Blocks(), context);
}

namespace {

// How to carry a translation over to the executable's own texts: a fresh export of its original (or of
// itself when none is known) with the translation merged into it.
std::string FreshExport(const std::string& poPath, const AdviceNames& names) {
    const std::string& from = names.Original.empty() ? names.Executable : names.Original;
    std::string command = "glyphary-cli export " + from;
    // The option is added only where the name alone would select another edition than the one in
    // use, so that the suggested export reads the file as this run did.
    if (EditionOfName(from) != names.Edition) {
        command += names.Edition == GameEdition::EditionAcd ? " --edition acd" : " --edition a";
    }
    return command + " -o fresh.po, then msgmerge -o merged.po " + ShownName(poPath) + " fresh.po";
}

std::string ForeignAdvice(const std::string& poPath, const AdviceNames& names) {
    // Without an original there is one more possible cause, a target that is translated already,
    // so --original is suggested before the longer way of carrying the translation over.
    if (!names.Original.empty()) {
        return "the file was made for another executable (or the msgid was edited); carry the translation "
               "over: " +
               FreshExport(poPath, names);
    }
    return "if " + names.Executable +
           " holds a translation already, give the executable as it was before with --original (for "
           "example --original A-orig.EXE); if the file was made for another executable, carry the "
           "translation over: " +
           FreshExport(poPath, names);
}

// A finding as the command line says it: an entry or a file made for another executable ends in how
// to carry the translation over, and a header that contradicts the options (or what the file's name
// selects) ends in the options that resolve it.
std::string CommandLineText(const std::string& poPath, const Finding& finding, const AdviceNames& names) {
    std::string text = FindingText(finding);
    switch (finding.Kind) {
        case FindingKind::ReferenceOfOtherRecord:
            return text + "; carry the translation over: " + FreshExport(poPath, names);
        case FindingKind::MsgidNotRecordText:
        case FindingKind::StaleFile:
            return text + "; " + ForeignAdvice(poPath, names);
        case FindingKind::OtherEditionSameTexts:
            return text;
        case FindingKind::OtherEditionOtherTexts: {
            // The name says which edition the file is read as; only another name may be another edition.
            if (NameSaysEdition(names.Executable)) {
                return text;
            }
            // The advice names the edition not in use: game.exe read as ACD gives "if game.exe is
            // A.EXE, give --edition a".
            const bool acd = finding.Conflict.ReadAs == GameEdition::EditionAcd;
            return text + "; if " + names.Executable + " is " + (acd ? "A.EXE" : "ACD.EXE") +
                   ", give --edition " + (acd ? "a" : "acd");
        }
        case FindingKind::LayoutConflict: {
            // This text replaces that of FindingText instead of adding to it. It quotes the
            // header's value as recorded beside the layout it stands for, and names the option
            // that agrees with it.
            const HeaderConflict& conflict = finding.Conflict;
            return std::string("the translations were written in the ") + LayoutName(conflict.Written) +
                   " layout (X-Glyphary-Layout: " + conflict.Recorded + "), but --layout " +
                   LayoutName(conflict.Asked) + " was given; leave --layout out or give --layout " +
                   LayoutName(conflict.Written);
        }
        default:
            return text;
    }
}

}  // namespace

void PrintFindings(const std::string& poPath, const AdviceNames& names, const ImportPlan& plan, bool strict,
                   std::ostream& err) {
    std::size_t shown = 0;
    for (const Finding& finding : plan.Findings) {
        // The count is compared before it is raised, so the line about the rest comes at the
        // finding after the last one shown. With 103 findings, 100 are printed and then "3 more
        // findings not shown"; with exactly 100 there is no such line.
        if (shown++ == ShownFindings) {
            err << "glyphary-cli: " << Count(plan.Findings.size() - ShownFindings, "more finding")
                << " not shown\n";
            break;
        }
        // The level is raised on a copy: the plan is const and keeps its warnings as warnings.
        Finding line = finding;
        if (strict && line.Level == Severity::Warning) {
            line.Level = Severity::Error;
        }
        err << FormatFinding(ShownName(poPath), line, CommandLineText(poPath, finding, names)) << '\n';
    }
}

std::string WithoutEntry(const std::string& poPath, const ImportPlan& plan) {
    const std::vector<int>& missing = plan.WithoutEntry;
    if (missing.empty()) {
        return {};
    }
    // How many records do have an entry. This and the test for a cut file rely on the list holding
    // each missing record once, in ascending order. With 10 records and 4 to 9 missing, 4 are
    // named, the list starts at 4 and ends at 9, so the file counts as cut.
    const auto named = static_cast<int>(BlockRowCount - missing.size());
    // A file cut short names every record up to one and none after it.
    const bool cut =
        named >= 2 && missing.front() == named && missing.back() == static_cast<int>(BlockRowCount) - 1;
    // Unless the file looks cut, gaps are reported only when more than half of the records are
    // named: of 10 records, 6 named bring the line and 5 do not.
    if (!cut && static_cast<std::size_t>(named) * 2 <= BlockRowCount) {
        return {};
    }
    std::string line = "glyphary-cli: " + ShownName(poPath) + " has no entry for record" +
                       (missing.size() == 1 ? " " : "s ") + RecordRanges(missing);
    if (cut) {
        // Records count from 0, so the last one present is one below the number named: 4 named end
        // at record 3.
        line += " (the file stops after record " + std::to_string(named - 1) + ")";
    }
    return line + "\n";
}

std::string LeftOut(const ImportPlan& plan) {
    std::string line;
    if (!plan.Fuzzy.empty()) {
        // Sorted in a copy, as the plan is const, so that RecordRanges gets the numbers in
        // ascending order.
        std::vector<int> records = plan.Fuzzy;
        std::sort(records.begin(), records.end());
        line += Count(records.size(), "fuzzy entry", "fuzzy entries") + " (record" +
                (records.size() == 1 ? " " : "s ") + RecordRanges(records) + ")";
    }
    if (plan.Untranslated > 0) {
        // Joined with "and" only when fuzzy entries came first, so either part can also stand
        // alone before "left out".
        line += (line.empty() ? "" : " and ") +
                Count(plan.Untranslated, "untranslated entry", "untranslated entries");
    }
    if (line.empty()) {
        return {};
    }
    return "glyphary-cli: " + line + " left out\n";
}

}  // namespace glyphary
