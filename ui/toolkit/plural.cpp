// SPDX-License-Identifier: GPL-3.0-or-later
// The Russian form of a word after a count.
#include "plural.h"

namespace glyphary {

QString RussianForm(std::uint64_t n, QStringView one, QStringView few, QStringView many) {
    const std::uint64_t lastTwo = n % 100;
    const std::uint64_t last = n % 10;
    // 11-14 take the form of the many however they end.
    if (lastTwo >= 11 && lastTwo <= 14) {
        return many.toString();
    }
    if (last == 1) {
        return one.toString();
    }
    return (last >= 2 && last <= 4 ? few : many).toString();
}

QString CountOf(std::uint64_t n, QStringView one, QStringView few, QStringView many) {
    return QString::number(n) + u' ' + RussianForm(n, one, few, many);
}

}  // namespace glyphary
