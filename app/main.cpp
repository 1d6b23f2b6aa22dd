// SPDX-License-Identifier: GPL-3.0-or-later
// The glyphary program: starts the editor.
#include "program.h"

int main(int /*argc*/, char** argv) {
    return glyphary::RunProgram(argv[0]);
}
