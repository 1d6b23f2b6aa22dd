// SPDX-License-Identifier: GPL-3.0-or-later
// A count of the allocations the benchmark program makes through operator new.
#pragma once

#include <cstdint>

namespace glyphary {

// How many times operator new has been called in this process so far.
std::uint64_t AllocationCount();

}  // namespace glyphary
