// SPDX-License-Identifier: GPL-3.0-or-later
// Block bytes to PO text and back, strict UTF-8 <-> code page 1251, printf directives.
#include "po_text.h"

#include <algorithm>
#include <array>

#include "cp1251.h"
#include "marker_text.h"
#include "notation.h"

namespace glyphary {

namespace {

// Turns a block's bytes into the UTF-8 text a PO file carries, and supplies the steps for the way
// back. On export the used bytes are decoded to code page 1251 marker text, transliterated if a
// layout has a table, and only then converted to UTF-8. On the way back, UTF-8 becomes code page
// 1251 first and PO markers in that text can then be expanded to bytes. One test of which bytes
// need a PO marker serves both directions, so what is written as a marker is also read as one.
constexpr std::string_view HexDigits = "0123456789ABCDEF";

// The next character of strict UTF-8 at `p` (no overlong forms, no surrogates, at most U+10FFFF), and
// its length; a length of 0 for a malformed sequence.
std::pair<char32_t, std::size_t> NextUtf8(std::string_view text, std::size_t p) {
    const auto lead = static_cast<std::uint8_t>(text[p]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t ch = 0;
    char32_t least = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and 0x80 to 0xBF are continuation bytes, so
    // none of them may lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        ch = lead & 0x1FU;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        ch = lead & 0x0FU;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        ch = lead & 0x07U;
        least = 0x10000;
    } else {
        return {0, 0};
    }
    // Compared by subtraction from the size, so a sequence cut off by the end of the text is
    // refused before its missing bytes are read.
    if (text.size() - p < length) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[p + i]);
        if ((next & 0xC0U) != 0x80) {
            return {0, 0};
        }
        // Each continuation byte adds six bits: 0xD0 0xB9 gives 0x10, then 0x10 << 6 | 0x39 =
        // 0x439.
        ch = (ch << 6) | (next & 0x3FU);
    }
    // The lead byte alone does not settle these: E0 80 AF comes to 0x2F, below 0x800, ED A0 80 to
    // the surrogate 0xD800, and F4 90 80 80 to 0x110000.
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
        return {0, 0};
    }
    return {ch, length};
}

}  // namespace

bool IsPoMarkerByte(std::uint8_t byte) {
    // Looked up for every byte of every exported text, so made once.
    static const std::array<bool, 256> marked = [] {
        std::array<bool, 256> table{};
        for (std::size_t b = 0; b < table.size(); ++b) {
            const auto value = static_cast<std::uint8_t>(b);
            // "*" and the notation's own markers are written as the notation writes them.
            table[b] = value != 0x00 && !IsFixedMarkerByte(value) &&
                       (value < 0x20 || value == 0x7F || value == 0x98 || value == 0xA0 || value == 0xAD);
        }
        return table;
    }();
    return marked[byte];
}

// Scans forward because only that tells a parameter from a plain zero: 0xFA and 0xFB take the next
// byte with them. For 41 00 FA 00 00 00 the result is 4, the zero after FA included.
std::uint32_t UsedLength(const TextBlock& block) {
    std::uint32_t used = 0;
    std::uint32_t i = 0;
    // Stops before the last byte, so a pair's parameter is always inside the block and the result
    // never exceeds Size. A Size of 0 or 1 gives 0.
    while (i + 1 < block.Size) {
        const std::uint8_t byte = block.Data[i];
        if (byte == 0xFA || byte == 0xFB) {
            used = i + 2;
            i += 2;
        } else {
            if (byte != 0) {
                used = i + 1;
            }
            ++i;
        }
    }
    return used;
}

// The copy has one byte more than is used. Just `used` bytes are read from the block, which stays
// in bounds even when a final pair makes `used` equal to Size.
std::string RecordText(const TextBlock& block) {
    const std::uint32_t used = UsedLength(block);
    BlockBuffer prefix = NewTextBlock(used + 1);
    std::copy_n(block.Data, used, prefix.Data);
    return DecodeBlock(prefix);
}

std::string ToPoText(std::string_view markerText) {
    std::string out;
    out.reserve(markerText.size() + markerText.size() / 2);
    for (const char c : markerText) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (IsPoMarkerByte(byte)) {
            out += "<0x";
            // High digit first and always two digits, so 0x04 gives "<0x04>" and 0xA0 gives
            // "<0xA0>".
            out.push_back(HexDigits[byte >> 4]);
            out.push_back(HexDigits[byte & 0x0F]);
            out.push_back('>');
        } else {
            AppendUtf8(out, Cp1251ToUnicode(byte));
        }
    }
    return out;
}

std::string ExpandPoMarkers(std::string_view markerText) {
    std::string out;
    out.reserve(markerText.size());
    std::size_t p = 0;
    while (p < markerText.size()) {
        if (markerText[p] == '<') {
            const MarkerRead marker = ReadHexMarker(markerText, p);
            // A hex marker for any other byte stays as text, character by character, for the
            // notation to read.
            if (marker.Length > 0 && IsPoMarkerByte(marker.Bytes[0])) {
                out.push_back(static_cast<char>(marker.Bytes[0]));
                p += marker.Length;
                continue;
            }
        }
        out.push_back(markerText[p]);
        ++p;
    }
    return out;
}

std::size_t MarkerLengthAt(std::string_view text, std::size_t p) {
    if (p >= text.size() || text[p] != '<') {
        return 0;
    }
    if (const MarkerRead marker = ReadHexMarker(text, p); marker.Length > 0) {
        const std::uint8_t byte = marker.Bytes[0];
        // A hex marker for a byte in neither set counts as ordinary text, and is not tried as a
        // parameter marker.
        return IsFixedMarkerByte(byte) || IsPoMarkerByte(byte) ? marker.Length : 0;
    }
    return ReadParameterMarker(text, p).Length;
}

namespace {

// The letter of code page 1251 that `base` followed by the combining mark `mark` composes to (NFC), or 0:
// editors and keyboards may give й as и with a combining breve, ё as е with a combining diaeresis.
char32_t Composed(char32_t base, char32_t mark) {
    struct Composition {
        char32_t Base;
        char32_t Mark;
        char32_t Letter;
    };
    // A pair not listed here is left as two characters, and the mark then has to find a byte of
    // its own.
    static constexpr std::array<Composition, 8> Compositions = {{
        {U'\u0438', U'\u0306', U'\u0439'},  // й
        {U'\u0418', U'\u0306', U'\u0419'},  // Й
        {U'\u0435', U'\u0308', U'\u0451'},  // ё
        {U'\u0415', U'\u0308', U'\u0401'},  // Ё
        {U'\u0443', U'\u0306', U'\u045E'},  // ў
        {U'\u0423', U'\u0306', U'\u040E'},  // Ў
        {U'\u0456', U'\u0308', U'\u0457'},  // ї
        {U'\u0406', U'\u0308', U'\u0407'},  // Ї
    }};
    for (const Composition& c : Compositions) {
        if (c.Base == base && c.Mark == mark) {
            return c.Letter;
        }
    }
    return 0;
}

}  // namespace

Cp1251Conversion Utf8ToCp1251(std::string_view utf8) {
    Cp1251Conversion result;
    result.Text.reserve(utf8.size());
    std::size_t p = 0;
    while (p < utf8.size()) {
        auto [ch, length] = NextUtf8(utf8, p);
        if (length == 0) {
            // Skips one byte and goes on, so Text may hold the rest of a malformed input: Valid
            // has to be checked before Text is used. Characters without a byte leave Valid true
            // and show up only in Missing.
            result.Valid = false;
            ++p;
            continue;
        }
        // Every base letter in the composition table is at 0x400 or above, so other text skips the
        // look ahead. The length test keeps it from reading past the end.
        if (ch >= 0x400 && p + length < utf8.size()) {
            const auto [mark, markLength] = NextUtf8(utf8, p + length);
            // A malformed sequence after the letter is ignored here and marks the text invalid on
            // the next round.
            if (const char32_t letter = markLength != 0 ? Composed(ch, mark) : 0; letter != 0) {
                ch = letter;
                // Both characters are consumed together: U+0438 and U+0306, two bytes each,
                // advance by 4 and become the single byte of U+0439.
                length += markLength;
            }
        }
        const std::uint8_t byte = UnicodeToCp1251(ch);
        // '?' is also the encoder's answer for a character it has no byte for, so a real question
        // mark must be told apart.
        if (byte == '?' && ch != U'?') {
            result.Missing.push_back({ch, std::string(utf8.substr(p, length))});
        } else {
            result.Text.push_back(static_cast<char>(byte));
        }
        p += length;
    }
    return result;
}

// `plain` marks the start of the text not yet written. In "ab%dcd" the run "ab" is transliterated,
// "%d" is copied, and "cd" is left for the call after the loop. A '%' that begins no directive
// stays part of its run.
std::string TransliterateText(std::string_view text, const Layout& layout, TranslitDirection direction) {
    std::string out;
    out.reserve(text.size());
    std::size_t plain = 0;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t kept = text[p] == '%' ? DirectiveLengthAt(text, p) : MarkerLengthAt(text, p);
        if (kept == 0) {
            ++p;
            continue;
        }
        out += Transliterate(text.substr(plain, p - plain), layout, direction);
        out.append(text.substr(p, kept));
        p += kept;
        plain = p;
    }
    out += Transliterate(text.substr(plain), layout, direction);
    return out;
}

namespace {

std::string PoTextOfRecord(const std::string& markerText) {
    return markerText.empty() ? std::string("*") : ToPoText(markerText);
}

std::string TranslatedPoText(const std::string& markerText, LayoutChoice layout) {
    const Layout* table = LayoutOf(layout);
    // Without a table for the layout the translation is the same text as the original, and an
    // empty record still becomes "*".
    if (table == nullptr || markerText.empty()) {
        return PoTextOfRecord(markerText);
    }
    // Transliteration comes first because it works on code page 1251 marker text, where a letter
    // is one byte; after ToPoText it would meet UTF-8 sequences.
    return ToPoText(TransliterateText(markerText, *table, TranslitDirection::EngToRus));
}

}  // namespace

std::string ExportedOriginal(const TextBlock& block) {
    return PoTextOfRecord(RecordText(block));
}

std::string ExportedTranslation(const TextBlock& block, LayoutChoice layout) {
    return TranslatedPoText(RecordText(block), layout);
}

RecordTexts TextsOfRecord(const TextBlock& block, LayoutChoice layout) {
    RecordTexts texts;
    texts.Marker = RecordText(block);
    texts.Original = PoTextOfRecord(texts.Marker);
    // Without a table TranslatedPoText would only build the original again, so the finished string
    // is copied.
    texts.Translation = LayoutOf(layout) == nullptr ? texts.Original : TranslatedPoText(texts.Marker, layout);
    return texts;
}

}  // namespace glyphary
