// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's use of the connection: English messages for its results, the edition override.
#include "executable.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace glyphary {

// Any edition other than EditionAcd gives "A.EXE". Open also names its link with this string, and
// the connection reads the edition from that name, so it is more than message text.
const char* EditionName(GameEdition edition) {
    return edition == GameEdition::EditionAcd ? "ACD.EXE" : "A.EXE";
}

// Disconnects first, because the connected file may have been opened through the link in the
// folder removed next.
Executable::~Executable() {
    if (Connection.Connected()) {
        Connection.DisconnectGameFile();
    }
    if (!LinkFolder.empty()) {
        std::error_code ignored;
        // remove_all does not follow symbolic links, so the link goes and the executable it points
        // to stays.
        std::filesystem::remove_all(LinkFolder, ignored);
    }
}

OpenOutcome Executable::Open(const std::string& path, std::optional<GameEdition> edition) {
    OpenOutcome outcome;
    FilePath = path;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        outcome.Error = path + ": no such file";
        return outcome;
    }
    if (!std::filesystem::is_regular_file(path, error)) {
        outcome.Error = path + ": not a regular file";
        return outcome;
    }
    // The connection takes the edition from the file's name, so a file read at the other edition's
    // offsets is opened through a link of the right name in a private folder.
    std::string openPath = path;
    // When the file's name stands for EditionAcd and EditionA is asked for, the link is called
    // "A.EXE".
    if (edition.has_value() && *edition != EditionOfFileName(path)) {
        std::string pattern = (std::filesystem::temp_directory_path(error) / "glyphary-cli-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            error = std::error_code(errno, std::generic_category());
        } else {
            // Kept before the link is made, so the destructor removes the folder even when
            // create_symlink fails.
            LinkFolder = pattern;
            const std::filesystem::path link = std::filesystem::path(pattern) / EditionName(*edition);
            // The target must be absolute: a relative one would be resolved from the link's
            // folder, not from the working directory.
            std::filesystem::create_symlink(std::filesystem::absolute(path), link, error);
            openPath = link.string();
        }
        if (error) {
            outcome.Error = path + ": cannot be read as " + EditionName(*edition) + ": " + error.message();
            return outcome;
        }
    }
    const ConnectResult connected = Connection.ConnectGameFile(openPath);
    if (!connected.Ok) {
        outcome.Error = path + ": cannot open: " + connected.Error;
        return outcome;
    }
    // Connecting can succeed and reading still fail; the connection is closed so that a failed
    // Open does not leave it connected.
    if (!connected.ReadError.empty()) {
        outcome.Error = path + ": read error: " + connected.ReadError;
        Connection.DisconnectGameFile();
        return outcome;
    }
    if (connected.ShortRecords > 0) {
        outcome.Warnings.push_back(
            path + ": " + std::to_string(connected.ShortRecords) +
            " records reach past the end of the file; their missing bytes read as zeros");
    }
    outcome.Ok = true;
    return outcome;
}

// Errors name FilePath, the path given to Open, even when the file was opened through a link.
WriteOutcome Executable::Write() {
    WriteOutcome outcome;
    const SaveResult saved = Connection.SaveAllBlocks();
    if (!saved.Ok) {
        outcome.Error = FilePath + ": ";
        // Record 0 is a real record, so only a negative number means that the failure belongs to
        // no single one.
        if (saved.FailedRecord >= 0) {
            outcome.Error += "writing record " + std::to_string(saved.FailedRecord) + " failed: ";
        } else {
            outcome.Error += "writing failed: ";
        }
        outcome.Error += saved.Error;
        return outcome;
    }
    outcome.Ok = true;
    return outcome;
}

}  // namespace glyphary
