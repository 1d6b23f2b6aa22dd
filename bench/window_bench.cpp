// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the window on the offscreen platform, each against a bare Qt Widgets floor: start-up
// and peak memory (each start in a process of its own), showing record 0, and one typed character.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "controls.h"
#include "main.h"
#include "notation.h"
#include "prompts.h"
#include "ratio_table.h"
#include "synthetic_exe.h"

using namespace glyphary;
using namespace glyphary::testkit;

namespace {

constexpr int Starts = 10;  // processes per kind of start-up, taken alternately

// Answers the file dialog with the synthetic executable.
class ChosenFile : public Prompts {
public:
    explicit ChosenFile(QString path) : Path(std::move(path)) {}
    std::optional<QString> ChooseGameFile(const OpenDialogSettings& /*settings*/) override { return Path; }
    void ShowError(const QString& caption, const QString& message) override {
        std::fprintf(stderr, "error box: %s: %s\n", caption.toLocal8Bit().constData(),
                     message.toLocal8Bit().constData());
    }
    bool AskYesNo(const QString& /*caption*/, const QString& /*question*/) override { return false; }

private:
    QString Path;
};

// Peak resident memory of this process so far, in KiB.
long PeakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// --- Start-up, in a child process ------------------------------------------------------------

// The child's side: start the application, show the window, and once it is exposed report the
// peak memory on stdout, which the parent takes as the moment the start-up ended.
enum class StartKind { Form, Bare, BareEditor };

int StartUp(StartKind kind, int argc, char** argv) {
    if (kind == StartKind::Form) {
        DialogPrompts prompts;
        TApplication application(argc, argv, prompts);
        TForm1 window(prompts);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            return 1;
        }
        std::printf("exposed %ld\n", PeakMemoryKiB());
    } else {
        QApplication application(argc, argv);
        QWidget window;
        if (kind == StartKind::BareEditor) {
            // For comparison only: a window that shows text pays for the font set-up as well.
            auto* editor = new QPlainTextEdit(&window);
            editor->setPlainText(QStringLiteral("Text"));
            editor->resize(400, 400);
        }
        window.showMaximized();
        if (!QTest::qWaitForWindowExposed(&window)) {
            return 1;
        }
        std::printf("exposed %ld\n", PeakMemoryKiB());
    }
    std::fflush(stdout);
    return 0;
}

struct StartFigure {
    double Nanoseconds = 0;
    long PeakKiB = 0;
};

// The parent's side: time from spawning the child to its report.
std::optional<StartFigure> TimeStartUp(const char* mode) {
    std::array<int, 2> pipeEnds{};
    if (pipe(pipeEnds.data()) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string modeArg = mode;
    std::array<char*, 3> args = {self.data(), modeArg.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return std::nullopt;
    }
    std::string report;
    std::array<char, 128> chunk{};
    ssize_t got = 0;
    while (report.find('\n') == std::string::npos &&
           (got = read(pipeEnds[0], chunk.data(), chunk.size())) > 0) {
        report.append(chunk.data(), static_cast<std::size_t>(got));
    }
    const auto end = std::chrono::steady_clock::now();
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    long peak = 0;
    if (std::sscanf(report.c_str(), "exposed %ld", &peak) != 1 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return StartFigure{std::chrono::duration<double, std::nano>(end - start).count(), peak};
}

// Alternates the kinds of start so that all meet the same moments of a busy machine; keeps the
// fastest start and the smallest peak of each.
void MeasureStartUps(Figures& figures) {
    struct Kind {
        const char* Name;
        const char* Mode;
    };
    const std::array<Kind, 3> kinds = {
        {{"form", "--start-form"}, {"bare", "--start-bare"}, {"editor", "--start-editor"}}};
    for (int i = 0; i < Starts; ++i) {
        for (const Kind& kind : kinds) {
            const std::optional<StartFigure> figure = TimeStartUp(kind.Mode);
            if (!figure) {
                std::fprintf(stderr, "start-up of the %s window failed\n", kind.Name);
                continue;
            }
            const std::string time = std::string("StartUp/") + kind.Name;
            const std::string memory = std::string("PeakMemory/") + kind.Name;
            if (!figures.contains(time) || figure->Nanoseconds < figures[time]) {
                figures[time] = figure->Nanoseconds;
            }
            if (!figures.contains(memory) || static_cast<double>(figure->PeakKiB) < figures[memory]) {
                figures[memory] = static_cast<double>(figure->PeakKiB);
            }
        }
    }
}

// The start-ups run unless a --benchmark_filter leaves out the name "StartUp".
bool StartUpsWanted(int argc, char** argv) {
    constexpr std::string_view FilterFlag = "--benchmark_filter=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(FilterFlag)) {
            return std::regex_search("StartUp", std::regex(std::string(arg.substr(FilterFlag.size()))));
        }
    }
    return true;
}

// --- In-process: showing a record and typing --------------------------------------------------

struct Windows {
    TempFolder Folder;
    ChosenFile Prompts;
    TForm1 Form;
    QWidget BareWindow;
    QPlainTextEdit* Bare;
    QString Record0;  // record 0 as the editor shows it

    Windows()
        : Prompts(QString::fromStdString(WriteSyntheticExe(Folder.Path(), GameEdition::EditionA).string())),
          Form(Prompts),
          Bare(new QPlainTextEdit(&BareWindow)) {
        Form.show();
        if (!QTest::qWaitForWindowExposed(&Form)) {
            throw std::runtime_error("the window was never exposed");
        }
        Form.Button2Click(nullptr);  // connects and shows record 0
        Record0 = Cp1251ToQString(DecodeBlock(TextBlockOf(SyntheticBlock(0, BlockFill::GameText))));

        // The bare editor gets the form editor's size and font, so that both lay out the same lines.
        Bare->setFont(Form.Resource1Name->font());
        Bare->setGeometry(0, 0, Form.Resource1Name->width(), Form.Resource1Name->height());
        BareWindow.resize(Form.Resource1Name->size());
        BareWindow.show();
        if (!QTest::qWaitForWindowExposed(&BareWindow)) {
            throw std::runtime_error("the bare window was never exposed");
        }
        Bare->setPlainText(Record0);
    }
};

Windows* Shown = nullptr;

// Each iteration ends with the posted events handled, the repaint included, on both sides.
void ShowRecord(benchmark::State& state) {
    for (auto _ : state) {
        Shown->Form.ListBox1Click(nullptr);
        QApplication::processEvents();
    }
}

void ShowRecordFloor(benchmark::State& state) {
    for (auto _ : state) {
        Shown->Bare->setPlainText(Shown->Record0);
        QApplication::processEvents();
    }
}

// One character typed at the start of the text and taken back with Backspace, so that every
// iteration meets the same text.
void TypeInto(benchmark::State& state, QPlainTextEdit* editor) {
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    editor->setTextCursor(cursor);
    const qsizetype before = editor->document()->characterCount();
    QTest::keyClick(editor, Qt::Key_A);
    if (editor->document()->characterCount() != before + 1) {
        state.SkipWithError("the key did not reach the editor");
        return;
    }
    QTest::keyClick(editor, Qt::Key_Backspace);
    for (auto _ : state) {
        QTest::keyClick(editor, Qt::Key_A);
        QApplication::processEvents();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QApplication::processEvents();
    }
}

}  // namespace

int Run(int argc, char** argv) {
    if (argc > 1 && std::strncmp(argv[1], "--start-", 8) == 0) {
        const std::string_view mode = argv[1];
        int childArgc = 1;
        return StartUp(mode == "--start-form"   ? StartKind::Form
                       : mode == "--start-bare" ? StartKind::Bare
                                                : StartKind::BareEditor,
                       childArgc, argv);
    }

    const TempFolder runtime;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", runtime.Path().string().c_str());
    }

    int appArgc = 1;
    DialogPrompts dialogs;
    TApplication application(appArgc, argv, dialogs);
    Windows windows;
    Shown = &windows;
    std::printf("record 0 shown: %lld characters; editor %dx%d\n",
                static_cast<long long>(windows.Record0.size()), windows.Form.Resource1Name->width(),
                windows.Form.Resource1Name->height());

    benchmark::RegisterBenchmark("ShowRecord0", ShowRecord)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ShowRecord0/floor", ShowRecordFloor)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Keystroke", TypeInto, windows.Form.Resource1Name)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Keystroke/floor", TypeInto, windows.Bare)->Unit(benchmark::kMicrosecond);
    Figures figures = RunBenchmarks(argc, argv);
    if (StartUpsWanted(argc, argv)) {
        MeasureStartUps(figures);
    }

    const std::vector<Comparison> table = {
        {"Start-up to the window exposed", "StartUp/form", "StartUp/bare", 1.2},
        {"Peak memory at start-up", "PeakMemory/form", "PeakMemory/bare", 1.2, FigureKind::Memory},
        {"Start-up against a bare window with an editor", "StartUp/form", "StartUp/editor", 0},
        {"Peak memory against a bare window with an editor", "PeakMemory/form", "PeakMemory/editor", 0,
         FigureKind::Memory},
        {"Showing record 0 (ListBox1Click)", "ShowRecord0", "ShowRecord0/floor", 1.5},
        {"One typed character, meter included", "Keystroke", "Keystroke/floor", 1.2},
    };
    PrintRatioTable("Window", table, figures);
    return 0;
}

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window benchmarks: %s\n", error.what());
        return 1;
    }
}
