// SPDX-License-Identifier: GPL-3.0-or-later
// The options that several commands of glyphary-cli declare alike: --edition, --layout and --original.
#pragma once

#include <optional>
#include <string>

#include "block_table.h"
#include "layout_choice.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace glyphary {

// --edition on `command`, into `edition`: "a" or "acd", left as it is when not given.
void AddEdition(CLI::App& command, std::string& edition);

// The edition that --edition named; nullopt for "", where the file name decides.
std::optional<GameEdition> EditionOf(const std::string& edition);

// --layout on `command`, into `layout`, with the help text `what`: new, old or none.
CLI::Option* AddLayout(CLI::App& command, std::string& layout, const char* what);

// The layout that `option` was given, or nullopt when it was left out.
std::optional<LayoutChoice> GivenLayout(const CLI::Option* option, const std::string& layout);

// --original FILE on `command`, into `original`, with the help text `what`.
CLI::Option* AddOriginal(CLI::App& command, std::string& original, const char* what);

// The file that `option` was given, or nullopt when it was left out.
std::optional<std::string> GivenOriginal(const CLI::Option* option, const std::string& original);

// What import and check take alike: EXE and PO, --layout, --edition and --original, as CLI11 fills
// them, and the options to read them back by.
struct TranslationArguments {
    std::string Exe;
    std::string Po;
    std::string Edition;
    std::string Layout;
    std::string Original;
    const CLI::Option* LayoutOption = nullptr;
    const CLI::Option* OriginalOption = nullptr;
};

// Declares them on `command`; `exeWhat` is EXE's help text. The command's own flags follow them.
void AddTranslationArguments(CLI::App& command, TranslationArguments& given, const char* exeWhat);

// Puts what the command line gave into import's or check's options.
template <typename Options>
void TakeTranslationArguments(const TranslationArguments& given, Options& options) {
    options.Exe = given.Exe;
    options.Po = given.Po;
    options.Edition = EditionOf(given.Edition);
    options.Layout = GivenLayout(given.LayoutOption, given.Layout);
    options.Original = GivenOriginal(given.OriginalOption, given.Original);
}

}  // namespace glyphary
