// SPDX-License-Identifier: GPL-3.0-or-later
// glyphary-cli's export, import and check of all 156 records as whole processes, against a bare program
// that opens the file and reads the 156 blocks, against gettext's msgcat and msgfmt -c of the same PO
// files, and check --spell against hunspell -l of the same texts; process start included in all. Every
// timed iteration of a repetition has an input of its own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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

// How many distinct inputs each benchmark cycles through: every timed iteration of a repetition gets
// a file of its own, so that no figure rests on a file read again while it is still fresh.
constexpr std::size_t Inputs = 48;

// A translated copy for `seed`: in every record each letter moved on in the alphabet by a step of its
// own (1 to 25, different for the next seed), except the letter of a printf directive and a marker's
// parameter, so that the copies differ from the original and from each other in every record and still
// pass the checks.
std::vector<std::uint8_t> Translated(std::vector<std::uint8_t> image, std::size_t seed) {
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const std::uint32_t offset = BlockOffset(row, GameEdition::EditionA);
        const auto step = static_cast<int>(1 + (seed + row * 7) % 25);
        for (std::uint32_t i = 0; i + 1 < BlockTable[row].Size; ++i) {
            std::uint8_t& byte = image[offset + i];
            const bool directive = i > 0 && image[offset + i - 1] == '%';
            const bool pair = i > 0 && (image[offset + i - 1] == 0xFA || image[offset + i - 1] == 0xFB);
            if (directive || pair) {
                continue;
            }
            if (byte >= 'a' && byte <= 'z') {
                byte = static_cast<std::uint8_t>('a' + (byte - 'a' + step) % 26);
            } else if (byte >= 'A' && byte <= 'Z') {
                byte = static_cast<std::uint8_t>('A' + (byte - 'A' + step) % 26);
            }
        }
    }
    return image;
}

// Russian words by their length in letters, all of them in the Russian dictionary.
const std::array<std::vector<std::u32string>, 12> WordsOfLength = {{
    {},
    {U"и", U"в", U"с", U"к", U"о", U"у", U"я", U"а"},
    {U"он", U"мы", U"ты", U"да", U"не", U"на", U"по", U"за", U"из", U"от"},
    {U"меч", U"щит", U"дом", U"лес", U"год", U"бой", U"час", U"мир", U"сын", U"дар"},
    {U"путь", U"сила", U"вода", U"змей", U"гора", U"река", U"небо", U"враг", U"друг", U"мост"},
    {U"город", U"ворот", U"земля", U"война", U"слово", U"книга", U"огонь", U"ветер", U"дверь"},
    {U"золото", U"король", U"дорога", U"память", U"пещера", U"монета", U"голова", U"страна", U"дракон",
     U"оружие", U"путник"},
    {U"деревня", U"человек", U"сильный", U"награда", U"таверна"},
    {U"крепость", U"странник", U"заклятие", U"торговец"},
    {U"сокровище", U"опасность", U"волшебник", U"храбрость"},
    {U"подземелье"},
    {U"приключение", U"королевство"},
}};

// About one word in two hundred is a slip: a translation that has been read through once.
constexpr std::size_t TypoEvery = 200;

void AppendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// `length` letters of real words for `seed`, a space between two words where no one word is that long;
// one word in TypoEvery has a letter wrong, as a translation under review has its slips, each slip
// another word or another letter.
std::u32string RussianRun(std::size_t length, std::size_t seed, std::size_t& words) {
    std::u32string run;
    while (length > 0) {
        std::size_t take = std::min(length, WordsOfLength.size() - 1);
        if (take < length && length - take < 2) {
            --take;  // room for the space and a word after it
        }
        const std::vector<std::u32string>& choice = WordsOfLength[take];
        std::u32string word = choice[(seed * 31 + words * 7) % choice.size()];
        if (++words % TypoEvery == seed % TypoEvery && word.size() >= 4) {
            const std::size_t slip = words / TypoEvery;
            word = choice[(seed + slip) % choice.size()];
            const std::size_t at = 1 + slip % (word.size() - 2);
            word[at] = word[at] == U'ы' ? U'ъ' : U'ы';
        }
        run += word;
        length -= take;
        if (length > 0) {
            run += U' ';
            --length;
        }
    }
    return run;
}

// The translated PO file `po` with every run of Cyrillic letters in its msgstr lines made real Russian
// words of the same length, so that the checks pass as before and a dictionary knows most of them;
// `texts` gets those lines' texts, one a line, as a spelling program reads them.
std::string WithRussianWords(const std::string& po, std::size_t seed, std::string& texts) {
    std::string out;
    std::size_t words = 0;
    bool inMsgstr = false;
    std::size_t start = 0;
    while (start < po.size()) {
        std::size_t end = po.find('\n', start);
        end = end == std::string::npos ? po.size() : end + 1;
        const std::string line = po.substr(start, end - start);
        start = end;
        if (line.rfind("msgstr ", 0) == 0) {
            inMsgstr = true;
        } else if (line.empty() || line[0] != '"') {
            inMsgstr = false;
        }
        if (!inMsgstr) {
            out += line;
            continue;
        }
        std::string changed;
        for (std::size_t i = 0; i < line.size();) {
            const auto lead = static_cast<unsigned char>(line[i]);
            std::size_t letters = 0;
            bool upper = false;
            std::size_t j = i;
            while (j + 1 < line.size() && (static_cast<unsigned char>(line[j]) == 0xD0 ||
                                           static_cast<unsigned char>(line[j]) == 0xD1)) {
                const char32_t ch = ((static_cast<unsigned char>(line[j]) & 0x1F) << 6) |
                                    (static_cast<unsigned char>(line[j + 1]) & 0x3F);
                if (letters == 0) {
                    upper = ch < U'а';
                }
                ++letters;
                j += 2;
            }
            if (letters == 0) {
                changed += static_cast<char>(lead);
                ++i;
                continue;
            }
            std::u32string run = RussianRun(letters, seed, words);
            if (upper) {
                run[0] = run[0] - U'а' + U'А';
            }
            for (const char32_t ch : run) {
                AppendUtf8(changed, ch);
            }
            i = j;
        }
        out += changed;
        const std::size_t open = changed.find('"');
        const std::size_t close = changed.rfind('"');
        if (open != close) {
            texts += changed.substr(open + 1, close - open - 1) + "\n";
        }
    }
    return out;
}

struct Setup {
    TempFolder Folder;
    std::string Cli = GLYPHARY_CLI_PATH;
    std::string Floor = GLYPHARY_READ_BLOCKS_PATH;
    std::string Original;
    std::string Work;
    std::vector<std::string> Copies;        // the translated executables, one a seed
    std::vector<std::string> Exported;      // the export of each copy
    std::vector<std::string> Translations;  // the original with each copy's texts in Russian letters
    std::string Msgcat = GLYPHARY_MSGCAT_PATH;
    std::string Msgfmt = GLYPHARY_MSGFMT_PATH;
    std::string Catted;
    std::string Export;
    std::string Hunspell = GLYPHARY_HUNSPELL_PATH;
    std::string Dictionary = "/usr/share/hunspell/ru_RU";
    std::vector<std::string> Spelled;     // the translations in real Russian words
    std::vector<std::string> SpellTexts;  // their msgstr texts alone, for hunspell

    Setup() {
        Original = WriteSyntheticExe(Folder.Path(), GameEdition::EditionA).string();
        fs::create_directory(Folder.Path() / "work");
        Work = (Folder.Path() / "work" / "A.EXE").string();
        fs::copy_file(Original, Work);
        Catted = (Folder.Path() / "catted.po").string();
        Export = (Folder.Path() / "export.po").string();
        const std::vector<std::uint8_t> image = ReadFile(Original);
        for (std::size_t seed = 0; seed < Inputs; ++seed) {
            const std::string n = std::to_string(seed);
            Copies.push_back((Folder.Path() / ("B" + n + ".EXE")).string());
            Exported.push_back((Folder.Path() / ("exported-" + n + ".po")).string());
            Translations.push_back((Folder.Path() / ("ru-" + n + ".po")).string());
            WriteFile(Copies.back(), Translated(image, seed));
            if (!Run({Cli, "export", Copies.back(), "--edition", "a", "-o", Exported.back()}) ||
                !Run({Cli, "export", Original, "--translation", Copies.back(), "-o", Translations.back()})) {
                throw std::runtime_error("glyphary-cli could not export the benchmark's PO files");
            }
        }
        if (!Hunspell.empty()) {
            for (std::size_t seed = 0; seed < Inputs; ++seed) {
                const std::string n = std::to_string(seed);
                const std::vector<std::uint8_t> po = ReadFile(Translations[seed]);
                std::string texts;
                const std::string spelled = WithRussianWords(std::string(po.begin(), po.end()), seed, texts);
                Spelled.push_back((Folder.Path() / ("spelled-" + n + ".po")).string());
                SpellTexts.push_back((Folder.Path() / ("spelled-" + n + ".txt")).string());
                WriteFile(Spelled.back(), std::vector<std::uint8_t>(spelled.begin(), spelled.end()));
                WriteFile(SpellTexts.back(), std::vector<std::uint8_t>(texts.begin(), texts.end()));
            }
        }
        // Each must write all 156 records over the one before, or the figure would measure less than it
        // says; the first import leaves the original in the backup, where the later ones find it.
        for (std::size_t seed = 0; seed < 2; ++seed) {
            if (!Run({Cli, "import", Work, Translations[seed]})) {
                throw std::runtime_error("glyphary-cli could not import the benchmark's PO files");
            }
        }
    }

    // One command a distinct input, made by `command` from the input's number.
    template <typename Make>
    std::vector<std::vector<std::string>> EachInput(Make command) const {
        std::vector<std::vector<std::string>> commands;
        for (std::size_t i = 0; i < Inputs; ++i) {
            commands.push_back(command(i));
        }
        return commands;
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

std::vector<std::string> Texts(const std::vector<std::string>& paths) {
    std::vector<std::string> texts;
    for (const std::string& path : paths) {
        const std::vector<std::uint8_t> bytes = ReadFile(path);
        texts.emplace_back(bytes.begin(), bytes.end());
    }
    return texts;
}

// What gettext's library alone takes for the PO files of the export, inside this process: the part of
// the figures above that a program that writes through it cannot avoid.
void GettextWrite(benchmark::State& state) {
    std::vector<PoCatalog> catalogs;
    for (const std::string& text : Texts(Given->Exported)) {
        catalogs.push_back(ParsePoTextByLibrary(text, "exported.po").Catalog);
    }
    const std::string path = Given->Export + ".again";
    std::size_t i = 0;
    for (auto _ : state) {
        if (!WritePoFile(catalogs[i++ % catalogs.size()], path).empty()) {
            state.SkipWithError("the PO file could not be written");
            break;
        }
    }
}

// Reading the translations in this process, by gettext's library and by the reader of well-formed text.
void GettextRead(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(Given->Translations);
    std::size_t i = 0;
    for (auto _ : state) {
        const PoReadResult read = ParsePoTextByLibrary(texts[i++ % texts.size()], "ru.po");
        benchmark::DoNotOptimize(read.Catalog.Entries.data());
    }
}

void FastRead(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(Given->Translations);
    std::size_t i = 0;
    for (auto _ : state) {
        const PoReadResult read = ParsePoText(texts[i++ % texts.size()], "ru.po");
        benchmark::DoNotOptimize(read.Catalog.Entries.data());
    }
}

}  // namespace

int main(int argc, char** argv) try {
    Setup setup;
    Given = &setup;
    std::printf("synthetic executable in %s\n", setup.Folder.Path().c_str());

    const auto each = static_cast<benchmark::IterationCount>(Inputs);
    benchmark::RegisterBenchmark("CliFloor", Processes, setup.EachInput([&](std::size_t i) {
        return std::vector<std::string>{setup.Floor, setup.Copies[i]};
    }))
        ->Iterations(each)
        ->UseRealTime();
    benchmark::RegisterBenchmark("CliStart", Processes,
                                 std::vector<std::vector<std::string>>{{setup.Cli, "--version"}})
        ->UseRealTime();
    benchmark::RegisterBenchmark("Export", Processes, setup.EachInput([&](std::size_t i) {
        return std::vector<std::string>{setup.Cli, "export", setup.Copies[i], "--edition",
                                        "a",       "-o",     setup.Export};
    }))
        ->Iterations(each)
        ->UseRealTime();
    // Each import turns all 156 records into the next translation's, so that every run writes them all.
    benchmark::RegisterBenchmark("Import", Processes, setup.EachInput([&](std::size_t i) {
        return std::vector<std::string>{setup.Cli, "import", setup.Work, setup.Translations[i]};
    }))
        ->Iterations(each)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Check", Processes, setup.EachInput([&](std::size_t i) {
        return std::vector<std::string>{setup.Cli, "check", setup.Original, setup.Translations[i]};
    }))
        ->Iterations(each)
        ->UseRealTime();
    // msgcat reads a PO file and writes it again, as an export writes one and an import reads one;
    // msgfmt -c reads one and checks it, as check does.
    if (!setup.Msgcat.empty() && !setup.Msgfmt.empty()) {
        benchmark::RegisterBenchmark("MsgcatExported", Processes, setup.EachInput([&](std::size_t i) {
            return std::vector<std::string>{setup.Msgcat, setup.Exported[i], "-o", setup.Catted};
        }))
            ->Iterations(each)
            ->UseRealTime();
        benchmark::RegisterBenchmark("MsgcatImported", Processes, setup.EachInput([&](std::size_t i) {
            return std::vector<std::string>{setup.Msgcat, setup.Translations[i], "-o", setup.Catted};
        }))
            ->Iterations(each)
            ->UseRealTime();
        benchmark::RegisterBenchmark("MsgfmtCheck", Processes, setup.EachInput([&](std::size_t i) {
            return std::vector<std::string>{setup.Msgfmt, "-c", "-o", "/dev/null", setup.Translations[i]};
        }))
            ->Iterations(each)
            ->UseRealTime();
    }
    // check --spell reads the dictionary and asks it about every word, with suggestions for the words
    // it does not know; hunspell -l reads it and lists those words.
    if (!setup.Hunspell.empty()) {
        benchmark::RegisterBenchmark("CheckSpell", Processes, setup.EachInput([&](std::size_t i) {
            return std::vector<std::string>{setup.Cli, "check", setup.Original, setup.Spelled[i], "--spell"};
        }))
            ->Iterations(each)
            ->UseRealTime();
        benchmark::RegisterBenchmark("HunspellList", Processes, setup.EachInput([&](std::size_t i) {
            return std::vector<std::string>{setup.Hunspell, "-d", setup.Dictionary, "-l",
                                            setup.SpellTexts[i]};
        }))
            ->Iterations(each)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("GettextWrite", GettextWrite)->UseRealTime();
    benchmark::RegisterBenchmark("GettextRead", GettextRead)->UseRealTime();
    benchmark::RegisterBenchmark("FastRead", FastRead)->UseRealTime();
    const Figures figures = RunBenchmarks(argc, argv);

    // The figures of the benchmarks that run once an input.
    const auto perInput = [](const char* name) {
        return std::string(name) + "/iterations:" + std::to_string(Inputs) + "/real_time";
    };
    const std::vector<Comparison> table = {
        {"Export of 156 records, whole process", perInput("Export"), perInput("CliFloor"), 2},
        {"Import of 156 records, whole process", perInput("Import"), perInput("CliFloor"), 2},
        {"Export against msgcat of the exported PO file", perInput("Export"), perInput("MsgcatExported"), 1},
        {"Import against msgcat of the imported PO file", perInput("Import"), perInput("MsgcatImported"), 1},
        {"Check against msgfmt -c of the same PO file", perInput("Check"), perInput("MsgfmtCheck"), 1},
        {"Check --spell against hunspell -l of the same texts", perInput("CheckSpell"),
         perInput("HunspellList"), 2},
        {"Import against msgfmt -c of the imported PO file (no target)", perInput("Import"),
         perInput("MsgfmtCheck"), 0},
        {"Check of 156 records (no target)", perInput("Check"), perInput("CliFloor"), 0},
        {"Start-up alone, --version (no target)", "CliStart/real_time", perInput("CliFloor"), 0},
        {"gettext alone: write the exported file, in process", "GettextWrite/real_time", perInput("CliFloor"),
         0},
        {"gettext alone: read the translated file, in process", "GettextRead/real_time", perInput("CliFloor"),
         0},
        {"The reader of well-formed text: the translated file, in process", "FastRead/real_time",
         perInput("CliFloor"), 0},
    };
    PrintRatioTable("glyphary-cli", table, figures);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "glyphary_cli_bench: %s\n", error.what());
    return 1;
}
