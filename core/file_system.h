// SPDX-License-Identifier: GPL-3.0-or-later
// The file calls of every program here: opening, reading and writing by position, locks, status, room,
// sync, the backup's copy, whole files read and replaced, and the scratch files of gettext's library.
// One implementation per platform: file_system_posix.cpp and file_system_windows.cpp.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "failure_kind.h"

namespace glyphary {

// Paths are narrow strings: the file system's own bytes on Linux, UTF-8 on Windows, where the file
// calls take them as wide characters so that any name opens whatever the ANSI code page. The system's
// reasons are in the same form. Errors are errno values; 0 is none.

// `path` as the standard library's file calls take it.
std::filesystem::path NativePath(const std::string& path);

// std::fopen of a path in that form.
std::FILE* OpenFile(const std::string& path, const char* mode);

// `path` opened only to read ("rb", not inherited by child programs), null with errno set when that
// fails. Opening a named pipe would wait for a writer, so the open does not wait: the caller refuses
// what is not a regular file by its status.
std::FILE* OpenFileToRead(const std::string& path);

// The system's reason for `error`: strerror's text in the locale's encoding; on Windows the system's
// message in the user's language, as UTF-8.
std::string SystemReason(int error);

// The kind of `error`: of the errno value on POSIX systems, of the Windows error code that the C
// library turned into it on Windows.
FailureKind KindOfError(int error);

struct StreamCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// A file opened for update in place, or why not.
struct UpdateStream {
    Stream File;
    bool Busy = false;  // another program has the file open in a way that keeps writers out
    std::string Error;  // the system's reason when File is null
    FailureKind Kind = FailureKind::None;
};

// Opens an existing file for reading and writing, neither created nor truncated, and not inherited by
// programs started from here. On Windows the open itself keeps every other writer out (a second
// open of this program's included) while others may read: there that is the lock.
UpdateStream OpenForUpdate(const std::string& path);

int DescriptorOf(std::FILE* file);

// What the system says of an open file, or of the file a path names.
struct FileStatus {
    bool Regular = false;  // neither a device, a pipe, a socket nor a folder
    bool Folder = false;
    std::uint64_t Length = 0;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Modified = 0;  // the last change of the file's bytes, in seconds since 1970 (UTC)
};

int StatusOf(int descriptor, FileStatus& status);
int StatusOfPath(const std::string& path, FileStatus& status);

// Whether `first` and `second` name one file (the same file on the same volume, through any link or
// spelling of the path); false when either names nothing that can be looked at.
bool NameTheSameFile(const std::string& first, const std::string& second);

// A write past the file size limit then fails with its error, which the program reports, instead of
// the system ending the program half-way through a file (SIGXFSZ, where there is one). Called once at
// the start of each program.
void ReportWritesPastTheSizeLimit();

// Whether a file's name can be given to another file, or taken away, while it is open. Windows keeps
// an open file from being renamed or deleted; POSIX systems do not.
bool NamesMoveUnderOpenFiles();

struct Transfer {
    std::size_t Count = 0;  // bytes moved before the end of the file or the error
    int Error = 0;          // errno of the failed call, 0 when none failed
};

// One positioned read or write call as the platform makes it: the bytes moved (0 at the end of the
// file), or -1 with errno set.
std::int64_t ReadOnceAt(int descriptor, std::uint8_t* buffer, std::size_t size, std::uint64_t offset);
std::int64_t WriteOnceAt(int descriptor, const std::uint8_t* buffer, std::size_t size, std::uint64_t offset);

// The two below are written out here so that they are built into their callers: a read is then one
// call that returns straight to the caller's loop over the blocks, which costs less than a return
// through one more function after every system call.

// One positioned read of `size` bytes at `offset`, repeated for the rest after a short read or an
// interruption. Fewer than `size` bytes without an error means the file ended.
inline Transfer ReadAt(int descriptor, std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    Transfer done;
    while (done.Count < size) {
        const std::int64_t got =
            ReadOnceAt(descriptor, buffer + done.Count, size - done.Count, offset + done.Count);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            done.Error = errno;
            return done;
        }
        if (got == 0) {
            return done;
        }
        done.Count += static_cast<std::size_t>(got);
    }
    return done;
}

// One positioned write of `size` bytes at `offset`, repeated for the rest after a short write or an
// interruption. Gives 0 when every byte went out, else the reason.
inline int WriteAt(int descriptor, const std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    std::size_t written = 0;
    while (written < size) {
        const std::int64_t put = WriteOnceAt(descriptor, buffer + written, size - written, offset + written);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (put == 0) {
            return EIO;  // a regular file that takes nothing and says nothing
        }
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

// Has the system put the file's bytes on disk; 0 or the reason.
int SyncToDisk(int descriptor);

enum class LockOutcome { Held, Unsupported, Busy, Failed };

// A write lock over the whole file for as long as the file is open, which the programs that lock
// files see, a second connection in this same program included; `error` is the reason when it is
// not Held.
LockOutcome LockWholeFile(int descriptor, int& error);

// Whether another program holds the open file for editing, with a write lock of either kind that
// LockWholeFile takes. Asks by taking read locks of both kinds, which keep writers out for as long as
// the file stays open. On Windows, where the editing program's open keeps other writers out but no
// lock is left to find, whether any open of the file has the right to write it: a second open that
// shares reading only is then refused.
bool HeldByAnotherWriter(int descriptor);

// Takes the file back to `length` when it is longer: only the zeros a save added go again, nothing
// of the file's own bytes.
void TrimTo(int descriptor, std::uint64_t length);

// Makes the file at least `end` bytes long and has the file system set aside room for every byte
// from `start` to `end`, holes inside the file included where it can, so that no block's write can
// fail for want of room or for the file size limit. Gives 0, or the reason (EFBIG for a file size
// limit below `end`); on failure the length is as it was. On Windows a short file is lengthened by
// writing its zeros; a file not marked sparse has no holes there.
int MakeRoomFor(int descriptor, std::uint64_t length, std::uint64_t start, std::uint64_t end);

// Running out of room or into a limit (no space, a quota, the file size limit).
bool IsNoRoom(int error);

// What overwriting the file's bytes in [start, end) in place asks of its file system.
struct OverwriteRoom {
    int Error = 0;  // the reason when the file system could not be asked; the rest is unknown then
    // An overwrite takes new room instead of the old: the file system copies on write (btrfs, ZFS,
    // bcachefs), or the range shares its extents with another file, as a clone's backup does.
    bool NeedsNewRoom = false;
    std::uint64_t Unit = 0;  // the file system's block, of which an overwrite takes whole ones
    std::uint64_t Free = 0;  // bytes that this program may still take
};

// Asks the file system of `descriptor`, allocating nothing. On Windows an overwrite never needs new
// room (NeedsNewRoom false).
OverwriteRoom RoomForOverwrite(int descriptor, std::uint64_t start, std::uint64_t end);

enum class BackupOutcome { Made, Existed, Failed };

// Copies the first `length` bytes of the file behind `descriptor` to a new file `backupPath`, with
// `syncToDisk` on disk before this returns. Nothing that has the name already is replaced or followed
// (Existed). The copy is written under no name or a temporary one beside it and named only when it
// is whole: by a link, or where the file system has none (FAT, exFAT) by a rename or a move that
// replaces nothing. Where it has neither, the name is taken by an exclusive create and the copy
// written into it in order from its first byte, its last byte only once the rest is on disk: a copy
// cut short is shorter than the file and holds only its first bytes. A failure removes what was
// made. `chunk` is the copy's buffer; `error` the reason when Failed.
BackupOutcome CopyToBackup(int descriptor, std::uint64_t length, const std::string& backupPath,
                           bool syncToDisk, std::vector<std::uint8_t>& chunk, int& error);

// Every byte of the file `path` (of whatever kind: a pipe, a device) or of standard input, read once
// from its start (from where it stands, for standard input). Gives 0, EFBIG when there is more than
// `limit` bytes (`bytes` holds the first ones then), or the reason.
int ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes);
int ReadStandardInput(std::size_t limit, std::string& bytes);

// Writes `bytes` to standard output and flushes it; 0 or the reason. Alike on every platform (Windows'
// standard output is put in binary mode by the program), so written out here.
inline int WriteStandardOutput(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        const int error = errno;
        std::clearerr(stdout);
        return error != 0 ? error : EIO;
    }
    return std::fflush(stdout) == 0 ? 0 : errno;
}

// Makes `path` hold `bytes`, so that no failure leaves a file cut short there or harms the file that
// had the name: the bytes go into a new file in the same folder, on disk before it takes the name
// (over the old file, or through a symbolic link, over the file it leads to). The new file keeps the
// old one's permission bits, else gets the usual ones of a new file. A device or a pipe of that name
// is written straight, as standard output is; a folder or a file that may not be written is refused.
// Gives 0, or the reason as errno and as the system's text in `reason`.
int ReplaceFileWith(const std::string& path, std::string_view bytes, std::string& reason);

// A file outside the user's files for a library that opens files only by name (gettext's): an
// anonymous file in memory where the system has one, else a temporary file (with a name in the
// temporary folder on Windows, without one elsewhere); gone with the object.
class ScratchFile {
public:
    ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ScratchFile(ScratchFile&&) = delete;
    ScratchFile& operator=(ScratchFile&&) = delete;
    ~ScratchFile();

    // Why the file could not be made; 0 when it was.
    int Error() const { return Failure; }
    // The name the library opens it by.
    const std::string& Name() const { return LibraryName; }
    // The file holds `bytes` and nothing else; 0 or the reason.
    int Put(std::string_view bytes);
    // Everything the file holds now, whoever wrote it; 0 or the reason.
    int Take(std::string& bytes) const;

private:
    int Failure = 0;
    std::string LibraryName;
    int Descriptor = -1;             // the open file, where it stays open
    std::FILE* Temporary = nullptr;  // tmpfile's stream, when it stands in for the anonymous file
    std::filesystem::path Named;     // the temporary file's own path, where it has one
};

}  // namespace glyphary
