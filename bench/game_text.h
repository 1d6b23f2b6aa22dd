// SPDX-License-Identifier: GPL-3.0-or-later
// Game text varied for the benchmarks, so that no run meets the bytes of another.
#pragma once

#include <cstddef>
#include <functional>

#include "block_table.h"
#include "synthetic_exe.h"

namespace glyphary {

// Every block of `edition` in `image` with its Latin letters moved on in the alphabet by
// `stepOfRow(row)`, as a translation would change them; the letter of a printf directive and a
// marker's parameter stay.
void TurnLetters(testkit::Bytes& image, GameEdition edition,
                 const std::function<int(std::size_t row)>& stepOfRow);

}  // namespace glyphary
