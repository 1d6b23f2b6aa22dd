// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the window on the offscreen platform, each against a bare Qt Widgets floor: showing
// record 0 and one typed character. Start-up is timed on whole processes by glyphary_startup_bench.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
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
    const Figures figures = RunBenchmarks(argc, argv);

    const std::vector<Comparison> table = {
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
