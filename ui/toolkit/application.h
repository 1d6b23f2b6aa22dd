// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: the error box for what escapes a handler, and the prompts the program asks through.
#pragma once

#include <functional>
#include <string>

#include <QApplication>

#include "prompts.h"

namespace glyphary {

// Shows an exception that escapes an event handler in the error box and lets the window go on.
class TApplication : public QApplication {
public:
    // `prompts` shows the error box; it must outlive the application object. Screen readers learn
    // from here on what the window, the panels and the bevel are.
    TApplication(int& argc, char** argv, Prompts& prompts);

    bool notify(QObject* receiver, QEvent* event) override;

    // The title of the taskbar entry and the caption of the error box.
    void SetTitle(const std::string& text);
    const std::string& Title() const { return CurrentTitle; }

    Prompts& CurrentPrompts() const { return *ErrorPrompts; }
    // Puts `prompts` in the place of the current ones; it must outlive the application object or
    // be replaced again before it goes.
    void SetPrompts(Prompts& prompts) { ErrorPrompts = &prompts; }
    // Shows the exception being handled in the error box: its message, or "Неизвестная ошибка."
    // for one that is no std::exception. Only for use inside a catch block.
    void ShowCurrentException();

private:
    std::string CurrentTitle;
    Prompts* ErrorPrompts;
};

// The running application object, or nullptr when it is not a TApplication.
TApplication* Application();

// Runs an event handler. An exception that escapes it ends the handler and shows in the error box
// before it can unwind through the toolkit, which does not survive that cleanly; the result is then
// false.
bool RunHandler(const std::function<void()>& handler);

}  // namespace glyphary
