// SPDX-License-Identifier: GPL-3.0-or-later
// The options that several commands of glyphary-cli declare alike, and the names they take.
#include "command_options.h"

#include <map>

#include <CLI/CLI.hpp>

namespace glyphary {

namespace {

// Declares the options that commands share and turns their parsed text into optional values. The
// Add functions bind options to the caller's strings, which must live until parsing ends;
// EditionOf and the Given functions are for use after it, and return nullopt for an option left
// out. The keys of both maps must match the words in the IsMember checks, since at() throws on any
// other.
const std::map<std::string, GameEdition> Editions = {{"a", GameEdition::EditionA},
                                                     {"acd", GameEdition::EditionAcd}};
const std::map<std::string, LayoutChoice> Layouts = {
    {"new", LayoutChoice::New}, {"old", LayoutChoice::Old}, {"none", LayoutChoice::None}};

}  // namespace

void AddEdition(CLI::App& command, std::string& edition) {
    command
        .add_option("--edition", edition,
                    "Read EXE at the offsets of this edition (a: A.EXE, acd: ACD.EXE); by default the file "
                    "name decides: ACD.EXE in any letter case (and its backup ACD.EXE.bak), else A.EXE")
        ->check(CLI::IsMember({"a", "acd"}));
}

std::optional<GameEdition> EditionOf(const std::string& edition) {
    // Only "a" and "acd" pass the check, so an empty string means the option was not given.
    if (edition.empty()) {
        return std::nullopt;
    }
    return Editions.at(edition);
}

CLI::Option* AddLayout(CLI::App& command, std::string& layout, const char* what) {
    return command.add_option("--layout", layout, what)->check(CLI::IsMember({"new", "old", "none"}));
}

std::optional<LayoutChoice> GivenLayout(const CLI::Option* option, const std::string& layout) {
    // The count decides, since "none" is a choice of its own and differs from no --layout at all.
    if (option->count() == 0) {
        return std::nullopt;
    }
    return Layouts.at(layout);
}

CLI::Option* AddOriginal(CLI::App& command, std::string& original, const char* what) {
    return command.add_option("--original", original, what)->type_name("FILE");
}

std::optional<std::string> GivenOriginal(const CLI::Option* option, const std::string& original) {
    if (option->count() == 0) {
        return std::nullopt;
    }
    return original;
}

void AddTranslationArguments(CLI::App& command, TranslationArguments& given, const char* exeWhat) {
    command.add_option("EXE", given.Exe, exeWhat)->required();
    command.add_option("PO", given.Po, "The PO file with the translations; - for standard input")->required();
    // The option pointers are kept because GivenLayout and GivenOriginal need their counts later;
    // the edition needs none, as EditionOf goes by the empty string.
    given.LayoutOption = AddLayout(command, given.Layout,
                                   "Turn Russian letters into game codes by this layout (default: the PO "
                                   "file's X-Glyphary-Layout, else new)");
    AddEdition(command, given.Edition);
    given.OriginalOption =
        AddOriginal(command, given.Original,
                    "The executable as it was before any translation, whose texts a msgid may be; by default "
                    "EXE.bak when it exists and holds every block");
}

}  // namespace glyphary
