// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the core against floors on the same bytes: connect, save all, and the text operations.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.h"
#include "block_table.h"
#include "connection.h"
#include "layout.h"
#include "notation.h"
#include "ratio_table.h"
#include "synthetic_exe.h"
#include "table_pass.h"
#include "text_block.h"

using namespace glyphary;
using namespace glyphary::testkit;

namespace {

constexpr std::size_t KiB = 1024;

// One size of the text operations' inputs: a block of row 0's bytes repeated, and its marker text.
struct Sized {
    const char* Name;
    std::string Raw;  // the block's bytes
    BlockBuffer Block;
    std::string Text;  // DecodeBlock of the block: markers and plain text

    Sized(const char* name, const std::vector<std::uint8_t>& row0, std::size_t size)
        : Name(name),
          Raw(RepeatedText(std::string(row0.begin(), row0.end()), size)),
          Block(TextBlockOf({reinterpret_cast<const std::uint8_t*>(Raw.data()), Raw.size()})),
          Text(DecodeBlock(Block)) {}
};

// Everything the benchmarks read, made once before they run.
struct Inputs {
    TempFolder Folder;
    std::filesystem::path GamePath;
    std::vector<std::uint8_t> Row0Bytes;
    // Row 0 itself, then 1 KiB to 16 MiB in steps that cross each of the processor's caches; every
    // size but row 0 has one 16 times smaller, which the linearity figures compare it with.
    std::vector<Sized> Sizes;

    Inputs()
        : GamePath(WriteSyntheticExe(Folder.Path(), GameEdition::EditionA)),
          Row0Bytes(SyntheticBlock(0, BlockFill::GameText)) {
        const std::array<std::pair<const char*, std::size_t>, 7> sizes = {{{"1KiB", KiB},
                                                                           {"16KiB", 16 * KiB},
                                                                           {"64KiB", 64 * KiB},
                                                                           {"256KiB", 256 * KiB},
                                                                           {"1MiB", 1024 * KiB},
                                                                           {"4MiB", 4096 * KiB},
                                                                           {"16MiB", 16384 * KiB}}};
        Sizes.reserve(sizes.size() + 1);
        Sizes.emplace_back("row0", Row0Bytes, Row0Bytes.size());
        for (const auto& [name, size] : sizes) {
            Sizes.emplace_back(name, Row0Bytes, size);
        }
    }
};

Inputs* Given = nullptr;

std::uint64_t MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_minflt);
}

// Runs `step` in the benchmark's loop and reports, per call, the allocations and the page faults it
// cost: a result that outgrows its reservation, or memory fresh from the kernel, shows here.
template <typename Step>
void Counted(benchmark::State& state, Step step) {
    const std::uint64_t allocationsBefore = AllocationCount();
    const std::uint64_t faultsBefore = MinorFaults();
    for (auto _ : state) {
        step();
    }
    const auto calls = static_cast<double>(state.iterations());
    state.counters["allocs"] = static_cast<double>(AllocationCount() - allocationsBefore) / calls;
    state.counters["faults"] = static_cast<double>(MinorFaults() - faultsBefore) / calls;
}

// The floor of every text operation: one table pass into a buffer allocated before the loop.
using PassFunction = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t);

void TablePass(benchmark::State& state, PassFunction pass, const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    Counted(state, [&] {
        pass(bytes, out.data(), size);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
}

// Connect: open, load the 156 blocks and build their labels; disconnect to be ready for the next.
void Connect(benchmark::State& state) {
    GameConnection connection;
    std::vector<std::string> labels(BlockRowCount);
    for (auto _ : state) {
        const ConnectResult result = connection.ConnectGameFile(Given->GamePath.string());
        if (!result.Ok) {
            state.SkipWithError(result.Error.c_str());
            break;
        }
        for (std::size_t i = 0; i < BlockRowCount; ++i) {
            labels[i] = connection.BlockLabel(i);
        }
        benchmark::DoNotOptimize(labels.data());
        connection.DisconnectGameFile();
    }
}

// Connect and disconnect alone, against the same floor: what the connection adds to the reads.
void ConnectOnly(benchmark::State& state) {
    GameConnection connection;
    for (auto _ : state) {
        const ConnectResult result = connection.ConnectGameFile(Given->GamePath.string());
        if (!result.Ok) {
            state.SkipWithError(result.Error.c_str());
            break;
        }
        benchmark::DoNotOptimize(std::as_const(connection).Blocks().data());
        connection.DisconnectGameFile();
    }
}

void ConnectFloor(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> buffers;
    buffers.reserve(BlockRowCount);
    for (const BlockLocation& row : BlockTable) {
        buffers.emplace_back(row.Size);
    }
    for (auto _ : state) {
        const int fd = open(Given->GamePath.c_str(), O_RDWR);
        for (std::size_t i = 0; i < BlockRowCount; ++i) {
            benchmark::DoNotOptimize(pread(fd, buffers[i].data(), BlockTable[i].Size, BlockTable[i].OffsetA));
        }
        close(fd);
        benchmark::ClobberMemory();
    }
}

void Save(benchmark::State& state, bool syncToDisk) {
    GameConnection connection;
    if (!connection.ConnectGameFile(Given->GamePath.string()).Ok) {
        state.SkipWithError("cannot connect");
        return;
    }
    DeclineAllQuestions questions;
    for (auto _ : state) {
        const SaveResult result = connection.SaveAllBlocks(questions, syncToDisk);
        if (!result.Ok) {
            state.SkipWithError(result.Error.c_str());
            break;
        }
    }
    connection.DisconnectGameFile();
}

void SaveFloor(benchmark::State& state, bool syncToDisk) {
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::size_t i = 0; i < BlockRowCount; ++i) {
        blocks.push_back(SyntheticBlock(i, BlockFill::GameText));
    }
    const int fd = open(Given->GamePath.c_str(), O_RDWR);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BlockRowCount; ++i) {
            benchmark::DoNotOptimize(pwrite(fd, blocks[i].data(), blocks[i].size(), BlockTable[i].OffsetA));
        }
        if (syncToDisk) {
            fsync(fd);
        }
    }
    close(fd);
}

void Decode(benchmark::State& state, const TextBlock& block) {
    Counted(state, [&] {
        std::string text = DecodeBlock(block);
        benchmark::DoNotOptimize(text.data());
    });
}

void Encode(benchmark::State& state, const std::string& text, std::uint32_t size) {
    BlockBuffer block = NewTextBlock(size);
    Counted(state, [&] {
        EncodeBlock(text, block);
        benchmark::DoNotOptimize(block.Data);
        benchmark::ClobberMemory();
    });
}

void Length(benchmark::State& state, const std::string& text) {
    Counted(state, [&] { benchmark::DoNotOptimize(EncodedLength(text)); });
}

void Translit(benchmark::State& state, const std::string& text) {
    Counted(state, [&] {
        std::string letters = Transliterate(text, NewLayout, TranslitDirection::EngToRus);
        benchmark::DoNotOptimize(letters.data());
    });
}

void Register() {
    using benchmark::RegisterBenchmark;
    const auto micro = benchmark::kMicrosecond;
    RegisterBenchmark("Connect", Connect)->Unit(micro);
    RegisterBenchmark("Connect/floor", ConnectFloor)->Unit(micro);
    RegisterBenchmark("Connect/without-labels", ConnectOnly)->Unit(micro);
    RegisterBenchmark("Save", Save, false)->Unit(micro);
    RegisterBenchmark("Save/floor", SaveFloor, false)->Unit(micro);
    RegisterBenchmark("SaveSync", Save, true)->Unit(micro);
    RegisterBenchmark("SaveSync/floor", SaveFloor, true)->Unit(micro);

    const std::array<std::pair<const char*, PassFunction>, 2> passes = {
        {{"/floor-O2", TablePassAtO2}, {"/floor-O3", TablePassAtO3}}};
    for (const Sized& sized : Given->Sizes) {
        const std::string suffix = std::string("/") + sized.Name;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(sized.Raw.data());
        const auto* text = reinterpret_cast<const std::uint8_t*>(sized.Text.data());
        const std::size_t bytesSize = sized.Raw.size() - 1;  // DecodeBlock shows all but the terminator
        const std::size_t textSize = sized.Text.size();
        for (const auto& [floor, pass] : passes) {
            RegisterBenchmark(("bytes" + suffix + floor).c_str(), TablePass, pass, bytes, bytesSize);
            RegisterBenchmark(("text" + suffix + floor).c_str(), TablePass, pass, text, textSize);
        }
        RegisterBenchmark(("DecodeBlock" + suffix).c_str(), Decode, std::cref(sized.Block));
        RegisterBenchmark(("EncodeBlock" + suffix).c_str(), Encode, std::cref(sized.Text), sized.Block.Size);
        RegisterBenchmark(("EncodedLength" + suffix).c_str(), Length, std::cref(sized.Text));
        RegisterBenchmark(("Transliterate" + suffix).c_str(), Translit, std::cref(sized.Text));
    }
}

// Every size against the one 16 times smaller, from 1 KiB to 16 MiB.
constexpr std::array<std::pair<const char*, const char*>, 5> LinearitySteps = {
    {{"16KiB", "1KiB"}, {"256KiB", "16KiB"}, {"1MiB", "64KiB"}, {"4MiB", "256KiB"}, {"16MiB", "1MiB"}}};

// The faster of the two table passes over the input of `prefix` ("bytes/1MiB"): the floor that a
// figure is held against, named in the table so that it shows which build of the pass won.
std::string BestFloor(const std::string& prefix, const Figures& figures) {
    std::string atO2 = prefix + "/floor-O2";
    std::string atO3 = prefix + "/floor-O3";
    const auto o2 = figures.find(atO2);
    const auto o3 = figures.find(atO3);
    if (o2 != figures.end() && o3 != figures.end() && o3->second < o2->second) {
        return atO3;
    }
    return atO2;
}

// The text operations at every size against the best table pass over the same input (within 2x),
// and, to show that each is linear, its own time at every size against the size 16 times smaller:
// 16x for a cost that grows exactly with the input, at most 17x allowed, far more for a result that
// outgrows its reservation or memory that the kernel must map afresh on every call.
std::vector<Comparison> TextComparisons(const Figures& figures) {
    struct Operation {
        const char* Name;
        const char* Floor;
    };
    const std::array<Operation, 4> operations = {{{"DecodeBlock", "bytes"},
                                                  {"EncodeBlock", "text"},
                                                  {"EncodedLength", "text"},
                                                  {"Transliterate", "text"}}};
    std::vector<Comparison> table;
    for (const Operation& op : operations) {
        const std::string name = op.Name;
        for (const Sized& sized : Given->Sizes) {
            const std::string size = sized.Name;
            const std::string shown = name + ", " + (size == "row0" ? std::string("row 0") : size);
            std::string measured = name;
            measured += "/";
            measured += size;
            std::string input = op.Floor;
            input += "/";
            input += size;
            table.push_back({shown, measured, BestFloor(input, figures), 2});
        }
        for (const auto& [larger, smaller] : LinearitySteps) {
            table.push_back({name + ", " + larger + " against " + smaller, name + "/" + larger,
                             name + "/" + smaller, 17});
        }
    }
    return table;
}

// The two builds of the floor against each other at every size, without a goal: how much -O3 costs;
// and the -O2 floor's own growth over the same 16-fold steps as the operations, which shows how far
// the caches and the machine's other work move a cost that is linear by construction.
std::vector<Comparison> FloorComparisons() {
    std::vector<Comparison> table;
    for (const char* input : {"bytes", "text"}) {
        for (const auto& [larger, smaller] : LinearitySteps) {
            const std::string prefix = std::string(input) + "/";
            table.push_back({"Table pass at -O2, " + prefix + larger + " against " + smaller,
                             prefix + larger + "/floor-O2", prefix + smaller + "/floor-O2", 0});
        }
    }
    for (const char* input : {"bytes", "text"}) {
        for (const Sized& sized : Given->Sizes) {
            const std::string prefix = std::string(input) + "/" + sized.Name;
            table.push_back(
                {"Table pass at -O3 against -O2, " + prefix, prefix + "/floor-O3", prefix + "/floor-O2", 0});
        }
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    Inputs inputs;
    Given = &inputs;
    std::printf("row 0: %u bytes, its marker text %zu characters; synthetic executable in %s\n",
                BlockTable[0].Size, inputs.Sizes[0].Text.size(), inputs.Folder.Path().c_str());
    Register();
    const Figures figures = RunBenchmarks(argc, argv);

    std::vector<Comparison> table = {
        {"Connect, 156 labels included", "Connect", "Connect/floor", 1.5},
        {"Connect, without the labels", "Connect/without-labels", "Connect/floor", 1.05},
        {"Save all, without sync", "Save", "Save/floor", 1.1},
        {"Save all, with sync", "SaveSync", "SaveSync/floor", 1.1},
    };
    const std::vector<Comparison> text = TextComparisons(figures);
    table.insert(table.end(), text.begin(), text.end());
    PrintRatioTable("Core", table, figures);
    PrintRatioTable("Table-pass floor", FloorComparisons(), figures);
    return 0;
}
