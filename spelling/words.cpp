// SPDX-License-Identifier: GPL-3.0-or-later
// The words of a text that a dictionary is asked about, and those of them a speller does not know.
#include <cstdint>

#include "cp1251.h"
#include "spelling.h"

namespace glyphary {

namespace {

enum class CharClass { Other, Cyrillic, Latin, Digit, Hyphen };

CharClass ClassOf(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
        return CharClass::Latin;
    }
    if (byte >= '0' && byte <= '9') {
        return CharClass::Digit;
    }
    if (byte == '-') {
        return CharClass::Hyphen;
    }
    const char16_t ch = Cp1251ToUnicode(byte);
    if (ch >= u'\u0400' && ch <= u'\u04FF') {
        return CharClass::Cyrillic;
    }
    return CharClass::Other;
}

bool IsWordChar(CharClass k) {
    return k == CharClass::Cyrillic || k == CharClass::Latin || k == CharClass::Digit;
}

// How many bytes at `p` are a marker or a printf directive: never part of a word, whatever they spell.
std::size_t NotationAt(std::string_view text, std::size_t p, MarkerLengthRule rule) {
    if (const std::size_t marker = rule(text, p); marker > 0) {
        return marker;
    }
    return DirectiveLengthAt(text, p);
}

}  // namespace

std::vector<WordSpan> WordsToCheck(std::string_view text, MarkerLengthRule rule) {
    std::vector<WordSpan> words;
    std::size_t p = 0;
    while (p < text.size()) {
        if (const std::size_t skip = NotationAt(text, p, rule); skip > 0) {
            p += skip;
            continue;
        }
        if (!IsWordChar(ClassOf(text[p]))) {
            ++p;
            continue;
        }
        // A run of letters and digits, a hyphen joining two of them; a Latin letter or a digit
        // anywhere in it makes all of it a name, a code or a number rather than a Russian word.
        const std::size_t start = p;
        bool russianOnly = true;
        while (p < text.size()) {
            const CharClass k = ClassOf(text[p]);
            if (IsWordChar(k)) {
                if (p > start && NotationAt(text, p, rule) > 0) {
                    break;
                }
                russianOnly = russianOnly && k == CharClass::Cyrillic;
                ++p;
            } else if (k == CharClass::Hyphen && p + 1 < text.size() && IsWordChar(ClassOf(text[p + 1])) &&
                       NotationAt(text, p + 1, rule) == 0) {
                ++p;
            } else {
                break;
            }
        }
        if (russianOnly) {
            words.push_back({start, p - start});
        }
    }
    return words;
}

std::vector<WordSpan> UnknownWords(const Speller& speller, std::string_view text, MarkerLengthRule rule) {
    std::vector<WordSpan> unknown;
    for (const WordSpan& word : WordsToCheck(text, rule)) {
        if (!speller.Knows(text.substr(word.Offset, word.Length))) {
            unknown.push_back(word);
        }
    }
    return unknown;
}

}  // namespace glyphary
