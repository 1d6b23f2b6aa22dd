// SPDX-License-Identifier: GPL-3.0-or-later
// The layout choices and their names.
#include "layout_choice.h"

namespace glyphary {

// Maps a layout choice to its table and its name, and a name back to its choice. LayoutNamed
// compares against LayoutName, so each spelling stands in one place.
const Layout* LayoutOf(LayoutChoice choice) {
    switch (choice) {
        case LayoutChoice::New:
            return &NewLayout;
        case LayoutChoice::Old:
            return &OldLayout;
        case LayoutChoice::None:
            break;
    }
    return nullptr;
}

const char* LayoutName(LayoutChoice choice) {
    switch (choice) {
        case LayoutChoice::New:
            return "new";
        case LayoutChoice::Old:
            return "old";
        case LayoutChoice::None:
            break;
    }
    return "none";
}

std::optional<LayoutChoice> LayoutNamed(const std::string& name) {
    // A new choice must join this list too, or its name is not found. The match is exact: "New"
    // gives nullopt.
    for (const LayoutChoice choice : {LayoutChoice::New, LayoutChoice::Old, LayoutChoice::None}) {
        if (name == LayoutName(choice)) {
            return choice;
        }
    }
    return std::nullopt;
}

}  // namespace glyphary
