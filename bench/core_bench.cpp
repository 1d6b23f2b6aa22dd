// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the core against floors on the same bytes: connect, save all, and the text operations.
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.h"
#include "block_table.h"
#include "connection.h"
#include "layout.h"
#include "notation.h"
#include "previous_text.h"
#include "ratio_table.h"
#include "synthetic_exe.h"
#include "table_pass.h"
#include "text_block.h"

using namespace glyphary;
using namespace glyphary::testkit;

namespace {

constexpr std::size_t KiB = 1024;

// The game files that one run of a connect benchmark opens, each once: blocks of the game's kind,
// every file's turned by its own amount, so that no label or check meets the bytes of the file
// before it.
constexpr std::size_t ConnectFiles = 256;

// Everything the connect and save benchmarks read, made once before they run.
struct Inputs {
    TempFolder Folder;
    std::filesystem::path GamePath;
    std::vector<std::string> ConnectPaths;
    std::uint32_t Round = 0;  // the connect runs so far: each run turns the files' blocks anew

    Inputs() : GamePath(WriteSyntheticExe(Folder.Path(), GameEdition::EditionA)) {
        for (std::size_t k = 0; k < ConnectFiles; ++k) {
            const std::filesystem::path folder = Folder.Path() / ("connect-" + std::to_string(k));
            std::filesystem::create_directory(folder);
            ConnectPaths.push_back(WriteSyntheticExe(folder, GameEdition::EditionA).string());
        }
    }
};

Inputs* Given = nullptr;

// Before each run of a connect benchmark, outside its timing: every file's blocks turned by an
// amount of the round, the file and the row, the terminator left in place.
void TurnConnectFiles(const benchmark::State& /*state*/) {
    const std::size_t round = ++Given->Round;
    const std::vector<Bytes> blocks = SyntheticBlocks(BlockFill::GameText);
    for (std::size_t k = 0; k < Given->ConnectPaths.size(); ++k) {
        const int fd = open(Given->ConnectPaths[k].c_str(), O_RDWR);
        for (std::size_t row = 0; row < BlockRowCount; ++row) {
            Bytes block = blocks[row];
            if (block.size() > 2) {
                const std::size_t turn = (round * 7919 + k * 104729 + row * 31) % (block.size() - 1);
                std::rotate(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(turn),
                            block.end() - 1);
            }
            benchmark::DoNotOptimize(pwrite(fd, block.data(), block.size(), BlockTable[row].OffsetA));
        }
        close(fd);
    }
}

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

// Connect: open, load the 156 blocks and build their labels; disconnect to be ready for the next. The
// path is made once, as the floor's is, so that no allocation of the benchmark's own is counted.
void Connect(benchmark::State& state) {
    GameConnection connection;
    std::vector<std::string> labels(BlockRowCount);
    std::size_t next = 0;
    Counted(state, [&] {
        const ConnectResult result = connection.ConnectGameFile(Given->ConnectPaths[next++ % ConnectFiles]);
        if (!result.Ok) {
            state.SkipWithError(result.Error.c_str());
            return;
        }
        for (std::size_t i = 0; i < BlockRowCount; ++i) {
            labels[i] = connection.BlockLabel(i);
        }
        benchmark::DoNotOptimize(labels.data());
        connection.DisconnectGameFile();
    });
}

// Connect and disconnect alone, against the same floor: what the connection adds to the reads.
void ConnectOnly(benchmark::State& state) {
    GameConnection connection;
    std::size_t next = 0;
    Counted(state, [&] {
        const ConnectResult result = connection.ConnectGameFile(Given->ConnectPaths[next++ % ConnectFiles]);
        if (!result.Ok) {
            state.SkipWithError(result.Error.c_str());
            return;
        }
        benchmark::DoNotOptimize(std::as_const(connection).Blocks().data());
        connection.DisconnectGameFile();
    });
}

void ConnectFloor(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> buffers;
    buffers.reserve(BlockRowCount);
    for (const BlockLocation& row : BlockTable) {
        buffers.emplace_back(row.Size);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const int fd = open(Given->ConnectPaths[next++ % ConnectFiles].c_str(), O_RDWR);
        for (std::size_t i = 0; i < BlockRowCount; ++i) {
            benchmark::DoNotOptimize(pread(fd, buffers[i].data(), BlockTable[i].Size, BlockTable[i].OffsetA));
        }
        close(fd);
        benchmark::ClobberMemory();
    }
}

// The floor with the calls that keep a connection safe, made as the connection makes them: the
// status (a regular file, its length), the two write locks that other programs see, the header's
// read (a packed executable is refused). Against it, what the connection does in the process.
void ConnectChecksFloor(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> buffers;
    buffers.reserve(BlockRowCount);
    for (const BlockLocation& row : BlockTable) {
        buffers.emplace_back(row.Size);
    }
    std::array<std::uint8_t, PackedHeaderSize> header{};
    std::size_t next = 0;
    for (auto _ : state) {
        const int fd = open(Given->ConnectPaths[next++ % ConnectFiles].c_str(), O_RDWR | O_CLOEXEC);
        struct stat status {};
        benchmark::DoNotOptimize(fstat(fd, &status));
        benchmark::DoNotOptimize(flock(fd, LOCK_EX | LOCK_NB));
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        benchmark::DoNotOptimize(fcntl(fd, F_OFD_SETLK, &lock));
        benchmark::DoNotOptimize(pread(fd, header.data(), header.size(), 0));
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

// The kinds of input the text operations are measured on. Every call of a benchmark (one a
// repetition) makes its inputs afresh from a seed of its own and takes each of them once, so that
// no figure comes from bytes that the branch predictor learnt earlier in the run; the operation,
// the previous release's loops and the floors of one material take the same seeds in the same
// order, and so the same bytes. The inputs of one call come to some 64 MiB of bytes, twice the
// 32 MiB cache that all cores share, so that at every size they come from memory alike and not,
// at the small sizes only, from the cache that making them left them in.
struct Material {
    const char* Name;
    std::size_t Size;     // bytes of an input; 0 for the game's 156 blocks, at their sizes, as one input
    double LeastControl;  // the share of control bytes, drawn for each input between the two
    double MostControl;
    std::size_t PerCall;  // inputs that one call takes, each once
};

constexpr std::array<Material, 6> Materials = {{
    {"blocks", 0, 0.01, 0.09, 3400},  // 19,723 bytes a round
    {"64KiB", 64 * KiB, 0.01, 0.09, 1024},
    {"1MiB", 1024 * KiB, 0.01, 0.09, 64},
    {"16MiB", 16384 * KiB, 0.01, 0.09, 4},
    {"1MiB-1pct", 1024 * KiB, 0.01, 0.01, 64},
    {"1MiB-9pct", 1024 * KiB, 0.09, 0.09, 64},
}};

// Input sizes 16 times apart, the larger first: each operation's time for one input at each.
constexpr std::array<std::pair<const char*, const char*>, 2> LinearitySteps = {
    {{"1MiB", "64KiB"}, {"16MiB", "1MiB"}}};

// One input: a block of bytes and its marker text, DecodeBlock of the block.
struct TextInput {
    BlockBuffer Block;
    std::string Text;
};

// What one iteration takes: the 156 blocks of the game's sizes, or one large block.
using Round = std::vector<TextInput>;

constexpr std::array<std::string_view, 12> Words = {
    "The guard ", "at the gate ", "asks for ",    "the toll, ",    "and you ", "pay %d gold. ",
    "The road ",  "goes north ",  "to the city ", "of the west. ", "Ghbdtn ",  "[f,. ",
};

// The bytes that the notation shows as markers: zero, the fixed markers and the two lead bytes of
// a parameter pair.
std::vector<std::uint8_t> ControlBytes() {
    std::vector<std::uint8_t> bytes = {0x00, 0xFA, 0xFB};
    for (const FixedMarker& marker : MarkerTable) {
        bytes.push_back(marker.Byte);
    }
    return bytes;
}

// `size` bytes of text of the game's kind up to `textEnd`, zero after it: words, and at each place,
// with the chance `control`, a control byte (a parameter pair takes its parameter with it). The
// gaps between control bytes are drawn, not each place, so that 64 MiB take a fraction of a second.
Bytes GameLikeBytes(std::mt19937& random, std::size_t size, std::size_t textEnd, double control) {
    static const std::vector<std::uint8_t> Controls = ControlBytes();
    std::geometric_distribution<std::size_t> gap(control);
    std::uniform_int_distribution<std::size_t> pickControl(0, Controls.size() - 1);
    std::uniform_int_distribution<std::size_t> pickWord(0, Words.size() - 1);
    std::uniform_int_distribution<int> pickParameter(0, 255);
    Bytes bytes(size, 0);
    std::string_view word;
    for (std::size_t i = 0; i < textEnd;) {
        const std::size_t plainEnd = std::min(textEnd, i + gap(random));
        while (i < plainEnd) {
            if (word.empty()) {
                word = Words[pickWord(random)];
            }
            const std::size_t n = std::min(word.size(), plainEnd - i);
            std::copy_n(word.begin(), n, bytes.begin() + static_cast<std::ptrdiff_t>(i));
            word.remove_prefix(n);
            i += n;
        }
        if (i == textEnd) {
            break;
        }
        const std::uint8_t b = Controls[pickControl(random)];
        bytes[i++] = b;
        if ((b == 0xFA || b == 0xFB) && i < textEnd) {
            bytes[i++] = static_cast<std::uint8_t>(pickParameter(random));
        }
    }
    return bytes;
}

TextInput InputOf(const Bytes& bytes) {
    TextInput input{BlockBuffer(std::span<const std::uint8_t>(bytes)), {}};
    input.Text = DecodeBlock(input.Block);
    return input;
}

std::vector<Round> RoundsOf(const Material& material, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> share(material.LeastControl, material.MostControl);
    std::vector<Round> rounds(material.PerCall);
    for (Round& round : rounds) {
        if (material.Size == 0) {
            // As in the game: text up to about a tenth before the block's end, zeros after it.
            for (const BlockLocation& row : BlockTable) {
                const std::size_t size = row.Size;
                round.push_back(InputOf(GameLikeBytes(random, size, size - 1 - size / 10, share(random))));
            }
        } else {
            round.push_back(InputOf(GameLikeBytes(random, material.Size, material.Size - 1, share(random))));
        }
    }
    return rounds;
}

// Each benchmark counts its calls, so that its n-th call takes the material's n-th set of inputs.
struct Calls {
    std::map<std::string, std::uint32_t> Made;

    std::vector<Round> Next(const std::string& benchmark, std::size_t material) {
        const std::uint32_t call = Made[benchmark]++;
        return RoundsOf(Materials[material], static_cast<std::uint32_t>(material * 1000 + call));
    }
};

Calls* Seeds = nullptr;

std::size_t LongestOf(const std::vector<Round>& rounds, bool text) {
    std::size_t longest = 0;
    for (const Round& round : rounds) {
        for (const TextInput& input : round) {
            longest = std::max<std::size_t>(longest, text ? input.Text.size() : input.Block.Size);
        }
    }
    return longest;
}

// Runs `each` over every input of one round an iteration, a fresh round every iteration.
template <typename Each>
void OverRounds(benchmark::State& state, const std::vector<Round>& rounds, Each each) {
    std::size_t next = 0;
    Counted(state, [&] {
        for (const TextInput& input : rounds[next++ % rounds.size()]) {
            each(input);
        }
    });
}

using PassFunction = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t);

// The floor of every text operation: one table pass over the bytes that DecodeBlock shows (`text`
// false) or over the marker text, into a buffer allocated before the loop.
void TablePass(benchmark::State& state, const std::string& name, std::size_t material, PassFunction pass,
               bool text) {
    const std::vector<Round> rounds = Seeds->Next(name, material);
    std::vector<std::uint8_t> out(LongestOf(rounds, text));
    OverRounds(state, rounds, [&](const TextInput& input) {
        if (text) {
            pass(reinterpret_cast<const std::uint8_t*>(input.Text.data()), out.data(), input.Text.size());
        } else {
            pass(input.Block.Data, out.data(), input.Block.Size - 1);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
}

// The four text operations of one build: the core's or the previous release's.
struct TextLoops {
    std::string (*Decode)(const TextBlock&);
    void (*Encode)(std::string_view, TextBlock&);
    std::uint32_t (*Length)(std::string_view);
    std::string (*Translit)(std::string_view, const Layout&, TranslitDirection);
};

constexpr TextLoops CurrentLoops = {DecodeBlock, EncodeBlock, EncodedLength, Transliterate};
constexpr TextLoops PreviousLoops = {previous::DecodeBlock, previous::EncodeBlock, previous::EncodedLength,
                                     previous::Transliterate};

enum class TextOperation { Decode, Encode, Length, Translit };

void RunText(benchmark::State& state, const std::string& name, std::size_t material, TextLoops loops,
             TextOperation operation) {
    const std::vector<Round> rounds = Seeds->Next(name, material);
    BlockBuffer target = NewTextBlock(static_cast<std::uint32_t>(LongestOf(rounds, false)));
    OverRounds(state, rounds, [&](const TextInput& input) {
        switch (operation) {
            case TextOperation::Decode: {
                std::string text = loops.Decode(input.Block);
                benchmark::DoNotOptimize(text.data());
                break;
            }
            case TextOperation::Encode: {
                TextBlock block{target.Data, input.Block.Size, 0};
                loops.Encode(input.Text, block);
                benchmark::DoNotOptimize(block.Data);
                benchmark::ClobberMemory();
                break;
            }
            case TextOperation::Length:
                benchmark::DoNotOptimize(loops.Length(input.Text));
                break;
            case TextOperation::Translit: {
                std::string letters = loops.Translit(input.Text, NewLayout, TranslitDirection::EngToRus);
                benchmark::DoNotOptimize(letters.data());
                break;
            }
        }
    });
}

struct OperationName {
    TextOperation Operation;
    const char* Name;
    const char* Floor;  // the floor's input: "bytes" for DecodeBlock, "text" for the others
};

constexpr std::array<OperationName, 4> Operations = {{{TextOperation::Decode, "DecodeBlock", "bytes"},
                                                      {TextOperation::Encode, "EncodeBlock", "text"},
                                                      {TextOperation::Length, "EncodedLength", "text"},
                                                      {TextOperation::Translit, "Transliterate", "text"}}};

void Register() {
    using benchmark::RegisterBenchmark;
    const auto micro = benchmark::kMicrosecond;
    // One run opens each of its files once.
    const auto connects = static_cast<benchmark::IterationCount>(ConnectFiles);
    for (const auto& [name, function] : std::array<std::pair<const char*, void (*)(benchmark::State&)>, 4>{
             {{"Connect", Connect},
              {"Connect/floor", ConnectFloor},
              {"Connect/without-labels", ConnectOnly},
              {"Connect/floor-with-checks", ConnectChecksFloor}}}) {
        RegisterBenchmark(name, function)->Setup(TurnConnectFiles)->Iterations(connects)->Unit(micro);
    }
    RegisterBenchmark("Save", Save, false)->Unit(micro);
    RegisterBenchmark("Save/floor", SaveFloor, false)->Unit(micro);
    RegisterBenchmark("SaveSync", Save, true)->Unit(micro);
    RegisterBenchmark("SaveSync/floor", SaveFloor, true)->Unit(micro);

    const std::array<std::pair<const char*, PassFunction>, 2> passes = {
        {{"/floor-O2", TablePassAtO2}, {"/floor-O3", TablePassAtO3}}};
    for (std::size_t m = 0; m < Materials.size(); ++m) {
        const Material& material = Materials[m];
        const auto iterations = static_cast<benchmark::IterationCount>(material.PerCall);
        const std::string suffix = std::string("/") + material.Name;
        const auto add = [&](const std::string& name, auto function, auto... args) {
            RegisterBenchmark(name.c_str(), function, name, m, args...)->Iterations(iterations)->Unit(micro);
        };
        for (const auto& [floor, pass] : passes) {
            add("bytes" + suffix + floor, TablePass, pass, false);
            add("text" + suffix + floor, TablePass, pass, true);
        }
        for (const OperationName& op : Operations) {
            add(op.Name + suffix, RunText, CurrentLoops, op.Operation);
            add(op.Name + suffix + "/previous", RunText, PreviousLoops, op.Operation);
        }
    }
}

// Each text operation on every material against the -O2 table pass over the same bytes (within 2x)
// and against the previous release's loops on them (never slower); and, to show that each is linear,
// its time for one input against its time for one 16 times smaller: 16x for a cost that grows
// exactly with the input, at most 17x allowed.
std::vector<Comparison> TextComparisons() {
    std::vector<Comparison> table;
    for (const OperationName& op : Operations) {
        const std::string name = op.Name;
        for (const Material& material : Materials) {
            const std::string measured = name + "/" + material.Name;
            table.push_back({name + ", " + material.Name, measured,
                             std::string(op.Floor) + "/" + material.Name + "/floor-O2", 2});
        }
        for (const Material& material : Materials) {
            const std::string measured = name + "/" + material.Name;
            table.push_back({name + ", " + material.Name + ", against the previous release", measured,
                             measured + "/previous", 1});
        }
        for (const auto& [larger, smaller] : LinearitySteps) {
            table.push_back({name + ", " + larger + " against " + smaller, name + "/" + larger,
                             name + "/" + smaller, 17});
        }
    }
    return table;
}

// The previous release's loops against the same floors, without a goal: what they did on inputs
// seen once.
std::vector<Comparison> PreviousComparisons() {
    std::vector<Comparison> table;
    for (const OperationName& op : Operations) {
        for (const Material& material : Materials) {
            table.push_back({std::string(op.Name) + ", " + material.Name,
                             std::string(op.Name) + "/" + material.Name + "/previous",
                             std::string(op.Floor) + "/" + material.Name + "/floor-O2", 0});
        }
    }
    return table;
}

// The two builds of the floor against each other on every material, without a goal: how much -O3
// costs; and the -O2 floor's own growth over the same 16-fold steps as the operations, which shows
// how far the caches and the machine's other work move a cost that is linear by construction.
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
        for (const Material& material : Materials) {
            const std::string prefix = std::string(input) + "/" + material.Name;
            table.push_back(
                {"Table pass at -O3 against -O2, " + prefix, prefix + "/floor-O3", prefix + "/floor-O2", 0});
        }
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    // Memory that a call frees stays with the heap for the next, as in a process that has run a
    // while: otherwise the inputs made afresh for every call leave the heap trimmed, and a result
    // of 20 MiB pays some 5,000 first-touch page faults a call, a cost of the allocator that the
    // floor, writing into a buffer touched before its loop, never pays.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    Inputs inputs;
    Given = &inputs;
    Calls calls;
    Seeds = &calls;
    std::printf("synthetic executable in %s; the text inputs are made afresh for every call\n",
                inputs.Folder.Path().c_str());
    Register();
    const Figures figures = RunBenchmarks(argc, argv);

    std::vector<Comparison> table = {
        {"Connect, 156 labels included", "Connect", "Connect/floor", 1.5},
        {"Connect, without the labels", "Connect/without-labels", "Connect/floor", 1.05},
        {"Connect, without the labels, against the floor with its safety calls", "Connect/without-labels",
         "Connect/floor-with-checks", 0},
        {"The floor with the safety calls, against the floor", "Connect/floor-with-checks", "Connect/floor",
         0},
        {"Save all, without sync", "Save", "Save/floor", 1.1},
        {"Save all, with sync", "SaveSync", "SaveSync/floor", 1.1},
    };
    const std::vector<Comparison> text = TextComparisons();
    table.insert(table.end(), text.begin(), text.end());
    PrintRatioTable("Core", table, figures);
    PrintRatioTable("Previous release's text loops", PreviousComparisons(), figures);
    PrintRatioTable("Table-pass floor", FloorComparisons(), figures);
    return 0;
}
