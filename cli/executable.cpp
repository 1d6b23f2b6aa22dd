// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's use of the connection: its refusals and failures as English messages.
#include "executable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/file.h>
#include <unistd.h>
#endif

#include "file_system.h"
#include "refusal.h"

namespace glyphary {

namespace {

std::string Records(const std::vector<int>& records) {
    std::string list;
    for (const int record : records) {
        list += (list.empty() ? "" : ", ") + std::to_string(record);
    }
    return list;
}

constexpr RefusalWords CommandLineRefusals = {
    "not a regular file",
    "another program holds a lock on the file",
    "a packed MZ executable: its texts are compressed until the file is unpacked",
    "out of memory",
    "already open",
};

std::string Refusal(ConnectFailure failure, const std::string& reason) {
    const std::optional<std::string_view> word = RefusalWord(failure, CommandLineRefusals);
    return word.has_value() ? std::string(*word) : "cannot open: " + reason;
}

void AddReadWarnings(OpenOutcome& outcome, const std::string& path, std::uint32_t shortRecords,
                     std::uint32_t zeroEnded) {
    if (shortRecords > 0) {
        outcome.Warnings.push_back(
            path + ": " + std::to_string(shortRecords) +
            " records reach past the end of the file; their missing bytes read as zeros");
    }
    if (zeroEnded < ExpectedZeroEndedBlocks) {
        outcome.Warnings.push_back(
            path + ": only " + std::to_string(zeroEnded) + " of " + std::to_string(BlockRowCount) +
            " blocks end with a zero byte; this may be " + "another file, or the other edition (--edition)");
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads `size` bytes at `offset`, as many as the file has; false on a read error.
bool ReadBytes(std::FILE* file, std::uint8_t* into, std::size_t size, std::uint32_t offset,
               std::size_t& count) {
    count = 0;
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
        return false;
    }
    count = std::fread(into, 1, size, file);
    return std::ferror(file) == 0;
}

// Whether another program holds a write lock on the file, of either kind the window takes: takes
// the read locks of both kinds, which last as long as the file is open, where the system has them.
bool HeldForEditing([[maybe_unused]] std::FILE* file) {
#if defined(F_OFD_SETLK)
    const int descriptor = ::fileno(file);
    if (::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return true;
    }
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
        return errno == EAGAIN || errno == EACCES;
    }
#endif
    return false;
}

}  // namespace

const char* EditionName(GameEdition edition) {
    return edition == GameEdition::EditionAcd ? "ACD.EXE" : "A.EXE";
}

Executable::~Executable() {
    Connection.DisconnectGameFile();
}

OpenOutcome Executable::Open(const std::string& path, std::optional<GameEdition> edition) {
    OpenOutcome outcome;
    FilePath = path;
    const ConnectResult connected =
        edition.has_value() ? Connection.ConnectGameFile(path, *edition) : Connection.ConnectGameFile(path);
    if (!connected.Ok) {
        outcome.Error = path + ": " + Refusal(connected.Failure, connected.Error);
        outcome.Locked = connected.Failure == ConnectFailure::Locked;
        return outcome;
    }
    if (!connected.ReadError.empty()) {
        outcome.Error = path + ": read error: " + connected.ReadError;
        Connection.DisconnectGameFile();
        return outcome;
    }
    if (connected.Unlocked) {
        outcome.Warnings.push_back(path +
                                   ": the file system refuses locks; another program's changes are "
                                   "noticed only before writing");
    }
    AddReadWarnings(outcome, path, connected.ShortRecords, connected.ZeroEndedBlocks);
    outcome.Ok = true;
    return outcome;
}

OpenOutcome Executable::OpenToRead(const std::string& path, std::optional<GameEdition> edition) {
    OpenOutcome outcome;
    FilePath = path;
    ReadOnly = true;
    ReadEdition = edition.value_or(EditionOfFileName(path));
    const std::unique_ptr<std::FILE, FileCloser> file(OpenFileToRead(path));
    if (!file) {
        outcome.Error = path + ": " + Refusal(ConnectFailure::OpenFailed, std::strerror(errno));
        return outcome;
    }
    struct stat status {};
    if (::fstat(::fileno(file.get()), &status) != 0) {
        outcome.Error = path + ": " + Refusal(ConnectFailure::OpenFailed, std::strerror(errno));
        return outcome;
    }
    if ((status.st_mode & S_IFMT) == S_IFDIR) {
        outcome.Error = path + ": " + Refusal(ConnectFailure::OpenFailed, std::strerror(EISDIR));
        return outcome;
    }
    if ((status.st_mode & S_IFMT) != S_IFREG) {
        outcome.Error = path + ": " + Refusal(ConnectFailure::NotRegularFile, "");
        return outcome;
    }
    if (HeldForEditing(file.get())) {
        outcome.Warnings.push_back(path +
                                   ": another program holds the file for editing; what is read is the file "
                                   "as last saved, without that program's unsaved changes");
    }
    std::array<std::uint8_t, PackedHeaderSize> header{};
    std::size_t count = 0;
    if (ReadBytes(file.get(), header.data(), header.size(), 0, count) &&
        PackedHeader(std::span(header).first(count))) {
        outcome.Error = path + ": " + Refusal(ConnectFailure::Compressed, "");
        return outcome;
    }
    std::uint32_t shortRecords = 0;
    std::uint32_t zeroEnded = 0;
    ReadStore.LayOut(ReadEdition);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const TextBlock& block = ReadStore.Blocks()[row];
        if (!ReadBytes(file.get(), block.Data, block.Size, block.FileOffset, count)) {
            outcome.Error = path + ": read error: " + std::strerror(errno);
            return outcome;
        }
        // Past the end of the file a block reads as zeros.
        std::fill(block.Data + count, block.Data + block.Size, std::uint8_t{0});
        shortRecords += count < block.Size ? 1U : 0U;
        zeroEnded += block.Size > 0 && block.Data[block.Size - 1] == 0 ? 1U : 0U;
    }
    AddReadWarnings(outcome, path, shortRecords, zeroEnded);
    outcome.Ok = true;
    return outcome;
}

WriteOutcome Executable::Write(BackupMode backup) {
    WriteOutcome outcome;
    if (ReadOnly) {
        outcome.Error = FilePath + ": opened only to read; nothing written";
        return outcome;
    }
    DeclineAllQuestions noQuestions;
    const SaveResult saved = Connection.SaveAllBlocks(noQuestions, true, backup);
    outcome.BackupPath = saved.BackupPath;
    if (!saved.BackupExisting.empty()) {
        outcome.BackupWarning = saved.BackupExisting + " exists already; no new backup is made";
    }
    if (saved.Ok) {
        outcome.Ok = true;
        return outcome;
    }
    const std::string nothing = "; nothing written";
    std::string& error = outcome.Error;
    error = FilePath + ": ";
    switch (saved.Failure) {
        case SaveFailure::FileGone:
            error += "the file was deleted or renamed after it was read" + nothing;
            break;
        case SaveFailure::ReplacedDeclined:
        case SaveFailure::ReplacedOpenFailed:
            error += "the name now belongs to another file than the one that was read" + nothing;
            break;
        case SaveFailure::ChangedDeclined:
            error += "another program changed the file after it was read (";
            if (!saved.ChangedRecords.empty()) {
                error += "records " + Records(saved.ChangedRecords);
                error += saved.FileShorter ? "; " : "";
            }
            error += saved.FileShorter ? "the file is shorter" : "";
            error += ")" + nothing;
            break;
        case SaveFailure::Check:
            error += "the file could not be read back before writing: " + saved.Error + nothing;
            break;
        case SaveFailure::Preflight:
            error += "the file cannot be made long enough for every block: " + saved.Error + nothing;
            break;
        case SaveFailure::BackupNoRoom:
            error += "cannot make the backup " + FilePath + ".bak: " + saved.Error + nothing;
            break;
        case SaveFailure::BackupDeclined:
            error += "cannot make the backup " + FilePath + ".bak: " + saved.Error + nothing +
                     " (--no-backup writes without one)";
            break;
        case SaveFailure::OutOfMemory:
            error += "out of memory" + nothing;
            break;
        case SaveFailure::Write:
            error += "writing record " + std::to_string(saved.FailedRecord) + " failed: " + saved.Error;
            if (saved.Restored) {
                error += "; the file is as it was" + nothing;
                break;
            }
            if (saved.WrittenRecords.empty() && saved.PartlyWrittenRecords.empty()) {
                error += nothing;
                break;
            }
            if (!saved.WrittenRecords.empty()) {
                error += "; records written: " + Records(saved.WrittenRecords);
            }
            if (!saved.PartlyWrittenRecords.empty()) {
                error += "; written only in part: " + Records(saved.PartlyWrittenRecords);
            }
            break;
        case SaveFailure::Sync:
            error += "every record was written, but the system did not confirm them on disk: " + saved.Error;
            break;
        case SaveFailure::NotConnected:
        case SaveFailure::None:
            error += "not open" + nothing;
            break;
    }
    return outcome;
}

}  // namespace glyphary
