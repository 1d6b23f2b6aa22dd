// SPDX-License-Identifier: GPL-3.0-or-later
// The connection's file calls on Windows: wide-character paths, a share mode that keeps other writers
// out, the system's messages as UTF-8, and seeks with reads and writes on the stream's descriptor.
#include "file_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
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
    facts.Length = static_cast<std::uint64_t>(status.st_size);
    facts.Device = static_cast<std::uint64_t>(status.st_dev);
    facts.Inode = static_cast<std::uint64_t>(status.st_ino);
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

bool NamesMoveUnderOpenFiles() {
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

// Windows has no file size limit, and a file extended by _chsize_s gets no room set aside for holes.
int MakeRoomFor(int descriptor, std::uint64_t length, std::uint64_t /*start*/, std::uint64_t end) {
    if (length >= end) {
        return 0;
    }
    return _chsize_s(descriptor, static_cast<__int64>(end));
}

bool IsNoRoom(int error) {
    return error == ENOSPC || error == EFBIG;
}

// Written under its final name, never over an existing file, as a plain copy of every byte; a copy
// that fails half-way is removed again.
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

}  // namespace glyphary
