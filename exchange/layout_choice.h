// SPDX-License-Identifier: GPL-3.0-or-later
// The layout a conversion goes by, as the PO header and the options name it: new, old or none.
#pragma once

#include <optional>
#include <string>

#include "layout.h"

namespace glyphary {

// The layout a command converts with; none converts nothing.
enum class LayoutChoice { New, Old, None };

// The layout's table; nullptr for none.
const Layout* LayoutOf(LayoutChoice choice);

// "new", "old" or "none", as X-Glyphary-Layout and --layout write it.
const char* LayoutName(LayoutChoice choice);

// The choice that LayoutName gives `name`, or nullopt.
std::optional<LayoutChoice> LayoutNamed(const std::string& name);

}  // namespace glyphary
