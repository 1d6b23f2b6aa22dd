// SPDX-License-Identifier: GPL-3.0-or-later
// The refusal kinds mapped to a program's words.
#include "refusal.h"

namespace glyphary {

// Picks the caller's words for a refusal by its kind and returns them as a view into the caller's
// own characters, which must therefore outlive the result.
std::optional<std::string_view> RefusalWord(ConnectFailure failure, const RefusalWords& words) {
    std::string_view word;
    switch (failure) {
        case ConnectFailure::NotRegularFile:
            word = words.NotRegularFile;
            break;
        case ConnectFailure::Locked:
            word = words.Locked;
            break;
        case ConnectFailure::Compressed:
            word = words.Compressed;
            break;
        case ConnectFailure::OutOfMemory:
            word = words.OutOfMemory;
            break;
        case ConnectFailure::AlreadyConnected:
            word = words.AlreadyConnected;
            break;
        case ConnectFailure::OpenFailed:
        case ConnectFailure::None:
            break;
    }
    // The word is empty for OpenFailed, for None and for a field the program left unset, so a
    // result that is present never holds an empty text.
    if (word.empty()) {
        return std::nullopt;
    }
    return word;
}

}  // namespace glyphary
