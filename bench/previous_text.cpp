// SPDX-License-Identifier: GPL-3.0-or-later
// The previous release's text loops (four bytes a test), kept as the baseline of the text benchmarks.
#include "previous_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "marker_text.h"
#include "notation.h"

namespace glyphary::previous {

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

// The characters DecodeBlock writes for a byte, padded to eight, and how many of them count: 0 for
// the lead byte of a parameter pair, which is written together with its parameter.
struct alignas(16) ShownByte {  // sixteen bytes, so that a byte finds its entry by a shift
    std::array<char, 8> Text;
    std::uint8_t Length;
};

struct ShownBytes {
    std::array<ShownByte, 256> Byte{};
};

const ShownBytes& Shown() {
    static const ShownBytes shown = [] {
        constexpr std::string_view Hex = "0123456789ABCDEF";
        ShownBytes table;
        for (std::size_t b = 0; b < table.Byte.size(); ++b) {
            ShownByte& entry = table.Byte[b];
            switch (Kinds().Kind[b]) {
                case ByteKind::Plain:
                    entry.Text[0] = static_cast<char>(b);
                    entry.Length = 1;
                    break;
                case ByteKind::Zero:
                    entry.Text[0] = '*';
                    entry.Length = 1;
                    break;
                case ByteKind::Fixed:
                    entry.Text = {'<', '0', 'x', Hex[b >> 4], Hex[b & 0x0F], '>', '\0', '\0'};
                    entry.Length = FixedMarkerLength;
                    break;
                case ByteKind::Parameter:
                    entry.Length = 0;
                    break;
            }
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

// The one character DecodeBlock writes for a byte shown as one (the byte itself, or "*" for zero);
// RunEnds marks the bytes shown as a marker.
const OneForOneTable& ShownChars() {
    static const OneForOneTable chars = [] {
        OneForOneTable table{};
        for (std::size_t b = 0; b < table.size(); ++b) {
            const ShownByte& shown = Shown().Byte[b];
            table[b] = shown.Length == 1 ? static_cast<std::uint8_t>(shown.Text[0]) : RunEnds;
        }
        return table;
    }();
    return chars;
}

// What a character of typed text outside a marker stands for: the low byte is the byte it stores
// ('*' stores 0x00, every other character itself), and RunEnds marks '<' and CR, which begin a
// unit of their own that ReadUnit reads.
const OneForOneTable& TypedChars() {
    static const OneForOneTable chars = [] {
        OneForOneTable table{};
        for (std::size_t c = 0; c < table.size(); ++c) {
            table[c] = static_cast<std::uint16_t>(c);
        }
        table['*'] = 0x00;
        table['<'] |= RunEnds;
        table['\r'] |= RunEnds;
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
        const std::uint8_t count = table.Byte[data[i]].Length;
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
    const OneForOneTable& single = ShownChars();

    // One pass, a stretch of the block at a time, into a buffer with room for the stretch's worst
    // case (six characters a byte, a pair that starts on its last byte ten, the spill of the last
    // copy): bytes shown as one character go four at a time, every other byte is copied as its eight
    // characters and the text moves on by the ones that count, and the stretch is appended. Text of
    // the game's kind takes 1.25-1.3 characters a byte, so a reservation of 1.5 holds it in one
    // allocation; text with more markers than that is counted exactly for the rest of the block
    // once, when a stretch finds no room, and gets exactly that.
    constexpr std::size_t Stretch = 512;
    std::array<char, Stretch * FixedMarkerLength + 16>
        buffer;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    std::string text;
    text.reserve(shown + shown / 2 + 16);
    std::size_t i = 0;
    while (i < shown) {
        const std::size_t end = std::min(shown, i + Stretch);
        char* out = buffer.data();
        while (i < end) {
            const std::size_t run =
                OneForOneRun<true>(single, data + i, end - i, reinterpret_cast<std::uint8_t*>(out));
            i += run;
            out += run;
            if (i == end) {
                break;
            }
            const ShownByte& byte = table.Byte[data[i]];
            std::memcpy(out, byte.Text.data(), byte.Text.size());
            out += byte.Length;
            if (byte.Length == 0) {
                out = AppendParameterMarker(out, data[i], data[i + 1]);  // i + 1 <= Size - 1
                ++i;
            }
            ++i;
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
    const OneForOneTable& typed = TypedChars();
    const std::size_t limit = block.Size - 1;
    std::size_t written = 0;
    std::size_t p = 0;
    while (p < text.size() && written < limit) {
        // Most of a text: characters that stand for one byte each, as far as the limit lets them.
        const std::size_t run =
            OneForOneRun<true>(typed, chars + p, std::min(text.size() - p, limit - written), data + written);
        p += run;
        written += run;
        if (p == text.size() || written == limit) {
            break;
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
    const OneForOneTable& typed = TypedChars();
    std::uint32_t count = 0;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t run = OneForOneRun<false>(typed, chars + p, text.size() - p, nullptr);
        count += static_cast<std::uint32_t>(run);
        p += run;
        if (p == text.size()) {
            break;
        }
        const Unit unit = ReadUnit(text, p);
        count += unit.Count;
        p += unit.Length;
    }
    return count;
}

namespace {

// What each byte becomes in one direction of one layout. The table is filled from the highest index
// down, so that the lowest index whose comparison succeeds wins, as in a search from index 0 up.
std::array<std::uint8_t, 256> ConversionTable(const Layout& layout, TranslitDirection direction) {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = static_cast<std::uint8_t>(c);
    }
    for (std::size_t k = layout.Rus.size(); k-- > 0;) {
        if (direction == TranslitDirection::EngToRus) {
            // At one index the code is compared before the letter, but both lead to the letter.
            table[layout.Eng[k]] = layout.Rus[k];
            table[layout.Rus[k]] = layout.Rus[k];
        } else {
            table[layout.Rus[k]] = layout.Eng[k];
        }
    }
    return table;
}

bool IsFormatRunChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// One direction of one layout for the scan: the low byte is what the character becomes, and
// RunEnds marks '<' and '%', where a marker or a format run may begin.
using ScanTable = OneForOneTable;

ScanTable ScanTableOf(const Layout& layout, TranslitDirection direction) {
    const std::array<std::uint8_t, 256> conversion = ConversionTable(layout, direction);
    ScanTable table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = conversion[c];
    }
    table['<'] |= RunEnds;  // the low byte stays what '<' becomes where it begins no marker
    table['%'] |= RunEnds;
    return table;
}

using ScanTables = std::array<ScanTable, 2>;  // by direction

ScanTables TablesOf(const Layout& layout) {
    return {ScanTableOf(layout, TranslitDirection::RusToEng),
            ScanTableOf(layout, TranslitDirection::EngToRus)};
}

std::uint8_t ConversionOf(const ScanTable& table, char c) {
    return static_cast<std::uint8_t>(table[static_cast<std::uint8_t>(c)]);
}

}  // namespace

std::string Transliterate(std::string_view text, const Layout& layout, TranslitDirection direction) {
    // The two layouts of the program get their tables once; any other layout builds them per call.
    static const ScanTables NewTables = TablesOf(NewLayout);
    static const ScanTables OldTables = TablesOf(OldLayout);
    const std::size_t way = direction == TranslitDirection::RusToEng ? 0 : 1;
    ScanTable ownTable{};
    const ScanTable* known = &layout == &NewLayout   ? &NewTables[way]
                             : &layout == &OldLayout ? &OldTables[way]
                                                     : nullptr;
    if (known == nullptr) {
        ownTable = ScanTableOf(layout, direction);
        known = &ownTable;
    }
    const ScanTable& table = *known;

    // One pass from the text into a small buffer that is appended to the result whenever it is
    // full: the result is written once, in one allocation, while the buffer stays in the cache.
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::string result;
    result.reserve(n);
    constexpr std::size_t Chunk = 4096;
    std::array<std::uint8_t, Chunk>
        buffer;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    std::size_t used = 0;
    const auto flush = [&] {
        result.append(reinterpret_cast<const char*>(buffer.data()), used);
        used = 0;
    };
    // Characters that pass over unchanged: a marker or a format run, or the rest after an unclosed marker.
    const auto keep = [&](std::size_t from, std::size_t to) {
        if (to - from > Chunk - used) {
            flush();
            if (to - from > Chunk) {
                result.append(text.substr(from, to - from));
                return;
            }
        }
        std::memcpy(buffer.data() + used, in + from, to - from);
        used += to - from;
    };
    std::size_t p = 0;
    while (p < n) {
        const std::size_t run =
            OneForOneRun<true>(table, in + p, std::min(n - p, Chunk - used), buffer.data() + used);
        p += run;
        used += run;
        if (used == Chunk) {
            flush();
            continue;
        }
        if (p == n) {
            break;
        }
        std::size_t end = p + 1;
        if (text[p] == '<' && n - p >= 3 && text[p + 1] == '0' && text[p + 2] == 'x') {
            // The '>' of a marker is a few characters on: a plain loop finds it sooner than a search call.
            end = p + 3;
            while (end < n && text[end] != '>') {
                ++end;
            }
            end = end == n ? n : end + 1;  // an unclosed marker keeps the rest of the text as it is
        } else if (text[p] == '%') {
            while (end < n && IsFormatRunChar(text[end])) {
                ++end;
            }
        } else {
            // A '<' that begins no marker is a character like any other ('<' is a code of the new layout).
            buffer[used++] = ConversionOf(table, text[p]);
            ++p;
            continue;
        }
        keep(p, end);
        p = end;
    }
    flush();
    return result;
}

}  // namespace glyphary::previous
