// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text among the records: their shown texts kept between searches, and the search itself.
#include "record_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "cp1251.h"
#include "notation.h"

namespace glyphary {

namespace {

// Capitals map by a fixed distance within each range: 0x20 for А to Я, 0x50 for the row from
// U+0400, so Ё (U+0401) gives U+0451. A character outside the ranges returns as it is, which
// FoldTable takes to mean that there is nothing to fold.
char32_t SmallLetter(char32_t ch) {
    if (ch >= U'A' && ch <= U'Z') {
        return ch + (U'a' - U'A');
    }
    if (ch >= U'\u0410' && ch <= U'\u042F') {  // А to Я
        return ch + (U'\u0430' - U'\u0410');
    }
    if (ch >= U'\u0400' && ch <= U'\u040F') {  // Ѐ to Џ: Ё, Ђ, Є, Ї, Ў and the others
        return ch + (U'\u0450' - U'\u0400');
    }
    if (ch == U'\u0490') {  // Ґ
        return U'\u0491';
    }
    return ch;
}

const std::array<std::uint8_t, 256>& FoldTable() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> bytes{};
        for (std::size_t b = 0; b < bytes.size(); ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const char32_t ch = Cp1251ToUnicode(byte);
            const char32_t small = SmallLetter(ch);
            // Only a byte whose letter changed goes back through the code page; the others keep
            // their own value. 0xC0 is А (U+0410), becomes U+0430 and folds to 0xE0.
            bytes[b] = small == ch ? byte : UnicodeToCp1251(small);
        }
        return bytes;
    }();
    return table;
}

bool SameLetter(char a, char b) {
    const std::array<std::uint8_t, 256>& fold = FoldTable();
    return fold[static_cast<std::uint8_t>(a)] == fold[static_cast<std::uint8_t>(b)];
}

// Finds one needle, bytes as they are, in a long text: the joined texts of the records. The C
// library's memmem where there is one (glibc's skips along the text by pairs of bytes, after a start
// that would cost more than the search of one record's short text); elsewhere (MinGW has no memmem)
// the standard library's Horspool search, its table made once per needle.
class NeedleSearch {
public:
    explicit NeedleSearch(std::string_view needle)
        : Needle(needle)
#if !defined(__GLIBC__)
          ,
          Searcher(needle.begin(), needle.end())
#endif
    {
    }

    // The first place of the needle in `text` at or after `from`; npos when there is none.
    std::size_t In(std::string_view text, std::size_t from) const {
        if (from > text.size() || text.size() - from < Needle.size()) {
            return std::string_view::npos;  // and memmem is never handed the null data of an empty view
        }
#if defined(__GLIBC__)
        const void* const found =
            memmem(text.data() + from, text.size() - from, Needle.data(), Needle.size());
        return found == nullptr ? std::string_view::npos
                                : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
#else
        const auto* const found =
            std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), Searcher);
        return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
#endif
    }

private:
    std::string_view Needle;
#if !defined(__GLIBC__)
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> Searcher;
#endif
};

// The first match that starts at or after `from`.
std::optional<std::size_t> FirstFrom(std::string_view text, std::string_view needle, std::size_t from,
                                     bool matchCase) {
    // A start past the end would form an iterator outside the text. A start equal to the size is
    // allowed and simply finds nothing for a needle that isn't empty.
    if (from > text.size()) {
        return std::nullopt;
    }
    if (matchCase) {
        const std::size_t found = text.find(needle, from);
        return found == std::string_view::npos ? std::nullopt : std::optional(found);
    }
    const auto* const found = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                          needle.begin(), needle.end(), SameLetter);
    if (found == text.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - text.begin());
}

// The last match that ends at or before `limit`.
std::optional<std::size_t> LastUpTo(std::string_view text, std::string_view needle, std::size_t limit,
                                    bool matchCase) {
    // Cutting the text at the limit makes the whole match end there, not just begin before it: in
    // "abab" with limit 3, "ab" is searched in "aba" and found at 0.
    const std::string_view before = text.substr(0, std::min(limit, text.size()));
    if (matchCase) {
        const std::size_t found = before.rfind(needle);
        return found == std::string_view::npos ? std::nullopt : std::optional(found);
    }
    const auto* const found =
        std::find_end(before.begin(), before.end(), needle.begin(), needle.end(), SameLetter);
    if (found == before.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - before.begin());
}

// FindRecordMatch over `records` texts, record i's text being textOf(i): the list is walked through
// a function so that F3 can put the editor's text in the place of its record without a list of its own.
template <typename TextOf>
std::optional<RecordMatch> MatchAmong(std::size_t records, const TextOf& textOf, std::string_view needle,
                                      bool matchCase, const RecordSpan& from, SearchDirection direction) {
    if (needle.empty() || records == 0) {
        return std::nullopt;
    }
    const int count = static_cast<int>(records);
    const bool inside = from.Record >= 0 && from.Record < count;
    const auto at = [&](int record, std::size_t start, bool wrapped) {
        return RecordMatch{{record, start, start + needle.size()}, wrapped};
    };

    if (direction == SearchDirection::Next) {
        const int first = inside ? from.Record : 0;
        const std::size_t firstFrom = inside ? from.End : 0;
        // Every record once from `first` on, then `first` again from its beginning.
        for (int step = 0; step <= count; ++step) {
            const int record = (first + step) % count;
            const std::size_t start = step == 0 ? firstFrom : 0;
            if (step == count && !inside) {
                break;
            }
            if (const auto found =
                    FirstFrom(textOf(static_cast<std::size_t>(record)), needle, start, matchCase)) {
                const bool wrapped = inside && (record < first || step == count);
                return at(record, *found, wrapped);
            }
        }
        return std::nullopt;
    }

    const int first = inside ? from.Record : count - 1;
    for (int step = 0; step <= count; ++step) {
        const int record = ((first - step) % count + count) % count;
        const std::string_view text = textOf(static_cast<std::size_t>(record));
        const std::size_t limit = step == 0 && inside ? from.Start : text.size();
        if (step == count && !inside) {
            break;
        }
        if (const auto found = LastUpTo(text, needle, limit, matchCase)) {
            const bool wrapped = inside && (record > first || step == count);
            return at(record, *found, wrapped);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string ShownRecordText(const TextBlock& block, const Layout* russian) {
    std::string text = DecodeBlock(block);
    if (russian != nullptr) {
        text = Transliterate(text, *russian, TranslitDirection::EngToRus);
    }
    return text;
}

std::uint8_t FoldLetterCase(std::uint8_t byte) {
    return FoldTable()[byte];
}

// Folding replaces byte for byte, so an offset found in the folded text is valid in the shown text
// too.
std::string FoldedText(std::string_view text) {
    const std::array<std::uint8_t, 256>& fold = FoldTable();
    std::string folded(text);
    for (char& ch : folded) {
        ch = static_cast<char>(fold[static_cast<std::uint8_t>(ch)]);
    }
    return folded;
}

void ShownRecordTexts::Update(const GameConnection& connection, const Layout* russian) {
    const bool shownAlike = russian == Russian && connection.ConnectionNumber() == Connection;
    Russian = russian;
    Connection = connection.ConnectionNumber();
    const std::span<const TextBlock> blocks = connection.Blocks();
    Counts.resize(blocks.size());
    Texts.resize(blocks.size());
    FoldedTexts.resize(blocks.size());
    bool changed = !shownAlike || Starts.size() != blocks.size() + 1;
    for (std::size_t record = 0; record < blocks.size(); ++record) {
        const std::uint64_t count = connection.ChangeCount(record);
        if (shownAlike && Counts[record] == count) {
            continue;
        }
        Counts[record] = count;
        Texts[record] = ShownRecordText(blocks[record], russian);
        FoldedTexts[record] = FoldedText(Texts[record]);
        changed = true;
    }
    if (!changed) {
        return;
    }
    Joined.clear();
    FoldedJoined.clear();
    Starts.clear();
    for (std::size_t record = 0; record < blocks.size(); ++record) {
        Starts.push_back(Joined.size());
        Joined.append(Texts[record]).push_back('\0');
        FoldedJoined.append(FoldedTexts[record]).push_back('\0');
    }
    Starts.push_back(Joined.size());
}

std::optional<RecordMatch> ShownRecordTexts::Find(std::string_view needle, bool matchCase,
                                                  const RecordSpan& from, SearchDirection direction,
                                                  std::string_view current) const {
    const std::vector<std::string>& kept = matchCase ? Texts : FoldedTexts;
    std::string currentFolded;
    std::string needleFolded;
    if (!matchCase) {
        currentFolded = FoldedText(current);
        needleFolded = FoldedText(needle);
        current = currentFolded;
        needle = needleFolded;
    }
    const std::size_t count = kept.size();
    const bool inside = from.Record >= 0 && static_cast<std::size_t>(from.Record) < count;
    const auto editing = static_cast<std::size_t>(from.Record);
    if (direction == SearchDirection::Previous || needle.empty() || count == 0 ||
        needle.find('\0') != std::string_view::npos) {
        return MatchAmong(
            count,
            [&](std::size_t record) {
                return inside && record == editing ? current : std::string_view(kept[record]);
            },
            needle, true, from, direction);
    }

    // Forwards, as MatchAmong goes: the selected record as edited from the selection's end, the
    // records after it and those before it each in one search of the joined texts (a zero byte ends
    // every text and is in no needle, so no match runs from one record into the next), and the
    // selected record again from its beginning.
    const std::string_view joined = matchCase ? Joined : FoldedJoined;
    const NeedleSearch search(needle);
    const auto match = [&](std::size_t record, std::size_t start, bool wrapped) {
        return RecordMatch{{static_cast<int>(record), start, start + needle.size()}, wrapped};
    };
    const auto inRecords = [&](std::size_t first, std::size_t end,
                               bool wrapped) -> std::optional<RecordMatch> {
        if (first >= end) {
            return std::nullopt;
        }
        const std::size_t found = search.In(joined.substr(0, Starts[end]), Starts[first]);
        if (found == std::string_view::npos) {
            return std::nullopt;
        }
        const auto after = std::upper_bound(Starts.begin(), Starts.end(), found);
        const auto record = static_cast<std::size_t>(after - Starts.begin()) - 1;
        return match(record, found - Starts[record], wrapped);
    };
    if (!inside) {
        return inRecords(0, count, false);
    }
    if (const std::size_t found = search.In(current, from.End); found != std::string_view::npos) {
        return match(editing, found, false);
    }
    if (auto found = inRecords(editing + 1, count, false)) {
        return found;
    }
    if (auto found = inRecords(0, editing, true)) {
        return found;
    }
    if (const std::size_t found = search.In(current, 0); found != std::string_view::npos) {
        return match(editing, found, true);
    }
    return std::nullopt;
}

std::optional<RecordMatch> FindRecordMatch(std::span<const std::string_view> texts, std::string_view needle,
                                           bool matchCase, const RecordSpan& from,
                                           SearchDirection direction) {
    return MatchAmong(
        texts.size(), [&](std::size_t record) { return texts[record]; }, needle, matchCase, from, direction);
}

}  // namespace glyphary
