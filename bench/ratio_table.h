// SPDX-License-Identifier: GPL-3.0-or-later
// Figures against floors measured in the same run, and the table of ratios the benchmarks end with.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace glyphary {

enum class FigureKind { Time, Memory, Ratio };

// One line of the table: the figure `Measured` divided by the floor `Floor` must stay within `Target`
// (a Target of 0 shows the ratio without one).
struct Comparison {
    std::string Name;
    std::string Measured;  // a key of the figures
    std::string Floor;
    double Target;
    FigureKind Kind = FigureKind::Time;
};

// Figures by name: nanoseconds per iteration for time, KiB for memory, a plain number for a ratio.
using Figures = std::map<std::string, double>;

// A console reporter that keeps, for every benchmark, its fastest repetition: on a shared machine
// the fastest run is the one least disturbed, for the figure and its floor alike.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    const Figures& Collected() const { return Best; }

private:
    Figures Best;
};

// Runs the registered benchmarks, five interleaved repetitions each unless the command line asks
// for other repetitions, and gives their figures. `argc`/`argv` take Google Benchmark's flags.
Figures RunBenchmarks(int argc, char** argv);

// The environment variable naming a Markdown file that PrintRatioTable appends its table to.
inline constexpr const char* MarkdownVariable = "GLYPHARY_BENCH_MARKDOWN";

// Prints the table and says how many targets were missed (figures that are absent count as missed).
// With MarkdownVariable set, the table goes to that file as well, followed by `note`.
int PrintRatioTable(const std::string& title, const std::vector<Comparison>& comparisons,
                    const Figures& figures, const std::string& note = {});

}  // namespace glyphary
