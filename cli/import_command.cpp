// SPDX-License-Identifier: GPL-3.0-or-later
// import: every translation of a PO file written into the executable after all checks passed, or none.
#include "commands.h"

#include <algorithm>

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

}  // namespace glyphary
