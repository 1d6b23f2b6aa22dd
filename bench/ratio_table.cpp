// SPDX-License-Identifier: GPL-3.0-or-later
// Figures against floors measured in the same run, and the table of ratios.
#include "ratio_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace glyphary {

namespace {

// A benchmark's name without the "/iterations:N" that a fixed count of iterations adds to it, so
// that a figure keeps its name however many inputs one of its calls takes.
std::string FigureName(std::string name) {
    // "Load/iterations:3" becomes "Load", and "Load/iterations:3/repeats:5" becomes
    // "Load/repeats:5": the cut ends before the next slash, or at the end of the name.
    const std::size_t at = name.find("/iterations:");
    if (at != std::string::npos) {
        const std::size_t end = name.find('/', at + 1);
        name.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return name;
}

}  // namespace

// Best lives across calls, so the repetitions of one benchmark may arrive in separate calls,
// between those of others, and still end in one minimum.
void FigureReporter::ReportRuns(const std::vector<Run>& runs) {
    std::vector<Run> shown;
    for (const Run& run : runs) {
        // Aggregates are summaries such as a mean or a deviation, not timings of one run, so they
        // reach the console but not Best.
        if (run.run_type == Run::RT_Aggregate) {
            shown.push_back(run);
            continue;
        }
        // A failed run has no usable time, and zero iterations would make the division below
        // meaningless.
        if (run.error_occurred || run.iterations == 0) {
            continue;
        }
        // The accumulated time is in seconds over all iterations: 0.002 s in 1000 iterations gives
        // 2000 ns.
        const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
        const std::string name = FigureName(run.benchmark_name());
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
    // The prefix is 23 characters long, so the flag matches with whatever value follows it.
    // Finding it leaves out the interleaving flag below as well.
    const bool repetitionsGiven = std::any_of(args.begin(), args.end(), [](const char* arg) {
        return std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
    });
    // Repetitions of different benchmarks run interleaved, so that a figure and its floor see the
    // same stretch of a noisy machine.
    static std::string repetitions = "--benchmark_repetitions=5";
    static std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (!repetitionsGiven) {
        // The added flags go right behind the program name, which must therefore be present. The
        // caller's own flags come after them.
        args.insert(args.begin() + 1, {repetitions.data(), interleaving.data()});
    }
    int count = static_cast<int>(args.size());
    // Initialize takes out the flags it recognises and lowers the count; it works on the copied
    // pointers, so the caller's argv keeps its order.
    benchmark::Initialize(&count, args.data());
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Collected gives a reference into the local reporter; returning by value copies the map
    // before the reporter goes.
    return reporter.Collected();
}

namespace {

// The unit follows the unrounded value: 1500 ns prints as "1.50 us", 999 ns as "999.0 ns". Memory
// comes in KiB, so 2560 prints as "2.5 MiB".
std::string Format(double value, FigureKind kind) {
    std::array<char, 32> text{};
    if (kind == FigureKind::Memory) {
        std::snprintf(text.data(), text.size(), "%.1f MiB", value / 1024.0);
    } else if (kind == FigureKind::Ratio) {
        std::snprintf(text.data(), text.size(), "%.2fx", value);
    } else if (value >= 1e6) {
        std::snprintf(text.data(), text.size(), "%.2f ms", value / 1e6);
    } else if (value >= 1e3) {
        std::snprintf(text.data(), text.size(), "%.2f us", value / 1e3);
    } else {
        std::snprintf(text.data(), text.size(), "%.1f ns", value);
    }
    return text.data();
}

// The format must take exactly one double; text beyond 31 characters is cut.
std::string Fixed(const char* format, double value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

// One line of the table, in words.
struct Row {
    std::string Name;
    std::string Figure = "-";
    std::string Floor;
    std::string FloorFigure = "-";
    std::string Ratio = "-";
    std::string Goal = "-";
    std::string Met = "-";
};

Row RowOf(const Comparison& c, const Figures& figures, bool& missed) {
    // Only the first three fields are set here; the others keep their "-" until a value is known.
    Row row{c.Name, "-", c.Floor};
    if (c.Target > 0) {
        row.Goal = Fixed("%gx", c.Target);
    }
    missed = false;
    const auto measured = figures.find(c.Measured);
    const auto floor = figures.find(c.Floor);
    // A floor of zero or less counts as absent, which also keeps the division below from dividing
    // by zero. Without a target such a row is not a miss.
    if (measured == figures.end() || floor == figures.end() || floor->second <= 0) {
        row.Met = "no figure";
        missed = c.Target > 0;
        return row;
    }
    const double ratio = measured->second / floor->second;
    row.Figure = Format(measured->second, c.Kind);
    row.FloorFigure = Format(floor->second, c.Kind);
    row.Ratio = Fixed("%.2fx", ratio);
    if (c.Target > 0) {
        // The unrounded ratio is compared, and equality meets the goal: against 1.2, a ratio of
        // 1.204 prints as "1.20x" and is still a miss.
        missed = ratio > c.Target;
        row.Met = missed ? "NO" : "yes";
    }
    return row;
}

void AppendMarkdown(const std::string& title, const std::vector<Row>& rows, const std::string& note) {
    const char* path = std::getenv(MarkdownVariable);
    if (path == nullptr || *path == '\0') {
        return;
    }
    // Append mode lets several tables, also from separate runs, gather in one file. If it cannot
    // be opened, only a warning is printed and the count of misses stands.
    std::FILE* out = std::fopen(path, "a");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot append the table to %s\n", path);
        return;
    }
    std::fprintf(out, "### %s\n\n", title.c_str());
    std::fprintf(out, "| figure | measured | floor used | floor | ratio | goal | met |\n");
    // The colons align the number columns to the right; this line, the heading and every row must
    // keep the same seven columns.
    std::fprintf(out, "|---|---:|---|---:|---:|---:|---|\n");
    for (const Row& r : rows) {
        std::fprintf(out, "| %s | %s | `%s` | %s | %s | %s | %s |\n", r.Name.c_str(), r.Figure.c_str(),
                     r.Floor.c_str(), r.FloorFigure.c_str(), r.Ratio.c_str(), r.Goal.c_str(), r.Met.c_str());
    }
    if (!note.empty()) {
        std::fprintf(out, "\n%s\n", note.c_str());
    }
    // The blank line ends the table or the note, so that the next title appended starts a block of
    // its own.
    std::fprintf(out, "\n");
    std::fclose(out);
}

}  // namespace

int PrintRatioTable(const std::string& title, const std::vector<Comparison>& comparisons,
                    const Figures& figures, const std::string& note) {
    // The rows are worded once and serve both the console and the Markdown file, so the two cannot
    // differ.
    std::vector<Row> rows;
    int missed = 0;
    for (const Comparison& c : comparisons) {
        bool rowMissed = false;
        rows.push_back(RowOf(c, figures, rowMissed));
        missed += rowMissed ? 1 : 0;
    }
    int width = 4;
    int floorWidth = 5;
    for (const Row& r : rows) {
        // The widths are int because the * in a printf format takes its width as an int.
        width = std::max(width, static_cast<int>(r.Name.size()));
        floorWidth = std::max(floorWidth, static_cast<int>(r.Floor.size()));
    }
    std::printf("\n%s: each figure against its floor, fastest of the repetitions\n\n", title.c_str());
    std::printf("%-*s  %12s  %-*s  %12s  %8s  %6s  %s\n", width, "name", "figure", floorWidth, "floor used",
                "floor", "ratio", "goal", "met");
    for (const Row& r : rows) {
        std::printf("%-*s  %12s  %-*s  %12s  %8s  %6s  %s\n", width, r.Name.c_str(), r.Figure.c_str(),
                    floorWidth, r.Floor.c_str(), r.FloorFigure.c_str(), r.Ratio.c_str(), r.Goal.c_str(),
                    r.Met.c_str());
    }
    if (!note.empty()) {
        std::printf("\n%s\n", note.c_str());
    }
    const auto targets = std::count_if(comparisons.begin(), comparisons.end(),
                                       [](const Comparison& c) { return c.Target > 0; });
    // RowOf reports a miss only where there is a target, so the difference never falls below zero:
    // 4 targets with 1 miss print "3 of 4".
    std::printf("\n%d of %d targets met\n", static_cast<int>(targets) - missed, static_cast<int>(targets));
    AppendMarkdown(title, rows, note);
    return missed;
}

}  // namespace glyphary
