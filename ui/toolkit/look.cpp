// SPDX-License-Identifier: GPL-3.0-or-later
// The colours and fonts that the controls are drawn with, and the installed faces they resolve to.
#include "look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

namespace glyphary {

void SetBackground(QWidget* widget, QPalette::ColorRole role, TColor color) {
    QPalette palette = widget->palette();
    palette.setColor(role, ColorOf(color));
    widget->setPalette(palette);
}

QColor ColorOf(TColor color) {
    switch (color) {
        case TColor::clBtnFace:
            return QApplication::palette().color(QPalette::Button);
        case TColor::clMenu:
            return QApplication::palette("QMenu").color(QPalette::Window);
        case TColor::clWindowText:
            return QApplication::palette().color(QPalette::WindowText);
        case TColor::clBlack:
            return Qt::black;
        case TColor::clRed:
            return Qt::red;
    }
    return Qt::black;
}

// The first of `families` that is installed, or the last one, which the system resolves by itself.
// Handing the font the whole list would make every missing family cost a search of the system's
// fonts each time the font is resolved, which doubled the window's start-up.
namespace {

QString FirstInstalledFamily(const QStringList& families) {
    for (const QString& family : families) {
        if (QFontDatabase::hasFamily(family)) {
            return family;
        }
    }
    return families.back();
}

}  // namespace

QFont WindowFont() {
    QFont font;
    // Faces of about the same width come first: the captions are laid out for this one.
    font.setFamily(FirstInstalledFamily({QStringLiteral("MS Sans Serif"),
                                         QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                         QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QFont CourierBoldFont() {
    QFont font;
    font.setFamily(FirstInstalledFamily({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                                         QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")}));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setBold(true);
    font.setPixelSize(13);
    return font;
}

}  // namespace glyphary
