// SPDX-License-Identifier: GPL-3.0-or-later
// check: the checks of import, with the warnings, and nothing written.
#include "commands.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "command_options.h"
#include "command_steps.h"
#include "file_system.h"
#include "spelling.h"

namespace glyphary {

// Runs the checks of an import on an executable and a PO file and turns the outcome into an exit
// status. AddCheckCommand declares the arguments and leaves a closure in the caller's CommandRun;
// RunCheck does the work once that closure is called. A dictionary that does not open, or a failed
// planning step, returns before the findings and the summary are printed.
int RunCheck(const CheckOptions& options, std::ostream& err) {
    // The dictionary is opened only when asked for: it takes longer than all the other checks.
    std::unique_ptr<DictionarySpeller> speller;
    if (options.Spell) {
        std::string problem;
        std::optional<std::filesystem::path> dictionary;
        if (options.Dictionary.has_value()) {
            dictionary = NativePath(*options.Dictionary);
        }
        // A dictionary named by the user wins over the list of places; with neither given, Open
        // receives an empty optional.
        speller = options.DictionaryPlaces.has_value() && !dictionary.has_value()
                      ? DictionarySpeller::OpenIn(problem, *options.DictionaryPlaces)
                      : DictionarySpeller::Open(problem, dictionary);
        if (speller == nullptr) {
            err << "glyphary-cli: --spell: " << problem
                << (options.Dictionary.has_value() ? "" : ", or give --dictionary FILE.dic") << '\n';
            return ExitError;
        }
    }
    PlannedTranslation planned;
    int status = ExitOk;
    // Without --spell the speller pointer passed here is null. On failure the exit code comes back
    // through `status`.
    if (!OpenAndPlan("check", options.Exe, options.Po, options.Edition, options.Original, options.Layout,
                     false, "an import would write nothing", planned, err, status, speller.get())) {
        return status;
    }
    const ImportPlan& plan = planned.Plan;
    PrintFindings(options.Po, planned.Names(), plan, options.Strict, err);
    // Warnings count as failures only with --strict: 0 errors and 2 warnings give 0 failures
    // without it, and 2, so ExitChecksFailed, with it.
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
        std::string Dictionary;
        const CLI::Option* DictionaryOption = nullptr;
    };
    // The options bind to fields of this object, so it must outlive this function; the closures
    // below share its ownership.
    const auto given = std::make_shared<Given>();
    CLI::App* command =
        app.add_subcommand("check", "Run the checks of import without writing, and report warnings as well");
    AddTranslationArguments(*command, given->Arguments, "The game executable");
    command->add_flag("--strict", given->Options.Strict, "Warnings fail as errors do");
    CLI::Option* spell = command->add_flag(
        "--spell", given->Options.Spell,
        "Warn of the Russian words of each translation that the dictionary does not know, with up to 3 "
        "suggestions each (Hunspell's ru_RU, and the personal word list of the Glyphary window)");
    given->DictionaryOption =
        command
            ->add_option("--dictionary", given->Dictionary,
                         "With --spell: spell by this Hunspell dictionary, its .dic or .aff file")
            ->type_name("FILE")
            ->needs(spell);
    // Runs during parsing, when the bound fields have their values. `run` is held by reference, so
    // the caller's object must still exist then.
    command->callback([given, &run] {
        TakeTranslationArguments(given->Arguments, given->Options);
        // Left unset when the option is absent, so that RunCheck can tell no dictionary from a
        // named one.
        if (given->DictionaryOption->count() > 0) {
            given->Options.Dictionary = given->Dictionary;
        }
        run = [given] { return RunCheck(given->Options, std::cerr); };
    });
}

}  // namespace glyphary
