// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of finding a text among the 156 records: F3 over the kept texts against glibc's memmem
// over the same texts, and against a search that decodes every record anew, in game codes and in
// Russian letters; every iteration looks for a needle of its own.
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "block_table.h"
#include "connection.h"
#include "game_text.h"
#include "ratio_table.h"
#include "record_search.h"
#include "synthetic_exe.h"
#include "text_block.h"

using namespace glyphary;
using namespace glyphary::testkit;

namespace {

// Needles a call of a benchmark looks for, one an iteration, each once.
constexpr std::size_t NeedlesPerCall = 2000;

// The 156 blocks of game text, each record's letters moved on in the alphabet by a step of its own (as
// a translation would change them), so that a word of one record is found in a few records only, and
// a search that finds it stops at different places of the list. The letter of a printf directive and
// a marker's parameter stay.
Bytes VariedGameText() {
    Bytes image = SyntheticExe(GameEdition::EditionA, BlockFill::GameText);
    TurnLetters(image, GameEdition::EditionA,
                [](std::size_t row) { return static_cast<int>(1 + (row * 7) % 25); });
    return image;
}

// A connection to a file of those blocks.
struct Records {
    TempFolder Folder;
    GameConnection Connection;

    Records() {
        const std::string path = (Folder.Path() / "A.EXE").string();
        WriteFile(path, VariedGameText());
        if (!Connection.ConnectGameFile(path).Ok) {
            throw std::runtime_error("cannot connect to " + path);
        }
    }
};

// From the middle of the list, letters in either case, as F3 starts it.
constexpr RecordSpan From{78, 0, 0};

bool Letter(char ch) {
    const auto byte = static_cast<std::uint8_t>(ch);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte >= 0xC0;
}

bool InAny(const ShownRecordTexts& texts, const std::string& folded) {
    for (std::size_t record = 0; record < texts.Count(); ++record) {
        if (texts.Folded(record).find(folded) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// One to four words of `text` from the start of the word at or after a place drawn at random; empty
// when there is no word there.
std::string WordsOf(const std::string& text, std::mt19937& random) {
    std::size_t start = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
    while (start < text.size() && !(Letter(text[start]) && (start == 0 || text[start - 1] == ' '))) {
        ++start;
    }
    std::size_t end = start;
    for (int left = std::uniform_int_distribution<int>(1, 4)(random); end < text.size() && left > 0; ++end) {
        if (!Letter(text[end]) && (text[end] != ' ' || --left == 0)) {
            break;
        }
    }
    return text.substr(start, end - start);
}

// `needle` with one of its letters, drawn at random, changed: a Latin letter for a Latin one, a
// Russian one (in code page 1251) for a Russian one.
void ChangeOneLetter(std::string& needle, std::mt19937& random) {
    std::size_t at = std::uniform_int_distribution<std::size_t>(0, needle.size() - 1)(random);
    while (!Letter(needle[at])) {
        at = (at + 1) % needle.size();
    }
    const bool latin = static_cast<std::uint8_t>(needle[at]) < 0x80;
    const char odd = latin ? 'q' : '\xFA';
    needle[at] = needle[at] == odd ? (latin ? 'j' : '\xF9') : odd;
}

// `needle` in capitals, in ASCII and in code page 1251 alike.
void ToCapitals(std::string& needle) {
    for (char& ch : needle) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if ((byte >= 'a' && byte <= 'z') || byte >= 0xE0) {
            ch = static_cast<char>(byte - 0x20);
        }
    }
}

// Needles as a user types them, made from `seed`: half of them words and phrases that occur (from
// one to four words, taken at a word's start in a record drawn at random, in the case the record
// has them or all in capitals), half of them such a text with one letter changed so that no record
// holds it, which every search reads all 156 texts for. No needle twice.
std::vector<std::string> NeedlesOf(const ShownRecordTexts& texts, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> anyRecord(0, texts.Count() - 1);
    std::set<std::string> made;
    std::vector<std::string> needles;
    while (needles.size() < NeedlesPerCall) {
        const std::string& text = texts.Text(anyRecord(random));
        if (text.size() < 2) {
            continue;
        }
        std::string needle = WordsOf(text, random);
        if (needle.size() < 3) {
            continue;
        }
        if (needles.size() % 2 == 1) {
            ChangeOneLetter(needle, random);
            if (InAny(texts, FoldedText(needle))) {
                continue;
            }
        }
        if (random() % 4 == 0) {
            ToCapitals(needle);
        }
        if (made.insert(needle).second) {
            needles.push_back(std::move(needle));
        }
    }
    return needles;
}

// Each benchmark counts its calls, so that its n-th call (one a repetition) takes the n-th list of
// needles: F3, its floor and the decoding search look for the same needles in the same order.
std::map<std::string, std::uint32_t>* Calls = nullptr;

std::vector<std::string> NextNeedles(const std::string& benchmark, const ShownRecordTexts& texts,
                                     const Layout* russian) {
    const std::uint32_t call = (*Calls)[benchmark]++;
    return NeedlesOf(texts, (russian == nullptr ? 0U : 1000U) + call);
}

// F3 as the window runs it: the kept texts brought up to date (nothing changed since the last
// search), then the search, with the selected record's text as the editor holds it.
void KeptTexts(benchmark::State& state, const std::string& name, const Records* records,
               const Layout* russian) {
    ShownRecordTexts texts;
    texts.Update(records->Connection, russian);
    const std::string editing = texts.Text(From.Record);
    const std::vector<std::string> needles = NextNeedles(name, texts, russian);
    std::size_t next = 0;
    for (auto _ : state) {
        texts.Update(records->Connection, russian);
        benchmark::DoNotOptimize(texts.Find(needles[next++], false, From, SearchDirection::Next, editing));
    }
}

// The floor: glibc's memmem of the folded needle over the folded texts, record after record from the
// one F3 starts at, to the first record that holds it. The texts and the needles are folded
// beforehand: nothing is kept up to date and nothing is folded on the way.
void Memmem(benchmark::State& state, const std::string& name, const Records* records, const Layout* russian) {
    ShownRecordTexts texts;
    texts.Update(records->Connection, russian);
    std::vector<std::string> needles = NextNeedles(name, texts, russian);
    for (std::string& needle : needles) {
        needle = FoldedText(needle);
    }
    const std::size_t count = texts.Count();
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& needle = needles[next++];
        const void* found = nullptr;
        for (std::size_t step = 0; step < count && found == nullptr; ++step) {
            const std::string& text = texts.Folded((static_cast<std::size_t>(From.Record) + step) % count);
            found = memmem(text.data(), text.size(), needle.data(), needle.size());
        }
        benchmark::DoNotOptimize(found);
    }
}

// The floor F3 is held to: glibc's memmem of the folded needle over the folded texts joined into one
// buffer beforehand (each ended by a zero byte, which no needle holds) in the order F3 reads them,
// from the record it starts at round to the one before it: one call over the same bytes, which pays
// memmem's start once where a call per record pays it 156 times.
void JoinedMemmem(benchmark::State& state, const std::string& name, const Records* records,
                  const Layout* russian) {
    ShownRecordTexts texts;
    texts.Update(records->Connection, russian);
    std::vector<std::string> needles = NextNeedles(name, texts, russian);
    for (std::string& needle : needles) {
        needle = FoldedText(needle);
    }
    const std::size_t count = texts.Count();
    std::string joined;
    for (std::size_t step = 0; step < count; ++step) {
        joined += texts.Folded((static_cast<std::size_t>(From.Record) + step) % count);
        joined += '\0';
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& needle = needles[next++];
        benchmark::DoNotOptimize(memmem(joined.data(), joined.size(), needle.data(), needle.size()));
    }
}

// What F3 would cost if every search decoded the 156 records anew.
void FreshTexts(benchmark::State& state, const std::string& name, const Records* records,
                const Layout* russian) {
    ShownRecordTexts kept;
    kept.Update(records->Connection, russian);
    const std::string editing = kept.Text(From.Record);
    const std::vector<std::string> needles = NextNeedles(name, kept, russian);
    std::size_t next = 0;
    for (auto _ : state) {
        ShownRecordTexts texts;
        texts.Update(records->Connection, russian);
        benchmark::DoNotOptimize(texts.Find(needles[next++], false, From, SearchDirection::Next, editing));
    }
}

int Run(int argc, char** argv) {
    const Records records;
    std::map<std::string, std::uint32_t> calls;
    Calls = &calls;
    // The three benchmarks of one kind of text draw their needles alike, under the name of the kind.
    for (const auto& [name, russian] :
         {std::pair{"codes", static_cast<const Layout*>(nullptr)}, std::pair{"russian", &NewLayout}}) {
        const std::string base = std::string("Find/") + name;
        benchmark::RegisterBenchmark(base.c_str(), KeptTexts, base, &records, russian)
            ->Iterations(NeedlesPerCall)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((base + "/memmem").c_str(), Memmem, base + "/memmem", &records, russian)
            ->Iterations(NeedlesPerCall)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((base + "/memmem-joined").c_str(), JoinedMemmem, base + "/memmem-joined",
                                     &records, russian)
            ->Iterations(NeedlesPerCall)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((base + "/decoding").c_str(), FreshTexts, base + "/decoding", &records,
                                     russian)
            ->Iterations(NeedlesPerCall / 10)
            ->Unit(benchmark::kMicrosecond);
    }
    const Figures figures = RunBenchmarks(argc, argv);
    // Beyond memmem over the joined texts, F3 asks the connection for every block's change count, folds
    // the needle and the selected record's text, and searches that text on its own. A memmem call per
    // record is shown beside it, without a goal: the start of each call outweighs the search of a text
    // of a hundred-odd bytes, which makes a floor slower than F3 itself.
    const std::vector<Comparison> table = {
        {"F3 over 156 records in game codes, against memmem over the texts joined", "Find/codes",
         "Find/codes/memmem-joined", 2},
        {"F3 over 156 records in Russian letters, against memmem over the texts joined", "Find/russian",
         "Find/russian/memmem-joined", 2},
        {"F3 in game codes, against a memmem call per record", "Find/codes", "Find/codes/memmem", 0},
        {"F3 in Russian letters, against a memmem call per record", "Find/russian", "Find/russian/memmem", 0},
        {"F3 in game codes, against decoding every record anew", "Find/codes", "Find/codes/decoding", 0.5},
        {"F3 in Russian letters, against decoding every record anew", "Find/russian", "Find/russian/decoding",
         0.5},
    };
    PrintRatioTable("Find", table, figures);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "find benchmarks: %s\n", error.what());
        return 1;
    }
}
