// SPDX-License-Identifier: GPL-3.0-or-later
// The Russian form of a word after a count, for every window line that counts something.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringView>

namespace glyphary {

// The form of a word (or of words that agree with it) after the count `n`: `one` after 1, 21, 31,
// 101...; `few` after 2-4, 22-24, 102-104...; `many` after 0, 5-20, 25-30, 111-114 and the rest.
QString RussianForm(std::uint64_t n, QStringView one, QStringView few, QStringView many);

// "n " and RussianForm(n, ...): "1 блок", "2 блока", "5 блоков", "21 блок", "111 блоков".
QString CountOf(std::uint64_t n, QStringView one, QStringView few, QStringView many);

}  // namespace glyphary
