// SPDX-License-Identifier: GPL-3.0-or-later
// Program start and end: the application object, the main window and the message loop.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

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

// The command line's arguments after the program's name: on Windows taken from the wide command line,
// so that a path in any script comes through; elsewhere each argument's bytes as a file name.
QStringList ProgramArguments(int argc, char** argv);

// Runs the editor until its window closes. `arguments` are the command line's after the program's
// name: one is a file to connect to once the window is shown, as if the file dialog had chosen it,
// whatever it looks like ("-x" and "--help" are file names too); more than one connect to none and
// the log says so. Nothing of the command line reaches the toolkit but `programPath`. An error
// during start-up is shown in the error box, and the result is always 0.
int RunProgram(const char* programPath, const QStringList& arguments, const ProgramSeams& seams = {});
int RunProgram(const char* programPath, const ProgramSeams& seams = {});

}  // namespace glyphary
