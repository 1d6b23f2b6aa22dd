// SPDX-License-Identifier: GPL-3.0-or-later
// check: the checks of import, with the warnings, and nothing written.
#include "commands.h"

#include "command_steps.h"

namespace glyphary {

int RunCheck(const CheckOptions& options, std::ostream& err) {
    if (SwappedArguments("check", options.Exe, options.Po, err)) {
        return ExitError;
    }
    Executable exe;
    if (!OpenExecutable(exe, options.Exe, options.Edition, err)) {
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
            err << "glyphary-cli: " << failure << "; an import would write nothing\n";
        }
        return status;
    }
    const AdviceNames names{exe.Path(), exe.Edition(), knownOriginal ? original.Path() : ""};
    PrintFindings(options.Po, names, *plan, options.Strict, err);
    const std::size_t failures = plan->Errors() + (options.Strict ? plan->Warnings() : 0);
    err << "glyphary-cli: " << Count(plan->Errors(), "error") << ", " << Count(plan->Warnings(), "warning");
    if (options.Strict && plan->Warnings() > 0) {
        err << " (warnings fail with --strict)";
    }
    if (failures > 0) {
        err << "; an import would write nothing\n";
    } else {
        err << "; " << Count(plan->Changes.size(), "record") << " would change\n"
            << LeftOut(*plan) << WithoutEntry(options.Po, *plan);
    }
    return failures > 0 ? ExitChecksFailed : ExitOk;
}

}  // namespace glyphary
