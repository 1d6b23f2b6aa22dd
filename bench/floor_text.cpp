// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up floor: a window that shows text, one QLabel and one QPlainTextEdit in the editor window's
// two fonts, shown maximised. Every window with text pays for the font system this way.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "controls.h"
#include "first_paint.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFont(glyphary::WindowFont());
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("длина блока"), &window));
    auto* editor = new QPlainTextEdit(&window);
    editor->setFont(glyphary::CourierBoldFont());
    layout->addWidget(editor);
    glyphary::ReportFirstPaintWhenAsked(window);
    window.showMaximized();
    return QApplication::exec();
}
