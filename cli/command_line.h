// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows command line split into its arguments by the rules of the C runtime, without SHELL32.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glyphary {

// The arguments of `line`, a command line as GetCommandLineW gives it, split as CommandLineToArgvW
// splits it: the program's name first, up to the next quote when it begins with one (backslashes
// are plain characters there) or else up to the first space or tab; then arguments separated by
// spaces and tabs, in which 2n backslashes before a quote are n backslashes and the quote opens or
// closes a quoted part, 2n+1 backslashes before a quote are n backslashes and a plain quote, and other
// backslashes are plain. Inside a quoted part, two quotes are one plain quote and end the part; three
// quotes are one plain quote and the part goes on. An empty line gives no arguments.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line);

}  // namespace glyphary
