// SPDX-License-Identifier: GPL-3.0-or-later
// The glyphary program: starts the editor, connected to the file the command line names.
#include "file_system.h"
#include "program.h"

int main(int argc, char** argv) {
    glyphary::ReportWritesPastTheSizeLimit();
    return glyphary::RunProgram(argv[0], glyphary::ProgramArguments(argc, argv));
}
