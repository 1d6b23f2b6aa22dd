// SPDX-License-Identifier: GPL-3.0-or-later
// The connection to a game executable: open for update under a lock, load every block, write them back
// after checking that the file is still the one loaded, close.
#include "connection.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "file_system.h"
#include "notation.h"

namespace glyphary {

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The system's reason for running out of memory, or none when there is no memory even for that.
std::string OutOfMemoryReason() noexcept {
    try {
        return SystemReason(ENOMEM);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// `error`'s text and kind into a result's pair of fields.
void Describe(int error, std::string& text, FailureKind& kind) {
    text = SystemReason(error);
    kind = KindOfError(error);
}

// Whether the open file begins with a packed executable's header.
bool IsPackedExecutable(int descriptor) {
    std::array<std::uint8_t, PackedHeaderSize> header{};
    const Transfer read = ReadAt(descriptor, header.data(), header.size(), 0);
    return read.Error == 0 && PackedHeader(std::span(header).first(read.Count));
}

// A file opened for update in place and checked fit to be connected to.
struct OpenedFile {
    Stream File;
    ConnectFailure Failure = ConnectFailure::None;
    std::string Error;
    FailureKind ErrorKind = FailureKind::None;
    bool Unlocked = false;
    std::uint64_t Length = 0;
};

OpenedFile OpenToConnect(const std::string& path) {
    OpenedFile opened;
    UpdateStream stream = OpenForUpdate(path);
    if (!stream.File) {
        opened.Failure = stream.Busy ? ConnectFailure::Locked : ConnectFailure::OpenFailed;
        opened.Error = std::move(stream.Error);
        opened.ErrorKind = stream.Kind;
        return opened;
    }
    opened.File = std::move(stream.File);
    const int descriptor = DescriptorOf(opened.File.get());
    FileStatus status;
    if (const int error = StatusOf(descriptor, status); error != 0) {
        opened.Failure = ConnectFailure::OpenFailed;
        Describe(error, opened.Error, opened.ErrorKind);
    } else if (!status.Regular) {
        opened.Failure = ConnectFailure::NotRegularFile;
    } else {
        opened.Length = status.Length;
        int error = 0;
        switch (LockWholeFile(descriptor, error)) {
            case LockOutcome::Held:
                break;
            case LockOutcome::Unsupported:
                opened.Unlocked = true;
                break;
            case LockOutcome::Busy:
                opened.Failure = ConnectFailure::Locked;
                Describe(error, opened.Error, opened.ErrorKind);
                break;
            case LockOutcome::Failed:
                opened.Failure = ConnectFailure::OpenFailed;
                Describe(error, opened.Error, opened.ErrorKind);
                break;
        }
        if (opened.Failure == ConnectFailure::None && IsPackedExecutable(descriptor)) {
            opened.Failure = ConnectFailure::Compressed;
        }
    }
    if (opened.Failure != ConnectFailure::None) {
        opened.File.reset();
    }
    return opened;
}

constexpr std::size_t CopyChunkSize = std::size_t{1} << 16;

// "Запись №" in code page 1251.
constexpr std::string_view RecordWord = "\xC7\xE0\xEF\xE8\xF1\xFC \xB9";
constexpr std::size_t LabelTextLimit = 20;

}  // namespace

GameEdition EditionOfFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    constexpr std::string_view AcdName = "acd.exe";
    if (name.size() != AcdName.size()) {
        return GameEdition::EditionA;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (AsciiLower(name[i]) != AcdName[i]) {
            return GameEdition::EditionA;
        }
    }
    return GameEdition::EditionAcd;
}

bool PackedHeader(std::span<const std::uint8_t> header) {
    if (header.size() < PackedHeaderSize) {
        return false;
    }
    const unsigned relocations = header[6] | (static_cast<unsigned>(header[7]) << 8);
    return header[0] == 'M' && header[1] == 'Z' && relocations <= 1 && header[20] == 0x00 &&
           header[21] == 0x01 && header[22] == 0xF0 && header[23] == 0xFF;
}

GameFileRead ReadGameFile(const std::string& path, BlockImage& image) {
    return ReadGameFile(path, EditionOfFileName(path), image);
}

GameFileRead ReadGameFile(const std::string& path, GameEdition edition, BlockImage& image) {
    GameFileRead result;
    result.Edition = edition;
    image.Clear();
    const Stream file(OpenFileToRead(path));
    if (!file) {
        result.Failure = ConnectFailure::OpenFailed;
        Describe(errno, result.Error, result.ErrorKind);
        return result;
    }
    const int descriptor = DescriptorOf(file.get());
    FileStatus status;
    if (const int error = StatusOf(descriptor, status); error != 0) {
        result.Failure = ConnectFailure::OpenFailed;
        Describe(error, result.Error, result.ErrorKind);
        return result;
    }
    if (status.Folder) {
        // Opened, since only to read; refused as an open for update refuses it.
        result.Failure = ConnectFailure::OpenFailed;
        Describe(EISDIR, result.Error, result.ErrorKind);
        return result;
    }
    if (!status.Regular) {
        result.Failure = ConnectFailure::NotRegularFile;
        return result;
    }
    result.HeldByAnotherWriter = HeldByAnotherWriter(descriptor);
    if (IsPackedExecutable(descriptor)) {
        result.Failure = ConnectFailure::Compressed;
        return result;
    }
    try {
        image.LayOut(edition);
    } catch (const std::bad_alloc&) {
        result.Failure = ConnectFailure::OutOfMemory;
        result.Error = OutOfMemoryReason();
        result.ErrorKind = FailureKind::OutOfMemory;
        return result;
    }
    for (const TextBlock& block : image.Blocks()) {
        const Transfer read = ReadAt(descriptor, block.Data, block.Size, block.FileOffset);
        if (read.Error != 0) {
            image.Clear();
            Describe(read.Error, result.ReadError, result.ReadErrorKind);
            result.ShortRecords = 0;
            result.ZeroEndedBlocks = 0;
            return result;
        }
        // Past the end of the file a block reads as zeros.
        std::fill(block.Data + read.Count, block.Data + block.Size, std::uint8_t{0});
        result.ShortRecords += read.Count < block.Size ? 1U : 0U;
        result.ZeroEndedBlocks += block.Size > 0 && block.Data[block.Size - 1] == 0 ? 1U : 0U;
    }
    result.Ok = true;
    return result;
}

GameConnection::~GameConnection() {
    if (GameFile != nullptr) {
        std::fclose(GameFile);
    }
}

ConnectResult GameConnection::ConnectGameFile(const std::string& path) {
    return ConnectGameFile(path, EditionOfFileName(path));
}

ConnectResult GameConnection::ConnectGameFile(const std::string& path, GameEdition edition) {
    try {
        return ConnectInPlace(path, edition);
    } catch (const std::bad_alloc&) {
        // The stream and its lock went with the unwinding; a connection that was already there
        // stays as it was.
        if (GameFile == nullptr) {
            Image.Clear();
        }
        ConnectResult result;
        result.Edition = edition;
        result.Failure = ConnectFailure::OutOfMemory;
        result.Error = OutOfMemoryReason();
        result.ErrorKind = FailureKind::OutOfMemory;
        return result;
    }
}

ConnectResult GameConnection::ConnectInPlace(const std::string& path, GameEdition edition) {
    ConnectResult result;
    result.Edition = edition;
    if (GameFile != nullptr) {
        result.Failure = ConnectFailure::AlreadyConnected;
        result.Error = SystemReason(EBUSY);
        result.ErrorKind = FailureKind::Other;  // busy with this connection, not with another program
        return result;
    }
    OpenedFile opened = OpenToConnect(path);
    if (opened.Failure != ConnectFailure::None) {
        result.Failure = opened.Failure;
        result.Error = std::move(opened.Error);
        result.ErrorKind = opened.ErrorKind;
        return result;
    }
    result.Unlocked = opened.Unlocked;
    const int descriptor = DescriptorOf(opened.File.get());

    // The image is filled in place, in the storage of an earlier connection where there is one:
    // nothing reads it before the connection is complete, and an allocation that fails leaves no
    // block and closes the stream on the way out. Every block's bytes are read or else zeroed, and
    // then copied as the copy of the disk; the room for every record's state is taken here too, so
    // that nothing after the reads allocates.
    Image.LayOut(edition);
    DiskCopy.resize(Image.Bytes().size());
    DiskCopyStart = Image.Start();
    AsConnected.clear();
    AsConnected.resize(BlockRowCount);
    ChangeCounts.assign(BlockRowCount, 0);
    UnreadRecords.clear();
    UnreadRecords.reserve(BlockRowCount);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const TextBlock& block = Image.Blocks()[row];
        const Transfer read = ReadAt(descriptor, block.Data, block.Size, block.FileOffset);
        // What was read before the end of the file or the error stays; the rest is zero.
        if (read.Count < block.Size) {
            std::fill(block.Data + read.Count, block.Data + block.Size, std::uint8_t{0});
        }
        if (read.Error != 0) {
            if (result.ReadError.empty()) {
                Describe(read.Error, result.ReadError, result.ReadErrorKind);
            }
            UnreadRecords.push_back(static_cast<int>(row));
        } else if (read.Count < block.Size) {
            ++result.ShortRecords;
        }
        if (block.Size > 0) {
            result.ZeroEndedBlocks += block.Data[block.Size - 1] == 0 ? 1U : 0U;
        }
    }
    std::ranges::copy(Image.Bytes(), DiskCopy.begin());
    result.UnreadRecords = UnreadRecords;
    FilePath = path;
    DiskLength = opened.Length;
    BackupDone = false;
    GameFile = opened.File.release();
    CurrentEdition = edition;
    static std::atomic<std::uint64_t> connections{0};
    Number = ++connections;
    result.Ok = true;
    return result;
}

SaveResult GameConnection::SaveAllBlocks(SaveQuestions& questions, bool syncToDisk, BackupMode backup) {
    try {
        return SaveInPlace(questions, syncToDisk, backup);
    } catch (const std::bad_alloc&) {
        // Nothing allocates from the first write on, so nothing was written; the descriptors and the
        // backup's file went with the unwinding.
        SaveResult result;
        result.Failure = SaveFailure::OutOfMemory;
        result.Error = OutOfMemoryReason();
        result.ErrorKind = FailureKind::OutOfMemory;
        return result;
    }
}

namespace {

// Room kept in a save's error text before its first write, so that the reason of a failed write
// is put there without allocating.
constexpr std::size_t ReasonCapacity = 256;

// Takes a file that a save made longer back to its length, unless the save went on to write.
class LengthGuard {
public:
    LengthGuard(int descriptor, std::uint64_t length) : Descriptor(descriptor), Length(length) {}
    LengthGuard(const LengthGuard&) = delete;
    LengthGuard& operator=(const LengthGuard&) = delete;
    ~LengthGuard() {
        if (Armed) {
            TrimTo(Descriptor, Length);
        }
    }
    void Arm() { Armed = true; }
    void Dismiss() { Armed = false; }

private:
    int Descriptor;
    std::uint64_t Length;
    bool Armed = false;
};

// The first save's backup of the file's first `length` bytes, into `result`. False when the save
// must stop: no room for it, or no answer Yes to going on without it.
bool BackUp(int descriptor, std::uint64_t length, const std::string& backupPath, bool syncToDisk,
            std::vector<std::uint8_t>& chunk, SaveQuestions& questions, SaveResult& result) {
    // Only before the first write of the connection is the file still the user's original.
    int error = 0;
    switch (CopyToBackup(descriptor, length, backupPath, syncToDisk, chunk, error)) {
        case BackupOutcome::Made:
            result.BackupPath = backupPath;
            return true;
        case BackupOutcome::Existed:
            result.BackupExisting = backupPath;
            return true;
        case BackupOutcome::Failed:
            break;
    }
    Describe(error, result.BackupError, result.BackupErrorKind);
    if (IsNoRoom(error)) {
        result.Failure = SaveFailure::BackupNoRoom;
        result.Error = result.BackupError;
        result.ErrorKind = result.BackupErrorKind;
        return false;
    }
    if (!questions.SaveWithoutBackup(backupPath, result.BackupError, result.BackupErrorKind)) {
        result.Failure = SaveFailure::BackupDeclined;
        result.Error = result.BackupError;
        result.ErrorKind = result.BackupErrorKind;
        return false;
    }
    return true;
}

}  // namespace

struct GameConnection::SaveTarget {
    Stream Replacement;  // the file that now has the connected name, when the user chose to write into it
    int Descriptor = -1;
    FileStatus Status;
};

SaveResult GameConnection::SaveInPlace(SaveQuestions& questions, bool syncToDisk, BackupMode backup) {
    SaveResult result;
    if (GameFile == nullptr) {
        result.Failure = SaveFailure::NotConnected;
        Describe(EBADF, result.Error, result.ErrorKind);
        return result;
    }
    result.Error.reserve(ReasonCapacity);
    result.WrittenRecords.reserve(static_cast<std::size_t>(BlockCount()));
    result.PartlyWrittenRecords.reserve(static_cast<std::size_t>(BlockCount()));
    result.UnreadRecords = UnreadRecords;
    SaveTarget target;
    if (!FindSaveTarget(questions, target, result) || !CheckForChanges(questions, target, result) ||
        !PrepareToWrite(questions, target, syncToDisk, backup, result)) {
        return result;
    }
    WriteEveryBlock(target.Descriptor, target.Status.Length, syncToDisk, result);
    return result;
}

bool GameConnection::FindSaveTarget(SaveQuestions& questions, SaveTarget& target, SaveResult& result) {
    target.Descriptor = DescriptorOf(GameFile);
    // The name may have been given to another file since connecting (a copy put in its place, a
    // rename over it), or taken away; the blocks belong to the file the user knows by that name.
    const bool nameMayMove = NamesMoveUnderOpenFiles();
    FileStatus named;
    if (nameMayMove) {
        if (const int error = StatusOfPath(FilePath, named); error != 0) {
            result.Failure = SaveFailure::FileGone;
            Describe(error, result.Error, result.ErrorKind);
            return false;
        }
    }
    if (const int error = StatusOf(target.Descriptor, target.Status); error != 0) {
        result.Failure = SaveFailure::Check;
        Describe(error, result.Error, result.ErrorKind);
        return false;
    }
    if (!nameMayMove || (named.Device == target.Status.Device && named.Inode == target.Status.Inode)) {
        return true;
    }
    if (!questions.WriteIntoReplacedFile(FilePath)) {
        result.Failure = SaveFailure::ReplacedDeclined;
        return false;
    }
    OpenedFile opened = OpenToConnect(FilePath);
    if (opened.Failure != ConnectFailure::None) {
        result.Failure = SaveFailure::ReplacedOpenFailed;
        result.ReplacedRefusal = opened.Failure;
        result.Error = std::move(opened.Error);
        result.ErrorKind = opened.ErrorKind;
        return false;
    }
    target.Replacement = std::move(opened.File);
    target.Descriptor = DescriptorOf(target.Replacement.get());
    if (const int error = StatusOf(target.Descriptor, target.Status); error != 0) {
        result.Failure = SaveFailure::Check;
        Describe(error, result.Error, result.ErrorKind);
        return false;
    }
    return true;
}

bool GameConnection::CheckForChanges(SaveQuestions& questions, SaveTarget& target, SaveResult& result) {
    // The blocks on disk against this connection's copy of the disk: another program's changes are
    // overwritten only when the user says so. Past the end of the file a block reads as zeros, as
    // it does when loading. Records that could not be read at connecting are no one's change, and
    // are not read again: a bad sector fails every time.
    ReadBack.resize(DiskCopy.size());
    const std::uint8_t* const lastSeen = LastSeen();
    if (const int error = ReadBlocksInto(target.Descriptor, ReadBack.data(), lastSeen); error != 0) {
        result.Failure = SaveFailure::Check;
        Describe(error, result.Error, result.ErrorKind);
        return false;
    }
    const std::vector<std::uint8_t>& onDisk = ReadBack;
    for (int i = 0; i < BlockCount(); ++i) {
        const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
        const std::size_t at = block.FileOffset - DiskCopyStart;
        if (!Unread(i) && !std::equal(onDisk.data() + at, onDisk.data() + at + block.Size, lastSeen + at)) {
            result.ChangedRecords.push_back(i);
        }
    }
    result.FileShorter = target.Status.Length < DiskLength;
    if ((!result.ChangedRecords.empty() || result.FileShorter) &&
        !questions.OverwriteChangedFile(result.ChangedRecords, result.FileShorter)) {
        result.Failure = SaveFailure::ChangedDeclined;
        return false;
    }
    if (target.Replacement) {
        // From now on the connection is to the file that has the name; the old one is let go.
        std::fclose(GameFile);
        GameFile = target.Replacement.release();
    }
    return true;
}

bool GameConnection::PrepareToWrite(SaveQuestions& questions, const SaveTarget& target, bool syncToDisk,
                                    BackupMode backup, SaveResult& result) {
    const int descriptor = target.Descriptor;
    const std::uint64_t length = target.Status.Length;
    const bool backupDue = !BackupDone && backup == BackupMode::Make;
    std::vector<std::uint8_t> chunk;
    std::string backupPath;
    if (backupDue) {
        chunk.resize(CopyChunkSize);
        backupPath = FilePath + ".bak";
        // Once the backup has its name, reporting it must not run out of memory.
        result.BackupPath.reserve(backupPath.size());
        result.BackupExisting.reserve(backupPath.size());
    }

    const std::uint64_t end = DiskCopyStart + DiskCopy.size();
    LengthGuard lengthBack(descriptor, length);
    lengthBack.Arm();
    if (const int error = MakeRoomFor(descriptor, length, DiskCopyStart, end); error != 0) {
        result.Failure = SaveFailure::Preflight;
        Describe(error, result.Error, result.ErrorKind);
        return false;
    }

    if (backupDue && !BackUp(descriptor, length, backupPath, syncToDisk, chunk, questions, result)) {
        return false;
    }
    BackupDone = true;
    // After the backup, which may share the file's extents as a clone does.
    if (!CheckRoomToPutBack(descriptor, result)) {
        return false;
    }
    lengthBack.Dismiss();
    return true;
}

bool GameConnection::CheckRoomToPutBack(int descriptor, SaveResult& result) const {
    const OverwriteRoom room = RoomForOverwrite(descriptor, DiskCopyStart, DiskCopyStart + DiskCopy.size());
    if (!room.NeedsNewRoom) {
        return true;
    }
    if (room.Error != 0) {
        // Nothing to tell whether the writes can be put back: none is begun.
        result.Failure = SaveFailure::Preflight;
        result.Error = std::strerror(room.Error);
        result.ErrorKind = KindOfError(room.Error);
        return false;
    }
    // Every file system block that a written block touches, once: each write takes a new one, and so
    // does each putting back.
    const std::uint64_t unit = std::max<std::uint64_t>(room.Unit, 1);
    const auto blocks = Image.Blocks();
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (Unread(static_cast<int>(i)) || blocks[i].Size == 0) {
            continue;
        }
        const std::uint64_t first = blocks[i].FileOffset / unit;
        const std::uint64_t last = (std::uint64_t{blocks[i].FileOffset} + blocks[i].Size - 1) / unit;
        for (std::uint64_t u = first; u <= last; ++u) {
            bool counted = false;
            for (std::size_t k = 0; k < i && !counted; ++k) {
                counted = !Unread(static_cast<int>(k)) && blocks[k].Size > 0 &&
                          blocks[k].FileOffset / unit <= u &&
                          u <= (std::uint64_t{blocks[k].FileOffset} + blocks[k].Size - 1) / unit;
            }
            units += counted ? 0 : 1;
        }
    }
    const std::uint64_t needed = 2 * units * unit;
    if (room.Free >= needed) {
        return true;
    }
    result.Failure = SaveFailure::NoRoomToPutBack;
    result.RoomNeeded = needed;
    result.RoomFree = room.Free;
    result.ErrorKind = FailureKind::NoSpace;
    result.Error = std::strerror(ENOSPC);
    return false;
}

int GameConnection::ReadBlocksInto(int descriptor, std::uint8_t* into, const std::uint8_t* unreadFrom) const {
    const std::size_t size = DiskCopy.size();
    const Transfer whole = ReadAt(descriptor, into, size, DiskCopyStart);
    if (whole.Error == 0) {
        std::fill(into + whole.Count, into + size, std::uint8_t{0});
        return 0;
    }
    std::fill(into, into + size, std::uint8_t{0});
    for (int i = 0; i < BlockCount(); ++i) {
        const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
        std::uint8_t* const at = into + (block.FileOffset - DiskCopyStart);
        if (Unread(i)) {
            std::copy_n(unreadFrom + (block.FileOffset - DiskCopyStart), block.Size, at);
            continue;
        }
        if (const Transfer read = ReadAt(descriptor, at, block.Size, block.FileOffset); read.Error != 0) {
            return read.Error;
        }
    }
    return 0;
}

bool GameConnection::PutBackUpTo(int last) const {
    for (int i = 0; i <= last; ++i) {
        const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
        const auto at = static_cast<std::ptrdiff_t>(block.FileOffset - DiskCopyStart);
        if (!Unread(i) &&
            !std::equal(DiskCopy.begin() + at, DiskCopy.begin() + at + block.Size, ReadBack.begin() + at)) {
            return false;
        }
    }
    return true;
}

bool GameConnection::Unread(int record) const {
    return std::binary_search(UnreadRecords.begin(), UnreadRecords.end(), record);
}

void GameConnection::WriteEveryBlock(int descriptor, std::uint64_t length, bool syncToDisk,
                                     SaveResult& result) {
    const std::uint64_t end = DiskCopyStart + DiskCopy.size();
    // From here on nothing allocates: what a failure reports was reserved above.
    int failed = -1;
    int failure = 0;
    for (int i = 0; i < BlockCount() && failed < 0; ++i) {
        const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
        if (!Unread(i)) {
            failure = WriteAt(descriptor, block.Data, block.Size, block.FileOffset);
            failed = failure != 0 ? i : -1;
        }
    }
    if (failed >= 0) {
        result.Failure = SaveFailure::Write;
        result.FailedRecord = failed;
        result.Error = std::strerror(failure);
        result.ErrorKind = KindOfError(failure);
        // Every block up to the failed one goes back as it was on disk before this save.
        bool restored = true;
        for (int i = 0; i <= failed; ++i) {
            const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
            if (!Unread(i) && WriteAt(descriptor, ReadBack.data() + (block.FileOffset - DiskCopyStart),
                                      block.Size, block.FileOffset) != 0) {
                restored = false;
            }
        }
        if (restored) {
            TrimTo(descriptor, length);
            restored = !syncToDisk || SyncToDisk(descriptor) == 0;
        }
        // What the disk holds now is what the next save compares with, and what the report names.
        // A record that cannot be read keeps the bytes it had before this save.
        const bool readBack = ReadBlocksInto(descriptor, DiskCopy.data(), ReadBack.data()) == 0;
        if (FileStatus status; StatusOf(descriptor, status) == 0) {
            DiskLength = status.Length;
        }
        result.Restored = restored && readBack && DiskLength == length && PutBackUpTo(failed);
        for (int i = 0; i <= failed && !result.Restored; ++i) {
            const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
            const std::size_t at = block.FileOffset - DiskCopyStart;
            const std::uint8_t* now = DiskCopy.data() + at;
            if (Unread(i)) {
                continue;
            }
            if (std::equal(now, now + block.Size, block.Data)) {
                result.WrittenRecords.push_back(i);
            } else if (!std::equal(now, now + block.Size, ReadBack.data() + at)) {
                result.PartlyWrittenRecords.push_back(i);
            }
        }
        return;
    }
    // The disk now holds the blocks as they are in memory.
    for (int i = 0; i < BlockCount(); ++i) {
        const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
        if (!Unread(i)) {
            std::copy_n(block.Data, block.Size, DiskCopy.begin() + (block.FileOffset - DiskCopyStart));
            result.WrittenRecords.push_back(i);
        }
    }
    DiskLength = std::max(length, end);

    if (syncToDisk) {
        if (const int error = SyncToDisk(descriptor); error != 0) {
            result.Failure = SaveFailure::Sync;
            result.Error = std::strerror(error);
            result.ErrorKind = KindOfError(error);
            return;
        }
    }
    result.Ok = true;
}

void GameConnection::KeepAsConnected(std::size_t record) {
    if (ChangeCounts[record] == 0) {
        const TextBlock& block = Image.Blocks()[record];
        AsConnected[record].assign(block.Data, block.Data + block.Size);
    }
}

void GameConnection::StoreRecordText(std::size_t record, std::string_view text) {
    KeepAsConnected(record);
    StoreBlockText(text, Image.Blocks()[record]);
    ++ChangeCounts[record];
}

void GameConnection::StoreRecordBytes(std::size_t record, std::span<const std::uint8_t> bytes) {
    KeepAsConnected(record);
    TextBlock& block = Image.Blocks()[record];
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), block.Size), block.Data);
    ++ChangeCounts[record];
}

bool GameConnection::ChangedSinceConnecting(std::size_t record) const {
    if (record >= Image.Blocks().size() || ChangeCounts[record] == 0) {
        return false;
    }
    const TextBlock& block = Image.Blocks()[record];
    return !std::ranges::equal(AsConnected[record], std::span(block.Data, block.Size));
}

bool GameConnection::DiffersFromDisk(std::size_t record) const {
    if (record >= Image.Blocks().size()) {
        return false;
    }
    const TextBlock& block = Image.Blocks()[record];
    return !std::equal(block.Data, block.Data + block.Size, LastSeen() + (block.FileOffset - DiskCopyStart));
}

std::uint64_t GameConnection::ChangeCount(std::size_t record) const {
    return record < Image.Blocks().size() ? ChangeCounts[record] : 0;
}

CloseResult GameConnection::DisconnectGameFile() {
    CloseResult result;
    if (GameFile == nullptr) {
        return result;
    }
    if (std::fclose(GameFile) != 0) {
        result.Ok = false;
        Describe(errno, result.Error, result.ErrorKind);
    }
    GameFile = nullptr;
    FilePath.clear();
    Image.Clear();
    AsConnected.clear();
    return result;
}

RecordReadResult GameConnection::ReadRecordOnDisk(std::size_t record, BlockBuffer& into) const {
    RecordReadResult result;
    if (GameFile == nullptr || record >= Image.Blocks().size()) {
        result.Failure = RecordReadFailure::NotConnected;
        return result;
    }
    ReadRecordAt(DescriptorOf(GameFile), record, /*wholeOnly=*/false, into, result);
    return result;
}

RecordReadResult GameConnection::ReadRecordOfBackup(std::size_t record, BlockBuffer& into) const {
    RecordReadResult result;
    if (GameFile == nullptr || record >= Image.Blocks().size()) {
        result.Failure = RecordReadFailure::NotConnected;
        return result;
    }
    const Stream backup(OpenFileToRead(FilePath + ".bak"));
    if (!backup) {
        result.Failure = RecordReadFailure::OpenFailed;
        Describe(errno, result.Error, result.ErrorKind);
        return result;
    }
    const int descriptor = DescriptorOf(backup.get());
    FileStatus status{};
    if (const int error = StatusOf(descriptor, status); error != 0) {
        result.Failure = RecordReadFailure::OpenFailed;
        Describe(error, result.Error, result.ErrorKind);
        return result;
    }
    if (!status.Regular) {
        result.Failure = RecordReadFailure::NotRegularFile;
        return result;
    }
    ReadRecordAt(descriptor, record, /*wholeOnly=*/true, into, result);
    return result;
}

void GameConnection::ReadRecordAt(int descriptor, std::size_t record, bool wholeOnly, BlockBuffer& into,
                                  RecordReadResult& result) const {
    const TextBlock& block = Image.Blocks()[record];
    BlockBuffer read(block.Size, block.FileOffset);
    const Transfer done = ReadAt(descriptor, read.Data, read.Size, read.FileOffset);
    if (done.Error != 0) {
        result.Failure = RecordReadFailure::ReadFailed;
        Describe(done.Error, result.Error, result.ErrorKind);
        return;
    }
    if (wholeOnly && done.Count < read.Size) {
        result.Failure = RecordReadFailure::TooShort;
        return;
    }
    into = std::move(read);
    result.Ok = true;
}

BlockBuffer GameConnection::BlockOnDisk(std::size_t record) const {
    if (record >= Image.Blocks().size()) {
        return BlockBuffer();
    }
    const TextBlock& block = Image.Blocks()[record];
    const std::span<const std::uint8_t> bytes(LastSeen() + (block.FileOffset - DiskCopyStart), block.Size);
    return BlockBuffer(bytes, block.FileOffset);
}

std::string GameConnection::BlockLabel(std::size_t record) const {
    if (record >= Image.Blocks().size()) {
        return {};
    }
    const TextBlock& block = Image.Blocks()[record];
    // Only whether the text goes past the limit matters beyond it, so the search stops one byte past.
    std::size_t length = 0;
    if (block.Data) {
        const std::size_t searched = std::min<std::size_t>(block.Size, LabelTextLimit + 1);
        const void* zero = std::memchr(block.Data, 0, searched);
        length = zero == nullptr
                     ? searched
                     : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - block.Data);
    }
    const bool cut = length > LabelTextLimit;
    const char* text = reinterpret_cast<const char*>(block.Data);

    std::string label;
    label.reserve(RecordWord.size() + 3 + 2 + LabelTextLimit + 4);
    label += RecordWord;
    label += std::to_string(record);
    label += " [";
    if (length > 0) {
        label.append(text, cut ? LabelTextLimit : length);
    }
    label += cut ? "...]" : "]";
    return label;
}

}  // namespace glyphary
