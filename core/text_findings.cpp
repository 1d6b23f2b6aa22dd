// SPDX-License-Identifier: GPL-3.0-or-later
// The rules for a text about to go into a block, each finding as data.
#include "text_findings.h"

#include <algorithm>
#include <utility>

#include "cp1251.h"
#include "marker_text.h"
#include "notation.h"

namespace glyphary {

namespace {

// Keeps items in the order they first appear. The linear search is what removes duplicates, so the
// list stays short, at most one entry for each distinct item.
void AddOnce(std::vector<std::string>& items, std::string item) {
    if (std::find(items.begin(), items.end(), item) == items.end()) {
        items.push_back(std::move(item));
    }
}

bool HasCode(const Layout& layout, std::uint8_t byte) {
    return std::find(layout.Rus.begin(), layout.Rus.end(), byte) != layout.Rus.end();
}

bool IsCyrillic(std::uint8_t byte) {
    // The range is the whole Unicode Cyrillic block, so letters outside the Russian alphabet, such
    // as the Ukrainian ones of code page 1251, count as well.
    const char16_t ch = Cp1251ToUnicode(byte);
    return ch >= 0x0400 && ch <= 0x04FF;
}

// The parameter markers and the line markers of a text, in order.
std::vector<std::string> StructureMarkers(std::string_view text, MarkerLengthRule markerLengthAt) {
    std::vector<std::string> markers;
    std::size_t p = 0;
    while (p < text.size()) {
        // A length of 0 means that no marker starts at p, so the scan moves on by one byte. Any
        // other length is skipped whole, so that nothing inside a marker is read as a second one.
        const std::size_t length = markerLengthAt(text, p);
        if (length == 0) {
            ++p;
            continue;
        }
        const std::string_view marker = text.substr(p, length);
        // Of the markers no longer than HexMarkerLength only these two are kept. Any other short
        // one can be added, dropped or moved without MarkerFindings reporting a difference.
        if (length > HexMarkerLength || marker == "<0x0D>" || marker == "<0x0A>") {
            markers.emplace_back(marker);
        }
        p += length;
    }
    return markers;
}

// Texts that start like a marker ("<0x", "<0X") but are none, so that they are stored as plain
// characters: lower-case digits, a value above 255, a marker cut short.
std::vector<std::string> FalseMarkers(std::string_view text, MarkerLengthRule markerLengthAt) {
    std::vector<std::string> found;
    std::size_t p = 0;
    while ((p = text.find("<0", p)) != std::string_view::npos) {
        // The search is for "<0" alone because the x may be in either case; the bounds test comes
        // first since the text may end right after the 0.
        if (p + 2 >= text.size() || (text[p + 2] != 'x' && text[p + 2] != 'X')) {
            ++p;
            continue;
        }
        const std::size_t length = markerLengthAt(text, p);
        if (length > 0) {
            p += length;
            continue;
        }
        const std::size_t close = text.find('>', p);
        // With a ">" fewer than 12 characters on, the item runs through it: "<0x1234>" has it at
        // distance 7 and is quoted whole, 8 characters. Otherwise the item is 6 characters, or
        // what is left of the text: "<0x0d and" gives "<0x0d ".
        const std::size_t end =
            close != std::string_view::npos && close - p < 12 ? close + 1 : std::min(text.size(), p + 6);
        found.emplace_back(text.substr(p, end - p));
        p = end;
    }
    return found;
}

// Where two sequences first differ, comparing `original` with `changed` and naming the items by
// `originalShown` and `changedShown`; none when they do not differ.
std::optional<TextFinding> FirstDifference(TextFindingKind kind, const std::vector<std::string>& original,
                                           const std::vector<std::string>& changed,
                                           const std::vector<std::string>& originalShown,
                                           const std::vector<std::string>& changedShown) {
    std::size_t i = 0;
    // The loop also stops at the end of the shorter sequence. For d, s against d it stops at 1,
    // which is past the end of `changed`, so Place is 1, Original is set and Changed is left
    // unset.
    while (i < original.size() && i < changed.size() && original[i] == changed[i]) {
        ++i;
    }
    if (i == original.size() && i == changed.size()) {
        return std::nullopt;
    }
    TextFinding finding;
    finding.Kind = kind;
    finding.Place = i;
    // The shown lists must run parallel to the compared ones, since the same index picks the item
    // to name.
    if (i < originalShown.size()) {
        finding.Original = originalShown[i];
    }
    if (i < changedShown.size()) {
        finding.Changed = changedShown[i];
    }
    return finding;
}

std::optional<TextFinding> WithItems(TextFindingKind kind, std::vector<std::string> items) {
    if (items.empty()) {
        return std::nullopt;
    }
    TextFinding finding;
    finding.Kind = kind;
    finding.Items = std::move(items);
    return finding;
}

}  // namespace

// Reads in printf's order: flags, width, precision, length modifier, conversion letter. "%-5.2f"
// gives 6. Without a conversion letter at the end the result is 0, as for "%5" at the end of a
// text. A space is a flag, so "50% of" holds the directive "% o", of length 3.
std::size_t DirectiveLengthAt(std::string_view text, std::size_t p) {
    constexpr std::string_view Flags = "-+ #0'";
    constexpr std::string_view Conversions = "diouxXeEfFgGaAcspn";
    if (p >= text.size() || text[p] != '%') {
        return 0;
    }
    std::size_t q = p + 1;
    if (q < text.size() && text[q] == '%') {
        return 2;
    }
    const auto isDigit = [&text](std::size_t at) {
        return at < text.size() && text[at] >= '0' && text[at] <= '9';
    };
    while (q < text.size() && Flags.find(text[q]) != std::string_view::npos) {
        ++q;
    }
    while (isDigit(q)) {
        ++q;
    }
    if (q < text.size() && text[q] == '.') {
        ++q;
        while (isDigit(q)) {
            ++q;
        }
    }
    // The two-letter modifiers have to come first: with "l" tried before "ll", "%lld" would stop
    // at the second l, which is no conversion letter, and give 0. q never passes text.size(), so
    // substr cannot throw.
    for (const std::string_view modifier : {"hh", "ll", "h", "l", "L", "j", "z", "t"}) {
        if (text.substr(q, modifier.size()) == modifier) {
            q += modifier.size();
            break;
        }
    }
    if (q >= text.size() || Conversions.find(text[q]) == std::string_view::npos) {
        return 0;
    }
    return q + 1 - p;
}

// Kinds and Texts grow together, so an index means the same directive in both. "%%" goes into
// neither, yet it leaves WholeFormat as it is.
Directives PrintfDirectives(std::string_view text) {
    constexpr std::string_view Flags = "-+ #0'";
    Directives result;
    std::size_t p = 0;
    while ((p = text.find('%', p)) != std::string_view::npos) {
        const std::size_t length = DirectiveLengthAt(text, p);
        if (length == 0) {
            result.WholeFormat = false;  // a stray "%": plain text for the game, not for msgfmt
            ++p;
            continue;
        }
        // A length of 2 may be "%%" or a bare directive such as "%d"; the second character tells
        // them apart.
        if (length > 2 || text[p + 1] != '%') {
            // The kind: length modifier and conversion letter, after the flags, width and precision.
            std::size_t kind = p + 1;
            // No bounds check is needed, because the directive ends in a conversion letter, which
            // is neither a flag, a digit nor a dot. "%-5ld" and "%ld" both give the kind "ld", so
            // a change of width alone is no difference.
            while (Flags.find(text[kind]) != std::string_view::npos ||
                   (text[kind] >= '0' && text[kind] <= '9') || text[kind] == '.') {
                ++kind;
            }
            result.Kinds.emplace_back(text.substr(kind, p + length - kind));
            result.Texts.emplace_back(text.substr(p, length));
        }
        p += length;
    }
    return result;
}

std::size_t NotationMarkerLengthAt(std::string_view text, std::size_t p) {
    if (p >= text.size() || text[p] != '<') {
        return 0;
    }
    if (const MarkerRead marker = ReadHexMarker(text, p); marker.Length > 0) {
        // A hex marker whose byte is not a fixed marker byte ends here with 0 and is not tried as
        // a parameter marker. FalseMarkers, given this rule, then lists it.
        return IsFixedMarkerByte(marker.Bytes[0]) ? marker.Length : 0;
    }
    return ReadParameterMarker(text, p).Length;
}

std::optional<TextFinding> LengthFinding(std::uint32_t length, std::uint32_t blockSize) {
    // One byte of the block is kept out of the limit: a block of 10 takes a length of 9, and 10 is
    // too long. The test for 0 keeps the unsigned subtraction from wrapping round to a huge limit.
    const std::uint32_t limit = blockSize > 0 ? blockSize - 1 : 0;
    if (length <= limit) {
        return std::nullopt;
    }
    TextFinding finding;
    finding.Kind = TextFindingKind::TooLong;
    finding.Length = length;
    finding.Limit = limit;
    return finding;
}

// Items holds each letter once while Count is the number of places: one letter found twice and
// another once give two items and a Count of 3.
std::optional<TextFinding> UnconvertedLetters(std::string_view text, const Layout& layout) {
    std::vector<std::string> letters;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (HasCode(layout, static_cast<std::uint8_t>(text[i]))) {
            AddOnce(letters, std::string(text.substr(i, 1)));
            ++count;
        }
    }
    std::optional<TextFinding> finding = WithItems(TextFindingKind::UnconvertedLetters, std::move(letters));
    if (finding.has_value()) {
        finding->Count = count;
    }
    return finding;
}

std::optional<TextFinding> UncodedLetters(std::string_view text, const Layout& layout) {
    std::vector<std::string> letters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        // The reverse test to that of UnconvertedLetters, so no byte is reported by both.
        if (IsCyrillic(byte) && !HasCode(layout, byte)) {
            AddOnce(letters, std::string(text.substr(i, 1)));
        }
    }
    return WithItems(TextFindingKind::UncodedLetters, std::move(letters));
}

// Compares byte by byte, so `shown` must line up with `text` position for position; what extends
// past the shorter one is ignored. Only ASCII bytes of `text` are looked at.
std::optional<TextFinding> LettersFromCodes(std::string_view text, std::string_view shown) {
    TextFinding finding;
    finding.Kind = TextFindingKind::LettersFromCodes;
    for (std::size_t i = 0; i < text.size() && i < shown.size(); ++i) {
        if (static_cast<std::uint8_t>(text[i]) < 0x80 && shown[i] != text[i]) {
            std::string item(text.substr(i, 1));
            // AddOnce does not fit here, because Shown must grow exactly when Items does to keep
            // the pairs together. A repeated character keeps the shown letter of its first place.
            if (std::find(finding.Items.begin(), finding.Items.end(), item) == finding.Items.end()) {
                finding.Items.push_back(std::move(item));
                finding.Shown.emplace_back(shown.substr(i, 1));
            }
        }
    }
    if (finding.Items.empty()) {
        return std::nullopt;
    }
    return finding;
}

std::optional<TextFinding> InvisibleCharacters(std::string_view text) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        const bool control = byte < 0x20 && byte != 0x0D && byte != 0x0A;
        // Besides the control characters, tab included but not the two line bytes: delete, the
        // byte code page 1251 leaves unassigned, the no-break space and the soft hyphen.
        if (control || byte == 0x7F || byte == 0x98 || byte == 0xA0 || byte == 0xAD) {
            AddOnce(found, std::string(text.substr(i, 1)));
        }
    }
    return WithItems(TextFindingKind::InvisibleCharacters, std::move(found));
}

std::optional<TextFinding> DirectiveFinding(std::string_view original, std::string_view changed) {
    const Directives before = PrintfDirectives(original);
    const Directives after = PrintfDirectives(changed);
    if (std::optional<TextFinding> difference = FirstDifference(
            TextFindingKind::DirectivesDiffer, before.Kinds, after.Kinds, before.Texts, after.Texts);
        difference.has_value()) {
        return difference;
    }
    // Reached only when the kinds agree. It needs an original with directives and no stray
    // percent: "%d" changed to "%d 5%!" is reported, while an original that had a stray one
    // already is not.
    if (!before.Kinds.empty() && before.WholeFormat && !after.WholeFormat) {
        TextFinding finding;
        finding.Kind = TextFindingKind::StrayPercent;
        return finding;
    }
    return std::nullopt;
}

// Gives at most one MarkersDiffer, for the first difference, but a FalseMarker finding for each
// place in `changed`. False markers in `original` are not looked for.
std::vector<TextFinding> MarkerFindings(std::string_view original, std::string_view changed,
                                        MarkerLengthRule markerLengthAt) {
    std::vector<TextFinding> findings;
    const std::vector<std::string> before = StructureMarkers(original, markerLengthAt);
    const std::vector<std::string> after = StructureMarkers(changed, markerLengthAt);
    if (std::optional<TextFinding> difference =
            FirstDifference(TextFindingKind::MarkersDiffer, before, after, before, after);
        difference.has_value()) {
        findings.push_back(std::move(*difference));
    }
    for (std::string& text : FalseMarkers(changed, markerLengthAt)) {
        TextFinding finding;
        finding.Kind = TextFindingKind::FalseMarker;
        finding.Items.push_back(std::move(text));
        findings.push_back(std::move(finding));
    }
    return findings;
}

std::vector<TextFinding> StoreFindings(std::string_view text, const TextBlock& original,
                                       const Layout& layout) {
    std::vector<TextFinding> findings;
    const std::string originalText = DecodeBlock(original);
    // A text equal to the block's own gives no finding, even where it would break one of the rules
    // below.
    if (text == originalText) {
        return findings;
    }
    // The order of this list is the order of the findings, with those on markers last. `found` is
    // a copy because the elements of an initializer list are const and could not be moved from.
    for (std::optional<TextFinding> found :
         {LengthFinding(EncodedLength(text), original.Size), UnconvertedLetters(text, layout),
          UncodedLetters(text, layout), DirectiveFinding(originalText, text)}) {
        if (found.has_value()) {
            findings.push_back(std::move(*found));
        }
    }
    for (TextFinding& found : MarkerFindings(originalText, text, NotationMarkerLengthAt)) {
        findings.push_back(std::move(found));
    }
    return findings;
}

}  // namespace glyphary
