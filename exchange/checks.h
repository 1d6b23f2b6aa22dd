// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of a translation's PO entries against the blocks, and the bytes each changed record gets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "block_table.h"
#include "po_file.h"
#include "po_text.h"
#include "text_block.h"
#include "text_findings.h"

namespace glyphary {

class Speller;

// A note tells of something the plan took care of by itself; it fails nothing.
enum class Severity { Error, Warning, Note };

// What a finding is. Each program words it in its own language from the data that Finding holds for it.
enum class FindingKind {
    // The header, for the file as a whole.
    CharsetOverUtf8,         // Value: the charset the header names over text that is UTF-8
    OtherCharset,            // Value: the charset the file is in
    UnknownLayout,           // Value: X-Glyphary-Layout as written
    LayoutConflict,          // Conflict: X-Glyphary-Layout against the layout asked for
    OtherEditionSameTexts,   // Conflict, Executable: X-Glyphary-Edition names the other edition, same texts
    OtherEditionOtherTexts,  // Conflict, Executable: the same, and the entries' texts are not the records'
    // How an entry names its record.
    NoMsgctxt,               // neither a msgctxt nor a reference of an export
    MsgctxtNamesNoRecord,    // Value: the msgctxt
    ReferenceOfOtherRecord,  // Value: the reference; OtherRecord: the record at its place
    RecordGivenTwice,        // FirstLine
    PluralForms,
    // The entry was made from another export than the blocks it is checked against: its msgid is not the
    // record's text, nor the original's where one is known.
    MsgidNotRecordText,  // Executable, Original
    // So many entries' msgids are not the records' texts that the file as a whole was made for another
    // executable: one finding for the file instead of one for each entry.
    StaleFile,  // Stale, Translations, Executable, Original, Records
    // The translation itself.
    NotUtf8,
    NoCodePageByte,       // Items: Text, Character
    LineBreak,            // a CR or LF typed into the translation
    InvisibleCharacters,  // Items: Text, Byte
    UncodedLetters,       // Items: Text, Other (the letter to write in its place, or ""); Layout
    LetterCodes,          // Items: Text, Other (the letter the game shows); Layout
    TooLong,              // Detail: Length, Limit
    DirectivesDiffer,     // Detail: Place, Original, Changed
    StrayPercent,         // a '%' that begins no directive
    MarkersDiffer,        // Detail: Place, Original, Changed
    FalseMarker,          // Value: the text that starts like a marker but is none
    TypedZeroByte,        // Character: where a '*' typed inside the text is, stored as the zero byte
    InexactText,          // the record holds bytes that its exported text cannot show exactly
    UnknownWords,         // Items: Text (a word the dictionary does not know), Suggestions
    // The file as a whole.
    NoTranslation,  // Fuzzy, Untranslated: the entries left out
};

// The last FindingKind, for loops over all of them.
constexpr FindingKind LastFindingKind = FindingKind::NoTranslation;

// What the header says against what the translation was to be read by.
struct HeaderConflict {
    std::string Recorded;                        // the header's value: "ACD.EXE", "old"
    GameEdition ReadAs = GameEdition::EditionA;  // the edition notes: what the executable is read as
    LayoutChoice Written = LayoutChoice::New;    // LayoutConflict: what the header's value names
    LayoutChoice Asked = LayoutChoice::New;      // LayoutConflict: what the plan was asked to read by
};

// A piece of a translation that a finding names.
struct FindingItem {
    std::string Text;   // UTF-8, as a program shows it
    std::string Other;  // UTF-8: the letter that goes with it, as its kind says
    char32_t Character = 0;
    std::uint8_t Byte = 0;                 // code page 1251
    std::vector<std::string> Suggestions;  // UTF-8, best first
};

// A finding and what it tells of; each field past Kind is filled for the kinds that FindingKind names
// beside them and left as it is for the others.
struct Finding {
    std::size_t Line = 0;  // the entry's line in the PO file; 0 for the file as a whole
    int Record = -1;       // -1 when the entry names no record
    Severity Level = Severity::Error;
    FindingKind Kind = FindingKind::NoTranslation;
    std::vector<FindingItem> Items;           // each once, in the order they first appear
    LayoutChoice Layout = LayoutChoice::New;  // the layout the translation was read by
    TextFinding Detail;
    std::string Value;  // as the file writes it
    int OtherRecord = -1;
    std::size_t FirstLine = 0;            // the line of the entry that gave the record first
    std::size_t Character = 0;            // a place in the translation in characters, from 0
    std::string Executable;               // as messages name it
    std::optional<std::string> Original;  // the original's name as messages name it, when one is known
    std::size_t Stale = 0;                // translated entries whose msgids are not the records' texts
    std::size_t Translations = 0;         // translated entries in all
    std::vector<int> Records;             // the records whose msgids are not their texts, ascending
    std::size_t Fuzzy = 0;
    std::size_t Untranslated = 0;
    HeaderConflict Conflict;
};

struct RecordChange {
    int Record = 0;
    std::vector<std::uint8_t> Bytes;  // the block's new bytes, all Size of them
};

struct ImportPlan {
    std::vector<Finding> Findings;            // the file's own first, then in the order of the entries
    std::vector<RecordChange> Changes;        // ascending by record
    LayoutChoice Layout = LayoutChoice::New;  // what the translations were read by
    std::vector<int> Fuzzy;                   // records of fuzzy translations, left out
    std::size_t Untranslated = 0;             // entries with an empty msgstr, left out
    std::size_t Translations = 0;             // entries with a translation to check
    // Records that no entry names, ascending; a file cut short leaves out the records after its last.
    std::vector<int> WithoutEntry;
    std::size_t Errors() const;
    std::size_t Warnings() const;
};

// What the plan checks the file against besides the blocks.
struct PlanContext {
    // The layout asked for; without one, the X-Glyphary-Layout of the file's header, else new.
    std::optional<LayoutChoice> Layout;
    // The edition the executable is read as. A header's X-Glyphary-Edition that names the other one is a
    // note as long as the entries' texts are the records' texts here; the references are read at the
    // offsets of the edition that the header names.
    std::optional<GameEdition> Edition;
    std::string Executable;  // as messages name it; "" when it has no name
    // The blocks of the executable as it was before any translation, when known: a msgid that is the
    // record's text there is the record's text too, so that a translation mended after its import goes in
    // again. Empty when no original is known.
    std::span<const TextBlock> Original;
    std::string OriginalName;  // as messages name it
    // With a speller, the Russian words of every translation that it does not know are a warning, with
    // up to SpellingSuggestions replacements each.
    const Speller* Spelling = nullptr;
};

constexpr std::size_t SpellingSuggestions = 3;

// Checks every entry of `catalog` against `blocks` (the 156 blocks as they stand) and works out the
// bytes of every record a translation changes. Every check compares with the record's text that the
// msgid is, as the record stands or as the original holds it, and an entry whose msgid is neither is
// an error. Nothing is changed; the plan holds what would be.
ImportPlan PlanImport(const PoCatalog& catalog, std::span<const TextBlock> blocks,
                      const PlanContext& context);
ImportPlan PlanImport(const PoCatalog& catalog, std::span<const TextBlock> blocks, LayoutChoice layout);

// The marker text (code page 1251) that a translation's text `cp1251` stores as: turned into game codes
// by `table` (none: as it is), PO markers made their bytes.
std::string StoredText(const std::string& cp1251, const Layout* table);

// The block's bytes after storing `stored` in it, as import stores a translation, or nullopt when they
// stay as they are.
std::optional<std::vector<std::uint8_t>> BytesAfterStoring(const TextBlock& block, const std::string& stored);

// The record whose block lies, in `edition`, at the offset of an export's reference ("A.EXE:0x3D2E6",
// whatever the file name), or -1.
int RecordOfReference(const std::string& reference, GameEdition edition);

// The offset that a reference of that form gives, or nullopt when it is of another form.
std::optional<std::uint32_t> OffsetOfReference(const std::string& reference);

// The record number that `context` names ("record 0" to "record 155"), or -1.
int RecordOfContext(const std::string& context);

// "0-3, 7, 9-12".
std::string RecordRanges(const std::vector<int>& records);

}  // namespace glyphary
