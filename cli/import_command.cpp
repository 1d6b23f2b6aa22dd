// SPDX-License-Identifier: GPL-3.0-or-later
// import: every translation of a PO file written into the executable after all checks passed, or none.
#include "commands.h"

#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "command_options.h"
#include "command_steps.h"

namespace glyphary {

// Writes the translations of a PO file into an executable in one go. RunImport has OpenAndPlan
// open the file and work out the changes, prints the findings, and returns early on an error, on
// an empty plan or for a dry run. After that it stores the changed records in memory and calls
// Write once, so an early return leaves the file as it was. Failed checks and failed file work
// give different exit codes.
int RunImport(const ImportOptions& options, std::ostream& err) {
    PlannedTranslation planned;
    int status = ExitOk;
    // On false the exit code to pass on is in status, and planned is not used.
    if (!OpenAndPlan("import", options.Exe, options.Po, options.Edition, options.Original, options.Layout,
                     true, "nothing written to " + options.Exe, planned, err, status)) {
        return status;
    }
    Executable& exe = planned.Exe;
    const ImportPlan& plan = planned.Plan;
    // Printed before the errors are counted, so warnings show up whether or not the import goes
    // on.
    PrintFindings(options.Po, planned.Names(), plan, false, err);
    if (plan.Errors() > 0) {
        err << "glyphary-cli: " << Count(plan.Errors(), "error") << ", " << Count(plan.Warnings(), "warning")
            << "; nothing written to " << options.Exe << '\n';
        return ExitChecksFailed;
    }
    // Built once because all three endings that return ExitOk print it.
    const std::string leftOut = LeftOut(plan) + WithoutEntry(options.Po, plan);
    if (plan.Changes.empty()) {
        err << "glyphary-cli: every record already holds its text; nothing written to " << options.Exe << '\n'
            << leftOut;
        return ExitOk;
    }
    if (options.DryRun) {
        err << "glyphary-cli: would write " << Count(plan.Changes.size(), "record") << " into " << options.Exe
            << " (dry run, nothing written)\n"
            << leftOut;
        return ExitOk;
    }
    // Changes the blocks in memory; the file itself is not touched before Write.
    for (const RecordChange& change : plan.Changes) {
        exe.StoreRecordBytes(static_cast<std::size_t>(change.Record), change.Bytes);
    }
    const WriteOutcome written = exe.Write(options.NoBackup ? BackupMode::Skip : BackupMode::Make);
    if (!written.Ok) {
        err << "glyphary-cli: " << written.Error << '\n';
        return ExitError;
    }
    // A backup warning comes with a successful write, so it does not change the exit code.
    if (!written.BackupWarning.empty()) {
        err << "glyphary-cli: warning: " << written.BackupWarning << '\n';
    }
    err << "glyphary-cli: " << Count(plan.Changes.size(), "record") << " written into " << options.Exe;
    if (!written.BackupPath.empty()) {
        err << " (the file as it was is in " << written.BackupPath << ")";
    }
    err << '\n' << leftOut;
    return ExitOk;
}

void AddImportCommand(CLI::App& app, CommandRun& run) {
    struct Given {
        ImportOptions Options;
        TranslationArguments Arguments;
    };
    const auto given = std::make_shared<Given>();
    CLI::App* command = app.add_subcommand(
        "import",
        "Write the translations of a PO file into EXE: all of them after every check passed, or none");
    AddTranslationArguments(*command, given->Arguments, "The game executable to write into");
    command->add_flag("--dry-run", given->Options.DryRun,
                      "Check and say what would be written; write nothing");
    command->add_flag("--no-backup", given->Options.NoBackup,
                      "Write without first keeping the file as it was in EXE.bak; without this "
                      "flag a backup that cannot be made stops the import");
    // Parsing only stores the closure; it shares ownership of given, which must outlive this
    // function.
    command->callback([given, &run] {
        TakeTranslationArguments(given->Arguments, given->Options);
        run = [given] { return RunImport(given->Options, std::cerr); };
    });
}

}  // namespace glyphary
