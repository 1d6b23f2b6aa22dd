// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's use of the connection: its refusals and failures as English messages.
#include "executable.h"

#include <algorithm>

#include <optional>
#include <string_view>

#include "refusal.h"

namespace glyphary {

namespace {

// Opens one game file, changes its records and writes it back, and turns what goes wrong into
// English text in the returned outcome; nothing is printed. There are two modes. Open goes through
// Connection, which can save, while OpenToRead copies the blocks into ReadStore and sets ReadOnly.
// StoreRecordBytes and Write look at that flag to choose their path. Open does not clear it, so an
// object that was opened to read stays that way and a writing open needs its own object.
std::string Records(const std::vector<int>& records) {
    std::string list;
    for (const int record : records) {
        list += (list.empty() ? "" : ", ") + std::to_string(record);
    }
    return list;
}

// The other edition as a cause of blocks that do not end where they should: a name that says the
// edition is the other edition's file renamed; any other name is read at the edition --edition gives.
std::string OtherEdition(const std::string& path, GameEdition edition) {
    // Names the edition opposite to the one in use: ACD.EXE read as ACD gives "A.EXE under the
    // name ACD.EXE", while game.exe read as ACD gives "the other edition (--edition a)".
    const bool acd = edition == GameEdition::EditionAcd;
    if (NameSaysEdition(path)) {
        return std::string(acd ? "A.EXE" : "ACD.EXE") + " under the name " + (acd ? "ACD.EXE" : "A.EXE");
    }
    return std::string("the other edition (--edition ") + (acd ? "a" : "acd") + ")";
}

// The texts are matched to the fields of RefusalWords by position, so their order must follow that
// struct. The adjacent literals about PKLITE join into a single text; a comma between them would
// shift the ones after it.
constexpr RefusalWords CommandLineRefusals = {
    "not a regular file",
    "another program holds a lock on the file",
    "a packed MZ executable (PKLITE): its texts are compressed until the file is unpacked; the file is "
    "left unchanged. Glyphary needs the unpacked executable, whose texts are readable, as copies of the "
    "game that were unpacked once carry: run the command again on such a copy",
    "out of memory",
    "already open",
};

// A failure that has no fixed wording falls back to the reason passed in.
std::string Refusal(ConnectFailure failure, const std::string& reason) {
    const std::optional<std::string_view> word = RefusalWord(failure, CommandLineRefusals);
    return word.has_value() ? std::string(*word) : "cannot open: " + reason;
}

// Used by both ways of opening, so a file gets the same words in either mode. Neither condition
// fails the open. The second is measured against ExpectedZeroEndedBlocks, so a file that reaches
// that number gets no warning.
void AddReadWarnings(OpenOutcome& outcome, const std::string& path, GameEdition edition,
                     std::uint32_t shortRecords, std::uint32_t zeroEnded) {
    if (shortRecords > 0) {
        outcome.Warnings.push_back(
            path + ": " + std::to_string(shortRecords) +
            " records reach past the end of the file; their missing bytes read as zeros");
    }
    if (zeroEnded < ExpectedZeroEndedBlocks) {
        outcome.Warnings.push_back(
            path + ": only " + std::to_string(zeroEnded) + " of " + std::to_string(BlockRowCount) +
            " blocks end with a zero byte; this may be another file, or " + OtherEdition(path, edition));
    }
}

}  // namespace

// Both kinds of slash end the folder part on every system: "C:\Games\A.EXE" gives "a.exe", and a
// path that ends in a slash gives "". Only A to Z are lowered, whatever the locale, so the bytes
// of a UTF-8 name outside ASCII stay intact.
std::string LowerBareName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return name;
}

// One .bak ending is removed, so "ACD.EXE.bak" is judged as "acd.exe". A file called just ".bak"
// keeps its name.
GameEdition EditionOfName(const std::string& path) {
    std::string name = LowerBareName(path);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bak") == 0) {
        name.resize(name.size() - 4);
    }
    return EditionOfFileName(name);
}

// Exact names only, and unlike EditionOfName it keeps a .bak ending: A.EXE.bak gives false here,
// although an edition is chosen for it there.
bool NameSaysEdition(const std::string& path) {
    const std::string name = LowerBareName(path);
    return name == "a.exe" || name == "acd.exe";
}

const char* EditionName(GameEdition edition) {
    return edition == GameEdition::EditionAcd ? "ACD.EXE" : "A.EXE";
}

// Runs for every object, also for one that was opened to read or whose open failed.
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
        // Passed on apart from the text so that OpenExecutable can add its advice about the
        // Glyphary window.
        outcome.Locked = connected.Failure == ConnectFailure::Locked;
        return outcome;
    }
    // Here the file is connected but its blocks could not be read, so it has to be disconnected
    // before the return; otherwise it would stay connected until the object goes.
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
    // The edition is asked of the connection because the argument may be empty.
    AddReadWarnings(outcome, path, Connection.Edition(), connected.ShortRecords, connected.ZeroEndedBlocks);
    outcome.Ok = true;
    return outcome;
}

OpenOutcome Executable::OpenToRead(const std::string& path, std::optional<GameEdition> edition) {
    OpenOutcome outcome;
    FilePath = path;
    // Set before the read, so that Write refuses even after an open that failed.
    ReadOnly = true;
    ReadEdition = edition.value_or(EditionOfFileName(path));
    const GameFileRead read = ReadGameFile(path, ReadEdition, ReadStore);
    if (read.HeldByAnotherWriter) {
        outcome.Warnings.push_back(path +
                                   ": another program holds the file for editing; what is read is the file "
                                   "as last saved, without that program's unsaved changes");
    }
    // Looked at before Ok, so that a read error is reported as such and not in the words of a
    // refusal.
    if (!read.ReadError.empty()) {
        outcome.Error = path + ": read error: " + read.ReadError;
        return outcome;
    }
    if (!read.Ok) {
        outcome.Error = path + ": " + Refusal(read.Failure, read.Error);
        return outcome;
    }
    AddReadWarnings(outcome, path, ReadEdition, read.ShortRecords, read.ZeroEndedBlocks);
    outcome.Ok = true;
    return outcome;
}

// In read-only mode the change stays in memory, where Blocks can show it, and never reaches the
// file. `record` is used as an index without a check, so it must be a valid row.
void Executable::StoreRecordBytes(std::size_t record, std::span<const std::uint8_t> bytes) {
    if (ReadOnly) {
        const TextBlock& block = ReadStore.Blocks()[record];
        // Limited to the block's size: 12 bytes for a block of 10 copy 10. A shorter span leaves
        // the rest of the block as it was.
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), block.Size), block.Data);
        return;
    }
    Connection.StoreRecordBytes(record, bytes);
}

WriteOutcome Executable::Write(BackupMode backup) {
    WriteOutcome outcome;
    if (ReadOnly) {
        outcome.Error = FilePath + ": opened only to read; nothing written";
        return outcome;
    }
    // No one is there to ask, so questions raised during the save are declined; this is where the
    // Declined failures below come from.
    DeclineAllQuestions noQuestions;
    const SaveResult saved = Connection.SaveAllBlocks(noQuestions, true, backup);
    outcome.BackupPath = saved.BackupPath;
    // Filled in before the result is looked at, so the note about an existing backup goes with a
    // failed write as well.
    if (!saved.BackupExisting.empty()) {
        outcome.BackupWarning = saved.BackupExisting + " exists already; no new backup is made";
    }
    if (saved.Ok) {
        outcome.Ok = true;
        return outcome;
    }
    // Added where the file was left alone. A write that stopped partway without being undone, and
    // a failed sync, leave it out because bytes may have reached the file.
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
            // The parentheses hold the changed records, the shorter length or both: "(records 3,
            // 7; the file is shorter)".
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
        case SaveFailure::NoRoomToPutBack:
            error += "no room to write every record and put them back if a write fails: " +
                     std::to_string(saved.RoomNeeded) + " bytes needed, " + std::to_string(saved.RoomFree) +
                     " free" + nothing;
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
            // Restored is tested first because a file that was put back counts as unchanged
            // whatever the lists hold. Next comes a failure before any byte was written. What
            // remains is a mixed file, for which the records are listed, such as "records written:
            // 1, 2; written only in part: 5".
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
        // The new bytes are in the file, yet Ok stays false, since they may not survive a crash.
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
