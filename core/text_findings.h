// SPDX-License-Identifier: GPL-3.0-or-later
// The rules for a text about to go into a block, held against the record's original: what the game
// will not show as meant. Findings are data; each program words them in its own language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout.h"
#include "text_block.h"

namespace glyphary {

enum class TextFindingKind {
    TooLong,              // Length, Limit
    UnconvertedLetters,   // Items, Count: Russian letters the layout has codes for, left as letters
    UncodedLetters,       // Items: Cyrillic letters the layout has no code for
    LettersFromCodes,     // Items, Shown: ASCII characters the layout reads as letters, and those letters
    InvisibleCharacters,  // Items: characters nobody sees, one byte each
    DirectivesDiffer,     // Place, Original, Changed: printf directives
    StrayPercent,         // a '%' that begins no directive in a text whose original is a whole format
    MarkersDiffer,        // Place, Original, Changed: parameter markers and line markers
    FalseMarker,          // Items: the one text that starts like a marker but is none
};

struct TextFinding {
    TextFindingKind Kind = TextFindingKind::TooLong;
    std::uint32_t Length = 0;  // the bytes the text takes
    std::uint32_t Limit = 0;   // the block's maximum length, Size - 1
    // Pieces of the text as given (its own encoding), each once, in the order they first appear.
    std::vector<std::string> Items;
    std::vector<std::string> Shown;  // paired with Items
    std::size_t Count = 0;           // the letters in all, repeats included
    std::size_t Place = 0;           // the index of the first item that differs
    // The items at Place; none where the sequence ends before it.
    std::optional<std::string> Original;
    std::optional<std::string> Changed;
};

// The printf directives of a text ("%s", "%-5d", "%02x"), as their conversion letters with length
// modifiers ("s", "d", "lx"), and whether every "%" begins one ("%%" included), so that the text is a
// C format string that msgfmt accepts.
struct Directives {
    std::vector<std::string> Kinds;
    std::vector<std::string> Texts;
    bool WholeFormat = true;
};
Directives PrintfDirectives(std::string_view text);

// The length of the printf directive (or "%%") that begins at `p`, all of it: flags, width,
// precision, length modifier and conversion letter; 0 when no directive begins there.
std::size_t DirectiveLengthAt(std::string_view text, std::size_t p);

// How long the marker at `p` is in a form of the notation (0 when none begins there): the display
// form's NotationMarkerLengthAt, or a PO text's with its markers of its own.
using MarkerLengthRule = std::size_t (*)(std::string_view text, std::size_t p);

// A marker of the display form at `p`, as EncodeBlock reads it: a fixed marker of MarkerTable or a
// parameter marker; its length in characters, or 0.
std::size_t NotationMarkerLengthAt(std::string_view text, std::size_t p);

// TooLong when `length` bytes do not fit a block of `blockSize` (Size - 1 of text); none otherwise.
std::optional<TextFinding> LengthFinding(std::uint32_t length, std::uint32_t blockSize);

// Code page 1251 text, letter by letter against `layout`: UnconvertedLetters for its Russian letters
// that have a game code, UncodedLetters for its Cyrillic letters that have none; none when it has no such
// letter.
std::optional<TextFinding> UnconvertedLetters(std::string_view text, const Layout& layout);
std::optional<TextFinding> UncodedLetters(std::string_view text, const Layout& layout);

// ASCII characters of `text` that `shown`, the same text as the game shows it (one character for one),
// has as other characters.
std::optional<TextFinding> LettersFromCodes(std::string_view text, std::string_view shown);

// Code page 1251 characters that the game does not show and an editor hides: control characters
// other than CR and LF, DEL, U+0098, the no-break space and the soft hyphen.
std::optional<TextFinding> InvisibleCharacters(std::string_view text);

// The printf directives of `changed` against those of `original`, kind by kind: DirectivesDiffer at the
// first that differs; else StrayPercent when the original has directives and is a whole format and
// `changed` is not; else none.
std::optional<TextFinding> DirectiveFinding(std::string_view original, std::string_view changed);

// The parameter markers and the line markers (<0x0D>, <0x0A>) of `changed` against those of
// `original`, in order (MarkersDiffer at the first that differs), then a FalseMarker for each text of
// `changed` that starts like a marker ("<0x", "<0X") but is none and is stored as plain characters.
std::vector<TextFinding> MarkerFindings(std::string_view original, std::string_view changed,
                                        MarkerLengthRule markerLengthAt);

// What storing the display-form text `text` (code page 1251, the editor's) over a record whose block in
// the file is `original` does that the game will not show as meant, with `layout` the layout the
// text's game codes are meant in, in this order: TooLong, UnconvertedLetters, UncodedLetters, the
// directives' finding, the markers' findings. None for the original's own text, which a store keeps as
// it is.
std::vector<TextFinding> StoreFindings(std::string_view text, const TextBlock& original,
                                       const Layout& layout);

}  // namespace glyphary
