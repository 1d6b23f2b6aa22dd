// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up floor for a start with a file: a maximised window with one QPlainTextEdit and a list of the
// file's 156 records, in the editor window's two fonts. It reads the 156 blocks of the file that the
// command line names with one pread each, lists them as "Запись №N" and their first bytes (control
// bytes as spaces), and shows record 0's bytes in the editor: the least a window that opens on
// record 0 of that file can do.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

#include "block_table.h"
#include "controls.h"
#include "first_paint.h"

using namespace glyphary;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyphary_floor_list FILE\n");
        return 2;
    }
    std::vector<std::vector<std::uint8_t>> blocks(BlockRowCount);
    const int file = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return 2;
    }
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        blocks[row].resize(BlockTable[row].Size);
        const ssize_t got =
            pread(file, blocks[row].data(), blocks[row].size(), BlockOffset(row, GameEdition::EditionA));
        // The text ends at the block's first zero, as the window shows it.
        blocks[row].resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        blocks[row].erase(std::find(blocks[row].begin(), blocks[row].end(), std::uint8_t{0}),
                          blocks[row].end());
    }
    close(file);

    QWidget window;
    window.setFont(WindowFont());
    auto* layout = new QHBoxLayout(&window);
    // Rows of one height, as the window's list has them, so that no row is measured on its own, and
    // the labels added at once.
    auto* list = new QListWidget(&window);
    list->setUniformItemSizes(true);
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(BlockRowCount));
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const auto* bytes = reinterpret_cast<const char*>(blocks[row].data());
        const auto shown = static_cast<qsizetype>(std::min<std::size_t>(blocks[row].size(), 20));
        // Line breaks and the other control bytes as spaces: a label is one line, as the window's are.
        QString start = QString::fromLatin1(bytes, shown);
        for (QChar& ch : start) {
            if (ch.unicode() < 0x20) {
                ch = QLatin1Char(' ');
            }
        }
        labels.append(QStringLiteral("Запись №%1 ").arg(row) + start);
    }
    list->addItems(labels);
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto* editor = new QPlainTextEdit(&window);
    editor->setFont(CourierBoldFont());
    editor->setPlainText(QString::fromLatin1(reinterpret_cast<const char*>(blocks[0].data()),
                                             static_cast<qsizetype>(blocks[0].size())));
    layout->addWidget(editor);
    ReportFirstPaintWhenAsked(window);
    window.showMaximized();
    return QApplication::exec();
}
