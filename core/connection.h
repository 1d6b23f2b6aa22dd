// SPDX-License-Identifier: GPL-3.0-or-later
// The connection to one open game executable: its stream, the 156 loaded blocks, load and save.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "block_table.h"
#include "failure_kind.h"
#include "text_block.h"

namespace glyphary {

// Paths, and the system's reasons (the Error texts below), are narrow strings in the form the file
// calls of file_system.h take and give them.

// EditionAcd when the bare name (after the last '/' or '\') is "acd.exe" in any letter case.
GameEdition EditionOfFileName(std::string_view path);

// Of every 156 blocks of the unpacked executable of the right edition, at least this many end with a
// zero byte; fewer suggest another file or the other edition.
constexpr std::uint32_t ExpectedZeroEndedBlocks = BlockRowCount * 3 / 4;

// The first bytes of a file that PackedHeader needs to look at.
constexpr std::size_t PackedHeaderSize = 24;

// Whether a file's first bytes are the MZ header of an executable packed by the usual executable
// compressor: 0 or 1 relocations and the packer's own entry point (IP 0x0100, CS 0xFFF0). The
// packer's name elsewhere in the header proves nothing: an unpacked copy may keep it. Fewer than
// PackedHeaderSize bytes are no packed header.
bool PackedHeader(std::span<const std::uint8_t> header);

enum class ConnectFailure {
    None,
    AlreadyConnected,
    OpenFailed,      // the file cannot be opened for update; Error says why
    NotRegularFile,  // a device, a pipe, a socket: nothing that holds the game's bytes
    Locked,          // another program holds a lock on the file
    Compressed,      // a packed MZ executable, whose blocks are compressed data until it is unpacked
    OutOfMemory,
};

struct ConnectResult {
    bool Ok = false;
    ConnectFailure Failure = ConnectFailure::None;
    std::string Error;  // the system's reason (strerror, locale encoding) where there is one
    FailureKind ErrorKind = FailureKind::None;  // the kind of failure that Error tells of
    GameEdition Edition = GameEdition::EditionA;
    // Records that reached past the end of the file; their missing bytes stay zero.
    std::uint32_t ShortRecords = 0;
    std::string ReadError;  // non-empty when a read failed; the block keeps what was read, zeros after
    FailureKind ReadErrorKind = FailureKind::None;
    // Records whose read failed (ascending): no save of this connection writes them or compares them,
    // so that what is on disk there stays as it is.
    std::vector<int> UnreadRecords;
    // Blocks whose last byte is zero; below ExpectedZeroEndedBlocks the file is probably not the
    // unpacked executable of this edition.
    std::uint32_t ZeroEndedBlocks = 0;
    // Connected without a lock: the file system (or the platform) refuses locks, so only the check
    // at save time notices another program's changes.
    bool Unlocked = false;
};

// What ReadGameFile found: the refusal, or the facts of the blocks read.
struct GameFileRead {
    bool Ok = false;
    // OpenFailed (a folder too), NotRegularFile, Compressed or OutOfMemory as ConnectGameFile gives
    // them; None with ReadError when a block could not be read.
    ConnectFailure Failure = ConnectFailure::None;
    std::string Error;  // the system's reason where there is one
    FailureKind ErrorKind = FailureKind::None;
    std::string ReadError;  // a block's read failed: the reason; nothing is loaded then
    FailureKind ReadErrorKind = FailureKind::None;
    GameEdition Edition = GameEdition::EditionA;
    std::uint32_t ShortRecords = 0;     // as ConnectResult::ShortRecords
    std::uint32_t ZeroEndedBlocks = 0;  // as ConnectResult::ZeroEndedBlocks
    // Another program holds the file for editing: what was read is the file as last saved, without
    // that program's edits. Found before the header is looked at, so also told of a refused file.
    bool HeldByAnotherWriter = false;
};

// Reads every block of `path` at the offsets of the edition its name selects (or of `edition`) into
// `image`, the file opened only to read: a read-only file will do, and so will one that another
// program holds for editing. Refuses what ConnectGameFile refuses but a lock; a block that cannot be
// read fails the whole read. Read locks keep writers out while the blocks are read, where there are
// such locks. On failure `image` holds no block.
GameFileRead ReadGameFile(const std::string& path, BlockImage& image);
GameFileRead ReadGameFile(const std::string& path, GameEdition edition, BlockImage& image);

// What a save asks when the file on disk is not as the connection left it.
class SaveQuestions {
public:
    SaveQuestions() = default;
    SaveQuestions(const SaveQuestions&) = default;
    SaveQuestions& operator=(const SaveQuestions&) = default;
    SaveQuestions(SaveQuestions&&) = default;
    SaveQuestions& operator=(SaveQuestions&&) = default;
    virtual ~SaveQuestions() = default;
    // The connected path now names another file than the one that is open: write into that one?
    virtual bool WriteIntoReplacedFile(const std::string& path) = 0;
    // Blocks on disk differ from the connection's copy of the disk (`changedRecords`, ascending), or
    // the file is now shorter than it was (`fileShorter`): overwrite the other program's changes?
    virtual bool OverwriteChangedFile(const std::vector<int>& changedRecords, bool fileShorter) = 0;
    // The backup `backupPath` could not be made, for `reason` of `kind` (not for want of room or a size
    // limit, which stop the save outright): write the blocks without one? No unless answered otherwise.
    virtual bool SaveWithoutBackup(const std::string& /*backupPath*/, const std::string& /*reason*/,
                                   FailureKind /*kind*/) {
        return false;
    }
};

// Answers No to every question: a save that would need a decision writes nothing.
class DeclineAllQuestions final : public SaveQuestions {
public:
    bool WriteIntoReplacedFile(const std::string& /*path*/) override { return false; }
    bool OverwriteChangedFile(const std::vector<int>& /*changedRecords*/, bool /*fileShorter*/) override {
        return false;
    }
};

enum class SaveFailure {
    None,
    NotConnected,
    FileGone,            // nothing has the connected name any more: deleted or renamed away
    ReplacedDeclined,    // the name now belongs to another file, and the answer was No
    ReplacedOpenFailed,  // the answer was Yes, but that file cannot be used (ReplacedRefusal says why)
    ChangedDeclined,     // another program changed the file, and the answer was No
    Check,               // the file could not be examined or read back for the check; nothing written
    Preflight,           // the file cannot be made long enough for every block; nothing written
    // The backup could not be made for want of room or for a size limit (ENOSPC, EDQUOT, EFBIG):
    // the blocks would not fit either, or would leave no way back; nothing written.
    BackupNoRoom,
    BackupDeclined,  // the backup could not be made for another reason, and the answer was No
    OutOfMemory,     // memory ran out before the first write; nothing written, nothing left open
    // The file system takes new room for every overwrite (copy-on-write, or extents shared with a
    // clone), and has less free than the writes and putting all of them back would take: RoomNeeded
    // and RoomFree say how much. Nothing written.
    NoRoomToPutBack,
    // A block's write failed. When everything written could be put back (Restored), the file is as
    // it was; otherwise WrittenRecords, PartlyWrittenRecords and the rest are what the disk holds.
    Write,
    Sync,  // every block was written, but the system did not confirm them on disk
};

struct SaveResult {
    bool Ok = false;
    SaveFailure Failure = SaveFailure::None;
    int FailedRecord = -1;  // the record whose write failed (Failure == Write)
    // After a failed write, read back from the disk: the records that hold their new bytes, and those
    // that hold neither their old nor their new bytes; every other record is as it was.
    std::vector<int> WrittenRecords;
    std::vector<int> PartlyWrittenRecords;
    bool Restored = false;  // a write failed, and every block written before it was put back as it was
    std::string Error;      // the system's reason (strerror, locale encoding) where there is one
    FailureKind ErrorKind = FailureKind::None;
    // Why the file that now has the connected name could not be used (Failure == ReplacedOpenFailed).
    ConnectFailure ReplacedRefusal = ConnectFailure::None;
    std::vector<int> ChangedRecords;  // what the change check found (also when declined)
    bool FileShorter = false;
    std::string BackupPath;   // "<path>.bak" when this save made the backup
    std::string BackupError;  // why the backup could not be made (the save went on, or not: Failure)
    FailureKind BackupErrorKind = FailureKind::None;
    // "<path>.bak" when something already had that name at the first save of the connection (a file,
    // a link, a folder), which is left as it is, never followed; no backup is made then.
    std::string BackupExisting;
    // Records left out because they could not be read at connecting (as ConnectResult::UnreadRecords):
    // neither read back for the change check nor written.
    std::vector<int> UnreadRecords;
    std::uint64_t RoomNeeded = 0;  // bytes (Failure == NoRoomToPutBack)
    std::uint64_t RoomFree = 0;
};

// Whether the first save of a connection copies the file to "<path>.bak" first.
enum class BackupMode { Make, Skip };

struct CloseResult {
    bool Ok = true;
    std::string Error;  // the system's reason when fclose failed
    FailureKind ErrorKind = FailureKind::None;
};

enum class RecordReadFailure {
    None,
    NotConnected,
    OpenFailed,      // Error says why
    NotRegularFile,  // a folder, a device, a pipe, a socket
    ReadFailed,      // Error says why
    TooShort,        // the file ends before the record's end
};

struct RecordReadResult {
    bool Ok = false;
    RecordReadFailure Failure = RecordReadFailure::None;
    std::string Error;  // the system's reason where there is one
    FailureKind ErrorKind = FailureKind::None;
};

class GameConnection {
public:
    GameConnection() = default;
    GameConnection(const GameConnection&) = delete;
    GameConnection& operator=(const GameConnection&) = delete;
    GameConnection(GameConnection&&) = delete;
    GameConnection& operator=(GameConnection&&) = delete;
    ~GameConnection();  // closes the stream without reporting, if still connected

    bool Connected() const { return GameFile != nullptr; }

    // Opens `path` for update ("rb+", not inherited by child programs), takes a write lock over the
    // whole file for as long as the connection lasts (a record lock and a whole-file lock, so that
    // programs that use either kind see it), and loads every block at the offsets of the edition its name
    // selects (or of `edition`). Refuses what is not a regular file, a file another program has locked, and a
    // packed MZ executable. On failure everything opened or allocated is released again, also when an
    // allocation throws, and the connection stays closed.
    ConnectResult ConnectGameFile(const std::string& path);
    ConnectResult ConnectGameFile(const std::string& path, GameEdition edition);

    // Writes every loaded block (but the unread ones) at its FileOffset, one positioned write per
    // block, and (with `syncToDisk`) has the system put them on disk. Before the first write it checks
    // that the connected path still names the open file, that the blocks on disk are as this
    // connection last saw them (asking `questions` otherwise), and reserves the room of every block;
    // the first save of a connection then copies the file to "<path>.bak" unless that name is taken:
    // written under no name, synced, and only then given the name, so that the name never holds a
    // cut copy. Where an overwrite takes new room, it then checks that the file system has room for
    // the writes and for putting all of them back. A failed write puts back what was written before
    // it where it can. The unread records are neither read for the check nor written. The blocks in
    // memory never change, so a later save writes everything again.
    SaveResult SaveAllBlocks(SaveQuestions& questions, bool syncToDisk = true,
                             BackupMode backup = BackupMode::Make);

    // Closes the stream (which releases the lock) and lets go of every block, also when fclose fails.
    // Without a connection it does nothing.
    CloseResult DisconnectGameFile();

    // "Запись №" + i + " [" + up to 20 raw bytes before the first zero + "]" (or "...]" when longer),
    // in code page 1251. `record` must be below BlockCount().
    std::string BlockLabel(std::size_t record) const;

    // A copy of the record's block as this connection last read it from the file or wrote it there:
    // what the record's edits are held against. An empty block when `record` is not below BlockCount().
    BlockBuffer BlockOnDisk(std::size_t record) const;

    // `record` (below BlockCount()) as the connected file holds it now, into a block of its own with
    // the record's Size and FileOffset. Read through the connection's own file, positioned, so that
    // neither its lock nor anything a save relies on changes; past the end of the file the bytes are
    // zero, as when connecting.
    RecordReadResult ReadRecordOnDisk(std::size_t record, BlockBuffer& into) const;
    // `record` as "<path>.bak" holds it at the record's offset, the backup opened only to read. A
    // backup that ends before the record's end is refused (TooShort): it holds no copy of the record.
    RecordReadResult ReadRecordOfBackup(std::size_t record, BlockBuffer& into) const;

    // Views into one image of the file's bytes, to read; they stay valid until the connection ends.
    // The blocks change through the stores below alone, which keep each record's state.
    std::span<const TextBlock> Blocks() const { return Image.Blocks(); }

    // `text` in the editor's form stored into `record`'s block as StoreBlockText stores it. `record`
    // must be below BlockCount().
    void StoreRecordText(std::size_t record, std::string_view text);
    // `bytes` (at most the block's Size) over the start of `record`'s block; the rest stays as it is.
    // `record` must be below BlockCount().
    void StoreRecordBytes(std::size_t record, std::span<const std::uint8_t> bytes);

    // Whether `record`'s bytes differ from what the file held when connecting. False for a record
    // out of range or before connecting.
    bool ChangedSinceConnecting(std::size_t record) const;
    // Whether `record`'s bytes differ from what this connection last read from the file or wrote
    // there: what a save would write. After a failed write, a record holds what was read back then.
    // False for a record out of range or before connecting.
    bool DiffersFromDisk(std::size_t record) const;
    // How many stores changed `record` since connecting (0 for a record out of range): a cache of
    // what the blocks say renews a record when this moved.
    std::uint64_t ChangeCount(std::size_t record) const;
    // A number that no other connection made in this program had, 0 before the first: with the
    // change counts it tells a cache whether its record is the same one.
    std::uint64_t ConnectionNumber() const { return Number; }

    // The number of loaded blocks: 156 while connected, 0 before connecting and after disconnecting, so
    // that nothing reads a block of an earlier connection.
    int BlockCount() const { return static_cast<int>(Image.Blocks().size()); }
    GameEdition Edition() const { return CurrentEdition; }
    // The path the connection was made with; empty while not connected.
    const std::string& Path() const { return FilePath; }

private:
    // ConnectGameFile without its guard against running out of memory.
    ConnectResult ConnectInPlace(const std::string& path, GameEdition edition);
    // SaveAllBlocks without its guard against running out of memory: every allocation comes before
    // the first write.
    SaveResult SaveInPlace(SaveQuestions& questions, bool syncToDisk, BackupMode backup);
    // The file a save writes into and what the system says of it; defined with the steps.
    struct SaveTarget;
    // The steps of a save before its first write, in order; each false when the save must stop, with
    // the reason in `result`.
    // The connected name still leads to the open file, or to another file that the user agrees to
    // write into (opened and checked as a connect checks it, into `target`).
    bool FindSaveTarget(SaveQuestions& questions, SaveTarget& target, SaveResult& result);
    // The blocks on disk are as this connection last saw them, or the user agrees to overwrite them;
    // what is on disk stays in ReadBack for putting back. The connection moves to a replacement here.
    bool CheckForChanges(SaveQuestions& questions, SaveTarget& target, SaveResult& result);
    // Room for every block (the file made long enough), the first save's backup, then room for the
    // writes and their putting back where overwrites take new room. The length goes back to what it
    // was when any of them stops the save.
    bool PrepareToWrite(SaveQuestions& questions, const SaveTarget& target, bool syncToDisk,
                        BackupMode backup, SaveResult& result);
    // Where an overwrite takes new room: whether the file system has it for the writes and a full
    // putting back. Allocates nothing, so that it may follow the backup.
    bool CheckRoomToPutBack(int descriptor, SaveResult& result) const;
    // The image's range of the file into `into` (DiskCopy's size): in one read, or where that fails,
    // block by block, leaving out the unread records, which take their bytes from `unreadFrom` (when
    // it is not `into`); between the blocks it is zero then. Past the end of the file it is zero.
    // Gives 0, or the reason a block that was read at connecting cannot be read now. Allocates nothing.
    int ReadBlocksInto(int descriptor, std::uint8_t* into, const std::uint8_t* unreadFrom) const;
    // Whether the copy of the disk holds, for every record up to `last` but the unread ones, what
    // the save read before its writes.
    bool PutBackUpTo(int last) const;
    bool Unread(int record) const;
    // The writes of a save whose checks passed, into `result`: every block but the unread ones, and
    // after a failed write, what was written put back where it can be, and the disk read back.
    // Allocates nothing.
    void WriteEveryBlock(int descriptor, std::uint64_t length, bool syncToDisk, SaveResult& result);
    // `record`'s block read from `descriptor` at its offset into a block of its own, the outcome into
    // `result`. Bytes past the end of the file are zero, unless `wholeOnly` refuses a short read.
    void ReadRecordAt(int descriptor, std::size_t record, bool wholeOnly, BlockBuffer& into,
                      RecordReadResult& result) const;
    // The bytes over the image's range as this connection last read or wrote them.
    const std::uint8_t* LastSeen() const { return DiskCopy.data(); }
    // Before `record`'s block first changes: its bytes kept as they were when connecting.
    void KeepAsConnected(std::size_t record);

    std::FILE* GameFile = nullptr;
    std::string FilePath;
    BlockImage Image;  // the blocks as this connection holds them, edits included
    GameEdition CurrentEdition = GameEdition::EditionA;
    // The bytes of the file over the image's range as this connection last read or wrote them (zero
    // past the end of the file), and the file's length then: what the save compares the disk with,
    // and what tells a record's edits from the disk. Only the blocks' own bytes are kept up to date.
    // Taken when connecting, or read from the disk after a failed write.
    std::vector<std::uint8_t> DiskCopy;
    // Each record's bytes as connected, kept only for the records stored since then; before that
    // the image holds them.
    std::vector<std::vector<std::uint8_t>> AsConnected;
    std::vector<std::uint64_t> ChangeCounts;  // one per block, as ChangeCount gives it
    std::uint64_t Number = 0;                 // as ConnectionNumber gives it
    std::vector<std::uint8_t> ReadBack;       // what a save reads back, kept for the storage
    std::uint32_t DiskCopyStart = 0;
    std::uint64_t DiskLength = 0;
    bool BackupDone = false;         // made, or found already there: never again in this connection
    std::vector<int> UnreadRecords;  // never written nor compared while this connection lasts
};

}  // namespace glyphary
