// SPDX-License-Identifier: GPL-3.0-or-later
// The marker notation: decoding a block for display, encoding typed text back, and counting it.
#include "notation.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "marker_text.h"

namespace glyphary {

const std::array<FixedMarker, 14> MarkerTable = {{
    {0x08, "<0x08>"},
    {0x09, "<0x09>"},
    {0x0A, "<0x0A>"},
    {0x0D, "<0x0D>"},
    {0x60, "<0x60>"},
    {0xC0, "<0xC0>"},
    {0xD4, "<0xD4>"},
    {0xD6, "<0xD6>"},
    {0xD8, "<0xD8>"},
    {0xF8, "<0xF8>"},
    {0xFC, "<0xFC>"},
    {0xFD, "<0xFD>"},
    {0xFE, "<0xFE>"},
    {0xFF, "<0xFF>"},
}};

namespace {

constexpr std::uint8_t ParamA = 0xFA;
constexpr std::uint8_t ParamB = 0xFB;
constexpr std::size_t FixedMarkerLength = HexMarkerLength;

// How DecodeBlock writes each byte.
enum class ByteKind : std::uint8_t { Plain, Zero, Fixed, Parameter };

struct ByteKinds {
    std::array<ByteKind, 256> Kind{};
};

const ByteKinds& Kinds() {
    static const ByteKinds kinds = [] {
        ByteKinds k;
        k.Kind.fill(ByteKind::Plain);
        k.Kind[0x00] = ByteKind::Zero;
        for (const FixedMarker& marker : MarkerTable) {
            k.Kind[marker.Byte] = ByteKind::Fixed;
        }
        k.Kind[ParamA] = ByteKind::Parameter;
        k.Kind[ParamB] = ByteKind::Parameter;
        return k;
    }();
    return kinds;
}

// The characters DecodeBlock writes for a byte and how many of them count, in one word that one
// load reads: the characters in its first six bytes as they lie in memory, the count in its last
// (0 for the lead byte of a parameter pair, which is written together with its parameter).
using ShownByte = std::uint64_t;
constexpr unsigned CountShift = std::endian::native == std::endian::little ? 56 : 0;

constexpr std::size_t CountOf(ShownByte entry) {
    return static_cast<std::uint8_t>(entry >> CountShift);
}

struct ShownBytes {
    std::array<ShownByte, 256> Byte{};
};

const ShownBytes& Shown() {
    static const ShownBytes shown = [] {
        constexpr std::string_view Hex = "0123456789ABCDEF";
        ShownBytes table;
        for (std::size_t b = 0; b < table.Byte.size(); ++b) {
            std::array<char, sizeof(ShownByte)> text{};
            std::size_t count = 0;
            switch (Kinds().Kind[b]) {
                case ByteKind::Plain:
                    text[0] = static_cast<char>(b);
                    count = 1;
                    break;
                case ByteKind::Zero:
                    text[0] = '*';
                    count = 1;
                    break;
                case ByteKind::Fixed:
                    text = {'<', '0', 'x', Hex[b >> 4], Hex[b & 0x0F], '>', '\0', '\0'};
                    count = FixedMarkerLength;
                    break;
                case ByteKind::Parameter:
                    break;
            }
            text.back() = static_cast<char>(count);
            std::memcpy(&table.Byte[b], text.data(), text.size());
        }
        return table;
    }();
    return shown;
}

// One unit of typed text: the bytes it stands for and how many characters it takes; Count is 0 for a
// skipped CR pair, 2 for a parameter marker, 1 otherwise. The shape of a marker read from text.
using Unit = MarkerRead;

// A unit that begins with '<': a fixed marker (the byte of "<0xHH>" is in MarkerTable), a parameter
// marker, or the plain character; read by the one marker reader the PO form reads through too.
Unit ReadMarkerUnit(std::string_view text, std::size_t p) {
    Unit unit = ReadHexMarker(text, p);
    if (unit.Length == 0) {
        unit = ReadParameterMarker(text, p);
        if (unit.Length > 0) {
            return unit;
        }
    } else if (Kinds().Kind[unit.Bytes[0]] == ByteKind::Fixed) {
        return unit;
    }
    return Unit{1, 1, {'<', 0}};
}

// The unit at `p` (< text.size()). EncodeBlock and EncodedLength both read text through this, so the
// meter always counts exactly what the store writes. Kept small so that plain characters stay cheap.
inline Unit ReadUnit(std::string_view text, std::size_t p) {
    const char c = text[p];
    if (c == '<') {
        return ReadMarkerUnit(text, p);
    }
    if (c == '\r') {
        // The editor's line break: CR and whatever follows it are never stored. At the very end of
        // the text the length reaches one past it, which the callers treat as the end.
        return Unit{2, 0, {0, 0}};
    }
    return Unit{1, 1, {c == '*' ? std::uint8_t{0x00} : static_cast<std::uint8_t>(c), 0}};
}

// What a character of typed text outside a marker stands for: the low byte is the byte it stores
// ('*' stores 0x00, every other character itself), and UnitStart marks '<' and CR, which begin a
// unit of their own that ReadUnit reads.
constexpr std::uint16_t UnitStart = 0x100;
using TypedTable = std::array<std::uint16_t, 256>;

const TypedTable& TypedChars() {
    static const TypedTable chars = [] {
        TypedTable table{};
        for (std::size_t c = 0; c < table.size(); ++c) {
            table[c] = static_cast<std::uint16_t>(c);
        }
        table['*'] = 0x00;
        table['<'] |= UnitStart;
        table['\r'] |= UnitStart;
        return table;
    }();
    return chars;
}

// "<0xFA=" or "<0xFB=", the parameter in decimal, ">".
char* AppendParameterMarker(char* out, std::uint8_t lead, unsigned value) {
    const std::string_view start = lead == ParamA ? "<0xFA=" : "<0xFB=";
    out = std::copy(start.begin(), start.end(), out);
    if (value >= 100) {
        *out++ = static_cast<char>('0' + value / 100);
    }
    if (value >= 10) {
        *out++ = static_cast<char>('0' + value / 10 % 10);
    }
    *out++ = static_cast<char>('0' + value % 10);
    *out++ = '>';
    return out;
}

// The number of characters DecodeBlock writes for bytes `from` to `shown` - 1 of `data`.
std::size_t ShownLength(const ShownBytes& table, const std::uint8_t* data, std::size_t from,
                        std::size_t shown) {
    std::size_t length = 0;
    for (std::size_t i = from; i < shown; ++i) {
        const std::size_t count = CountOf(table.Byte[data[i]]);
        length += count;
        if (count == 0) {
            const std::uint8_t value = data[++i];  // the parameter, at most the terminator
            length += 7 + static_cast<std::size_t>(value >= 10) + static_cast<std::size_t>(value >= 100);
        }
    }
    return length;
}

}  // namespace

std::string DecodeBlock(const TextBlock& block) {
    if (block.Size < 2 || !block.Data) {
        return {};
    }
    const std::uint8_t* data = block.Data;
    const std::size_t shown = block.Size - 1;  // the terminator is read only as a parameter
    const ShownBytes& table = Shown();

    // One pass, a stretch of the block at a time, into a buffer with room for the stretch's worst
    // case (six characters a byte, a pair that starts on its last byte ten, the spill of the last
    // copy): every byte's eight characters are copied and the text moves on by the ones that count,
    // so that a marker takes the same path as a letter and only a parameter pair branches; the
    // stretch is then appended. Text of the game's kind takes 1.25-1.3 characters a byte, so a
    // reservation of 1.5 holds it in one allocation; text with more markers than that is counted
    // exactly for the rest of the block once, when a stretch finds no room, and gets exactly that.
    constexpr std::size_t Stretch = 512;
    std::array<char, Stretch * FixedMarkerLength + 16>
        buffer;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    std::string text;
    text.reserve(shown + shown / 2 + 16);
    std::size_t i = 0;
    while (i < shown) {
        const std::size_t end = std::min(shown, i + Stretch);
        char* out = buffer.data();
        for (; i < end; ++i) {
            const ShownByte entry = table.Byte[data[i]];
            std::memcpy(out, &entry, sizeof entry);  // the count lands past what counts: overwritten
            const std::size_t count = CountOf(entry);
            out += count;
            if (count == 0) {
                out = AppendParameterMarker(out, data[i], data[i + 1]);  // i + 1 <= Size - 1
                ++i;
            }
        }
        const auto length = static_cast<std::size_t>(out - buffer.data());
        if (text.size() + length > text.capacity()) {
            text.reserve(text.size() + length + ShownLength(table, data, i, shown));
        }
        text.append(buffer.data(), length);
    }
    // Text much plainer than the game's (under 1.2 characters a byte) gives back the room it left.
    if (text.capacity() > text.size() + text.size() / 4 + 64) {
        text.shrink_to_fit();
    }
    return text;
}

void EncodeBlock(std::string_view text, TextBlock& block) {
    if (block.Size == 0 || !block.Data) {
        return;
    }
    std::uint8_t* data = block.Data;
    const auto* chars = reinterpret_cast<const std::uint8_t*>(text.data());
    const TypedTable& typed = TypedChars();
    const std::size_t limit = block.Size - 1;
    std::size_t written = 0;
    std::size_t p = 0;
    while (p < text.size() && written < limit) {
        // Characters that stand for one byte each, as far as the limit lets them: one index for
        // the text and the block alike, so that a character costs a lookup, a test and a store.
        const std::size_t room = std::min(text.size() - p, limit - written);
        const std::uint8_t* in = chars + p;
        std::uint8_t* out = data + written;
        std::size_t k = 0;
#pragma GCC unroll 4
        for (; k < room; ++k) {
            const std::uint16_t entry = typed[in[k]];
            if ((entry & UnitStart) != 0) {
                break;
            }
            out[k] = static_cast<std::uint8_t>(entry);
        }
        p += k;
        written += k;
        if (k == room) {
            continue;
        }
        const Unit unit = ReadUnit(text, p);
        if (unit.Count > 0) {
            data[written++] = unit.Bytes[0];
            if (unit.Count > 1 && written < limit) {  // else only the lead byte finds a place
                data[written++] = unit.Bytes[1];
            }
        }
        p += unit.Length;
    }
    // Every byte before `written` was just written; zeroing only the rest keeps this one pass.
    std::memset(data + written, 0, block.Size - written);
}

std::uint32_t EncodedLength(std::string_view text) {
    const auto* chars = reinterpret_cast<const std::uint8_t*>(text.data());
    const TypedTable& typed = TypedChars();
    std::uint32_t count = 0;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t room = text.size() - p;
        const std::uint8_t* in = chars + p;
        std::size_t k = 0;
#pragma GCC unroll 4
        for (; k < room; ++k) {
            if ((typed[in[k]] & UnitStart) != 0) {
                break;
            }
        }
        count += static_cast<std::uint32_t>(k);
        p += k;
        if (k == room) {
            break;
        }
        const Unit unit = ReadUnit(text, p);
        count += unit.Count;
        p += unit.Length;
    }
    return count;
}

void StoreBlockText(std::string_view text, TextBlock& block) {
    if (block.Size == 0 || !block.Data) {
        return;
    }
    if (text == DecodeBlock(block)) {
        // Unedited: the notation cannot tell 0x2A from 0x00 or a spelled marker from its byte, so
        // encoding the shown text would change bytes the user never touched.
        block.Data[block.Size - 1] = 0x00;
        return;
    }
    EncodeBlock(text, block);
}

bool IsFixedMarkerByte(std::uint8_t byte) {
    return std::any_of(MarkerTable.begin(), MarkerTable.end(),
                       [byte](const FixedMarker& marker) { return marker.Byte == byte; });
}

}  // namespace glyphary
