// SPDX-License-Identifier: GPL-3.0-or-later
// Runs of bytes that stand one for one for other bytes, looked up in a 256-entry table four at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace glyphary {

// The low byte of an entry is what its byte stands for; RunEnds marks the bytes that end a run
// (a marker, a line break, a format run), whose low byte the run never writes.
constexpr std::uint16_t RunEnds = 0x100;
using OneForOneTable = std::array<std::uint16_t, 256>;

// A table in the form that the writing runs read: for each of the four places of a group of four
// bytes, what every byte stands for already shifted to its place, and LaneRunEnds for the bytes that
// end a run. The four entries of a group then combine by three ORs into the word that is stored and
// the test of the group, with no shifts between the lookups and the store.
constexpr std::uint64_t LaneRunEnds = std::uint64_t{1} << 32;
struct OneForOneLanes {
    std::array<std::array<std::uint64_t, 256>, 4> Lane;
};

// Where the byte of each place of a group stands in the stored word: the first byte in memory is the
// low byte of a word where words are little-endian, the high byte elsewhere.
constexpr std::size_t PlaceShift(std::size_t place) {
    return 8 * (std::endian::native == std::endian::little ? place : 3 - place);
}

inline OneForOneLanes LanesOf(const OneForOneTable& table) {
    OneForOneLanes lanes{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        const std::uint64_t ends = (table[b] & RunEnds) != 0 ? LaneRunEnds : 0;
        for (std::size_t place = 0; place < lanes.Lane.size(); ++place) {
            lanes.Lane[place][b] =
                (std::uint64_t{static_cast<std::uint8_t>(table[b])} << PlaceShift(place)) | ends;
        }
    }
    return lanes;
}

// How many of the first `count` bytes of `in` come before the first whose entry has RunEnds. Four
// bytes take one test while none of them ends the run, reading only the entries' flags.
inline std::size_t OneForOneRun(const OneForOneTable& table, const std::uint8_t* in, std::size_t count) {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        if (((table[in[k]] | table[in[k + 1]] | table[in[k + 2]] | table[in[k + 3]]) & RunEnds) != 0) {
            break;
        }
    }
    while (k < count && (table[in[k]] & RunEnds) == 0) {
        ++k;
    }
    return k;
}

// The same run, and the bytes that its bytes stand for written to `out`: four bytes a store.
inline std::size_t OneForOneRun(const OneForOneLanes& lanes, const std::uint8_t* in, std::size_t count,
                                std::uint8_t* out) {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const std::uint64_t four = lanes.Lane[0][in[k]] | lanes.Lane[1][in[k + 1]] |
                                   lanes.Lane[2][in[k + 2]] | lanes.Lane[3][in[k + 3]];
        if ((four & LaneRunEnds) != 0) {
            break;
        }
        const auto word = static_cast<std::uint32_t>(four);
        std::memcpy(out + k, &word, sizeof word);
    }
    for (; k < count; ++k) {
        const std::uint64_t one = lanes.Lane[0][in[k]];
        if ((one & LaneRunEnds) != 0) {
            break;
        }
        out[k] = static_cast<std::uint8_t>(one >> PlaceShift(0));
    }
    return k;
}

}  // namespace glyphary
