// SPDX-License-Identifier: GPL-3.0-or-later
// Why a file was refused, told apart once for every program, which words each reason its own way.
#pragma once

#include <optional>
#include <string_view>

#include "connection.h"

namespace glyphary {

// A program's words for the refusals that the connection tells apart by their kind. An empty one is
// said, like every other failure, by the system's reason.
struct RefusalWords {
    std::string_view NotRegularFile;
    std::string_view Locked;
    std::string_view Compressed;
    std::string_view OutOfMemory;
    std::string_view AlreadyConnected;
};

// The words that `words` give `failure`; nullopt where the system's reason (ConnectResult::Error,
// SaveResult::Error) says why the file was refused.
std::optional<std::string_view> RefusalWord(ConnectFailure failure, const RefusalWords& words);

}  // namespace glyphary
