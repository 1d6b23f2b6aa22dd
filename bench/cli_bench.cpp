// SPDX-License-Identifier: GPL-3.0-or-later
// glyphary-cli's export and import of all 156 records as whole processes, against a bare program that
// opens the file and reads the 156 blocks, and against gettext's msgcat and msgfmt -c of the same PO
// files; process start included in all.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "block_table.h"
#include "po_file.h"
#include "ratio_table.h"
#include "synthetic_exe.h"

using namespace glyphary;
using namespace glyphary::testkit;

namespace {

namespace fs = std::filesystem;

// Runs `arguments` (program first) with its output thrown away; false when it fails.
bool Run(const std::vector<std::string>& arguments) {
    // posix_spawn wants an array of writable char pointers that ends in a null pointer, hence the
    // one extra place. The pointers lead into the strings of `copies`, which must therefore stay
    // alive and unchanged until the spawn has returned.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program. It
    // returns an error number instead of setting errno, and the file actions are released before
    // that number is looked at, so that both ways out free them.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    // Waiting here puts the child's whole life, from start to exit, inside the caller's timing,
    // and leaves no zombie behind. A child ended by a signal counts as failed, just like one with
    // an exit status other than 0.
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The translated copy: every letter of every block moved one on in the alphabet, except the
// letter of a printf directive, so that each record differs and still passes the checks.
std::vector<std::uint8_t> Translated(std::vector<std::uint8_t> image) {
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const std::uint32_t offset = BlockOffset(row, GameEdition::EditionA);
        // Written as i + 1 < Size so that the block's last byte stays as it is; a Size of 0 would
        // also give no pass, where Size - 1 would wrap round.
        for (std::uint32_t i = 0; i + 1 < BlockTable[row].Size; ++i) {
            std::uint8_t& byte = image[offset + i];
            // The byte before may already have been moved on, but a letter only ever becomes
            // another letter, so a '%' seen here was in the input too. "%d gold" becomes "%d
            // hpme": the d after the '%' stays, the one in "gold" moves.
            const bool directive = i > 0 && image[offset + i - 1] == '%';
            // The byte after 0xFA or 0xFB is left alone even when its value is that of a letter.
            const bool pair = i > 0 && (image[offset + i - 1] == 0xFA || image[offset + i - 1] == 0xFB);
            if (directive || pair) {
                continue;
            }
            if (byte >= 'a' && byte <= 'z') {
                // Wrapping z to a keeps the result a letter of the same case, and one byte
                // replaces one byte, so no block changes its length.
                byte = static_cast<std::uint8_t>(byte == 'z' ? 'a' : byte + 1);
            } else if (byte >= 'A' && byte <= 'Z') {
                byte = static_cast<std::uint8_t>(byte == 'Z' ? 'A' : byte + 1);
            }
        }
    }
    return image;
}

// The files all benchmarks share, made once before any timing. Folder is declared first, so it
// exists before the constructor body writes into it and is destroyed after the paths. A step that
// fails throws, since figures taken from incomplete files would mean nothing.
struct Setup {
    TempFolder Folder;
    std::string Cli = GLYPHARY_CLI_PATH;
    std::string Floor = GLYPHARY_READ_BLOCKS_PATH;
    std::string Original;
    std::string Work;
    std::string ToTranslated;
    std::string ToOriginal;
    std::string Exported;
    // The paths of the gettext tools may be empty; main then registers none of the benchmarks that
    // run them.
    std::string Msgcat = GLYPHARY_MSGCAT_PATH;
    std::string Msgfmt = GLYPHARY_MSGFMT_PATH;
    std::string Catted;

    Setup() {
        Original = WriteSyntheticExe(Folder.Path(), GameEdition::EditionA).string();
        const std::string other = (Folder.Path() / "B.EXE").string();
        WriteFile(other, Translated(ReadFile(Original)));
        fs::create_directory(Folder.Path() / "work");
        Work = (Folder.Path() / "work" / "A.EXE").string();
        // The imports write to this copy, so Original keeps its text for the exports and the
        // check. Work starts with the original text, and the two trial imports below take it to
        // the translated text and back again, ready for the first timed import.
        fs::copy_file(Original, Work);
        ToTranslated = (Folder.Path() / "to-translated.po").string();
        ToOriginal = (Folder.Path() / "to-original.po").string();
        Exported = (Folder.Path() / "exported.po").string();
        Catted = (Folder.Path() / "catted.po").string();
        // Three exports: the plain one, then one PO file for each direction between the two
        // executables. The first failure skips the rest.
        if (!Run({Cli, "export", Original, "-o", Exported}) ||
            !Run({Cli, "export", Original, "--translation", other, "--layout", "none", "-o", ToTranslated}) ||
            !Run({Cli, "export", other, "--translation", Original, "--layout", "none", "-o", ToOriginal})) {
            throw std::runtime_error("glyphary-cli could not export the benchmark's PO files");
        }
        // Both must write all 156 records, or the figure would measure less than it says.
        if (!Run({Cli, "import", Work, ToTranslated, "--layout", "none"}) ||
            !Run({Cli, "import", Work, ToOriginal, "--layout", "none"})) {
            throw std::runtime_error("glyphary-cli could not import the benchmark's PO files");
        }
    }
};

// Points to the Setup in main, for the gettext benchmarks, which are registered without arguments.
// It must be set before RunBenchmarks is called.
Setup* Given = nullptr;

// Runs the commands in turn, one process per iteration: with two commands, i = 0, 1, 2 picks the
// first, the second and the first again. The list must not be empty, because its size is the
// divisor. SkipWithError does not leave a range-based loop by itself, hence the break.
void Processes(benchmark::State& state, const std::vector<std::vector<std::string>>& commands) {
    std::size_t i = 0;
    for (auto _ : state) {
        if (!Run(commands[i++ % commands.size()])) {
            state.SkipWithError("the process failed");
            break;
        }
    }
}

// What gettext's library alone takes for the PO file of the export, inside this process: the part of
// the figures above that no program built on it can avoid.
void GettextWrite(benchmark::State& state) {
    // Read before the loop, so that only the writing is timed.
    const PoReadResult read = ReadPoFile(Given->Exported);
    if (!read.Ok) {
        state.SkipWithError("the exported PO file does not read");
        return;
    }
    // A file of its own, because the Exported file is also the input of GettextRead and msgcat,
    // whose runs may come in between.
    const std::string path = Given->Exported + ".again";
    for (auto _ : state) {
        if (!WritePoFile(read.Catalog, path).empty()) {
            state.SkipWithError("the PO file could not be written");
            break;
        }
    }
}

void GettextRead(benchmark::State& state) {
    for (auto _ : state) {
        // The catalogue is freed at the end of each pass, so the figure includes that as well as
        // the reading.
        const PoReadResult read = ReadPoFile(Given->Exported);
        benchmark::DoNotOptimize(read.Catalog.Entries.data());
    }
}

}  // namespace

// The function try block also catches what Setup's constructor throws: the program then prints the
// message and returns 1 without running a benchmark.
int main(int argc, char** argv) try {
    Setup setup;
    Given = &setup;
    std::printf("synthetic executable in %s\n", setup.Folder.Path().c_str());

    // The work happens in child processes, so the clock on the wall is the one that counts.
    // UseRealTime also adds "/real_time" to the benchmark's name, and the table below looks
    // figures up by that full name: dropping the call here would leave its rows without a figure.
    benchmark::RegisterBenchmark("CliFloor", Processes,
                                 std::vector<std::vector<std::string>>{{setup.Floor, setup.Original}})
        ->UseRealTime();
    benchmark::RegisterBenchmark("CliStart", Processes,
                                 std::vector<std::vector<std::string>>{{setup.Cli, "--version"}})
        ->UseRealTime();
    // Writes the same file as the export in Setup, from the same input, so the benchmarks that
    // read Exported keep getting the same contents.
    benchmark::RegisterBenchmark(
        "Export", Processes,
        std::vector<std::vector<std::string>>{{setup.Cli, "export", setup.Original, "-o", setup.Exported}})
        ->UseRealTime();
    // Each import turns all 156 records into the other file's, so that every run writes them all.
    benchmark::RegisterBenchmark(
        "Import", Processes,
        std::vector<std::vector<std::string>>{
            {setup.Cli, "import", setup.Work, setup.ToTranslated, "--layout", "none"},
            {setup.Cli, "import", setup.Work, setup.ToOriginal, "--layout", "none"}})
        ->UseRealTime();
    // Uses Original and not Work, whose text changes with every import that runs in between.
    benchmark::RegisterBenchmark(
        "Check", Processes,
        std::vector<std::vector<std::string>>{
            {setup.Cli, "check", setup.Original, setup.ToTranslated, "--layout", "none"}})
        ->UseRealTime();
    // msgcat reads a PO file and writes it again, as an export writes one and an import reads one.
    if (!setup.Msgcat.empty() && !setup.Msgfmt.empty()) {
        // Catted is only ever written, so both msgcat benchmarks can share it.
        benchmark::RegisterBenchmark(
            "MsgcatExported", Processes,
            std::vector<std::vector<std::string>>{{setup.Msgcat, setup.Exported, "-o", setup.Catted}})
            ->UseRealTime();
        // Takes the same two PO files in turn as Import does, so that the two figures cover the
        // same input.
        benchmark::RegisterBenchmark(
            "MsgcatImported", Processes,
            std::vector<std::vector<std::string>>{{setup.Msgcat, setup.ToTranslated, "-o", setup.Catted},
                                                  {setup.Msgcat, setup.ToOriginal, "-o", setup.Catted}})
            ->UseRealTime();
        benchmark::RegisterBenchmark(
            "MsgfmtCheck", Processes,
            std::vector<std::vector<std::string>>{{setup.Msgfmt, "-c", "-o", "/dev/null", setup.ToTranslated},
                                                  {setup.Msgfmt, "-c", "-o", "/dev/null", setup.ToOriginal}})
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("GettextWrite", GettextWrite)->UseRealTime();
    benchmark::RegisterBenchmark("GettextRead", GettextRead)->UseRealTime();
    const Figures figures = RunBenchmarks(argc, argv);

    // The last value is the highest ratio allowed, and 0 means no goal. An export of 6 ms over a
    // floor of 4 ms is 1.50x and meets its goal of 2. Without the gettext tools the two msgcat
    // rows have no figure and count as missed.
    const std::vector<Comparison> table = {
        {"Export of 156 records, whole process", "Export/real_time", "CliFloor/real_time", 2},
        {"Import of 156 records, whole process", "Import/real_time", "CliFloor/real_time", 2},
        {"Export against msgcat of the exported PO file", "Export/real_time", "MsgcatExported/real_time", 1},
        {"Import against msgcat of the imported PO file", "Import/real_time", "MsgcatImported/real_time", 1},
        {"Import against msgfmt -c of the imported PO file (no target)", "Import/real_time",
         "MsgfmtCheck/real_time", 0},
        {"Check of 156 records (no target)", "Check/real_time", "CliFloor/real_time", 0},
        {"Start-up alone, --version (no target)", "CliStart/real_time", "CliFloor/real_time", 0},
        {"gettext alone: write the exported file, in process", "GettextWrite/real_time", "CliFloor/real_time",
         0},
        {"gettext alone: read the exported file, in process", "GettextRead/real_time", "CliFloor/real_time",
         0},
    };
    // The number of missed goals is not passed on: the exit status is 0 whether or not they are
    // met.
    PrintRatioTable("glyphary-cli", table, figures);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "glyphary_cli_bench: %s\n", error.what());
    return 1;
}
