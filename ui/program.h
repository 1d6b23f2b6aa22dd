// SPDX-License-Identifier: GPL-3.0-or-later
// Program start and end: the application object, the main window and the message loop.
#pragma once

#include <functional>

#include <QString>

namespace glyphary {

class Prompts;
class TForm1;

// What a test can put in the place of the real dialogs and watch of the start-up.
struct ProgramSeams {
    Prompts* Dialogs = nullptr;                // the real dialogs when null
    std::function<void()> BeforeWindow;        // runs after the application object exists
    std::function<void(TForm1&)> WindowShown;  // runs once the window is shown, before the loop
    QString TranslationsFolder;                // where Qt's translations lie; Qt's own folder when empty
};

// Makes Qt's standard dialogs (the file dialog, the error box) speak Russian, as the window does,
// whatever the system's locale, from Qt's translation `qtbase_ru` in `folder`. Without it they stay
// in English and the result is false.
bool InstallDialogTranslation(const QString& folder);

// Runs the editor until its window closes. The command line is not read (only `programPath` reaches
// the toolkit), an error during start-up is shown in the error box, and the result is always 0.
int RunProgram(const char* programPath, const ProgramSeams& seams = {});

}  // namespace glyphary
