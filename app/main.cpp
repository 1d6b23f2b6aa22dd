// SPDX-License-Identifier: GPL-3.0-or-later
// The glyphary program: starts the editor, connected to the file the command line names.
#include <csignal>

#include "program.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A write past the file size limit then fails with its error, which the save reports, instead of
    // ending the program half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    return glyphary::RunProgram(argv[0], glyphary::ProgramArguments(argc, argv));
}
