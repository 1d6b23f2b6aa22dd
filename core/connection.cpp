// SPDX-License-Identifier: GPL-3.0-or-later
// The connection to a game executable: open for update under a lock, load every block, write them back
// after checking that the file is still the one loaded, close.
#include "connection.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif
#endif

namespace glyphary {

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

#ifdef _WIN32
std::wstring WideOfUtf8(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    }
    return wide;
}

std::string Utf8OfWide(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    }
    return utf8;
}

// The system's own message for a Windows error code, in the user's language and as UTF-8 (the
// narrow form of the message would be in the ANSI code page), without its closing line break.
// `fallback` gives the C library's text where the system has none.
std::string WindowsReason(DWORD code, int fallback) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (length > 0 && text != nullptr) {
        DWORD end = length;
        while (end > 0 && (text[end - 1] == L'\r' || text[end - 1] == L'\n' || text[end - 1] == L' ')) {
            --end;
        }
        reason = Utf8OfWide(text, static_cast<int>(end));
    }
    LocalFree(text);
    return reason.empty() ? std::string(std::strerror(fallback)) : reason;
}

// The Windows error codes that the C library turns into these errno values, for the system's message.
constexpr std::array<std::pair<int, DWORD>, 12> WindowsCodes = {{
    {EACCES, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EEXIST, ERROR_FILE_EXISTS},
    {ENOSPC, ERROR_DISK_FULL},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EBADF, ERROR_INVALID_HANDLE},
    {EBUSY, ERROR_BUSY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EROFS, ERROR_WRITE_PROTECT},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EIO, ERROR_GEN_FAILURE},
}};

DWORD WindowsCodeOf(int error) {
    for (const auto& [errnoValue, code] : WindowsCodes) {
        if (errnoValue == error) {
            return code;
        }
    }
    return ERROR_SUCCESS;
}
#endif

// The system's reason for `error` (an errno value): strerror's text in the locale's encoding; on
// Windows the system's message in the user's language, as UTF-8.
std::string SystemReason(int error) {
#ifdef _WIN32
    if (const DWORD code = WindowsCodeOf(error); code != ERROR_SUCCESS) {
        return WindowsReason(code, error);
    }
#endif
    return std::strerror(error);
}

// The system's reason for running out of memory, or none when there is no memory even for that.
std::string OutOfMemoryReason() noexcept {
    try {
        return SystemReason(ENOMEM);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// ---- The platform's file calls -------------------------------------------------------------------

#ifdef _WIN32
using FileStatus = struct _stat64;

constexpr const char* UpdateMode = "rb+";

int DescriptorOf(std::FILE* file) {
    return _fileno(file);
}
int StatusOf(int descriptor, FileStatus& status) {
    return _fstat64(descriptor, &status);
}
bool IsRegularFile(const FileStatus& status) {
    return (status.st_mode & _S_IFMT) == _S_IFREG;
}
#else
using FileStatus = struct stat;

// "e": close-on-exec, so that a program started from here inherits neither the file nor its lock.
constexpr const char* UpdateMode = "rb+e";

int DescriptorOf(std::FILE* file) {
    return fileno(file);
}
int StatusOf(int descriptor, FileStatus& status) {
    return fstat(descriptor, &status);
}
bool IsRegularFile(const FileStatus& status) {
    return S_ISREG(status.st_mode);
}
#endif

struct StreamCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

struct Transfer {
    std::size_t Count = 0;  // bytes moved before the end of the file or the error
    int Error = 0;          // errno of the failed call, 0 when none failed
};

// One positioned read of `size` bytes at `offset`, repeated for the rest after a short read or an
// interruption. Fewer than `size` bytes without an error means the file ended.
Transfer ReadAt(int descriptor, std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    Transfer done;
    while (done.Count < size) {
        const std::uint64_t at = offset + done.Count;
#ifdef _WIN32
        // No positioned read here: a seek and a read on the descriptor, which nothing else moves.
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size - done.Count, INT_MAX));
        if (_lseeki64(descriptor, static_cast<__int64>(at), SEEK_SET) < 0) {
            done.Error = errno;
            return done;
        }
        const int got = _read(descriptor, buffer + done.Count, chunk);
#else
        const ssize_t got = pread(descriptor, buffer + done.Count, size - done.Count, static_cast<off_t>(at));
#endif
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
int WriteAt(int descriptor, const std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    std::size_t written = 0;
    while (written < size) {
        const std::uint64_t at = offset + written;
#ifdef _WIN32
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size - written, INT_MAX));
        if (_lseeki64(descriptor, static_cast<__int64>(at), SEEK_SET) < 0) {
            return errno;
        }
        const int put = _write(descriptor, buffer + written, chunk);
#else
        const ssize_t put = pwrite(descriptor, buffer + written, size - written, static_cast<off_t>(at));
#endif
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

int SyncToDisk(int descriptor) {
#ifdef _WIN32
    return _commit(descriptor) == 0 ? 0 : errno;
#else
    return fsync(descriptor) == 0 ? 0 : errno;
#endif
}

enum class LockOutcome { Held, Unsupported, Busy, Failed };

#ifndef _WIN32
LockOutcome FlockOutcome(int error) {
    if (error == EWOULDBLOCK || error == EAGAIN) {
        return LockOutcome::Busy;
    }
    if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP) {
        return LockOutcome::Unsupported;
    }
    return LockOutcome::Failed;
}
#endif

// A write lock over the whole file, owned by the open file itself (not by the process), so that it
// lasts exactly as long as the stream and conflicts with the locks other programs take with
// fcntl or lockf, a second connection in this same program included; and a whole-file lock of the
// other kind (flock), which those locks do not see, for the programs that guard a file with that.
LockOutcome LockWholeFile(int descriptor, int& error) {
#if defined(F_OFD_SETLK)
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        const LockOutcome outcome = FlockOutcome(error);
        if (outcome != LockOutcome::Unsupported) {
            return outcome;
        }
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however long it grows
    if (fcntl(descriptor, F_OFD_SETLK, &lock) == 0) {
        return LockOutcome::Held;
    }
    error = errno;
    if (error == EAGAIN || error == EACCES) {
        return LockOutcome::Busy;
    }
    if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP) {
        return LockOutcome::Unsupported;
    }
    return LockOutcome::Failed;
#elif defined(_WIN32)
    // The file was opened with a share mode that denies writing to every other open, this program's
    // own included, for as long as the handle lasts: that is the lock.
    (void)descriptor;
    error = 0;
    return LockOutcome::Held;
#else
    // Locks owned by the open file do not exist here; a lock owned by the process would be dropped
    // by any close of the same file in the process, so none is taken.
    (void)descriptor;
    error = 0;
    return LockOutcome::Unsupported;
#endif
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
    bool Unlocked = false;
    std::uint64_t Length = 0;
};

OpenedFile OpenForUpdate(const std::string& path) {
    OpenedFile opened;
#ifdef _WIN32
    // The wide-character open takes any name (the narrow one goes through the ANSI code page), and
    // its share mode lets others read the file but keeps every other writer out while connected.
    // The file must exist and is neither created nor truncated.
    const HANDLE handle = CreateFileW(WideOfUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Another program has the file open for writing, or denies sharing it; a folder or a missing
        // right gives ERROR_ACCESS_DENIED instead.
        const bool busy = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
        opened.Failure = busy ? ConnectFailure::Locked : ConnectFailure::OpenFailed;
        opened.Error = WindowsReason(code, busy ? EBUSY : EACCES);
        return opened;
    }
    const int handleDescriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (handleDescriptor < 0) {
        CloseHandle(handle);
        opened.Failure = ConnectFailure::OpenFailed;
        opened.Error = SystemReason(errno);
        return opened;
    }
    opened.File.reset(_fdopen(handleDescriptor, "rb+"));
    if (!opened.File) {
        const int error = errno;
        _close(handleDescriptor);
        opened.Failure = ConnectFailure::OpenFailed;
        opened.Error = SystemReason(error);
        return opened;
    }
#else
    // "rb+": the file must exist and is neither created nor truncated.
    opened.File.reset(std::fopen(path.c_str(), UpdateMode));
    if (!opened.File) {
        opened.Failure = ConnectFailure::OpenFailed;
        opened.Error = SystemReason(errno);
        return opened;
    }
#endif
    const int descriptor = DescriptorOf(opened.File.get());
    FileStatus status{};
    if (StatusOf(descriptor, status) != 0) {
        opened.Failure = ConnectFailure::OpenFailed;
        opened.Error = SystemReason(errno);
    } else if (!IsRegularFile(status)) {
        opened.Failure = ConnectFailure::NotRegularFile;
    } else {
        opened.Length = static_cast<std::uint64_t>(status.st_size);
        int error = 0;
        switch (LockWholeFile(descriptor, error)) {
            case LockOutcome::Held:
                break;
            case LockOutcome::Unsupported:
                opened.Unlocked = true;
                break;
            case LockOutcome::Busy:
                opened.Failure = ConnectFailure::Locked;
                opened.Error = SystemReason(error);
                break;
            case LockOutcome::Failed:
                opened.Failure = ConnectFailure::OpenFailed;
                opened.Error = SystemReason(error);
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

// Takes the file back to `length` when it is longer: only the zeros a save added go again, nothing
// of the file's own bytes.
void TrimTo(int descriptor, std::uint64_t length) {
    FileStatus status{};
    if (StatusOf(descriptor, status) != 0 || static_cast<std::uint64_t>(status.st_size) <= length) {
        return;
    }
#ifdef _WIN32
    static_cast<void>(_chsize_s(descriptor, static_cast<__int64>(length)));
#else
    static_cast<void>(ftruncate(descriptor, static_cast<off_t>(length)));
#endif
}

// A file size limit below `end`: writing up to there would fail (or, where the signal is not
// ignored, end the program), so nothing is begun.
bool PastSizeLimit(std::uint64_t end) {
#ifdef _WIN32
    (void)end;
    return false;
#else
    rlimit limit{};
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && end > limit.rlim_cur;
#endif
}

// Makes the file at least `end` bytes long and has the file system set aside room for every byte
// from `start` to `end`, holes inside the file included, so that no block's write can fail for want
// of room or for the file size limit. Gives 0, or the reason; on failure the length is as it was.
int MakeRoomFor(int descriptor, std::uint64_t length, std::uint64_t start, std::uint64_t end) {
    if (PastSizeLimit(end)) {
        return EFBIG;
    }
#ifdef _WIN32
    (void)start;
    if (length >= end) {
        return 0;
    }
    return _chsize_s(descriptor, static_cast<__int64>(end));
#else
    int error = 0;
    do {
        error = posix_fallocate(descriptor, static_cast<off_t>(start), static_cast<off_t>(end - start));
    } while (error == EINTR);
    if (error != 0) {
        TrimTo(descriptor, length);
    }
    return error;
#endif
}

enum class BackupOutcome { Made, Existed, Failed };

// Running out of room or into a limit: what stops a save outright, since the blocks would run out too.
bool IsNoRoom(int error) {
#ifdef EDQUOT
    if (error == EDQUOT) {
        return true;
    }
#endif
    return error == ENOSPC || error == EFBIG;
}

constexpr std::size_t CopyChunkSize = std::size_t{1} << 16;

#ifdef _WIN32
// Copies the first `length` bytes of the file behind `descriptor` into a new file `backupPath`.
// An existing file of that name is never replaced; a copy that fails half-way is removed again.
BackupOutcome CopyToBackup(int descriptor, std::uint64_t length, const std::string& backupPath,
                           bool syncToDisk, std::vector<std::uint8_t>& chunk, int& error) {
    const int backup = _wopen(WideOfUtf8(backupPath).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                              _S_IREAD | _S_IWRITE);
    if (backup < 0) {
        if (errno == EEXIST) {
            return BackupOutcome::Existed;
        }
        error = errno;
        return BackupOutcome::Failed;
    }
    int failure = 0;
    for (std::uint64_t at = 0; at < length && failure == 0;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - at));
        const Transfer read = ReadAt(descriptor, chunk.data(), want, at);
        failure = read.Error;
        if (failure == 0 && read.Count == 0) {
            break;  // the file ended early; what there was is copied
        }
        if (failure == 0) {
            failure = WriteAt(backup, chunk.data(), read.Count, at);
            at += read.Count;
        }
    }
    if (failure == 0 && syncToDisk) {
        failure = SyncToDisk(backup);
    }
    if (_close(backup) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure != 0) {
        _wunlink(WideOfUtf8(backupPath).c_str());
        error = failure;
        return BackupOutcome::Failed;
    }
    return BackupOutcome::Made;
}
#else
// A descriptor closed when it goes; a file that only has a name while it is being written is
// removed with it, unless it was kept.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (Descriptor >= 0) {
            close(Descriptor);
        }
        if (!Name.empty()) {
            unlink(Name.c_str());
        }
    }
    // Closes the descriptor; gives 0 or the reason.
    int Close() {
        const int descriptor = std::exchange(Descriptor, -1);
        return close(descriptor) == 0 ? 0 : errno;
    }

    int Descriptor = -1;
    std::string Name;  // empty for a file that has no name
};

// Copies bytes [from, to) of `source` into `target` at the same place: by the file system itself
// where it can, else through `chunk`. Gives 0 or the reason; a source that ends early ends the copy.
int CopyRange(int source, int target, std::uint64_t from, std::uint64_t to, std::vector<std::uint8_t>& chunk,
              bool& systemCopy) {
    std::uint64_t at = from;
    while (systemCopy && at < to) {
        auto in = static_cast<off_t>(at);
        auto out = static_cast<off_t>(at);
        const ssize_t copied =
            copy_file_range(source, &in, target, &out, static_cast<std::size_t>(to - at), 0);
        if (copied < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
                return errno;
            }
            systemCopy = false;  // not between these files: the rest goes through the buffer
        } else if (copied == 0) {
            return 0;
        } else {
            at += static_cast<std::uint64_t>(copied);
        }
    }
    while (at < to) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), to - at));
        const Transfer read = ReadAt(source, chunk.data(), want, at);
        if (read.Error != 0) {
            return read.Error;
        }
        if (read.Count == 0) {
            return 0;
        }
        if (const int error = WriteAt(target, chunk.data(), read.Count, at); error != 0) {
            return error;
        }
        at += read.Count;
    }
    return 0;
}

// The first `length` bytes of `source` into the empty file `target`, holes left as holes: a clone of
// the whole file where the file system shares its extents, else only the stretches that hold data.
int CopyContents(int source, int target, std::uint64_t length, std::vector<std::uint8_t>& chunk) {
#ifdef FICLONE
    if (ioctl(target, FICLONE, source) == 0) {
        // The clone has the file's whole length, which the room check may have added to.
        return ftruncate(target, static_cast<off_t>(length)) == 0 ? 0 : errno;
    }
#endif
    if (ftruncate(target, static_cast<off_t>(length)) != 0) {
        return errno;
    }
    bool systemCopy = true;
    for (std::uint64_t at = 0; at < length;) {
        std::uint64_t data = at;
        std::uint64_t hole = length;
        const off_t dataAt = lseek(source, static_cast<off_t>(at), SEEK_DATA);
        if (dataAt < 0 && errno == ENXIO) {
            return 0;  // nothing but a hole up to the end
        }
        if (dataAt >= 0) {
            data = static_cast<std::uint64_t>(dataAt);
            const off_t holeAt = lseek(source, dataAt, SEEK_HOLE);
            hole = holeAt >= 0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(holeAt), length) : length;
        }
        if (data >= length) {
            return 0;
        }
        if (const int error = CopyRange(source, target, data, hole, chunk, systemCopy); error != 0) {
            return error;
        }
        at = hole;
    }
    return 0;
}

// The folder part of `path`: everything before its last '/', "/" for a file in the root, "." for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives the unnamed (or temporarily named) `file` the name `backupPath`, which is never replaced:
// the call fails with EEXIST when anything has that name, a link included, and never follows it.
int NameBackup(TemporaryFile& file, const std::string& backupPath) {
    if (!file.Name.empty()) {
        return link(file.Name.c_str(), backupPath.c_str()) == 0 ? 0 : errno;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(file.Descriptor);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, backupPath.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    const int error = errno;
    if (error == EEXIST) {
        return error;
    }
    return linkat(file.Descriptor, "", AT_FDCWD, backupPath.c_str(), AT_EMPTY_PATH) == 0 ? 0 : error;
}

// Copies the first `length` bytes of the file behind `descriptor` to `backupPath`, through a file of
// no name (or a temporary name beside it) that gets the name only when it is whole and, with
// `syncToDisk`, on disk: a copy cut short by a failure, a kill or a power loss never has the name.
// Nothing that has the name already is replaced or followed. `chunk` is the copy's buffer.
BackupOutcome CopyToBackup(int descriptor, std::uint64_t length, const std::string& backupPath,
                           bool syncToDisk, std::vector<std::uint8_t>& chunk, int& error) {
    struct stat existing {};
    if (lstat(backupPath.c_str(), &existing) == 0) {
        return BackupOutcome::Existed;
    }
    if (errno != ENOENT) {
        error = errno;
        return BackupOutcome::Failed;
    }
    if (PastSizeLimit(length)) {
        error = EFBIG;
        return BackupOutcome::Failed;
    }
    FileStatus status{};
    const mode_t mode = StatusOf(descriptor, status) == 0 ? (status.st_mode & 0777) : 0644;
    const std::string folder = FolderOf(backupPath);
    std::string temporaryName = backupPath + ".XXXXXX";
    TemporaryFile file;
#ifdef O_TMPFILE
    file.Descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (file.Descriptor < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error = errno;
        return BackupOutcome::Failed;
    }
#endif
    if (file.Descriptor < 0) {
        file.Descriptor = mkostemp(temporaryName.data(), O_CLOEXEC);
        if (file.Descriptor < 0) {
            error = errno;
            return BackupOutcome::Failed;
        }
        file.Name = std::move(temporaryName);
        if (fchmod(file.Descriptor, mode) != 0) {
            error = errno;
            return BackupOutcome::Failed;
        }
    }
    error = CopyContents(descriptor, file.Descriptor, length, chunk);
    if (error == 0 && syncToDisk) {
        error = SyncToDisk(file.Descriptor);
    }
    bool named = false;
    if (error == 0) {
        error = NameBackup(file, backupPath);
        if (error == EEXIST) {
            return BackupOutcome::Existed;  // made by another program meanwhile; theirs stays
        }
        named = error == 0;
    }
    if (const int closed = file.Close(); error == 0) {
        error = closed;
    }
    if (error != 0) {
        if (named) {
            unlink(backupPath.c_str());  // named, but not closed cleanly: not trusted as whole
        }
        return BackupOutcome::Failed;
    }
    if (syncToDisk) {
        // The new name on disk too. The copy is whole and named already; a folder that cannot be
        // synced costs only the name's survival of a power loss, so its result does not undo the copy.
        const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderDescriptor >= 0) {
            static_cast<void>(fsync(folderDescriptor));
            close(folderDescriptor);
        }
    }
    return BackupOutcome::Made;
}
#endif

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
        return result;
    }
}

ConnectResult GameConnection::ConnectInPlace(const std::string& path, GameEdition edition) {
    ConnectResult result;
    result.Edition = edition;
    if (GameFile != nullptr) {
        result.Failure = ConnectFailure::AlreadyConnected;
        result.Error = SystemReason(EBUSY);
        return result;
    }
    OpenedFile opened = OpenForUpdate(path);
    if (opened.Failure != ConnectFailure::None) {
        result.Failure = opened.Failure;
        result.Error = std::move(opened.Error);
        return result;
    }
    result.Unlocked = opened.Unlocked;
    const int descriptor = DescriptorOf(opened.File.get());

    // The image and the copy of the disk are filled in place, in the storage of an earlier connection
    // where there is one: nothing reads them before the connection is complete, and an allocation
    // that fails leaves no block and closes the stream on the way out. Every block's bytes are read
    // or else zeroed.
    Image.LayOut(edition);
    DiskCopy.resize(Image.Bytes().size());
    DiskCopyStart = Image.Start();
    UnreadRecords.clear();
    UnreadRecords.reserve(BlockRowCount);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const TextBlock& block = Image.Blocks()[row];
        const Transfer read = ReadAt(descriptor, block.Data, block.Size, block.FileOffset);
        // What was read before the end of the file or the error stays; the rest is zero.
        std::fill(block.Data + read.Count, block.Data + block.Size, std::uint8_t{0});
        if (read.Error != 0) {
            if (result.ReadError.empty()) {
                result.ReadError = SystemReason(read.Error);
            }
            UnreadRecords.push_back(static_cast<int>(row));
        } else if (read.Count < block.Size) {
            ++result.ShortRecords;
        }
        if (block.Size > 0) {
            result.ZeroEndedBlocks += block.Data[block.Size - 1] == 0 ? 1U : 0U;
            // What is on disk, as the save will compare it, copied while the bytes are still at hand.
            std::copy_n(block.Data, block.Size, DiskCopy.begin() + (block.FileOffset - DiskCopyStart));
        }
    }
    result.UnreadRecords = UnreadRecords;
    FilePath = path;
    DiskLength = opened.Length;
    BackupDone = false;
    GameFile = opened.File.release();
    CurrentEdition = edition;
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
    result.BackupError = SystemReason(error);
    if (IsNoRoom(error)) {
        result.Failure = SaveFailure::BackupNoRoom;
        result.Error = result.BackupError;
        return false;
    }
    if (!questions.SaveWithoutBackup(backupPath, result.BackupError)) {
        result.Failure = SaveFailure::BackupDeclined;
        result.Error = result.BackupError;
        return false;
    }
    return true;
}

}  // namespace

SaveResult GameConnection::SaveInPlace(SaveQuestions& questions, bool syncToDisk, BackupMode backup) {
    SaveResult result;
    if (GameFile == nullptr) {
        result.Failure = SaveFailure::NotConnected;
        result.Error = SystemReason(EBADF);
        return result;
    }
    result.Error.reserve(ReasonCapacity);
    result.WrittenRecords.reserve(static_cast<std::size_t>(BlockCount()));
    result.PartlyWrittenRecords.reserve(static_cast<std::size_t>(BlockCount()));
    result.UnreadRecords = UnreadRecords;
    const auto unread = [this](int record) {
        return std::binary_search(UnreadRecords.begin(), UnreadRecords.end(), record);
    };
    int descriptor = DescriptorOf(GameFile);
    Stream replacement;
    FileStatus status{};

#ifndef _WIN32
    // The name may have been given to another file since connecting (a copy put in its place, a
    // rename over it), or taken away; the blocks belong to the file the user knows by that name.
    // Windows keeps an open file from being renamed or deleted, so there the name cannot move.
    struct stat named {};
    if (stat(FilePath.c_str(), &named) != 0) {
        result.Failure = SaveFailure::FileGone;
        result.Error = SystemReason(errno);
        return result;
    }
    if (StatusOf(descriptor, status) != 0) {
        result.Failure = SaveFailure::Check;
        result.Error = SystemReason(errno);
        return result;
    }
    if (named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
        if (!questions.WriteIntoReplacedFile(FilePath)) {
            result.Failure = SaveFailure::ReplacedDeclined;
            return result;
        }
        OpenedFile opened = OpenForUpdate(FilePath);
        if (opened.Failure != ConnectFailure::None) {
            result.Failure = SaveFailure::ReplacedOpenFailed;
            result.ReplacedRefusal = opened.Failure;
            result.Error = std::move(opened.Error);
            return result;
        }
        replacement = std::move(opened.File);
        descriptor = DescriptorOf(replacement.get());
        status = FileStatus{};
        if (StatusOf(descriptor, status) != 0) {
            result.Failure = SaveFailure::Check;
            result.Error = SystemReason(errno);
            return result;
        }
    }
#else
    if (StatusOf(descriptor, status) != 0) {
        result.Failure = SaveFailure::Check;
        result.Error = SystemReason(errno);
        return result;
    }
#endif

    // The blocks on disk against this connection's copy of the disk: another program's changes are
    // overwritten only when the user says so. Past the end of the file a block reads as zeros, as
    // it does when loading. Records that could not be read at connecting are no one's change.
    const auto length = static_cast<std::uint64_t>(status.st_size);
    ReadBack.resize(DiskCopy.size());
    const Transfer read = ReadAt(descriptor, ReadBack.data(), ReadBack.size(), DiskCopyStart);
    if (read.Error != 0) {
        result.Failure = SaveFailure::Check;
        result.Error = SystemReason(read.Error);
        return result;
    }
    std::fill(ReadBack.begin() + static_cast<std::ptrdiff_t>(read.Count), ReadBack.end(), std::uint8_t{0});
    const std::vector<std::uint8_t>& onDisk = ReadBack;
    for (int i = 0; i < BlockCount(); ++i) {
        const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
        const std::size_t at = block.FileOffset - DiskCopyStart;
        if (!unread(i) &&
            !std::equal(onDisk.data() + at, onDisk.data() + at + block.Size, DiskCopy.data() + at)) {
            result.ChangedRecords.push_back(i);
        }
    }
    result.FileShorter = length < DiskLength;
    if ((!result.ChangedRecords.empty() || result.FileShorter) &&
        !questions.OverwriteChangedFile(result.ChangedRecords, result.FileShorter)) {
        result.Failure = SaveFailure::ChangedDeclined;
        return result;
    }
    if (replacement) {
        // From now on the connection is to the file that has the name; the old one is let go.
        std::fclose(GameFile);
        GameFile = replacement.release();
    }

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
        result.Error = SystemReason(error);
        return result;
    }

    if (backupDue && !BackUp(descriptor, length, backupPath, syncToDisk, chunk, questions, result)) {
        return result;
    }
    BackupDone = true;
    lengthBack.Dismiss();

    WriteEveryBlock(descriptor, length, syncToDisk, result);
    return result;
}

void GameConnection::WriteEveryBlock(int descriptor, std::uint64_t length, bool syncToDisk,
                                     SaveResult& result) {
    const auto unread = [this](int record) {
        return std::binary_search(UnreadRecords.begin(), UnreadRecords.end(), record);
    };
    const std::uint64_t end = DiskCopyStart + DiskCopy.size();
    // From here on nothing allocates: what a failure reports was reserved above.
    int failed = -1;
    int failure = 0;
    for (int i = 0; i < BlockCount() && failed < 0; ++i) {
        const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
        if (!unread(i)) {
            failure = WriteAt(descriptor, block.Data, block.Size, block.FileOffset);
            failed = failure != 0 ? i : -1;
        }
    }
    if (failed >= 0) {
        result.Failure = SaveFailure::Write;
        result.FailedRecord = failed;
        result.Error = std::strerror(failure);
        // Every block up to the failed one goes back as it was on disk before this save.
        bool restored = true;
        for (int i = 0; i <= failed; ++i) {
            const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
            if (!unread(i) && WriteAt(descriptor, ReadBack.data() + (block.FileOffset - DiskCopyStart),
                                      block.Size, block.FileOffset) != 0) {
                restored = false;
            }
        }
        if (restored) {
            TrimTo(descriptor, length);
            restored = !syncToDisk || SyncToDisk(descriptor) == 0;
        }
        // What the disk holds now is what the next save compares with, and what the report names.
        std::fill(DiskCopy.begin(), DiskCopy.end(), std::uint8_t{0});
        ReadAt(descriptor, DiskCopy.data(), DiskCopy.size(), DiskCopyStart);
        if (FileStatus status{}; StatusOf(descriptor, status) == 0) {
            DiskLength = static_cast<std::uint64_t>(status.st_size);
        }
        result.Restored = restored && DiskLength == length &&
                          std::equal(DiskCopy.begin(), DiskCopy.end(), ReadBack.begin());
        for (int i = 0; i <= failed && !result.Restored; ++i) {
            const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
            const std::size_t at = block.FileOffset - DiskCopyStart;
            const std::uint8_t* now = DiskCopy.data() + at;
            if (unread(i)) {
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
    for (int i = 0; i < BlockCount(); ++i) {
        const TextBlock& block = Image.Blocks()[static_cast<std::size_t>(i)];
        if (!unread(i)) {
            std::copy_n(block.Data, block.Size, DiskCopy.begin() + (block.FileOffset - DiskCopyStart));
            result.WrittenRecords.push_back(i);
        }
    }
    DiskLength = std::max(length, end);

    if (syncToDisk) {
        if (const int error = SyncToDisk(descriptor); error != 0) {
            result.Failure = SaveFailure::Sync;
            result.Error = std::strerror(error);
            return;
        }
    }
    result.Ok = true;
}

CloseResult GameConnection::DisconnectGameFile() {
    CloseResult result;
    if (GameFile == nullptr) {
        return result;
    }
    if (std::fclose(GameFile) != 0) {
        result.Ok = false;
        result.Error = SystemReason(errno);
    }
    GameFile = nullptr;
    FilePath.clear();
    Image.Clear();
    return result;
}

std::filesystem::path NativePath(const std::string& path) {
#ifdef _WIN32
    const std::wstring wide = WideOfUtf8(path);
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(path);
#endif
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(WideOfUtf8(path).c_str(), WideOfUtf8(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

BlockBuffer GameConnection::BlockOnDisk(std::size_t record) const {
    if (record >= Image.Blocks().size()) {
        return BlockBuffer();
    }
    const TextBlock& block = Image.Blocks()[record];
    const std::span<const std::uint8_t> bytes(DiskCopy.data() + (block.FileOffset - DiskCopyStart),
                                              block.Size);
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
