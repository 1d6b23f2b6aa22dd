// SPDX-License-Identifier: GPL-3.0-or-later
// Runs of bytes that stand one for one for other bytes, looked up in a 256-entry table four at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace glyphary {

// The low byte of an entry is what its byte stands for; RunEnds marks the bytes that end a run
// (a marker, a line break, a format run), whose low byte the run never writes.
constexpr std::uint16_t RunEnds = 0x100;
using OneForOneTable = std::array<std::uint16_t, 256>;

// How many of the first `count` bytes of `in` come before the first whose entry has RunEnds; with
// Write, the bytes they stand for go to `out`. Four bytes take one test while none of them ends the
// run, and their four bytes one store.
template <bool Write>
std::size_t OneForOneRun(const OneForOneTable& table, const std::uint8_t* in, std::size_t count,
                         std::uint8_t* out) {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const std::uint16_t c0 = table[in[k]];
        const std::uint16_t c1 = table[in[k + 1]];
        const std::uint16_t c2 = table[in[k + 2]];
        const std::uint16_t c3 = table[in[k + 3]];
        if (((c0 | c1 | c2 | c3) & RunEnds) != 0) {
            break;
        }
        if constexpr (Write) {
            const std::array<std::uint8_t, 4> four = {
                static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(c2),
                static_cast<std::uint8_t>(c3)};
            std::memcpy(out + k, four.data(), four.size());
        }
    }
    for (; k < count; ++k) {
        const std::uint16_t c = table[in[k]];
        if ((c & RunEnds) != 0) {
            break;
        }
        if constexpr (Write) {
            out[k] = static_cast<std::uint8_t>(c);
        }
    }
    return k;
}

}  // namespace glyphary
