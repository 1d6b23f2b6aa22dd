// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of failure of the system's file calls that the programs may word in their users' language.
#pragma once

namespace glyphary {

// The failures that users meet, which a program may word in their own language whatever the system's
// is; every other one is given in the system's text.
enum class FailureKind {
    None,
    NoSuchFile,          // nothing has the name, or a folder on the way to it
    AccessDenied,        // no right to open the file that way
    ReadOnlyFileSystem,  // the file system or the medium takes no writes
    NoSpace,             // no room left on the device
    FileTooLarge,        // past the largest file the system or the file size limit allows
    Busy,                // the file is in use in a way that keeps this use out
    InputOutput,         // the device failed to read or write
    OutOfMemory,
    Other,
};

}  // namespace glyphary
