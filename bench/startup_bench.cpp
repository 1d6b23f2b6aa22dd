// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and peak memory of the glyphary program against two floor programs, each start a whole
// process of its own, timed from the spawn to the first painted frame of its maximised window.
//
// glyphary_startup_bench --program=PATH [--title=TEXT] [--starts=N] [--goal=RATIO]
//
// PATH is the glyphary to time (installed, or the build's), started alone and with a file to open on
// record 0. The floors are the programs glyphary_floor_bare, glyphary_floor_text and (for the start
// with a file) glyphary_floor_list next to this one. Every round writes a game file of its own, its
// letters moved on by a step of the round's, which both starts with a file of that round open. The platform
// is whatever the environment picks (QT_QPA_PLATFORM, DISPLAY). A goal of 0 shows the ratios without one.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block_table.h"
#include "first_paint.h"
#include "game_text.h"
#include "ratio_table.h"
#include "synthetic_exe.h"

using namespace glyphary;

namespace {

constexpr int ReportTimeoutMs = 20000;

struct StartFigure {
    double Nanoseconds = 0;
    double PeakKiB = 0;
    double CpuNanoseconds = 0;
};

// Processor time that all threads of process `pid` have used so far, in nanoseconds: the first field
// of each thread's schedstat. Unlike the wall time, it hardly moves with the load of the machine.
double CpuTime(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        double onCpu = 0;
        if (stat >> onCpu) {
            total += onCpu;
        }
    }
    return total;
}

// Peak resident memory of process `pid` so far (VmHWM), in KiB.
double PeakMemoryKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr);
        }
    }
    return -1;
}

// Reads the child's standard error until the first-paint line, or gives up at the end of the
// stream or after ReportTimeoutMs. Other lines (the toolkit's warnings) are kept in `other`.
std::optional<long long> ReadFirstPaint(int fd, std::string& other) {
    std::string pending;
    std::array<char, 512> chunk{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReportTimeoutMs);
    while (true) {
        std::size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            long long at = 0;
            if (std::sscanf(line.c_str(), "first paint %lld", &at) == 1) {
                return at;
            }
            other += "  " + line + "\n";
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd watched{fd, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got <= 0) {
            return std::nullopt;
        }
        pending.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

// One start of `program`: spawned with the first-paint report asked for, timed to that report, its
// peak memory read at that moment, then ended.
std::optional<StartFigure> TimeStartUp(const std::string& program, const std::string& file) {
    std::array<int, 2> pipeEnds{};
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = program;
    std::string argument = file;
    std::array<char*, 3> args = {path.data(), file.empty() ? nullptr : argument.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return std::nullopt;
    }
    std::string other;
    const std::optional<long long> paintedAt = ReadFirstPaint(pipeEnds[0], other);
    const double peak = PeakMemoryKiB(child);
    const double cpu = CpuTime(child);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeEnds[0]);
    if (!paintedAt || peak <= 0) {
        std::fprintf(stderr, "%s reported no first paint\n%s", program.c_str(), other.c_str());
        return std::nullopt;
    }
    const double startedAt = std::chrono::duration<double, std::nano>(start.time_since_epoch()).count();
    return StartFigure{static_cast<double>(*paintedAt) - startedAt, peak, cpu};
}

struct Kind {
    std::string Name;
    std::string Program;
    bool WithFile = false;
    std::vector<double> Times;
    std::vector<double> Peaks;
    std::vector<double> Cpu;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string Option(int argc, char** argv, std::string_view name, std::string fallback) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
            return std::string(arg.substr(name.size() + 1));
        }
    }
    return fallback;
}

// The game file of round `round`, in a folder of its own under the name of its edition: the synthetic
// file of game text with every record's letters moved on in the alphabet by a step that depends on
// the round and the record (the letter of a printf directive and a marker's parameter stay).
std::filesystem::path RoundFile(const std::filesystem::path& folder, int round) {
    testkit::Bytes image = testkit::SyntheticExe(GameEdition::EditionA, testkit::BlockFill::GameText);
    TurnLetters(image, GameEdition::EditionA, [&](std::size_t row) {
        return static_cast<int>((static_cast<std::size_t>(round) + row * 7) % 26);
    });
    const std::filesystem::path place = folder / std::to_string(round);
    std::filesystem::create_directories(place);
    testkit::WriteFile(place / "A.EXE", image);
    return place / "A.EXE";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = Option(argc, argv, "--program", "");
    const std::string title = Option(argc, argv, "--title", "Start-up");
    const int starts = std::atoi(Option(argc, argv, "--starts", "30").c_str());
    const double goal = std::strtod(Option(argc, argv, "--goal", "1.1").c_str(), nullptr);
    if (program.empty() || starts < 1) {
        std::fprintf(stderr,
                     "usage: glyphary_startup_bench --program=PATH [--title=TEXT] [--starts=N] "
                     "[--goal=RATIO]\n");
        return 2;
    }
    const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    setenv(FirstPaintVariable, "1", 1);

    std::vector<Kind> kinds = {{"glyphary", program, false, {}, {}, {}},
                               {"text", (here / "glyphary_floor_text").string(), false, {}, {}, {}},
                               {"bare", (here / "glyphary_floor_bare").string(), false, {}, {}, {}},
                               {"glyphary-file", program, true, {}, {}, {}},
                               {"list", (here / "glyphary_floor_list").string(), true, {}, {}, {}}};
    const testkit::TempFolder folder;
    // Rounds of one start of each kind, the order turned by one every round, so that each kind
    // meets the same moments of a busy machine and none always follows the same other.
    int failures = 0;
    for (int round = 0; round < starts; ++round) {
        const std::filesystem::path file = RoundFile(folder.Path(), round);
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            Kind& kind = kinds[(k + static_cast<std::size_t>(round)) % kinds.size()];
            const std::optional<StartFigure> figure =
                TimeStartUp(kind.Program, kind.WithFile ? file.string() : std::string());
            if (!figure) {
                ++failures;
                continue;
            }
            kind.Times.push_back(figure->Nanoseconds);
            kind.Peaks.push_back(figure->PeakKiB);
            kind.Cpu.push_back(figure->CpuNanoseconds);
        }
    }

    // The fastest start and the smallest peak of each kind, as for every other figure; the median
    // and the slowest show how noisy the machine was.
    Figures figures;
    std::printf("%s: %d starts of each program, %d failed\n", title.c_str(), starts, failures);
    std::string spread;
    for (const Kind& kind : kinds) {
        if (kind.Times.empty()) {
            continue;
        }
        figures["StartUp/" + kind.Name] = *std::min_element(kind.Times.begin(), kind.Times.end());
        figures["PeakMemory/" + kind.Name] = *std::min_element(kind.Peaks.begin(), kind.Peaks.end());
        figures["CpuTime/" + kind.Name] = *std::min_element(kind.Cpu.begin(), kind.Cpu.end());
        std::array<char, 160> line{};
        std::snprintf(line.data(), line.size(),
                      "%s: fastest %.1f ms, median %.1f ms, slowest %.1f ms; peak %.1f MiB",
                      kind.Name.c_str(), figures["StartUp/" + kind.Name] / 1e6, Median(kind.Times) / 1e6,
                      *std::max_element(kind.Times.begin(), kind.Times.end()) / 1e6,
                      figures["PeakMemory/" + kind.Name] / 1024.0);
        std::printf("  %s\n", line.data());
        spread += std::string(spread.empty() ? "" : "; ") + line.data();
    }

    const std::vector<Comparison> table = {
        {"glyphary A.EXE to the first frame of record 0, against the window with an editor and the list",
         "StartUp/glyphary-file", "StartUp/list", goal},
        {"Peak memory with A.EXE open, against the window with an editor and the list",
         "PeakMemory/glyphary-file", "PeakMemory/list", goal, FigureKind::Memory},
        {"Processor time to record 0's first frame, against the window with an editor and the list",
         "CpuTime/glyphary-file", "CpuTime/list", 0},
        {"Start-up to the first frame, against the text window", "StartUp/glyphary", "StartUp/text", goal},
        {"Peak memory, against the text window", "PeakMemory/glyphary", "PeakMemory/text", goal,
         FigureKind::Memory},
        {"Start-up to the first frame, against the bare window", "StartUp/glyphary", "StartUp/bare", 0},
        {"Peak memory, against the bare window", "PeakMemory/glyphary", "PeakMemory/bare", 0,
         FigureKind::Memory},
        {"Processor time to the first frame, against the text window", "CpuTime/glyphary", "CpuTime/text", 0},
        {"Text window's start-up, against the bare window", "StartUp/text", "StartUp/bare", 0},
    };
    PrintRatioTable(title, table, figures, "Spread of the starts: " + spread + ".");
    // A missed goal is a figure to read, not a failure; a start that never painted is one.
    return failures > 0 ? 1 : 0;
}
