// SPDX-License-Identifier: GPL-3.0-or-later
// A block's text as a PO file carries it: the marker notation in UTF-8, with markers of its own for
// the bytes a PO file cannot carry well, and the way back to code page 1251 marker text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.h"
#include "layout.h"
#include "layout_choice.h"
#include "text_block.h"
#include "text_findings.h"

namespace glyphary {

// Bytes that the marker notation leaves as raw characters but that a PO file cannot carry well: the
// control characters (0x04 is refused by msgfmt outright), DEL, 0x98 (a C1 control in Unicode), the
// no-break space and the soft hyphen (invisible, and editors replace them). In a PO file they are
// written as markers of the notation's form, "<0x04>", "<0xA0>".
bool IsPoMarkerByte(std::uint8_t byte);

// The bytes of the block up to the trailing run of zero bytes (a parameter pair whose parameter is
// zero counts as used), at most Size; never past the terminator except as such a parameter.
std::uint32_t UsedLength(const TextBlock& block);

// The marker text (code page 1251) of the used bytes: DecodeBlock of them.
std::string RecordText(const TextBlock& block);

// Code page 1251 marker text with every PO marker byte written as its marker, in UTF-8.
std::string ToPoText(std::string_view markerText);

// Every PO marker ("<0x04>") in code page 1251 marker text turned back into its byte. The PO markers
// cannot overlap the notation's own markers, so the notation reads the rest as before.
std::string ExpandPoMarkers(std::string_view markerText);

// A marker of the notation or a PO marker at `p`: its length in characters, or 0.
std::size_t MarkerLengthAt(std::string_view text, std::size_t p);

// One character that has no place in code page 1251 marker text.
struct Unconvertible {
    char32_t Character;
    std::string Utf8;
};

struct Cp1251Conversion {
    bool Valid = true;  // false: the text is not UTF-8
    std::string Text;   // code page 1251; unconvertible characters left out
    std::vector<Unconvertible> Missing;
};

// Strict: a character with no byte in code page 1251 is reported, never replaced.
Cp1251Conversion Utf8ToCp1251(std::string_view utf8);

// Transliterate over everything but printf directives (in full, "%-5d", "%X") and markers (the
// notation's and a PO file's own), which stay exactly as they are in both directions.
std::string TransliterateText(std::string_view text, const Layout& layout, TranslitDirection direction);

// What `export` writes for a record as msgid (game codes as they stand) and as msgstr with
// --translation (game codes turned into Russian letters by the layout). An empty record is "*", the
// notation's zero byte, which stores as the empty record again: an entry with an empty msgid would
// be taken for the header by gettext's tools and dropped by editors.
std::string ExportedOriginal(const TextBlock& block);
std::string ExportedTranslation(const TextBlock& block, LayoutChoice layout);

// A record's texts, each worked out once from one decoding of its used bytes: the code page 1251
// marker text (RecordText), what export writes as msgid (ExportedOriginal) and, by the layout the
// texts were made for, as msgstr (ExportedTranslation).
struct RecordTexts {
    std::string Marker;
    std::string Original;
    std::string Translation;
};
RecordTexts TextsOfRecord(const TextBlock& block, LayoutChoice layout);

}  // namespace glyphary
