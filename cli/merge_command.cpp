// SPDX-License-Identifier: GPL-3.0-or-later
// merge: a translated executable's records brought into the working PO file, losing nothing it holds.
#include "commands.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "checks.h"
#include "command_options.h"
#include "command_steps.h"
#include "file_system.h"
#include "finding_words.h"
#include "po_file.h"
#include "po_merge.h"

namespace glyphary {

namespace {

// Picks the singular for a list of exactly one record and the plural otherwise. Both callers pass
// only non-empty lists; an empty one would give "records " with whatever RecordRanges makes of
// nothing.
std::string RecordsNamed(const std::vector<int>& records) {
    return (records.size() == 1 ? "record " : "records ") + RecordRanges(records);
}

// Builds the one-line report from up to three parts: what was brought in, which records differ,
// and where the result went. It speaks of the write as done, so RunMerge calls it only once
// WriteMerged has succeeded or an unchanged WORK needed no write.
std::string Summary(const MergeOptions& options, const MergeOutcome& merged) {
    std::string line;
    if (merged.BroughtIn.empty()) {
        line = "no translation brought in from " + options.Exe;
    } else {
        line = Count(merged.BroughtIn.size(), "translation") + " brought in from " + options.Exe + " (" +
               RecordsNamed(merged.BroughtIn) + ")";
    }
    // Verb and pronoun follow the count: one difference gives "differs", "and is" and "beside it",
    // two or more give "differ", "and are" and "beside them".
    if (const std::size_t differ = merged.Differences.size(); differ > 0) {
        const bool one = differ == 1;
        line += "; " + Count(differ, "record") + (one ? " differs" : " differ") + " between " + options.Exe +
                " and " + options.Work + (one ? " and is" : " and are") + " marked fuzzy with " +
                options.Exe + "'s text beside " + (one ? "it" : "them") + " (" +
                RecordsNamed(merged.Differences) + ")";
    }
    // Update is tested first, because the name in Output plays no part in an update. A merge to
    // standard output gets no destination part at all.
    if (options.Update) {
        line += "; " + options.Work + (merged.Changed ? " updated" : " left as it was");
    } else if (options.Output != "-") {
        line += "; written to " + options.Output;
    }
    return line;
}

// The header's own errors, as import finds them, said; false when they stop the merge. `layout` is
// then what the translations are read by.
bool HeaderAllowsMerge(const MergeOptions& options, const Executable& exe, const std::string& headerText,
                       LayoutChoice& layout, std::ostream& err) {
    // The plan is made with the user's own layout choice, if any, and with the edition EXE was
    // really opened as, so the header is judged against the same blocks the merge will read.
    PlanContext context;
    context.Layout = options.Layout;
    context.Edition = exe.Edition();
    context.Executable = exe.Path();
    // A plan of the header alone: its own findings are on line 1 (the rest says only that it has no entry).
    ImportPlan header = PlanImport(PoCatalog{headerText, {}}, exe.Blocks(), context);
    std::erase_if(header.Findings, [](const Finding& finding) { return finding.Line != 1; });
    // Set ahead of both returns, so the caller's variable holds the plan's layout whichever way
    // this ends.
    layout = header.Layout;
    // A merge cannot tell the other edition's texts from a translation by the msgids, as the checks
    // do: an executable whose name does not say the edition is not read at the other one's offsets on
    // a guess.
    const auto guessed = [&options](const Finding& finding) {
        // All three must hold: the plan found the edition conflict, EXE's file name does not
        // settle the edition, and no --edition was given. Either a telling name or the option
        // turns the conflict back into an ordinary finding, printed below with the others.
        return finding.Kind == FindingKind::OtherEditionSameTexts && !NameSaysEdition(options.Exe) &&
               !options.Edition.has_value();
    };
    if (const auto edition = std::find_if(header.Findings.begin(), header.Findings.end(), guessed);
        edition != header.Findings.end()) {
        // A copy is raised to an error and printed alone; the return that follows skips the
        // header's other findings.
        Finding refused = *edition;
        refused.Level = Severity::Error;
        const HeaderConflict& conflict = refused.Conflict;
        // True when EXE was read as ACD.EXE. The advice then offers "--edition a" for the recorded
        // edition and "--edition acd" to keep the present reading; when false the two swap.
        const bool acd = conflict.ReadAs == GameEdition::EditionAcd;
        err << FormatFinding(options.Work, refused,
                             "the file was exported from " + conflict.Recorded +
                                 " (X-Glyphary-Edition), and " + options.Exe +
                                 ", whose name does not say its edition, is read as " +
                                 EditionName(conflict.ReadAs) + "; give --edition " + (acd ? "a" : "acd") +
                                 " if it is " + conflict.Recorded + ", or --edition " + (acd ? "acd" : "a") +
                                 " to merge it as " + EditionName(conflict.ReadAs))
            << '\n';
        return false;
    }
    PrintFindings(options.Work, AdviceNames{exe.Path(), exe.Edition(), ""}, header, false, err);
    return header.Errors() == 0;
}

// Writes the merged file where the options say: standard output, -o FILE, or over the working file
// (a new file beside it takes its name only when it is whole, so that a failure leaves it as it was).
// The error, or "".
std::string WriteMerged(const MergeOptions& options, const WorkingPoFile& work, std::ostream& out) {
    // The whole text is made before any destination is touched, so a failure here leaves every
    // file alone.
    const PoWriteResult written = work.Text();
    if (!written.Ok) {
        return written.Error;
    }
    if (options.Update) {
        const std::string error = WritePoBytes(written.Text, options.Work);
        // An empty string means success and is passed on bare; only a real error gets the
        // assurance about WORK added.
        return error.empty() ? error : error + "; " + options.Work + " is as it was";
    }
    if (options.Output == "-") {
        out.write(written.Text.data(), static_cast<std::streamsize>(written.Text.size()));
        // Flushing here brings out a write error that buffering would otherwise hide until after
        // success had been reported.
        return out.flush() ? "" : "standard output: cannot write";
    }
    return WritePoBytes(written.Text, options.Output);
}

}  // namespace

// Runs the merge in a fixed order: open EXE, read WORK, judge its header, check the output, merge
// in memory, write, report. Each refusal comes before the write. Usage, file and system errors
// return ExitError; a WORK that was read but cannot be merged returns ExitChecksFailed.
int RunMerge(const MergeOptions& options, std::ostream& out, std::ostream& err) {
    Executable exe;
    if (!OpenExecutable(exe, options.Exe, options.Edition, err)) {
        return ExitError;
    }
    FileStatus status;
    // A path whose status cannot be had, such as a missing file, passes this test and goes on to
    // Read, whose errors are printed below.
    if (options.Work == "-" || (StatusOfPath(options.Work, status) == 0 && !status.Regular)) {
        err << "glyphary-cli: " << options.Work
            << ": not a regular file; merge reads the working file by its name\n";
        return ExitError;
    }
    WorkingPoFile work;
    const PoReadResult read = work.Read(options.Work);
    if (!read.Ok) {
        for (const std::string& message : read.Errors) {
            // Only an unreadable file gets the program's name in front; parse messages are printed
            // as they come.
            err << (read.Unreadable ? "glyphary-cli: " : "") << message << '\n';
        }
        if (read.Unreadable) {
            return ExitError;
        }
        err << "glyphary-cli: " << options.Work << " does not parse; nothing written\n";
        return ExitChecksFailed;
    }
    // Only a starting value: HeaderAllowsMerge replaces it before Merge uses it.
    LayoutChoice layout = LayoutChoice::New;
    if (!HeaderAllowsMerge(options, exe, read.Catalog.Header, layout, err)) {
        err << "glyphary-cli: " << options.Work << " not merged; nothing written\n";
        return ExitChecksFailed;
    }
    // An update is meant to overwrite WORK, so only a separate output is checked, with both inputs
    // passed along for comparison.
    if (!options.Update) {
        if (const std::string refusal =
                PoOutputRefusal("merge", options.Output, {options.Exe, options.Work}, options.Force,
                                "give another -o, or --force to overwrite it");
            !refusal.empty()) {
            err << "glyphary-cli: " << refusal << '\n';
            return ExitError;
        }
    }

    // UTF-8 on every platform, as the file's comments are.
    const std::u8string bareName = NativePath(options.Exe).filename().u8string();
    const std::string exeName(bareName.begin(), bareName.end());
    // The edition recorded in WORK wins over EXE's. With "ACD.EXE" in the header and an EXE read
    // as A.EXE, references is EditionAcd; a missing or different value falls back to EXE's
    // edition.
    const std::string named = HeaderField(read.Catalog.Header, "X-Glyphary-Edition");
    const GameEdition references = named == "ACD.EXE" ? GameEdition::EditionAcd
                                   : named == "A.EXE" ? GameEdition::EditionA
                                                      : exe.Edition();
    const MergeOutcome merged = work.Merge(exe.Blocks(), references, layout, exeName);
    if (merged.Entries == 0) {
        err << "glyphary-cli: " << options.Work
            << " has no entry that names a record (msgctxt \"record 0\" to \"record 155\", or the reference "
               "of an export); nothing written\n";
        return ExitChecksFailed;
    }
    // An update that changed nothing skips the write, leaving the file untouched. Without --update
    // the result is written even when unchanged, since the output must still be a complete PO
    // file.
    const std::string error = options.Update && !merged.Changed ? "" : WriteMerged(options, work, out);
    if (!error.empty()) {
        err << "glyphary-cli: " << error << '\n';
        return ExitError;
    }
    // The summary goes to the error stream because standard output may be carrying the PO file
    // itself.
    err << "glyphary-cli: " << Summary(options, merged) << '\n';
    return ExitOk;
}

void AddMergeCommand(CLI::App& app, CommandRun& run) {
    // Edition and Layout hold the words as typed; the callback turns them into the values in
    // Options once parsing has filled them.
    struct Given {
        MergeOptions Options;
        std::string Edition;
        std::string Layout;
    };
    // CLI11 keeps references to these fields and fills them during the parse, after this function
    // has returned. The callback's copy of the pointer keeps them alive until then, and the copy
    // inside run keeps them for the merge.
    const auto given = std::make_shared<Given>();
    CLI::App* command = app.add_subcommand(
        "merge", "Bring the translations of a translated EXE into the working PO file, keeping all it holds");
    command->add_option("EXE", given->Options.Exe, "The translated game executable")->required();
    command->add_option("WORK", given->Options.Work, "The working PO file")->required();
    CLI::Option* output = command->add_option("-o,--output", given->Options.Output,
                                              "The PO file to write; standard output without it or with -");
    command
        ->add_flag(
            "-U,--update", given->Options.Update,
            "Write the result over WORK, by way of a new file beside it that takes its name, so that a "
            "failure leaves WORK as it was")
        ->excludes(output);
    const CLI::Option* layout =
        AddLayout(*command, given->Layout,
                  "Turn EXE's game codes into Russian letters by this layout (default: "
                  "WORK's X-Glyphary-Layout, else new)");
    command->add_flag("--force", given->Options.Force,
                      "Overwrite an output file that is not a PO file or template without translations");
    AddEdition(*command, given->Edition);
    // Nothing is merged during the parse: the callback only stores the work in run, which main
    // calls afterwards. run is captured by reference and must therefore outlive the parse.
    command->callback([given, layout, &run] {
        given->Options.Edition = EditionOf(given->Edition);
        given->Options.Layout = GivenLayout(layout, given->Layout);
        run = [given] { return RunMerge(given->Options, std::cout, std::cerr); };
    });
}

}  // namespace glyphary
