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

namespace glyphary {

// A note tells of something the plan took care of by itself; it fails nothing.
enum class Severity { Error, Warning, Note };

// The header contradicts what the translation was to be read by: the layout asked for
// (X-Glyphary-Layout), or the edition the executable is read as (X-Glyphary-Edition), which is only a
// note while the entries' texts are those of the executable's records. Each program says in its own
// words how to resolve it.
struct HeaderConflict {
    enum class Field { Edition, Layout };
    Field On = Field::Edition;
    std::string Recorded;                        // the header's value as written: "ACD.EXE", "old"
    GameEdition ReadAs = GameEdition::EditionA;  // Edition: what the executable is read as
    LayoutChoice Written = LayoutChoice::New;    // Layout: what the header's value names
    LayoutChoice Asked = LayoutChoice::New;      // Layout: what the plan was asked to read by
};

// An entry made from another export than the blocks it is checked against. A fresh export with the
// translation merged into it mends it, which each program says in its own words.
enum class ForeignEntry {
    None,
    Reference,  // the entry's reference is the place of another record than its msgctxt names
    Msgid,      // the entry's msgid is not the record's text, nor the original's where one is known
    // So many entries' msgids are not the records' texts that the file as a whole was made for another
    // executable: one finding for the file, with the records.
    StaleFile,
};

struct Finding {
    std::size_t Line = 0;  // the entry's line in the PO file; 0 for the file as a whole
    int Record = -1;       // -1 when the entry names no record
    Severity Level = Severity::Error;
    std::string Text;
    std::optional<HeaderConflict> Conflict;  // set when the finding is such a contradiction
    ForeignEntry Foreign = ForeignEntry::None;
    std::vector<int> Records;  // StaleFile: the records whose msgids are not their texts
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
    std::string Executable = "the executable";  // as messages name it
    // The blocks of the executable as it was before any translation, when known: a msgid that is the
    // record's text there is the record's text too, so that a translation mended after its import goes in
    // again. Empty when no original is known.
    std::span<const TextBlock> Original;
    std::string OriginalName;  // as messages name it
};

// Checks every entry of `catalog` against `blocks` (the 156 blocks as they stand) and works out the
// bytes of every record a translation changes. Every check compares with the record's text that the
// msgid is, as the record stands or as the original holds it, and an entry whose msgid is neither is
// an error. Nothing is changed; the plan holds what would be.
ImportPlan PlanImport(const PoCatalog& catalog, std::span<const TextBlock> blocks,
                      const PlanContext& context);
ImportPlan PlanImport(const PoCatalog& catalog, std::span<const TextBlock> blocks, LayoutChoice layout);

// The record whose block lies, in `edition`, at the offset of an export's reference ("A.EXE:0x3D2E6",
// whatever the file name), or -1.
int RecordOfReference(const std::string& reference, GameEdition edition);

// The offset that a reference of that form gives, or nullopt when it is of another form.
std::optional<std::uint32_t> OffsetOfReference(const std::string& reference);

// The record number that `context` names ("record 0" to "record 155"), or -1.
int RecordOfContext(const std::string& context);

// "0-3, 7, 9-12".
std::string RecordRanges(const std::vector<int>& records);

// "FILE:LINE: record N: error: text", one line.
std::string FormatFinding(const std::string& poPath, const Finding& finding);

}  // namespace glyphary
