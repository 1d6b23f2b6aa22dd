// SPDX-License-Identifier: GPL-3.0-or-later
// The connection's file calls on Linux and other POSIX systems: descriptors, positioned reads and
// writes, open-file locks, and a backup that has its name only once it is whole.
#include "file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace glyphary {

namespace {

FileStatus StatusFrom(const struct stat& status) {
    FileStatus facts;
    facts.Regular = S_ISREG(status.st_mode);
    facts.Length = static_cast<std::uint64_t>(status.st_size);
    facts.Device = static_cast<std::uint64_t>(status.st_dev);
    facts.Inode = static_cast<std::uint64_t>(status.st_ino);
    return facts;
}

#if defined(F_OFD_SETLK)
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

// A file size limit below `end`: writing up to there would fail (or, where the signal is not
// ignored, end the program), so nothing is begun.
bool PastSizeLimit(std::uint64_t end) {
    rlimit limit{};
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && end > limit.rlim_cur;
}

// A descriptor closed when it goes; a file that only has a name while it is being written is
// removed with it, unless it was kept.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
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

}  // namespace

std::filesystem::path NativePath(const std::string& path) {
    return std::filesystem::path(path);
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

std::FILE* OpenFileToRead(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    std::FILE* file = flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0
                          ? nullptr
                          : ::fdopen(descriptor, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
    }
    return file;
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

FailureKind KindOfError(int error) {
    switch (error) {
        case 0:
            return FailureKind::None;
        case ENOENT:
            return FailureKind::NoSuchFile;
        case EACCES:
            return FailureKind::AccessDenied;
        case EROFS:
            return FailureKind::ReadOnlyFileSystem;
        case ENOSPC:
            return FailureKind::NoSpace;
        case EFBIG:
            return FailureKind::FileTooLarge;
        case EBUSY:
        case ETXTBSY:  // an executable that is running
            return FailureKind::Busy;
        case EIO:
            return FailureKind::InputOutput;
        case ENOMEM:
            return FailureKind::OutOfMemory;
        default:
            return FailureKind::Other;
    }
}

UpdateStream OpenForUpdate(const std::string& path) {
    UpdateStream opened;
    // "e": close-on-exec, so that a program started from here inherits neither the file nor its lock.
    opened.File.reset(std::fopen(path.c_str(), "rb+e"));
    if (!opened.File) {
        const int error = errno;
        opened.Error = SystemReason(error);
        opened.Kind = KindOfError(error);
    }
    return opened;
}

int DescriptorOf(std::FILE* file) {
    return fileno(file);
}

int StatusOf(int descriptor, FileStatus& status) {
    struct stat facts {};
    if (fstat(descriptor, &facts) != 0) {
        return errno;
    }
    status = StatusFrom(facts);
    return 0;
}

int StatusOfPath(const std::string& path, FileStatus& status) {
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0) {
        return errno;
    }
    status = StatusFrom(facts);
    return 0;
}

bool NamesMoveUnderOpenFiles() {
    return true;
}

std::int64_t ReadOnceAt(int descriptor, std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    return pread(descriptor, buffer, size, static_cast<off_t>(offset));
}

std::int64_t WriteOnceAt(int descriptor, const std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    return pwrite(descriptor, buffer, size, static_cast<off_t>(offset));
}

int SyncToDisk(int descriptor) {
    return fsync(descriptor) == 0 ? 0 : errno;
}

// A write lock owned by the open file itself (not by the process), so that it lasts exactly as long
// as the stream and conflicts with the locks other programs take with fcntl or lockf; and a
// whole-file lock of the other kind (flock), which those locks do not see, for the programs that
// guard a file with that.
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
#else
    // Locks owned by the open file do not exist here; a lock owned by the process would be dropped
    // by any close of the same file in the process, so none is taken.
    (void)descriptor;
    error = 0;
    return LockOutcome::Unsupported;
#endif
}

void TrimTo(int descriptor, std::uint64_t length) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || static_cast<std::uint64_t>(status.st_size) <= length) {
        return;
    }
    static_cast<void>(ftruncate(descriptor, static_cast<off_t>(length)));
}

int MakeRoomFor(int descriptor, std::uint64_t length, std::uint64_t start, std::uint64_t end) {
    if (PastSizeLimit(end)) {
        return EFBIG;
    }
    int error = 0;
    do {
        error = posix_fallocate(descriptor, static_cast<off_t>(start), static_cast<off_t>(end - start));
    } while (error == EINTR);
    if (error != 0) {
        TrimTo(descriptor, length);
    }
    return error;
}

bool IsNoRoom(int error) {
#ifdef EDQUOT
    if (error == EDQUOT) {
        return true;
    }
#endif
    return error == ENOSPC || error == EFBIG;
}

// Through a file of no name (or a temporary name beside it) that gets the name only when it is whole
// and, with `syncToDisk`, on disk: a copy cut short by a failure, a kill or a power loss never has the
// name.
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
    struct stat status {};
    const mode_t mode = fstat(descriptor, &status) == 0 ? (status.st_mode & 0777) : 0644;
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

}  // namespace glyphary
