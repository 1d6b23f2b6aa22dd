// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up floor: the barest Qt Widgets program, one empty window shown maximised.
#include <QApplication>
#include <QWidget>

#include "first_paint.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    glyphary::ReportFirstPaintWhenAsked(window);
    window.showMaximized();
    return QApplication::exec();
}
