// SPDX-License-Identifier: GPL-3.0-or-later
// check: the checks of import, with the warnings, and nothing written.
#include "commands.h"

#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "command_options.h"
#include "command_steps.h"

namespace glyphary {

int RunCheck(const CheckOptions& options, std::ostream& err) {
    PlannedTranslation planned;
    int status = ExitOk;
    if (!OpenAndPlan("check", options.Exe, options.Po, options.Edition, options.Original, options.Layout,
                     false, "an import would write nothing", planned, err, status)) {
        return status;
    }
    const ImportPlan& plan = planned.Plan;
    PrintFindings(options.Po, planned.Names(), plan, options.Strict, err);
    const std::size_t failures = plan.Errors() + (options.Strict ? plan.Warnings() : 0);
    err << "glyphary-cli: " << Count(plan.Errors(), "error") << ", " << Count(plan.Warnings(), "warning");
    if (options.Strict && plan.Warnings() > 0) {
        err << " (warnings fail with --strict)";
    }
    if (failures > 0) {
        err << "; an import would write nothing\n";
    } else {
        err << "; " << Count(plan.Changes.size(), "record") << " would change\n"
            << LeftOut(plan) << WithoutEntry(options.Po, plan);
    }
    return failures > 0 ? ExitChecksFailed : ExitOk;
}

void AddCheckCommand(CLI::App& app, CommandRun& run) {
    struct Given {
        CheckOptions Options;
        TranslationArguments Arguments;
    };
    const auto given = std::make_shared<Given>();
    CLI::App* command =
        app.add_subcommand("check", "Run the checks of import without writing, and report warnings as well");
    AddTranslationArguments(*command, given->Arguments, "The game executable");
    command->add_flag("--strict", given->Options.Strict, "Warnings fail as errors do");
    command->callback([given, &run] {
        TakeTranslationArguments(given->Arguments, given->Options);
        run = [given] { return RunCheck(given->Options, std::cerr); };
    });
}

}  // namespace glyphary
