// SPDX-License-Identifier: GPL-3.0-or-later
// import: every translation of a PO file written into the executable after all checks passed, or none.
#include "commands.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "command_options.h"
#include "command_steps.h"

namespace glyphary {

int RunImport(const ImportOptions& options, std::ostream& err) {
    if (SwappedArguments("import", options.Exe, options.Po, err)) {
        return ExitError;
    }
    Executable exe;
    if (!OpenExecutable(exe, options.Exe, options.Edition, err, true)) {
        return ExitError;
    }
    Executable original;
    bool knownOriginal = false;
    if (!OpenOriginal(original, options.Original, exe, err, knownOriginal)) {
        return ExitError;
    }
    int status = ExitOk;
    std::string failure;
    const std::optional<ImportPlan> plan = ReadAndPlan(options.Po, exe, knownOriginal ? &original : nullptr,
                                                       options.Layout, err, status, failure);
    if (!plan.has_value()) {
        if (status == ExitChecksFailed) {
            err << "glyphary-cli: " << failure << "; nothing written to " << options.Exe << '\n';
        }
        return status;
    }
    const AdviceNames names{exe.Path(), exe.Edition(), knownOriginal ? original.Path() : ""};
    PrintFindings(options.Po, names, *plan, false, err);
    if (plan->Errors() > 0) {
        err << "glyphary-cli: " << Count(plan->Errors(), "error") << ", "
            << Count(plan->Warnings(), "warning") << "; nothing written to " << options.Exe << '\n';
        return ExitChecksFailed;
    }
    const std::string leftOut = LeftOut(*plan) + WithoutEntry(options.Po, *plan);
    if (plan->Changes.empty()) {
        err << "glyphary-cli: every record already holds its text; nothing written to " << options.Exe << '\n'
            << leftOut;
        return ExitOk;
    }
    if (options.DryRun) {
        err << "glyphary-cli: would write " << Count(plan->Changes.size(), "record") << " into "
            << options.Exe << " (dry run, nothing written)\n"
            << leftOut;
        return ExitOk;
    }
    const auto blocks = exe.Blocks();
    for (const RecordChange& change : plan->Changes) {
        TextBlock& block = blocks[static_cast<std::size_t>(change.Record)];
        std::copy(change.Bytes.begin(), change.Bytes.end(), block.Data);
    }
    const WriteOutcome written = exe.Write(options.NoBackup ? BackupMode::Skip : BackupMode::Make);
    if (!written.Ok) {
        err << "glyphary-cli: " << written.Error << '\n';
        return ExitError;
    }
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

void AddImportCommand(CLI::App& app, CommandRun& run) {
    struct Given {
        ImportOptions Options;
        std::string Edition;
        std::string Layout;
        std::string Original;
    };
    const auto given = std::make_shared<Given>();
    CLI::App* command = app.add_subcommand(
        "import",
        "Write the translations of a PO file into EXE: all of them after every check passed, or none");
    command->add_option("EXE", given->Options.Exe, "The game executable to write into")->required();
    command->add_option("PO", given->Options.Po, "The PO file with the translations; - for standard input")
        ->required();
    const CLI::Option* layout = AddLayout(*command, given->Layout,
                                          "Turn Russian letters into game codes by this layout "
                                          "(default: the PO file's X-Glyphary-Layout, else new)");
    command->add_flag("--dry-run", given->Options.DryRun,
                      "Check and say what would be written; write nothing");
    command->add_flag("--no-backup", given->Options.NoBackup,
                      "Write without first keeping the file as it was in EXE.bak; without this "
                      "flag a backup that cannot be made stops the import");
    AddEdition(*command, given->Edition);
    const CLI::Option* original = AddOriginal(
        *command, given->Original,
        "The executable as it was before any translation, whose texts a msgid may be; by default EXE.bak "
        "when it exists and holds every block");
    command->callback([given, layout, original, &run] {
        ImportOptions& options = given->Options;
        options.Edition = EditionOf(given->Edition);
        options.Layout = GivenLayout(layout, given->Layout);
        options.Original = GivenOriginal(original, given->Original);
        run = [given] { return RunImport(given->Options, std::cerr); };
    });
}

}  // namespace glyphary
