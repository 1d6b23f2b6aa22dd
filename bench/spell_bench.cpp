// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the editor's spelling on the offscreen platform: showing a text of the largest record's
// length with unknown words underlined from the Russian dictionary, against the editor without spelling.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include "block_table.h"
#include "controls.h"
#include "look.h"
#include "main.h"
#include "prompts.h"
#include "ratio_table.h"
#include "spelling_in_editor.h"
#include "synthetic_exe.h"

using namespace glyphary;
using namespace glyphary::testkit;

namespace {

constexpr std::size_t TextCount = 256;

// The stems of the dictionary that are plain lower-case Russian words, in code page 1251.
std::vector<std::string> DictionaryWords(const std::string& dicPath) {
    std::ifstream dic(dicPath);
    std::vector<std::string> words;
    std::string line;
    std::getline(dic, line);  // the count
    while (std::getline(dic, line)) {
        const QString stem = QString::fromUtf8(line.substr(0, line.find('/')));
        const bool plain = stem.size() >= 2 && std::all_of(stem.begin(), stem.end(),
                                                           [](QChar ch) { return ch >= u'а' && ch <= u'я'; });
        if (plain) {
            words.push_back(QStringToCp1251(stem));
        }
    }
    return words;
}

// Texts of `length` bytes as a translated record holds them: lines of some 48 characters broken by
// CR LF, dictionary words with about one in eight misspelt (two letters swapped), a printf directive
// and a marker now and then. Every text is drawn anew.
std::vector<std::string> RecordTexts(const std::vector<std::string>& words, std::size_t length) {
    std::mt19937 draw(1251);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::vector<std::string> texts;
    for (std::size_t t = 0; t < TextCount; ++t) {
        std::string text;
        std::size_t line = 0;
        for (std::size_t w = 0; text.size() < length; ++w) {
            std::string word = words[pick(draw)];
            if (draw() % 8 == 0 && word.size() > 3) {
                std::swap(word[1], word[2]);
            }
            if (w % 17 == 5) {
                word = "%d";
            } else if (w % 23 == 11) {
                word.insert(0, "<0xFB=12>");
            }
            if (line + word.size() > 48) {
                text += "\r\n";
                line = 0;
            } else if (line > 0) {
                text += ' ';
                ++line;
            }
            text += word;
            line += word.size();
        }
        text.resize(length);
        texts.push_back(std::move(text));
    }
    return texts;
}

struct Editors {
    TMemo Underlined{nullptr};
    TMemo Plain{nullptr};
    std::vector<std::string> Texts;

    Editors() {
        auto* spelling = new SpellingInEditor(Underlined, {.ShowsRussian = [] { return true; },
                                                           .AddLogLine = [](const std::string&) {},
                                                           .OpenSpeller = {}});
        std::string problem;
        std::unique_ptr<EditorSpeller> dictionary = OpenRussianDictionary(problem);
        if (dictionary == nullptr) {
            throw std::runtime_error("no Russian dictionary: " + problem);
        }
        spelling->UseSpeller(std::move(dictionary));

        std::size_t largest = 0;
        for (const BlockLocation& block : BlockTable) {
            largest = std::max<std::size_t>(largest, block.Size - 1);
        }
        const std::vector<std::string> words = DictionaryWords("/usr/share/hunspell/ru_RU.dic");
        if (words.empty()) {
            throw std::runtime_error("no words read from /usr/share/hunspell/ru_RU.dic");
        }
        Texts = RecordTexts(words, largest);

        // Both get the editor's font and its size in the shown (maximised) window, as the window
        // benchmarks do, so that both lay out the same lines.
        QSize size;
        {
            DialogPrompts dialogs;
            TForm1 form(dialogs);
            form.show();
            if (!QTest::qWaitForWindowExposed(&form)) {
                throw std::runtime_error("the window was never exposed");
            }
            size = form.Resource1Name->size();
        }
        for (TMemo* editor : {&Underlined, &Plain}) {
            editor->setFont(CourierBoldFont());
            editor->resize(size);
            editor->show();
            if (!QTest::qWaitForWindowExposed(editor)) {
                throw std::runtime_error("an editor was never exposed");
            }
        }
    }
};

Editors* Shown = nullptr;

// Each iteration shows the next text and ends with the posted events handled, the repaint included.
void ShowText(benchmark::State& state, TMemo* editor) {
    std::size_t next = 0;
    for (auto _ : state) {
        editor->ReplaceText(Shown->Texts[next]);
        QApplication::processEvents();
        next = (next + 1) % Shown->Texts.size();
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
    // The personal word list of the run's own, empty.
    qputenv("XDG_DATA_HOME", runtime.Path().string().c_str());

    int appArgc = 1;
    DialogPrompts dialogs;
    TApplication application(appArgc, argv, dialogs);
    Editors editors;
    Shown = &editors;
    std::printf("%zu texts of %zu bytes; editors %dx%d\n", editors.Texts.size(), editors.Texts.front().size(),
                editors.Plain.width(), editors.Plain.height());

    benchmark::RegisterBenchmark("ShowLargest/underlined", ShowText, &editors.Underlined)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ShowLargest/plain", ShowText, &editors.Plain)
        ->Unit(benchmark::kMicrosecond);
    const Figures figures = RunBenchmarks(argc, argv);

    const std::vector<Comparison> table = {
        {"Showing the largest record, unknown words underlined", "ShowLargest/underlined",
         "ShowLargest/plain", 1.2},
    };
    PrintRatioTable("Spelling", table, figures);
    return 0;
}

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "spelling benchmarks: %s\n", error.what());
        return 1;
    }
}
