// SPDX-License-Identifier: GPL-3.0-or-later
// check: the checks of import, with the warnings, and nothing written.
#include "commands.h"

#include "command_steps.h"

namespace glyphary {

// Opens the executable, plans the import and reports to `err` what it would do, ending in an exit
// status. When no plan comes back, the status set by ReadAndPlan is returned as it is.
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
    PrintFindings(options.Po, exe.Path(), *plan, options.Strict, err);
    // Strict counts every finding as a failure, otherwise only errors count: two warnings and no
    // errors give ExitOk normally but ExitChecksFailed with Strict. The same count picks the end
    // of the summary line.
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

}  // namespace glyphary
