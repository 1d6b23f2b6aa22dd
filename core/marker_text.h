// SPDX-License-Identifier: GPL-3.0-or-later
// The markers of the notation as they stand in text: one reader for the display form (what the editor
// shows and EncodeBlock stores) and for the PO form (a PO file's texts, with markers of its own).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace glyphary {

constexpr std::size_t HexMarkerLength = 6;  // "<0xHH>"

// Both readers take the place `p` of a '<' in `text`.

// A marker read at a place in text: how many characters it takes (0 when none begins there) and the
// one or two bytes it stands for.
struct MarkerRead {
    std::size_t Length = 0;
    std::uint8_t Count = 0;  // 1 for "<0xHH>", 2 for a parameter marker
    std::array<std::uint8_t, 2> Bytes{};
};

namespace marker_text_detail {

constexpr int UpperHexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace marker_text_detail

// "<0xHH>" at `p` with upper-case digits, whatever byte it names; which bytes are written so is each
// form's own list (the notation's MarkerTable, the PO form's bytes besides). Defined here, inline, so
// that the notation's loops keep it in registers.
inline MarkerRead ReadHexMarker(std::string_view text, std::size_t p) {
    if (text.size() - p < HexMarkerLength || text[p + 1] != '0' || text[p + 2] != 'x' || text[p + 5] != '>') {
        return {};
    }
    const int high = marker_text_detail::UpperHexValue(text[p + 3]);
    const int low = marker_text_detail::UpperHexValue(text[p + 4]);
    if (high < 0 || low < 0) {
        return {};
    }
    return {HexMarkerLength, 1, {static_cast<std::uint8_t>(high * 16 + low), 0}};
}

// "<0xFA=n>" or "<0xFB=n>" at `p`: one to three digits without a leading zero ("0" alone is one), a
// value of at most 255, ">"; exactly the form DecodeBlock writes and nothing else, so "<0xFA=07>" is
// no marker in either form.
inline MarkerRead ReadParameterMarker(std::string_view text, std::size_t p) {
    if (text.size() - p < 8 || text[p + 1] != '0' || text[p + 2] != 'x' || text[p + 3] != 'F' ||
        text[p + 5] != '=') {
        return {};
    }
    std::uint8_t lead = 0;
    if (text[p + 4] == 'A') {
        lead = 0xFA;
    } else if (text[p + 4] == 'B') {
        lead = 0xFB;
    } else {
        return {};
    }
    std::size_t q = p + 6;
    unsigned value = 0;
    if (text[q] == '0') {
        ++q;
    } else {
        const std::size_t digitsEnd = text.size() - q < 3 ? text.size() : q + 3;
        while (q < digitsEnd && text[q] >= '0' && text[q] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[q] - '0');
            ++q;
        }
        if (q == p + 6 || value > 255) {
            return {};
        }
    }
    if (q >= text.size() || text[q] != '>') {
        return {};
    }
    return {q + 1 - p, 2, {lead, static_cast<std::uint8_t>(value)}};
}

}  // namespace glyphary
