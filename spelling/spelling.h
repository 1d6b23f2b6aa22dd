// SPDX-License-Identifier: GPL-3.0-or-later
// Spelling of the Russian texts: the words of a text a dictionary is asked about, and Hunspell over
// the Russian dictionary with the user's personal word list.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "text_findings.h"

class Hunspell;

namespace glyphary {

struct WordSpan {
    std::size_t Offset = 0;  // bytes of the cp1251 text
    std::size_t Length = 0;
};

// The words of a cp1251 text in Russian letters that a dictionary is asked about, in order:
// runs of Cyrillic letters (a hyphen between two letters joins them: "кто-то"), skipping markers
// of `rule` (the display form by default), printf directives (DirectiveLengthAt), and any run of
// letters that touches a Latin letter or a digit ("HP", "5й", "abcд"). Numbers are never words.
std::vector<WordSpan> WordsToCheck(std::string_view text, MarkerLengthRule rule = NotationMarkerLengthAt);

// Asks about one word at a time; abstract so that tests can give a fixed word list.
class Speller {
public:
    virtual ~Speller() = default;
    virtual bool Knows(std::string_view cp1251Word) const = 0;
    // Up to `most` replacements, best first, cp1251.
    virtual std::vector<std::string> Suggestions(std::string_view cp1251Word, std::size_t most) const = 0;
    // Suggestions of each of `cp1251Words`, in their order; a speller may work on several at once.
    virtual std::vector<std::vector<std::string>> SuggestionsOfEach(
        const std::vector<std::string>& cp1251Words, std::size_t most) const;
};

// The words of WordsToCheck that `speller` does not know.
std::vector<WordSpan> UnknownWords(const Speller& speller, std::string_view text,
                                   MarkerLengthRule rule = NotationMarkerLengthAt);

// Where Open looks, in order: beside the running program (`dictionaries/` next to it, and
// <prefix>/share/glyphary/dictionaries for an installed program), then on Linux /usr/share/hunspell.
std::vector<std::filesystem::path> DictionaryPlaces();

// Whether `place` holds the Russian dictionary, both ru_RU.aff and ru_RU.dic.
bool HoldsRussianDictionary(const std::filesystem::path& place);

// Linux: ${XDG_DATA_HOME:-$HOME/.local/share}/glyphary/words.txt;
// Windows: %APPDATA%\Glyphary\words.txt. Empty when neither variable is set.
std::filesystem::path PersonalWordListPath();

// Hunspell over the Russian dictionary, with the user's personal word list and the words skipped
// until ForgetSkipped.
class DictionarySpeller final : public Speller {
public:
    // The dictionary in the first of DictionaryPlaces() that holds both ru_RU.aff and ru_RU.dic,
    // or the .aff/.dic pair given (path of either file, or its stem); the personal list is read
    // from `personalList` (missing file = empty list). On failure: nullptr and `problem` says,
    // in English, what is missing (the files looked for and, on Linux, the package hunspell-ru).
    static std::unique_ptr<DictionarySpeller> Open(
        std::string& problem, std::optional<std::filesystem::path> dictionary = std::nullopt,
        std::filesystem::path personalList = PersonalWordListPath());
    // Open's search over `places` in place of DictionaryPlaces().
    static std::unique_ptr<DictionarySpeller> OpenIn(
        std::string& problem, const std::vector<std::filesystem::path>& places,
        std::filesystem::path personalList = PersonalWordListPath());
    ~DictionarySpeller() override;
    DictionarySpeller(const DictionarySpeller&) = delete;
    DictionarySpeller& operator=(const DictionarySpeller&) = delete;

    bool Knows(std::string_view cp1251Word) const override;
    std::vector<std::string> Suggestions(std::string_view cp1251Word, std::size_t most) const override;
    // A suggestion takes a dictionary this size some 15 to 50 ms, about half of opening it anew: beside
    // this one, up to three copies are opened on other threads, and they all suggest at once.
    std::vector<std::vector<std::string>> SuggestionsOfEach(const std::vector<std::string>& cp1251Words,
                                                            std::size_t most) const override;
    void Skip(std::string_view cp1251Word);  // known until ForgetSkipped (the window: disconnect)
    void ForgetSkipped();
    // Known from now on, and appended to the personal list file (one word a line, UTF-8, LF;
    // folders made as needed). False, with `problem` set, when the file cannot be written.
    bool AddToPersonal(std::string_view cp1251Word, std::string& problem);
    const std::filesystem::path& DictionaryPath() const;  // the .dic in use

private:
    static std::unique_ptr<DictionarySpeller> OpenPair(std::string& problem, const std::filesystem::path& aff,
                                                       const std::filesystem::path& dic,
                                                       std::filesystem::path personalList);
    DictionarySpeller(std::unique_ptr<Hunspell> hunspell, std::filesystem::path dic,
                      std::filesystem::path personalList);

    // The word as the dictionary's encoding has it.
    std::string ToDictionary(std::string_view cp1251Word) const;

    std::unique_ptr<Hunspell> Engine;
    std::filesystem::path Aff;
    std::vector<std::string> PersonalWords;  // as the dictionary's encoding has them
    bool Utf8 = true;                        // the dictionary's words are UTF-8; else code page 1251 as ours
    std::filesystem::path Dic;
    std::filesystem::path PersonalList;
    std::set<std::string, std::less<>> Skipped;  // cp1251
};

}  // namespace glyphary
