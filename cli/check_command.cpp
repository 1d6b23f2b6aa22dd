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

void AddCheckCommand(CLI::App& app, CommandRun& run) {
    struct Given {
        CheckOptions Options;
        std::string Edition;
        std::string Layout;
        std::string Original;
    };
    const auto given = std::make_shared<Given>();
    CLI::App* command =
        app.add_subcommand("check", "Run the checks of import without writing, and report warnings as well");
    command->add_option("EXE", given->Options.Exe, "The game executable")->required();
    command->add_option("PO", given->Options.Po, "The PO file with the translations; - for standard input")
        ->required();
    const CLI::Option* layout = AddLayout(*command, given->Layout,
                                          "Turn Russian letters into game codes by this layout "
                                          "(default: the PO file's X-Glyphary-Layout, else new)");
    command->add_flag("--strict", given->Options.Strict, "Warnings fail as errors do");
    AddEdition(*command, given->Edition);
    const CLI::Option* original = AddOriginal(
        *command, given->Original,
        "The executable as it was before any translation, whose texts a msgid may be; by default EXE.bak "
        "when it exists and holds every block");
    command->callback([given, layout, original, &run] {
        CheckOptions& options = given->Options;
        options.Edition = EditionOf(given->Edition);
        options.Layout = GivenLayout(layout, given->Layout);
        options.Original = GivenOriginal(original, given->Original);
        run = [given] { return RunCheck(given->Options, std::cerr); };
    });
}

}  // namespace glyphary
