// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows command line split into its arguments by the rules of the C runtime, without SHELL32.
#include "command_line.h"

#include <cstddef>

namespace glyphary {

namespace {

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
    std::vector<std::wstring> arguments;
    if (line.empty()) {
        return arguments;
    }
    std::size_t at = 0;
    std::wstring name;
    if (line[0] == L'"') {
        const std::size_t close = line.find(L'"', 1);
        name = line.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1);
        at = close == std::wstring_view::npos ? line.size() : close + 1;
    } else {
        while (at < line.size() && !IsBlank(line[at])) {
            ++at;
        }
        name = line.substr(0, at);
    }
    arguments.push_back(std::move(name));

    // `quotes` counts the quotes of a run as the system does: 1 inside a quoted part, 0 outside, and
    // every third quote of a run is a plain one.
    int quotes = 0;
    std::size_t backslashes = 0;
    bool inArgument = false;
    std::wstring argument;
    while (at < line.size()) {
        const wchar_t c = line[at];
        if (IsBlank(c) && quotes == 0) {
            if (inArgument) {
                arguments.push_back(std::move(argument));
                argument.clear();
                inArgument = false;
            }
            backslashes = 0;
            ++at;
            continue;
        }
        inArgument = true;
        if (c == L'\\') {
            argument.push_back(c);
            ++backslashes;
            ++at;
            continue;
        }
        if (c != L'"') {
            argument.push_back(c);
            backslashes = 0;
            ++at;
            continue;
        }
        // A quote after backslashes: half of them stay, and an odd one makes the quote plain.
        argument.resize(argument.size() - (backslashes + 1) / 2);
        if (backslashes % 2 == 0) {
            ++quotes;
        } else {
            argument.push_back(L'"');
        }
        backslashes = 0;
        ++at;
        for (; at < line.size() && line[at] == L'"'; ++at) {
            if (++quotes == 3) {
                argument.push_back(L'"');
                quotes = 0;
            }
        }
        if (quotes == 2) {
            quotes = 0;
        }
    }
    if (inArgument) {
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace glyphary
