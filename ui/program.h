// Program start and end: the application object, the main window and the message loop.
#pragma once

#include <functional>

namespace glyphary {

class Prompts;
class TForm1;

// What a test can put in the place of the real dialogs and watch of the start-up.
struct ProgramSeams {
    Prompts* Dialogs = nullptr;                // the real dialogs when null
    std::function<void()> BeforeWindow;        // runs after the application object exists
    std::function<void(TForm1&)> WindowShown;  // runs once the window is shown, before the loop
};

// Runs the editor until its window closes. The command line is not read (only `programPath` reaches
// the toolkit), an error during start-up is shown in the error box, and the result is always 0.
int RunProgram(const char* programPath, const ProgramSeams& seams = {});

}  // namespace glyphary
