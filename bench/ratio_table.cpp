// SPDX-License-Identifier: GPL-3.0-or-later
// Figures against floors measured in the same run, and the table of ratios.
#include "ratio_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace glyphary {

void FigureReporter::ReportRuns(const std::vector<Run>& runs) {
    std::vector<Run> shown;
    for (const Run& run : runs) {
        if (run.run_type == Run::RT_Aggregate) {
            shown.push_back(run);
            continue;
        }
        if (run.error_occurred || run.iterations == 0) {
            continue;
        }
        const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
        const std::string name = run.benchmark_name();
        const auto found = Best.find(name);
        if (found == Best.end() || ns < found->second) {
            Best[name] = ns;
        }
    }
    // With repetitions the console shows only their summary lines.
    ConsoleReporter::ReportRuns(shown.empty() ? runs : shown);
}

Figures RunBenchmarks(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    const bool repetitionsGiven = std::any_of(args.begin(), args.end(), [](const char* arg) {
        return std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
    });
    // Repetitions of different benchmarks run interleaved, so that a figure and its floor see the
    // same stretch of a noisy machine.
    static std::string repetitions = "--benchmark_repetitions=5";
    static std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (!repetitionsGiven) {
        args.insert(args.begin() + 1, {repetitions.data(), interleaving.data()});
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Collected();
}

namespace {

std::string Format(double value, FigureKind kind) {
    std::array<char, 32> text{};
    if (kind == FigureKind::Memory) {
        std::snprintf(text.data(), text.size(), "%.1f MiB", value / 1024.0);
    } else if (value >= 1e6) {
        std::snprintf(text.data(), text.size(), "%.2f ms", value / 1e6);
    } else if (value >= 1e3) {
        std::snprintf(text.data(), text.size(), "%.2f us", value / 1e3);
    } else {
        std::snprintf(text.data(), text.size(), "%.1f ns", value);
    }
    return text.data();
}

}  // namespace

int PrintRatioTable(const std::string& title, const std::vector<Comparison>& comparisons,
                    const Figures& figures) {
    std::size_t width = 4;
    for (const Comparison& c : comparisons) {
        width = std::max(width, c.Name.size());
    }
    const int w = static_cast<int>(width);
    std::printf("\n%s: each figure against its floor, fastest of the repetitions\n\n", title.c_str());
    std::printf("%-*s  %12s  %12s  %8s  %8s  %s\n", w, "name", "figure", "floor", "ratio", "target", "met");
    int missed = 0;
    for (const Comparison& c : comparisons) {
        const auto measured = figures.find(c.Measured);
        const auto floor = figures.find(c.Floor);
        if (measured == figures.end() || floor == figures.end() || floor->second <= 0) {
            std::printf("%-*s  %12s  %12s  %8s  %7.1fx  no figure\n", w, c.Name.c_str(), "-", "-", "-",
                        c.Target);
            ++missed;
            continue;
        }
        const double ratio = measured->second / floor->second;
        if (c.Target <= 0) {
            std::printf("%-*s  %12s  %12s  %7.2fx  %8s  -\n", w, c.Name.c_str(),
                        Format(measured->second, c.Kind).c_str(), Format(floor->second, c.Kind).c_str(),
                        ratio, "-");
            continue;
        }
        const bool met = ratio <= c.Target;
        missed += met ? 0 : 1;
        std::printf("%-*s  %12s  %12s  %7.2fx  %7.1fx  %s\n", w, c.Name.c_str(),
                    Format(measured->second, c.Kind).c_str(), Format(floor->second, c.Kind).c_str(), ratio,
                    c.Target, met ? "yes" : "NO");
    }
    const auto targets = std::count_if(comparisons.begin(), comparisons.end(),
                                       [](const Comparison& c) { return c.Target > 0; });
    std::printf("\n%d of %d targets met\n", static_cast<int>(targets) - missed, static_cast<int>(targets));
    return missed;
}

}  // namespace glyphary
