// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of finding a text among the 156 records: F3 over the kept texts against a search that
// decodes every record anew, in game codes and in Russian letters.
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "block_table.h"
#include "connection.h"
#include "ratio_table.h"
#include "record_search.h"
#include "synthetic_exe.h"
#include "text_block.h"

using namespace glyphary;
using namespace glyphary::testkit;

namespace {

// A connection to a file of the 156 blocks of game text.
struct Records {
    TempFolder Folder;
    GameConnection Connection;

    Records() {
        const std::string path =
            WriteSyntheticExe(Folder.Path(), GameEdition::EditionA, BlockFill::GameText).string();
        if (!Connection.ConnectGameFile(path).Ok) {
            throw std::runtime_error("cannot connect to " + path);
        }
    }
};

// A text that no record holds, so that every search reads all 156 texts to their ends, in the
// letters the records are shown in (in code page 1251: "Стража платит"); from the middle of the
// list, letters in either case, as F3 starts it.
constexpr RecordSpan From{78, 0, 0};

std::string AbsentText(const Layout* russian) {
    return russian == nullptr ? "The Guard Pays" : "\xD1\xF2\xF0\xE0\xE6\xE0 \xEF\xEB\xE0\xF2\xE8\xF2";
}

// F3 as the window runs it: the kept texts brought up to date (nothing changed since the last
// search), then the search, with the selected record's text as the editor holds it.
void KeptTexts(benchmark::State& state, const Records* records, const Layout* russian) {
    ShownRecordTexts texts;
    texts.Update(records->Connection, russian);
    const std::string editing = texts.Text(From.Record);
    const std::string absent = AbsentText(russian);
    for (auto _ : state) {
        texts.Update(records->Connection, russian);
        benchmark::DoNotOptimize(texts.Find(absent, false, From, SearchDirection::Next, editing));
    }
}

// The floor: the bare search of the folded text through texts folded beforehand, nothing kept up to
// date and nothing folded on the way.
void BareSearch(benchmark::State& state, const Records* records, const Layout* russian) {
    ShownRecordTexts texts;
    texts.Update(records->Connection, russian);
    std::vector<std::string_view> folded;
    for (std::size_t record = 0; record < texts.Count(); ++record) {
        folded.emplace_back(texts.Folded(record));
    }
    const std::string needle = FoldedText(AbsentText(russian));
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindRecordMatch(folded, needle, true, From, SearchDirection::Next));
    }
}

// What F3 would cost if every search decoded the 156 records anew.
void FreshTexts(benchmark::State& state, const Records* records, const Layout* russian) {
    const std::string editing = ShownRecordText(records->Connection.Blocks()[From.Record], russian);
    const std::string absent = AbsentText(russian);
    for (auto _ : state) {
        ShownRecordTexts texts;
        texts.Update(records->Connection, russian);
        benchmark::DoNotOptimize(texts.Find(absent, false, From, SearchDirection::Next, editing));
    }
}

int Run(int argc, char** argv) {
    const Records records;
    for (const auto& [name, russian] :
         {std::pair{"codes", static_cast<const Layout*>(nullptr)}, std::pair{"russian", &NewLayout}}) {
        const std::string base = std::string("Find/") + name;
        benchmark::RegisterBenchmark(base.c_str(), KeptTexts, &records, russian)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((base + "/floor").c_str(), BareSearch, &records, russian)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((base + "/decoding").c_str(), FreshTexts, &records, russian)
            ->Unit(benchmark::kMicrosecond);
    }
    const Figures figures = RunBenchmarks(argc, argv);
    // Beyond the bare search, F3 asks the connection for every block's change count and folds the
    // needle and the selected record's text.
    const std::vector<Comparison> table = {
        {"F3 over 156 records in game codes, against the bare search", "Find/codes", "Find/codes/floor", 2},
        {"F3 over 156 records in Russian letters, against the bare search", "Find/russian",
         "Find/russian/floor", 2},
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
