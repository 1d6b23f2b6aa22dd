// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the core suites.
#include "test_support.h"

#include "cp1251.h"

namespace glyphary {

std::string Cp(std::u16string_view text) {
    return Utf16ToCp1251(text);
}

}  // namespace glyphary
