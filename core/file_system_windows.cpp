// SPDX-License-Identifier: GPL-3.0-or-later
// The file calls on Windows: wide-character paths, a share mode that keeps other writers out, the
// system's messages as UTF-8, seeks with reads and writes on the stream's descriptor, files replaced
// by a move, a backup named by a move that replaces nothing.
#include "file_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace glyphary {

namespace {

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

FileStatus StatusFrom(const struct _stat64& status) {
    FileStatus facts;
    facts.Regular = (status.st_mode & _S_IFMT) == _S_IFREG;
    facts.Folder = (status.st_mode & _S_IFMT) == _S_IFDIR;
    facts.Length = static_cast<std::uint64_t>(status.st_size);
    facts.Device = static_cast<std::uint64_t>(status.st_dev);
    facts.Inode = static_cast<std::uint64_t>(status.st_ino);
    facts.Modified = static_cast<std::int64_t>(status.st_mtime);
    return facts;
}

FailureKind KindOfCode(DWORD code) {
    switch (code) {
        case ERROR_SUCCESS:
            return FailureKind::None;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return FailureKind::NoSuchFile;
        case ERROR_ACCESS_DENIED:
            return FailureKind::AccessDenied;
        case ERROR_WRITE_PROTECT:
            return FailureKind::ReadOnlyFileSystem;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FailureKind::NoSpace;
        case ERROR_FILE_TOO_LARGE:
            return FailureKind::FileTooLarge;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
            return FailureKind::Busy;
        case ERROR_GEN_FAILURE:
        case ERROR_IO_DEVICE:
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
            return FailureKind::InputOutput;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return FailureKind::OutOfMemory;
        default:
            return FailureKind::Other;
    }
}

DWORD WindowsCodeOf(int error) {
    for (const auto& [errnoValue, code] : WindowsCodes) {
        if (errnoValue == error) {
            return code;
        }
    }
    return ERROR_SUCCESS;
}

// Every byte from `descriptor` into `bytes`, by plain reads from where it stands.
int ReadAll(int descriptor, std::size_t limit, std::string& bytes) {
    bytes.clear();
    std::vector<char> chunk(std::size_t{1} << 16);
    while (true) {
        const int got = _read(descriptor, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        const auto count = static_cast<std::size_t>(got);
        if (bytes.size() + count > limit) {
            bytes.append(chunk.data(), limit - bytes.size());
            return EFBIG;
        }
        bytes.append(chunk.data(), count);
    }
}

// A handle that only asks about the file (no right to read or write it), beside any other open.
HANDLE OpenToAsk(const std::string& path) {
    return CreateFileW(WideOfUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Every byte of `bytes` into `file`, which is then closed; 0 or the errno (also for a null `file`,
// whose open failed).
int WriteAndClose(std::FILE* file, std::string_view bytes) {
    if (file == nullptr) {
        return errno;
    }
    int error = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : errno;
    if (std::fclose(file) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// Every byte of `bytes` into the device or pipe `path`, written straight; 0 or the errno.
int WriteStraight(const std::string& path, std::string_view bytes) {
    return WriteAndClose(OpenFile(path, "wb"), bytes);
}

// `bytes` into a new file beside `path`, on disk, then moved over whatever has the name. Gives the
// errno and the system's text.
int WriteAndMove(const std::string& path, std::string_view bytes, std::string& reason) {
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; descriptor < 0; ++attempt) {
        temporary = path + ".new-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        descriptor = _wopen(WideOfUtf8(temporary).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                            _S_IREAD | _S_IWRITE);
        if (descriptor < 0 && (errno != EEXIST || attempt >= 100)) {
            const int error = errno;
            reason = SystemReason(error);
            return error;
        }
    }
    int error = WriteAt(descriptor, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0);
    if (error == 0) {
        error = SyncToDisk(descriptor);
    }
    if (_close(descriptor) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && MoveFileExW(WideOfUtf8(temporary).c_str(), WideOfUtf8(path).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD code = GetLastError();
        _wunlink(WideOfUtf8(temporary).c_str());
        error = KindOfCode(code) == FailureKind::Busy ? EBUSY : EACCES;
        reason = WindowsReason(code, error);
        return error;
    }
    if (error != 0) {
        _wunlink(WideOfUtf8(temporary).c_str());
        reason = SystemReason(error);
    }
    return error;
}

}  // namespace

std::filesystem::path NativePath(const std::string& path) {
    return std::filesystem::path(WideOfUtf8(path));
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(WideOfUtf8(path).c_str(), WideOfUtf8(mode).c_str());
}

std::FILE* OpenFileToRead(const std::string& path) {
    // No named pipe lies among the files here, so a plain read-only open will do.
    return OpenFile(path, "rb");
}

std::string SystemReason(int error) {
    if (const DWORD code = WindowsCodeOf(error); code != ERROR_SUCCESS) {
        return WindowsReason(code, error);
    }
    return std::strerror(error);
}

FailureKind KindOfError(int error) {
    if (const DWORD code = WindowsCodeOf(error); code != ERROR_SUCCESS) {
        return KindOfCode(code);
    }
    if (error == 0) {
        return FailureKind::None;
    }
    // The C library's own failures that no Windows error code stands behind.
    return error == EFBIG ? FailureKind::FileTooLarge : FailureKind::Other;
}

UpdateStream OpenForUpdate(const std::string& path) {
    UpdateStream opened;
    // The wide-character open takes any name (the narrow one goes through the ANSI code page), and
    // its share mode lets others read the file but keeps every other writer out while connected.
    const HANDLE handle = CreateFileW(WideOfUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Another program has the file open for writing, or denies sharing it; a folder or a missing
        // right gives ERROR_ACCESS_DENIED instead.
        opened.Busy = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
        opened.Error = WindowsReason(code, opened.Busy ? EBUSY : EACCES);
        opened.Kind = KindOfCode(code);
        return opened;
    }
    const int handleDescriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (handleDescriptor < 0) {
        const int error = errno;
        CloseHandle(handle);
        opened.Error = SystemReason(error);
        opened.Kind = KindOfError(error);
        return opened;
    }
    opened.File.reset(_fdopen(handleDescriptor, "rb+"));
    if (!opened.File) {
        const int error = errno;
        _close(handleDescriptor);
        opened.Error = SystemReason(error);
        opened.Kind = KindOfError(error);
    }
    return opened;
}

int DescriptorOf(std::FILE* file) {
    return _fileno(file);
}

int StatusOf(int descriptor, FileStatus& status) {
    struct _stat64 facts {};
    if (_fstat64(descriptor, &facts) != 0) {
        return errno;
    }
    status = StatusFrom(facts);
    return 0;
}

int StatusOfPath(const std::string& path, FileStatus& status) {
    struct _stat64 facts {};
    if (_wstat64(WideOfUtf8(path).c_str(), &facts) != 0) {
        return errno;
    }
    status = StatusFrom(facts);
    return 0;
}

// Windows has no signal for the size limit: a write past it fails with its error as it is.
void ReportWritesPastTheSizeLimit() {}

bool NamesMoveUnderOpenFiles() {
    return false;
}

// By the volume's serial number and the file's index on it: _wstat64 gives no inode here.
bool NameTheSameFile(const std::string& first, const std::string& second) {
    const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& facts) {
        const HANDLE handle = OpenToAsk(path);
        if (handle == INVALID_HANDLE_VALUE) {
            return false;
        }
        const bool known = GetFileInformationByHandle(handle, &facts) != 0;
        CloseHandle(handle);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    return identity(first, one) && identity(second, other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// The editing program's open denies other writers, not readers, and leaves no lock to be found: a
// second open of the same file that lets others read it but not write it is refused with a sharing
// violation exactly while some open has the right to write it (this one has not; deleting is let be).
bool HeldByAnotherWriter(int descriptor) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const HANDLE probe = ReOpenFile(handle, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0);
    if (probe == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION;
    }
    CloseHandle(probe);
    return false;
}

// No positioned read or write here: a seek and a read or write on the descriptor, which nothing else
// moves; at most INT_MAX bytes a call.
std::int64_t ReadOnceAt(int descriptor, std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    if (_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return -1;
    }
    return _read(descriptor, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

std::int64_t WriteOnceAt(int descriptor, const std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    if (_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return -1;
    }
    return _write(descriptor, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

int SyncToDisk(int descriptor) {
    return _commit(descriptor) == 0 ? 0 : errno;
}

LockOutcome LockWholeFile(int /*descriptor*/, int& error) {
    // The file was opened with a share mode that denies writing to every other open, this program's
    // own included, for as long as the handle lasts: that is the lock.
    error = 0;
    return LockOutcome::Held;
}

void TrimTo(int descriptor, std::uint64_t length) {
    struct _stat64 status {};
    if (_fstat64(descriptor, &status) != 0 || static_cast<std::uint64_t>(status.st_size) <= length) {
        return;
    }
    static_cast<void>(_chsize_s(descriptor, static_cast<__int64>(length)));
}

// Windows has no file size limit. A file that is shorter than `end` is lengthened by writing the
// zeros it gets, so that every file system (FAT, NTFS, and the Linux one under wine, which a plain
// change of length would leave with a hole) has room under every byte of it before the first block
// is written; the room of the bytes it has is its own already, for the file systems here make no
// holes in a file that is not marked sparse.
int MakeRoomFor(int descriptor, std::uint64_t length, std::uint64_t /*start*/, std::uint64_t end) {
    static constexpr std::array<std::uint8_t, 4096> Zeros{};
    for (std::uint64_t at = length; at < end;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(Zeros.size(), end - at));
        if (const int error = WriteAt(descriptor, Zeros.data(), count, at); error != 0) {
            TrimTo(descriptor, length);
            return error;
        }
        at += count;
    }
    return 0;
}

bool IsNoRoom(int error) {
    return error == ENOSPC || error == EFBIG;
}

// NTFS and FAT overwrite a file's bytes where they lie.
OverwriteRoom RoomForOverwrite(int /*descriptor*/, std::uint64_t /*start*/, std::uint64_t /*end*/) {
    return {};
}

// Written under a temporary name beside it, put on disk, then given its name by a move that replaces
// nothing (a copy cut short never has the name); the temporary file is removed when any of it fails,
// and a name taken meanwhile is left to whoever took it (Existed).
BackupOutcome CopyToBackup(int descriptor, std::uint64_t length, const std::string& backupPath,
                           bool syncToDisk, std::vector<std::uint8_t>& chunk, int& error) {
    const std::wstring wideBackup = WideOfUtf8(backupPath);
    if (GetFileAttributesW(wideBackup.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return BackupOutcome::Existed;  // a file, a folder or a link: left as it is, never followed
    }
    std::wstring temporary;
    int backup = -1;
    for (int attempt = 0; backup < 0; ++attempt) {
        temporary = WideOfUtf8(backupPath + ".new-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(attempt));
        backup = _wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (backup < 0 && (errno != EEXIST || attempt >= 100)) {
            error = errno;
            return BackupOutcome::Failed;
        }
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
    BackupOutcome outcome = BackupOutcome::Made;
    if (failure == 0 && MoveFileExW(temporary.c_str(), wideBackup.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
            outcome = BackupOutcome::Existed;
        } else {
            const FailureKind kind = KindOfCode(code);
            failure = kind == FailureKind::NoSpace ? ENOSPC : kind == FailureKind::Busy ? EBUSY : EACCES;
        }
    }
    if (failure != 0 || outcome != BackupOutcome::Made) {
        _wunlink(temporary.c_str());
    }
    if (failure != 0) {
        error = failure;
        return BackupOutcome::Failed;
    }
    return outcome;
}

int ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes) {
    const int descriptor = _wopen(WideOfUtf8(path).c_str(), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        return errno;
    }
    const int error = ReadAll(descriptor, limit, bytes);
    _close(descriptor);
    return error;
}

int ReadStandardInput(std::size_t limit, std::string& bytes) {
    // The bytes as they are: no CR LF turned into LF, no Ctrl-Z taken for the end.
    _setmode(_fileno(stdin), _O_BINARY);
    return ReadAll(_fileno(stdin), limit, bytes);
}

int ReplaceFileWith(const std::string& path, std::string_view bytes, std::string& reason) {
    reason.clear();
    const HANDLE handle = OpenToAsk(path);
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION facts{};
        const bool known = GetFileInformationByHandle(handle, &facts) != 0;
        const DWORD type = GetFileType(handle);
        CloseHandle(handle);
        if (type != FILE_TYPE_DISK) {
            // A device (NUL, CON) or a pipe: nothing there to replace.
            const int error = WriteStraight(path, bytes);
            reason = error != 0 ? SystemReason(error) : std::string();
            return error;
        }
        int error = 0;
        if (known && (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            error = EISDIR;
        } else if (known && (facts.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            error = EACCES;  // a read-only file is not replaced either, though its folder would allow it
        }
        if (error != 0) {
            reason = SystemReason(error);
            return error;
        }
    }
    return WriteAndMove(path, bytes, reason);
}

ScratchFile::ScratchFile() {
    // gettext's library opens the name with the C library's narrow calls, in the ANSI code page: the
    // name is given in that form, and this program's own calls use the wide path.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        Failure = ENOENT;
        return;
    }
    for (int attempt = 0; Named.empty(); ++attempt) {
        const std::filesystem::path path = folder / ("glyphary-" + std::to_string(GetCurrentProcessId()) +
                                                     "-" + std::to_string(attempt) + ".po");
        const int descriptor =
            _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (descriptor >= 0) {
            _close(descriptor);
            Named = path;
        } else if (errno != EEXIST || attempt >= 100) {
            Failure = errno;
            return;
        }
    }
    LibraryName = Named.string();
}

ScratchFile::~ScratchFile() {
    if (!Named.empty()) {
        std::error_code ignored;
        std::filesystem::remove(Named, ignored);
    }
}

int ScratchFile::Put(std::string_view bytes) {
    if (Failure != 0) {
        return Failure;
    }
    return WriteAndClose(_wfopen(Named.c_str(), L"wb"), bytes);
}

int ScratchFile::Take(std::string& bytes) const {
    if (Failure != 0) {
        return Failure;
    }
    const int descriptor = _wopen(Named.c_str(), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        return errno;
    }
    const int error = ReadAll(descriptor, static_cast<std::size_t>(-1), bytes);
    _close(descriptor);
    return error;
}

}  // namespace glyphary
