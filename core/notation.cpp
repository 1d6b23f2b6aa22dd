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
// Out of line, so that the common case below stays small where it is inlined.
[[gnu::noinline]] Unit ReadMarkerUnitSlowly(std::string_view text, std::size_t p) {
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

// The value of each character as an upper-case hex digit, NotHex for the others: looked up, not
// branched on, since the digits of the markers in a text follow no pattern a predictor could learn.
constexpr std::uint8_t NotHex = 0x10;
constexpr std::array<std::uint8_t, 256> HexValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (std::size_t c = 0; c < values.size(); ++c) {
        values[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                    : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                           : NotHex;
    }
    return values;
}();

// As ReadMarkerUnitSlowly, for what is not a fixed marker. Where a whole parameter marker would
// fit, "<0xFA=n>" and "<0xFB=n>" are read by computing, not branching: which lead it has and how
// many digits fall at random in a text. The result is tested once.
[[gnu::noinline]] Unit ReadParameterMarkerQuickly(std::string_view text, std::size_t p) {
    constexpr std::size_t LongestMarker = 10;  // "<0xFA=255>"
    if (text.size() - p >= LongestMarker) {
        const auto* s = reinterpret_cast<const std::uint8_t*>(text.data() + p);
        // One to three digits, no leading zero ("0" alone is one), at most 255.
        const unsigned lead = s[4] - unsigned{'A'};  // 0 for 0xFA, 1 for 0xFB
        const unsigned first = s[6] - unsigned{'0'};
        const unsigned second = s[7] - unsigned{'0'};
        const unsigned third = s[8] - unsigned{'0'};
        const auto two = static_cast<unsigned>(second < 10);
        const auto three = two & static_cast<unsigned>(third < 10);
        const unsigned digits = 1 + two + three;
        const unsigned value =
            first * (1 + 9 * two + 90 * three) + second * (two + 9 * three) * two + third * three;
        const unsigned differences = (s[1] ^ unsigned{'0'}) | (s[2] ^ unsigned{'x'}) |
                                     (s[3] ^ unsigned{'F'}) | (s[5] ^ unsigned{'='}) |
                                     (s[6 + digits] ^ unsigned{'>'}) | static_cast<unsigned>(lead > 1) |
                                     static_cast<unsigned>(first > 9) |
                                     (static_cast<unsigned>(first == 0) & static_cast<unsigned>(digits > 1)) |
                                     static_cast<unsigned>(value > 255);
        if (differences == 0) {
            return Unit{
                7 + digits, 2, {static_cast<std::uint8_t>(ParamA + lead), static_cast<std::uint8_t>(value)}};
        }
    }
    return ReadMarkerUnitSlowly(text, p);
}

// As ReadMarkerUnitSlowly. A fixed marker, the most common unit by far, is told by one test of
// the differences of its six characters from the shape, which almost always comes out the same way.
inline Unit ReadMarkerUnit(std::string_view text, std::size_t p, const ByteKinds& kinds) {
    if (text.size() - p >= FixedMarkerLength) {
        const auto* s = reinterpret_cast<const std::uint8_t*>(text.data() + p);
        const unsigned high = HexValues[s[3]];
        const unsigned low = HexValues[s[4]];
        const auto byte = static_cast<std::uint8_t>(high * 16 + low);
        const unsigned differences =
            (s[1] ^ unsigned{'0'}) | (s[2] ^ unsigned{'x'}) | (s[5] ^ unsigned{'>'}) |
            ((high | low) & NotHex) |
            (static_cast<unsigned>(kinds.Kind[byte]) ^ static_cast<unsigned>(ByteKind::Fixed));
        if (differences == 0) {
            return Unit{FixedMarkerLength, 1, {byte, 0}};
        }
    }
    return ReadParameterMarkerQuickly(text, p);
}

// The unit at `p` (< text.size()), which is '<' or CR. EncodeBlock and EncodedLength both read text
// through this, so the meter always counts exactly what the store writes.
inline Unit ReadUnit(std::string_view text, std::size_t p, const ByteKinds& kinds) {
    if (text[p] == '<') {
        return ReadMarkerUnit(text, p, kinds);
    }
    // The editor's line break: CR and whatever follows it are never stored. At the very end of the
    // text the length reaches one past it, which the callers treat as the end.
    return Unit{2, 0, {0, 0}};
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
    out = std::copy_n(start.data(), start.size(), out);
    // Every digit is written and the text moves on past those that count: how many digits a
    // parameter has follows no pattern that a branch on it could learn.
    *out = static_cast<char>('0' + value / 100);
    out += static_cast<std::size_t>(value >= 100);
    *out = static_cast<char>('0' + value / 10 % 10);
    out += static_cast<std::size_t>(value >= 10);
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

// Typed text is read a stretch at a time, small enough that a stretch's bytes and the places of its
// units stay in the first-level cache between the two passes over it. The places are offsets into
// the stretch, so they fit in 16 bits.
constexpr std::size_t TypedStretch = 2048;

// The characters at which a stretch's plain run ends, 1 for each and 0 for the rest: for the meter
// the starts of units ('<' and CR), for the store those and '*', which stores 0x00 and so is the
// one plain character that the store does not copy as it stands.
using StopTable = std::array<std::uint8_t, 256>;

constexpr StopTable StopsAt(std::string_view stops) {
    StopTable table{};
    for (const char c : stops) {
        table[static_cast<std::uint8_t>(c)] = 1;
    }
    return table;
}

constexpr StopTable MeterStops = StopsAt("<\r");
constexpr StopTable StoreStops = StopsAt("<\r*");

// The places of the stops in chars[0, size), in `stops`; the number of them is returned. Every
// place is stored and the count moves on by the table's value, so that a character costs no branch
// whether or not it stops a run.
std::size_t FindStops(const StopTable& table, const std::uint8_t* chars, std::size_t size,
                      std::uint16_t* stops) {
    std::size_t found = 0;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < size; ++k) {
        stops[found] = static_cast<std::uint16_t>(k);
        found += table[chars[k]];
    }
    return found;
}

// The step of CopyRun: a run of plain characters between two units is this long or shorter but for
// a few, at the share of markers the game's text has.
constexpr std::size_t RunCopy = 64;

// Copies `count` bytes, and up to RunCopy - 1 more after them, in whole steps: a run's length falls
// at random, and a copy that branches on it, as memcpy does by size, would mispredict at most runs.
inline void CopyRun(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    for (std::size_t k = 0; k < count; k += RunCopy) {
        std::memcpy(to + k, from + k, RunCopy);
    }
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
    const ByteKinds& kinds = Kinds();
    const std::size_t limit = block.Size - 1;
    std::size_t written = 0;
    std::size_t p = 0;

    // While a whole stretch of text lies ahead with some to spare and its bytes fit with room to
    // spare (its n characters stand for at most n + 1 bytes: a parameter marker may begin on its
    // last one), the runs between its stops are copied into the block as they stand, with the
    // bytes of the units and of the '*'s between them. What the copies write past a run's end is
    // overwritten by what follows, or zeroed at the end.
    std::array<std::uint16_t, TypedStretch>
        stops;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    while (text.size() - p >= TypedStretch + RunCopy && limit - written > TypedStretch + RunCopy) {
        const std::uint8_t* in = chars + p;
        const std::size_t found = FindStops(StoreStops, in, TypedStretch, stops.data());
        std::uint8_t* out = data + written;
        std::size_t w = 0;
        std::size_t run = 0;  // where the run of plain characters before the next stop begins
        for (std::size_t s = 0; s < found; ++s) {
            const std::size_t k = stops[s];
            if (k < run) {
                continue;  // inside the unit before, as the character after a CR
            }
            CopyRun(out + w, in + run, k - run);
            w += k - run;
            if (in[k] == '*') {
                out[w++] = 0x00;
                run = k + 1;
                continue;
            }
            const Unit unit = ReadUnit(text, p + k, kinds);
            out[w] = unit.Bytes[0];
            out[w + 1] = unit.Bytes[1];
            w += unit.Count;
            run = k + unit.Length;
        }
        if (run < TypedStretch) {
            CopyRun(out + w, in + run, TypedStretch - run);
            w += TypedStretch - run;
            run = TypedStretch;
        }
        written += w;
        p += run;
    }

    // The rest, near the limit: a run at a time, as far as the limit lets it.
    while (p < text.size() && written < limit) {
        const std::size_t room = std::min(text.size() - p, limit - written);
        const std::uint8_t* in = chars + p;
        std::uint8_t* out = data + written;
        std::size_t k = 0;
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
        const Unit unit = ReadUnit(text, p, kinds);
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
    const ByteKinds& kinds = Kinds();
    std::array<std::uint16_t, TypedStretch>
        starts;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    // Every character counts one; each unit then counts its bytes in place of its characters. A CR
    // at the very end takes only the one character there is.
    std::size_t count = text.size();
    std::size_t unitEnd = 0;  // a unit that begins before this lies inside the one read last
    for (std::size_t from = 0; from < text.size(); from += TypedStretch) {
        const std::size_t size = std::min(TypedStretch, text.size() - from);
        const std::size_t found = FindStops(MeterStops, chars + from, size, starts.data());
        for (std::size_t s = 0; s < found; ++s) {
            const std::size_t p = from + starts[s];
            if (p < unitEnd) {
                continue;
            }
            const Unit unit = ReadUnit(text, p, kinds);
            count = count + unit.Count - std::min(unit.Length, text.size() - p);
            unitEnd = p + unit.Length;
        }
    }
    return static_cast<std::uint32_t>(count);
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
