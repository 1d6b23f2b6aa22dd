// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the core against floors on the same bytes: connect, save all, and the text operations.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "block_table.h"
#include "connection.h"
#include "layout.h"
#include "notation.h"
#include "ratio_table.h"
#include "synthetic_exe.h"
#include "text_block.h"

using namespace glyphary;
using namespace glyphary::testkit;

namespace {

constexpr std::size_t KiB = 1024;

// One size of the text operations' inputs: a block of row 0's bytes repeated, and its marker text.
struct Sized {
    const char* Name;
    std::string Raw;  // the block's bytes
    TextBlock Block;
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
    // Row 0 itself and three larger sizes, up to where a cost that grows faster than the input shows.
    std::vector<Sized> Sizes;

    Inputs()
        : GamePath(WriteSyntheticExe(Folder.Path(), GameEdition::EditionA)),
          Row0Bytes(SyntheticBlock(0, BlockFill::GameText)) {
        Sizes.reserve(4);
        Sizes.emplace_back("row0", Row0Bytes, Row0Bytes.size());
        Sizes.emplace_back("64KiB", Row0Bytes, 64 * KiB);
        Sizes.emplace_back("1MiB", Row0Bytes, 1024 * KiB);
        Sizes.emplace_back("16MiB", Row0Bytes, std::size_t{16} * 1024 * KiB);
    }
};

Inputs* Given = nullptr;

// The floor of every text operation: one pass that looks each byte up in a 256-entry table.
const std::array<std::uint8_t, 256> PassTable = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<std::uint8_t>((i * 167 + 13) & 0xFF);
    }
    return table;
}();

void TablePass(benchmark::State& state, const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    for (auto _ : state) {
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = PassTable[bytes[i]];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void TablePassOver(benchmark::State& state, const std::string& text) {
    TablePass(state, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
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
        benchmark::DoNotOptimize(connection.Blocks().data());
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
    for (auto _ : state) {
        std::string text = DecodeBlock(block);
        benchmark::DoNotOptimize(text.data());
    }
}

void Encode(benchmark::State& state, const std::string& text, std::uint32_t size) {
    BlockBuffer block = NewTextBlock(size);
    for (auto _ : state) {
        EncodeBlock(text, block);
        benchmark::DoNotOptimize(block.Data);
        benchmark::ClobberMemory();
    }
}

void Length(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodedLength(text));
    }
}

void Translit(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        std::string letters = Transliterate(text, NewLayout, TranslitDirection::EngToRus);
        benchmark::DoNotOptimize(letters.data());
    }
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

    for (const Sized& sized : Given->Sizes) {
        const std::string suffix = std::string("/") + sized.Name;
        const std::string& bytes = sized.Raw;
        const std::string& text = sized.Text;
        // DecodeBlock shows all but the terminator; the other three read the whole text.
        RegisterBenchmark(("bytes" + suffix + "/floor").c_str(), [&bytes](benchmark::State& state) {
            TablePass(state, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() - 1);
        });
        RegisterBenchmark(("text" + suffix + "/floor").c_str(),
                          [&text](benchmark::State& state) { TablePassOver(state, text); });
        RegisterBenchmark(("DecodeBlock" + suffix).c_str(), Decode, std::cref(sized.Block));
        RegisterBenchmark(("EncodeBlock" + suffix).c_str(), Encode, std::cref(text), sized.Block.Size);
        RegisterBenchmark(("EncodedLength" + suffix).c_str(), Length, std::cref(text));
        RegisterBenchmark(("Transliterate" + suffix).c_str(), Translit, std::cref(text));
    }
}

// The text operations at every size against the floor over the same input, and, to show that each
// is linear, its own time at 1 MiB against 64 KiB and at 16 MiB against 1 MiB: 16x for a cost that
// grows exactly with the input, far more for a buffer of the worst case or a copy per step.
std::vector<Comparison> TextComparisons() {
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
            std::string shown = name;
            shown += ", ";
            shown += size == "row0" ? "row 0" : size;
            std::string floor = op.Floor;
            floor += "/";
            floor += size;
            floor += "/floor";
            std::string measured = name;
            measured += "/";
            measured += size;
            table.push_back({shown, measured, floor, 3});
        }
        table.push_back({name + ", 1 MiB against 64 KiB", name + "/1MiB", name + "/64KiB", 20});
        table.push_back({name + ", 16 MiB against 1 MiB", name + "/16MiB", name + "/1MiB", 20});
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
    const std::vector<Comparison> text = TextComparisons();
    table.insert(table.end(), text.begin(), text.end());
    PrintRatioTable("Core", table, figures);
    return 0;
}
