// SPDX-License-Identifier: GPL-3.0-or-later
// The marker notation: decoding a block for display, encoding typed text back, and counting it.
#include "notation.h"

#include <algorithm>
#include <cstring>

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
constexpr std::size_t FixedMarkerLength = 6;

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
struct ShownByte {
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

int UpperHexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One unit of typed text: the bytes it stands for and how many characters it takes.
struct Unit {
    std::size_t Length;
    std::uint8_t Count;  // 0 for a skipped CR pair, 2 for a parameter marker, 1 otherwise
    std::array<std::uint8_t, 2> Bytes;
};

// A fixed marker at `p`, when all six of its characters are there and its byte has one.
bool ReadFixedMarker(std::string_view text, std::size_t p, std::uint8_t& byte) {
    if (text.size() - p < FixedMarkerLength || text[p + 1] != '0' || text[p + 2] != 'x' ||
        text[p + 5] != '>') {
        return false;
    }
    const int high = UpperHexValue(text[p + 3]);
    const int low = UpperHexValue(text[p + 4]);
    if (high < 0 || low < 0) {
        return false;
    }
    const auto value = static_cast<std::uint8_t>(high * 16 + low);
    if (Kinds().Kind[value] != ByteKind::Fixed) {
        return false;
    }
    byte = value;
    return true;
}

// "<0xFA=" or "<0xFB=", one to three digits without a leading zero (but "0" alone), value at most
// 255, ">": exactly the form DecodeBlock writes, and nothing else.
bool ReadParameterMarker(std::string_view text, std::size_t p, Unit& unit) {
    const std::size_t left = text.size() - p;
    if (left < 8 || text[p + 1] != '0' || text[p + 2] != 'x' || text[p + 3] != 'F' || text[p + 5] != '=') {
        return false;
    }
    std::uint8_t lead;
    if (text[p + 4] == 'A') {
        lead = ParamA;
    } else if (text[p + 4] == 'B') {
        lead = ParamB;
    } else {
        return false;
    }
    std::size_t q = p + 6;
    unsigned value = 0;
    if (text[q] == '0') {
        ++q;
    } else {
        const std::size_t digitsEnd = std::min(text.size(), q + 3);
        while (q < digitsEnd && IsDigit(text[q])) {
            value = value * 10 + static_cast<unsigned>(text[q] - '0');
            ++q;
        }
        if (q == p + 6 || value > 255) {
            return false;
        }
    }
    if (q >= text.size() || text[q] != '>') {
        return false;
    }
    unit.Length = q + 1 - p;
    unit.Count = 2;
    unit.Bytes[0] = lead;
    unit.Bytes[1] = static_cast<std::uint8_t>(value);
    return true;
}

// A unit that begins with '<': a fixed marker, a parameter marker, or the plain character.
Unit ReadMarkerUnit(std::string_view text, std::size_t p) {
    Unit unit{1, 1, {'<', 0}};
    std::uint8_t byte;
    if (ReadFixedMarker(text, p, byte)) {
        unit.Length = FixedMarkerLength;
        unit.Bytes[0] = byte;
    } else {
        ReadParameterMarker(text, p, unit);
    }
    return unit;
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

char* AppendDecimal(char* out, unsigned value) {
    if (value >= 100) {
        *out++ = static_cast<char>('0' + value / 100);
    }
    if (value >= 10) {
        *out++ = static_cast<char>('0' + value / 10 % 10);
    }
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

}  // namespace

std::string DecodeBlock(const TextBlock& block) {
    if (block.Size < 2 || !block.Data) {
        return {};
    }
    const std::uint8_t* data = block.Data;
    const std::size_t shown = block.Size - 1;  // the terminator is read only as a parameter
    const ShownBytes& table = Shown();

    // One pass, a stretch of the block at a time: every byte is copied as its eight characters into
    // a buffer with room for the stretch's worst case (six characters a byte, a pair that starts on
    // its last byte ten, the spill of the last copy), the text moves on by the ones that count, and
    // the stretch is appended. The text grows with what it shows, never to six times the block.
    constexpr std::size_t Stretch = 512;
    std::array<char, Stretch * FixedMarkerLength + 16>
        buffer;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    std::string text;
    text.reserve(shown + shown / 8 + 16);  // text of the game's kind is mostly plain
    std::size_t i = 0;
    while (i < shown) {
        const std::size_t end = std::min(shown, i + Stretch);
        char* out = buffer.data();
        for (; i < end; ++i) {
            const ShownByte& byte = table.Byte[data[i]];
            out = std::copy(byte.Text.begin(), byte.Text.end(), out) - (byte.Text.size() - byte.Length);
            if (byte.Length == 0) {
                const std::string_view lead = data[i] == ParamA ? "<0xFA=" : "<0xFB=";
                out = AppendDecimal(std::copy(lead.begin(), lead.end(), out),
                                    data[i + 1]);  // i + 1 <= Size - 1
                *out++ = '>';
                ++i;
            }
        }
        text.append(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
    }
    // A block of markers grew the text by doubling; give back what doubling left over.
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
    const std::size_t limit = block.Size - 1;
    std::size_t written = 0;
    std::size_t p = 0;
    while (p < text.size() && written < limit) {
        const auto c = static_cast<std::uint8_t>(text[p]);
        if (c > '<' || (c != '\r' && c != '*' && c != '<')) {  // most of a text: a character, its byte
            data[written++] = c;
            ++p;
            continue;
        }
        const Unit unit = ReadUnit(text, p);
        for (std::uint8_t b = 0; b < unit.Count && written < limit; ++b) {
            data[written++] = unit.Bytes[b];
        }
        p += unit.Length;
    }
    // Every byte before `written` was just written; zeroing only the rest keeps this one pass.
    std::memset(data + written, 0, block.Size - written);
}

std::uint32_t EncodedLength(std::string_view text) {
    std::uint32_t count = 0;
    std::size_t p = 0;
    while (p < text.size()) {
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

}  // namespace glyphary
