// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the core against floors on the same bytes: connect, save all, and the text operations.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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

// Everything the benchmarks read, made once before they run.
struct Inputs {
    TempFolder Folder;
    std::filesystem::path GamePath;
    std::vector<std::uint8_t> Row0Bytes;
    std::string Row0Text;  // DecodeBlock of row 0: markers and plain text
    std::string Text64K;
    std::string Text1M;

    Inputs()
        : GamePath(WriteSyntheticExe(Folder.Path(), GameEdition::EditionA)),
          Row0Bytes(SyntheticBlock(0, BlockFill::GameText)),
          Row0Text(DecodeBlock(TextBlockOf(Row0Bytes))),
          Text64K(RepeatedText(Row0Text, 64 * KiB)),
          Text1M(RepeatedText(Row0Text, 1024 * KiB)) {}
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

void Decode(benchmark::State& state) {
    const TextBlock block = TextBlockOf(Given->Row0Bytes);
    for (auto _ : state) {
        std::string text = DecodeBlock(block);
        benchmark::DoNotOptimize(text.data());
    }
}

void Encode(benchmark::State& state) {
    TextBlock block = NewTextBlock(BlockTable[0].Size);
    for (auto _ : state) {
        EncodeBlock(Given->Row0Text, block);
        benchmark::DoNotOptimize(block.Data.get());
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

    const std::vector<std::uint8_t>& row0 = Given->Row0Bytes;
    RegisterBenchmark("DecodeBlock/row0", Decode);
    RegisterBenchmark("DecodeBlock/row0/floor", [&row0](benchmark::State& state) {
        TablePass(state, row0.data(), row0.size() - 1);  // the bytes shown: all but the terminator
    });
    RegisterBenchmark("EncodeBlock/row0", Encode);
    struct NamedText {
        const char* Name;
        const std::string* Text;
    };
    const std::array<NamedText, 3> texts = {
        {{"row0", &Given->Row0Text}, {"64KiB", &Given->Text64K}, {"1MiB", &Given->Text1M}}};
    for (const auto& t : texts) {
        const std::string& text = *t.Text;
        const std::string suffix = std::string("/") + t.Name;
        RegisterBenchmark(("text" + suffix + "/floor").c_str(),
                          [&text](benchmark::State& state) { TablePassOver(state, text); });
        RegisterBenchmark(("EncodedLength" + suffix).c_str(), Length, text);
        RegisterBenchmark(("Transliterate" + suffix).c_str(), Translit, text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Inputs inputs;
    Given = &inputs;
    std::printf("row 0: %u bytes, its marker text %zu characters; synthetic executable in %s\n",
                BlockTable[0].Size, inputs.Row0Text.size(), inputs.Folder.Path().c_str());
    Register();
    const Figures figures = RunBenchmarks(argc, argv);

    const std::vector<Comparison> table = {
        {"Connect, 156 labels included", "Connect", "Connect/floor", 1.5},
        {"Connect, without the labels", "Connect/without-labels", "Connect/floor", 1.1},
        {"Save all, without sync", "Save", "Save/floor", 1.1},
        {"Save all, with sync", "SaveSync", "SaveSync/floor", 1.1},
        {"DecodeBlock, row 0", "DecodeBlock/row0", "DecodeBlock/row0/floor", 3},
        {"EncodeBlock, row 0", "EncodeBlock/row0", "text/row0/floor", 3},
        {"EncodedLength, row 0 text", "EncodedLength/row0", "text/row0/floor", 3},
        {"EncodedLength, 64 KiB", "EncodedLength/64KiB", "text/64KiB/floor", 3},
        {"EncodedLength, 1 MiB", "EncodedLength/1MiB", "text/1MiB/floor", 3},
        {"EncodedLength, 1 MiB against 64 KiB", "EncodedLength/1MiB", "EncodedLength/64KiB", 20},
        {"Transliterate, row 0 text", "Transliterate/row0", "text/row0/floor", 3},
        {"Transliterate, 64 KiB", "Transliterate/64KiB", "text/64KiB/floor", 3},
        {"Transliterate, 1 MiB", "Transliterate/1MiB", "text/1MiB/floor", 3},
        {"Transliterate, 1 MiB against 64 KiB", "Transliterate/1MiB", "Transliterate/64KiB", 20},
    };
    PrintRatioTable("Core", table, figures);
    return 0;
}
