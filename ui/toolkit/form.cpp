// SPDX-License-Identifier: GPL-3.0-or-later
// The window: a top-level form with its show and close events, and the size hints a window manager reads.
#include "form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QShowEvent>
#include <QStringList>
#include <QWindow>

#include "look.h"
#include "text_crossing.h"

namespace glyphary {

TForm::TForm(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    SetBackground(this, QPalette::Window, TColor::clBtnFace);
    setFont(WindowFont());
}

void TForm::SetCaption(const std::string& text) {
    const QString caption = Cp1251ToQString(text);
    if (caption != windowTitle()) {
        setWindowTitle(caption);
    }
}

void TForm::SetWindowState(TWindowState state) {
    // Maximised is the one state the window is ever set to; a minimised window comes out of its icon.
    if (state == TWindowState::wsMaximized) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    }
}

namespace {

// Whether a window manager may read the size hints: the platforms named here draw their windows
// themselves, with nobody to read them, and their plug-ins warn at every attempt to pass them on.
bool PlatformUsesSizeHints() {
    static const QStringList withoutWindowManager = {QStringLiteral("offscreen"),   QStringLiteral("minimal"),
                                                     QStringLiteral("minimalegl"),  QStringLiteral("eglfs"),
                                                     QStringLiteral("linuxfb"),     QStringLiteral("vnc"),
                                                     QStringLiteral("vkkhrdisplay")};
    return !withoutWindowManager.contains(QGuiApplication::platformName());
}

}  // namespace

void TForm::showEvent(QShowEvent* event) {
    // The widget passes its base size and size increment on only when they are set after the
    // window exists; the window manager reads them as the sizes the border may be dragged to.
    if (QWindow* window = windowHandle();
        window != nullptr && sizeIncrement().width() > 0 && PlatformUsesSizeHints()) {
        window->setBaseSize(baseSize());
        window->setSizeIncrement(sizeIncrement());
    }
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring from an icon.
    if (!event->spontaneous()) {
        emit Show();
    }
}

void TForm::closeEvent(QCloseEvent* event) {
    TCloseAction action = TCloseAction::caHide;
    emit Close(action);
    if (action == TCloseAction::caNone) {
        event->ignore();
    } else {
        event->accept();
    }
}

}  // namespace glyphary
