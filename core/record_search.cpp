// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text among the records: their shown texts kept between searches, and the search itself.
#include "record_search.h"

#include <algorithm>
#include <array>

#include "cp1251.h"
#include "notation.h"

namespace glyphary {

namespace {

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

// The first match that starts at or after `from`.
std::optional<std::size_t> FirstFrom(std::string_view text, std::string_view needle, std::size_t from,
                                     bool matchCase) {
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
    for (std::size_t record = 0; record < blocks.size(); ++record) {
        const std::uint64_t count = connection.ChangeCount(record);
        if (shownAlike && Counts[record] == count) {
            continue;
        }
        Counts[record] = count;
        Texts[record] = ShownRecordText(blocks[record], russian);
        FoldedTexts[record] = FoldedText(Texts[record]);
    }
}

std::optional<RecordMatch> ShownRecordTexts::Find(std::string_view needle, bool matchCase,
                                                  const RecordSpan& from, SearchDirection direction,
                                                  std::string_view current) const {
    const std::vector<std::string>& kept = matchCase ? Texts : FoldedTexts;
    std::vector<std::string_view> texts(kept.begin(), kept.end());
    std::string currentFolded;
    std::string needleFolded;
    if (!matchCase) {
        currentFolded = FoldedText(current);
        needleFolded = FoldedText(needle);
        current = currentFolded;
        needle = needleFolded;
    }
    if (from.Record >= 0 && static_cast<std::size_t>(from.Record) < texts.size()) {
        texts[static_cast<std::size_t>(from.Record)] = current;
    }
    return FindRecordMatch(texts, needle, true, from, direction);
}

std::optional<RecordMatch> FindRecordMatch(std::span<const std::string_view> texts, std::string_view needle,
                                           bool matchCase, const RecordSpan& from,
                                           SearchDirection direction) {
    if (needle.empty() || texts.empty()) {
        return std::nullopt;
    }
    const int count = static_cast<int>(texts.size());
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
                    FirstFrom(texts[static_cast<std::size_t>(record)], needle, start, matchCase)) {
                const bool wrapped = inside && (record < first || step == count);
                return at(record, *found, wrapped);
            }
        }
        return std::nullopt;
    }

    const int first = inside ? from.Record : count - 1;
    for (int step = 0; step <= count; ++step) {
        const int record = ((first - step) % count + count) % count;
        const std::string_view text = texts[static_cast<std::size_t>(record)];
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

}  // namespace glyphary
