// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text among the records as the editor shows them, in game codes or in Russian letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "connection.h"
#include "layout.h"
#include "text_block.h"

namespace glyphary {

// The text the editor shows for `block`: its marker text, turned into Russian letters of `russian`
// when one is given, as the display option shows every record.
std::string ShownRecordText(const TextBlock& block, const Layout* russian);

// `byte` as a small letter when it is a capital one of code page 1251 (Latin, Russian and the other
// Cyrillic letters), otherwise unchanged.
std::uint8_t FoldLetterCase(std::uint8_t byte);

// `text` with FoldLetterCase on every byte: as long as `text`, so a match in it is a match at the same
// place in `text` in either letter case.
std::string FoldedText(std::string_view text);

enum class SearchDirection { Next, Previous };

// A stretch of one record's text: the editor's selection (Start == End for a bare cursor) or a match.
struct RecordSpan {
    int Record = -1;
    std::size_t Start = 0;
    std::size_t End = 0;
};

struct RecordMatch {
    RecordSpan Found;
    bool Wrapped = false;  // found only by going on from the other end of the list
};

// The shown text of every record, and the same folded, kept from one search to the next: a record is
// decoded again only when the connection counts a change of its block, or the way records are shown
// changed, since the last Update (or when the connection is another one). Both are kept joined as
// well, each text ended by a zero byte, so that a search forwards goes through the records after the
// selected one (and those before it) in one pass.
class ShownRecordTexts {
public:
    void Update(const GameConnection& connection, const Layout* russian);
    std::size_t Count() const { return Texts.size(); }
    const std::string& Text(std::size_t record) const { return Texts[record]; }
    const std::string& Folded(std::size_t record) const { return FoldedTexts[record]; }

    // FindRecordMatch over the kept texts, with `current`, the editor's own text of the selected
    // record from.Record, in the place of that record's. Without `matchCase` it searches the folded
    // texts, which match at the same places.
    std::optional<RecordMatch> Find(std::string_view needle, bool matchCase, const RecordSpan& from,
                                    SearchDirection direction, std::string_view current) const;

private:
    const Layout* Russian = nullptr;
    // The ConnectionNumber of the last Update: none to begin with, since a connected one is above 0.
    std::uint64_t Connection = 0;
    std::vector<std::uint64_t> Counts;  // each block's ChangeCount at its last decoding
    std::vector<std::string> Texts;
    std::vector<std::string> FoldedTexts;
    std::string Joined;               // Texts, each followed by a zero byte
    std::string FoldedJoined;         // FoldedTexts alike
    std::vector<std::size_t> Starts;  // where each record's text begins in both; the end last
};

// The match of `needle` in `texts` (one per record, in record order) after `from` (Next: the first
// that starts at or after from.End) or before it (Previous: the last that ends at or before
// from.Start), going on from the other end when there is none that way; the span itself is found
// again last. A `from` outside the records starts before the first (Next) or after the last
// (Previous). No match for an empty needle. Without `matchCase`, letters match in either case.
std::optional<RecordMatch> FindRecordMatch(std::span<const std::string_view> texts, std::string_view needle,
                                           bool matchCase, const RecordSpan& from, SearchDirection direction);

}  // namespace glyphary
