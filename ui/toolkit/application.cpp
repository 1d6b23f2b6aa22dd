// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: the error box for what escapes a handler, the prompts the program asks
// through, and what a screen reader learns of the controls.
#include "application.h"

#include <exception>

#include "accessible.h"
#include "text_crossing.h"

namespace glyphary {

TApplication::TApplication(int& argc, char** argv, Prompts& prompts)
    : QApplication(argc, argv), ErrorPrompts(&prompts) {
    CurrentTitle = QStringToCp1251(applicationName());
    InstallAccessibleControls();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // The last resort, for what escapes outside the form's handlers.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return true;
}

void TApplication::SetTitle(const std::string& text) {
    CurrentTitle = text;
    // The window system shows the display name as the taskbar entry's text.
    setApplicationDisplayName(Cp1251ToQString(text));
}

void TApplication::ShowCurrentException() {
    QString message;
    try {
        throw;
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    } catch (...) {
        message = QStringLiteral("Неизвестная ошибка.");
    }
    ErrorPrompts->ShowError(Cp1251ToQString(CurrentTitle), message);
}

TApplication* Application() {
    return dynamic_cast<TApplication*>(QCoreApplication::instance());
}

bool RunHandler(const std::function<void()>& handler) {
    TApplication* application = Application();
    if (application == nullptr) {
        handler();
        return true;
    }
    try {
        handler();
        return true;
    } catch (...) {
        application->ShowCurrentException();
    }
    return false;
}

}  // namespace glyphary
