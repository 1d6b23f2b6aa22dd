// SPDX-License-Identifier: GPL-3.0-or-later
// Hunspell over the Russian dictionary: the text converted at the dictionary's edge, the personal word
// list read at opening and appended to, the words skipped until forgotten.
#include <hunspell.hxx>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "cp1251.h"
#include "spelling.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>
#endif

namespace glyphary {

namespace {

constexpr std::string_view DictionaryStem = "ru_RU";

// One byte per character; what is not UTF-8 or has no byte in the code page becomes '?'.
std::string Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t p = 0;
    while (p < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[p]);
        std::size_t length = 1;
        char32_t ch = lead;
        if (lead >= 0xF0) {
            length = 4;
            ch = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            ch = lead & 0x0F;
        } else if (lead >= 0xC0) {
            length = 2;
            ch = lead & 0x1F;
        } else if (lead >= 0x80) {
            ch = U'?';
        }
        if (p + length > utf8.size()) {
            out += '?';
            break;
        }
        for (std::size_t i = 1; i < length; ++i) {
            ch = (ch << 6) | (static_cast<std::uint8_t>(utf8[p + i]) & 0x3F);
        }
        out += static_cast<char>(UnicodeToCp1251(ch));
        p += length;
    }
    return out;
}

// Hunspell opens a path with a std::ifstream of its bytes, and on Windows, given the long-path
// prefix, by the wide name of its UTF-8 (the Windows build enables that for MinGW as well): the only
// way there to a folder whose name is not in the ANSI code page.
std::string HunspellPath(const std::filesystem::path& path) {
#ifdef _WIN32
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) {
        full = path;
    }
    // The system takes a path of that form as it is: no "..", no "/".
    const std::u8string utf8 = full.lexically_normal().make_preferred().u8string();
    return "\\\\?\\" + std::string(utf8.begin(), utf8.end());
#else
    return path.string();
#endif
}

std::string PathText(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

// Hunspell keeps one case table for all its instances of UTF-8 dictionaries and counts them in a
// plain int that each instance's making raises and its end lowers: made or ended beside another, an
// instance can lose its count, and the table be freed while others still read it. Every instance is
// made and ended under this lock; between the two, instances are used side by side.
// The lock is never destroyed: a copy's thread, not waited for, may still take it while the program
// ends.
std::mutex& HunspellLifetime() {
    static auto* const lifetime = new std::mutex;  // NOLINT(cppcoreguidelines-owning-memory)
    return *lifetime;
}

std::unique_ptr<Hunspell> MakeHunspell(const std::string& aff, const std::string& dic) {
    const std::lock_guard<std::mutex> held(HunspellLifetime());
    return std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
}

void EndHunspell(std::unique_ptr<Hunspell>& engine) {
    const std::lock_guard<std::mutex> held(HunspellLifetime());
    engine.reset();
}

bool IsFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

bool HoldsRussianDictionary(const std::filesystem::path& place) {
    const std::filesystem::path stem = place / std::string(DictionaryStem);
    return IsFile(std::filesystem::path(stem).concat(".aff")) &&
           IsFile(std::filesystem::path(stem).concat(".dic"));
}

std::vector<std::filesystem::path> DictionaryPlaces() {
    std::vector<std::filesystem::path> places;
#ifdef _WIN32
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (length == 0) {
            break;
        }
        if (length < module.size()) {
            module.resize(length);
            places.push_back(std::filesystem::path(module).parent_path() / L"dictionaries");
            break;
        }
        module.resize(module.size() * 2);
    }
#else
    places.emplace_back("/usr/share/hunspell");
#endif
    return places;
}

std::filesystem::path PersonalWordListPath() {
#ifdef _WIN32
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || *appData == L'\0') {
        return {};
    }
    return std::filesystem::path(appData) / L"Glyphary" / L"words.txt";
#else
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome == '/') {
        return std::filesystem::path(dataHome) / "glyphary" / "words.txt";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return {};
    }
    return std::filesystem::path(home) / ".local" / "share" / "glyphary" / "words.txt";
#endif
}

DictionarySpeller::DictionarySpeller(std::unique_ptr<Hunspell> hunspell, std::filesystem::path dic,
                                     std::filesystem::path personalList)
    : Engine(std::move(hunspell)), Dic(std::move(dic)), PersonalList(std::move(personalList)) {}

DictionarySpeller::~DictionarySpeller() {
    EndHunspell(Engine);
}

std::unique_ptr<DictionarySpeller> DictionarySpeller::Open(std::string& problem,
                                                           std::optional<std::filesystem::path> dictionary,
                                                           std::filesystem::path personalList) {
    if (!dictionary) {
        return OpenIn(problem, DictionaryPlaces(), std::move(personalList));
    }
    std::filesystem::path stem = *dictionary;
    if (stem.extension() == ".aff" || stem.extension() == ".dic") {
        stem.replace_extension();
    }
    const std::filesystem::path aff = std::filesystem::path(stem).concat(".aff");
    const std::filesystem::path dic = std::filesystem::path(stem).concat(".dic");
    if (!IsFile(aff) || !IsFile(dic)) {
        problem = "no dictionary at " + PathText(*dictionary) + ": looked for " + PathText(aff) + " and " +
                  PathText(dic);
        return nullptr;
    }
    return OpenPair(problem, aff, dic, std::move(personalList));
}

std::unique_ptr<DictionarySpeller> DictionarySpeller::OpenIn(std::string& problem,
                                                             const std::vector<std::filesystem::path>& places,
                                                             std::filesystem::path personalList) {
    std::string where;
    for (const std::filesystem::path& place : places) {
        const std::filesystem::path stem = place / std::string(DictionaryStem);
        const std::filesystem::path aff = std::filesystem::path(stem).concat(".aff");
        const std::filesystem::path dic = std::filesystem::path(stem).concat(".dic");
        if (IsFile(aff) && IsFile(dic)) {
            return OpenPair(problem, aff, dic, std::move(personalList));
        }
        where += (where.empty() ? "" : ", ") + PathText(place);
    }
    problem = "no Russian dictionary: looked for ru_RU.aff and ru_RU.dic in " + where;
#ifndef _WIN32
    problem += "; install the package hunspell-ru";
#endif
    return nullptr;
}

std::unique_ptr<DictionarySpeller> DictionarySpeller::OpenPair(std::string& problem,
                                                               const std::filesystem::path& aff,
                                                               const std::filesystem::path& dic,
                                                               std::filesystem::path personalList) {
    std::unique_ptr<Hunspell> engine = MakeHunspell(HunspellPath(aff), HunspellPath(dic));
    const std::string encoding = engine->get_dic_encoding();
    if (encoding != "UTF-8" && encoding.find("1251") == std::string::npos) {
        problem = "the dictionary " + PathText(dic) + " is in " + encoding +
                  "; only UTF-8 and CP1251 dictionaries are read";
        return nullptr;
    }
    auto speller = std::unique_ptr<DictionarySpeller>(
        new DictionarySpeller(std::move(engine), dic, std::move(personalList)));
    speller->Utf8 = encoding == "UTF-8";
    speller->Aff = aff;
    if (!speller->PersonalList.empty()) {
        std::ifstream list(speller->PersonalList, std::ios::binary);
        std::string line;
        while (std::getline(list, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty()) {
                speller->PersonalWords.push_back(speller->Utf8 ? line : Utf8ToCp1251(line));
                speller->Engine->add(speller->PersonalWords.back());
            }
        }
    }
    return speller;
}

std::string DictionarySpeller::ToDictionary(std::string_view cp1251Word) const {
    return Utf8 ? Cp1251ToUtf8(cp1251Word) : std::string(cp1251Word);
}

bool DictionarySpeller::Knows(std::string_view cp1251Word) const {
    if (Skipped.find(cp1251Word) != Skipped.end()) {
        return true;
    }
    return Engine->spell(ToDictionary(cp1251Word));
}

std::vector<std::string> DictionarySpeller::Suggestions(std::string_view cp1251Word, std::size_t most) const {
    std::vector<std::string> found = Engine->suggest(ToDictionary(cp1251Word));
    if (found.size() > most) {
        found.resize(most);
    }
    if (Utf8) {
        std::transform(found.begin(), found.end(), found.begin(),
                       [](const std::string& word) { return Utf8ToCp1251(word); });
    }
    return found;
}

void DictionarySpeller::Skip(std::string_view cp1251Word) {
    Skipped.emplace(cp1251Word);
}

void DictionarySpeller::ForgetSkipped() {
    Skipped.clear();
}

bool DictionarySpeller::AddToPersonal(std::string_view cp1251Word, std::string& problem) {
    if (PersonalList.empty()) {
#ifdef _WIN32
        problem = "no place for the personal word list: APPDATA is not set";
#else
        problem = "no place for the personal word list: neither XDG_DATA_HOME nor HOME is set";
#endif
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(PersonalList.parent_path(), error);
    if (error) {
        problem = "cannot make the folder " + PathText(PersonalList.parent_path()) + ": " + error.message();
        return false;
    }
    std::ofstream list(PersonalList, std::ios::binary | std::ios::app);
    list << Cp1251ToUtf8(cp1251Word) << '\n';
    list.close();
    if (!list) {
        problem = "cannot write the personal word list " + PathText(PersonalList);
        return false;
    }
    PersonalWords.push_back(ToDictionary(cp1251Word));
    Engine->add(PersonalWords.back());
    return true;
}

namespace {

// The words a batch of suggestions is for, shared with the threads of the copies: a copy that is
// still being let go of when the batch is done keeps it alive by itself.
struct SuggestionBatch {
    std::vector<std::string> Words;  // as the dictionary's encoding has them
    std::size_t Most = 0;
    bool Utf8 = true;
    std::atomic<std::size_t> Next{0};
    std::mutex Lock;
    std::condition_variable AllDone;
    std::size_t Done = 0;                        // under Lock
    std::vector<std::vector<std::string>> Each;  // cp1251; a word's once it is counted in Done

    // Asks `engine` about the next word not yet taken until none is left.
    void Work(Hunspell& engine) {
        for (std::size_t i = Next++; i < Words.size(); i = Next++) {
            std::vector<std::string> found;
            try {
                found = engine.suggest(Words[i]);
            } catch (const std::exception&) {
                found.clear();  // out of memory: the word goes without suggestions
            }
            if (found.size() > Most) {
                found.resize(Most);
            }
            if (Utf8) {
                std::transform(found.begin(), found.end(), found.begin(),
                               [](const std::string& word) { return Utf8ToCp1251(word); });
            }
            const std::lock_guard<std::mutex> held(Lock);
            Each[i] = std::move(found);
            if (++Done == Words.size()) {
                AllDone.notify_all();
            }
        }
    }
};

}  // namespace

std::vector<std::vector<std::string>> DictionarySpeller::SuggestionsOfEach(
    const std::vector<std::string>& cp1251Words, std::size_t most) const {
    if (cp1251Words.empty()) {
        return {};
    }
    auto batch = std::make_shared<SuggestionBatch>();
    for (const std::string& word : cp1251Words) {
        batch->Words.push_back(ToDictionary(word));
    }
    batch->Most = most;
    batch->Utf8 = Utf8;
    batch->Each.resize(cp1251Words.size());
    // Each engine takes the next word not yet taken: this one at once, the copies as soon as they are
    // open, one after another (see HunspellLifetime). A copy takes as long to let go of as to open,
    // which its thread does after the batch is done, unwaited for.
    constexpr std::size_t MostCopies = 3;
    constexpr std::size_t WordsForACopy = 2;  // fewer words a copy than this: not worth opening one
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t copies = std::min({MostCopies, cores - 1, cp1251Words.size() / WordsForACopy});
    for (std::size_t c = 0; c < copies; ++c) {
        try {
            std::thread([batch, aff = HunspellPath(Aff), dic = HunspellPath(Dic), personal = PersonalWords] {
                std::unique_ptr<Hunspell> copy;
                try {
                    copy = MakeHunspell(aff, dic);
                    for (const std::string& word : personal) {
                        copy->add(word);
                    }
                    batch->Work(*copy);
                } catch (const std::exception&) {
                    // No room for a copy: the engines there are do the words.
                }
                EndHunspell(copy);
            }).detach();
        } catch (const std::system_error&) {
            break;  // no thread to be had
        }
    }
    batch->Work(*Engine);
    std::unique_lock<std::mutex> held(batch->Lock);
    batch->AllDone.wait(held, [&batch] { return batch->Done == batch->Words.size(); });
    return batch->Each;
}

const std::filesystem::path& DictionarySpeller::DictionaryPath() const {
    return Dic;
}

}  // namespace glyphary
