// SPDX-License-Identifier: GPL-3.0-or-later
// The file calls on Linux and other POSIX systems: descriptors, positioned reads and writes, open-file
// locks, a backup that has its name only once it is whole (by a link, or on disks without links by a
// rename that replaces nothing), files replaced by a rename.
#include "file_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#endif

namespace glyphary {

namespace {

FileStatus StatusFrom(const struct stat& status) {
    FileStatus facts;
    facts.Regular = S_ISREG(status.st_mode);
    facts.Folder = S_ISDIR(status.st_mode);
    facts.Length = static_cast<std::uint64_t>(status.st_size);
    facts.Device = static_cast<std::uint64_t>(status.st_dev);
    facts.Inode = static_cast<std::uint64_t>(status.st_ino);
    facts.Modified = static_cast<std::int64_t>(status.st_mtime);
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

// Whether `error` says that the file system names no file by a link (FAT and exFAT have no links; a
// folder on another device, a link count at its limit, a driver that refuses the call), rather than
// that something stands in the way of this one.
bool LinksRefused(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV ||
           error == EMLINK || error == EINVAL || error == EACCES;
}

// Gives `from` the name `to` unless something has that name (EEXIST then), never following it.
int RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 28)
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
#elif defined(SYS_renameat2)
    return syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1U) == 0 ? 0 : errno;
#else
    static_cast<void>(from);
    static_cast<void>(to);
    return ENOSYS;
#endif
}

// Gives the unnamed (or temporarily named) `file` the name `backupPath`, which is never replaced:
// the call fails with EEXIST when anything has that name, a link included, and never follows it.
// A temporary name is taken over by a rename that replaces nothing where links are refused; an
// unnamed file can only be linked.
int NameBackup(TemporaryFile& file, const std::string& backupPath) {
    if (!file.Name.empty()) {
        if (link(file.Name.c_str(), backupPath.c_str()) == 0) {
            return 0;
        }
        if (const int error = errno; !LinksRefused(error)) {
            return error;
        }
        const int error = RenameNoReplace(file.Name, backupPath);
        if (error == 0) {
            file.Name.clear();  // the temporary name went with the rename
        }
        return error;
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

// Every byte from `descriptor` into `bytes`, by positioned reads from the start, or by plain reads
// from where it stands where there are no positions (a pipe, a terminal) or `positioned` is false.
int ReadAll(int descriptor, bool positioned, std::size_t limit, std::string& bytes) {
    bytes.clear();
    std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
    while (true) {
        std::int64_t got = 0;
        if (positioned) {
            got = ReadOnceAt(descriptor, chunk.data(), chunk.size(), bytes.size());
            if (got < 0 && errno == ESPIPE && bytes.empty()) {
                positioned = false;
                continue;
            }
        } else {
            got = read(descriptor, chunk.data(), chunk.size());
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        const auto count = static_cast<std::size_t>(got);
        if (bytes.size() + count > limit) {
            bytes.append(reinterpret_cast<const char*>(chunk.data()), limit - bytes.size());
            return EFBIG;
        }
        bytes.append(reinterpret_cast<const char*>(chunk.data()), count);
    }
}

// Every byte of `bytes` by plain writes, for a device or a pipe; 0 or the reason.
int WriteAll(int descriptor, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (put == 0) {
            return EIO;
        }
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

// `bytes` into a new file beside `target`, on disk, then given the name `target` over what had it.
// `old` is the status of the file that has the name, when `replacing`.
int WriteAndRename(const std::string& target, std::string_view bytes, bool replacing,
                   const struct stat& old) {
    TemporaryFile file;
    // The new file's name is this program's own: no other process makes one like it, and an open that
    // finds it taken (left by a killed run) tries the next.
    for (int attempt = 0; file.Descriptor < 0; ++attempt) {
        std::string name = target + ".new-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        // 0666 as any new file gets it, less the user's mask.
        file.Descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.Descriptor >= 0) {
            file.Name = std::move(name);
        } else if (errno != EEXIST || attempt >= 100) {
            return errno;
        }
    }
    if (replacing) {
        // A file under version control or shared with a group keeps what it allowed; who owns it is
        // kept where this program may give it away.
        if (fchmod(file.Descriptor, old.st_mode & 07777) != 0) {
            return errno;
        }
        static_cast<void>(fchown(file.Descriptor, old.st_uid, old.st_gid));
    }
    if (const int error =
            WriteAt(file.Descriptor, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0);
        error != 0) {
        return error;
    }
    if (const int error = SyncToDisk(file.Descriptor); error != 0) {
        return error;
    }
    if (const int error = file.Close(); error != 0) {
        return error;
    }
    if (rename(file.Name.c_str(), target.c_str()) != 0) {
        return errno;
    }
    file.Name.clear();  // it has its name now: not removed any more
    // The new name on disk too; the file is whole under it already, so a folder that cannot be synced
    // does not undo it.
    const int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        static_cast<void>(fsync(folder));
        close(folder);
    }
    return 0;
}

int ReplaceFile(const std::string& path, std::string_view bytes) {
    struct stat old {};
    if (stat(path.c_str(), &old) != 0) {
        // Nothing has the name (or a link leads nowhere): a new file, under the name as given.
        return errno == ENOENT ? WriteAndRename(path, bytes, false, old) : errno;
    }
    if (S_ISDIR(old.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(old.st_mode)) {
        const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0) {
            return errno;
        }
        const int error = WriteAll(descriptor, bytes);
        const int closed = close(descriptor) == 0 ? 0 : errno;
        return error != 0 ? error : closed;
    }
    // A file that may not be written is not replaced either, though its folder would allow it.
    if (access(path.c_str(), W_OK) != 0) {
        return errno;
    }
    struct stat entry {};
    if (lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        // The link stays a link; the file it leads to is replaced, in its own folder.
        const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                                   &std::free);
        if (!resolved) {
            return errno;
        }
        return WriteAndRename(resolved.get(), bytes, true, old);
    }
    return WriteAndRename(path, bytes, true, old);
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

void ReportWritesPastTheSizeLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
}

bool NamesMoveUnderOpenFiles() {
    return true;
}

bool NameTheSameFile(const std::string& first, const std::string& second) {
    FileStatus one;
    FileStatus other;
    return StatusOfPath(first, one) == 0 && StatusOfPath(second, other) == 0 && one.Device == other.Device &&
           one.Inode == other.Inode;
}

bool HeldByAnotherWriter([[maybe_unused]] int descriptor) {
#if defined(F_OFD_SETLK)
    if (flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return true;
    }
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
        return errno == EAGAIN || errno == EACCES;
    }
#endif
    return false;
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

namespace {

#ifdef __linux__
// File systems that write every change of a file's bytes to new room.
bool CopiesOnWrite(int descriptor) {
    constexpr std::array<std::uint64_t, 3> Types = {
        0x9123683EU,  // btrfs
        0x2FC12FC1U,  // ZFS
        0xCA451A4EU,  // bcachefs
    };
    struct statfs facts {};
    if (fstatfs(descriptor, &facts) != 0) {
        return false;
    }
    const auto type = static_cast<std::uint64_t>(static_cast<std::uint32_t>(facts.f_type));
    return std::find(Types.begin(), Types.end(), type) != Types.end();
}

// Whether any extent over [start, end) is shared with another file (a clone, a snapshot). A file
// system that cannot tell shares nothing that this program knows of.
bool SharesExtents(int descriptor, std::uint64_t start, std::uint64_t end) {
    constexpr std::size_t ExtentsAsked = 32;
    // struct fiemap ends in its array of extents, which the call fills after it.
    alignas(fiemap) std::array<std::uint8_t, sizeof(fiemap) + ExtentsAsked * sizeof(fiemap_extent)> buffer{};
    std::uint64_t at = start;
    while (at < end) {
        fiemap header;
        std::memset(&header, 0, sizeof header);
        header.fm_start = at;
        header.fm_length = end - at;
        header.fm_extent_count = ExtentsAsked;
        std::memcpy(buffer.data(), &header, sizeof header);
        if (ioctl(descriptor, FS_IOC_FIEMAP, buffer.data()) != 0) {
            return false;
        }
        std::memcpy(&header, buffer.data(), sizeof header);
        if (header.fm_mapped_extents == 0) {
            return false;
        }
        const std::uint64_t before = at;
        for (std::uint32_t i = 0; i < header.fm_mapped_extents && i < ExtentsAsked; ++i) {
            fiemap_extent extent{};
            std::memcpy(&extent, buffer.data() + sizeof(fiemap) + i * sizeof(fiemap_extent), sizeof extent);
            if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0) {
                return true;
            }
            if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) {
                return false;
            }
            at = std::max<std::uint64_t>(at, extent.fe_logical + extent.fe_length);
        }
        if (at == before) {
            return false;  // no step forward: asked no further
        }
    }
    return false;
}
#endif

}  // namespace

OverwriteRoom RoomForOverwrite([[maybe_unused]] int descriptor, [[maybe_unused]] std::uint64_t start,
                               [[maybe_unused]] std::uint64_t end) {
    OverwriteRoom room;
#ifdef __linux__
    room.NeedsNewRoom = CopiesOnWrite(descriptor) || SharesExtents(descriptor, start, end);
#endif
    struct statvfs facts {};
    if (fstatvfs(descriptor, &facts) != 0) {
        room.Error = errno;
        return room;
    }
    room.Unit = facts.f_frsize != 0 ? facts.f_frsize : facts.f_bsize;
    room.Free = static_cast<std::uint64_t>(facts.f_bavail) * room.Unit;
    return room;
}

namespace {

// Permission bits given to a file just made. A file system that keeps none (FAT, exFAT) refuses the
// call or lacks it; the file then has what that file system gives every file, and the copy goes on.
int TakeMode(int descriptor, mode_t mode) {
    if (fchmod(descriptor, mode) == 0 || errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP) {
        return 0;
    }
    return errno;
}

// The folder entry of a new name on disk too. The copy is whole and named already; a folder that
// cannot be synced costs only the name's survival of a power loss, so its result does not undo it.
void SyncFolder(const std::string& folder) {
    const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        static_cast<void>(fsync(folderDescriptor));
        close(folderDescriptor);
    }
}

// How far a way of making the backup got: Made and Existed are final, as is Failed with a reason
// that is no refusal of the way itself; Refused hands on to the next way.
enum class Attempt { Made, Existed, Failed, Refused };

// The copy in `file` (unnamed, or under a temporary name), on disk, then named `backupPath`.
Attempt CopyAndName(int descriptor, std::uint64_t length, const std::string& backupPath, bool syncToDisk,
                    std::vector<std::uint8_t>& chunk, TemporaryFile& file, int& error) {
    error = CopyContents(descriptor, file.Descriptor, length, chunk);
    if (error == 0 && syncToDisk) {
        error = SyncToDisk(file.Descriptor);
    }
    if (error != 0) {
        return Attempt::Failed;
    }
    error = NameBackup(file, backupPath);
    if (error == EEXIST) {
        return Attempt::Existed;  // made by another program meanwhile; theirs stays
    }
    if (error != 0) {
        return LinksRefused(error) ? Attempt::Refused : Attempt::Failed;
    }
    if (const int closed = file.Close(); closed != 0) {
        error = closed;
        unlink(backupPath.c_str());  // named, but not closed cleanly: not trusted as whole
        return Attempt::Failed;
    }
    return Attempt::Made;
}

// Where the file system names a file neither by a link nor by a rename that replaces nothing: the
// name itself is taken by an exclusive create, so that nothing is replaced, and the copy is written
// into it in order from the first byte, so that at every moment it holds the file's first bytes and
// nothing else. Its last byte is written only once every other one is on disk, which marks it whole:
// it reaches the file's length then and not before. A copy cut short by a kill is shorter than the
// file and holds only the file's own bytes. A failure removes it.
Attempt CopyUnderTheName(int descriptor, std::uint64_t length, const std::string& backupPath, mode_t mode,
                         bool syncToDisk, std::vector<std::uint8_t>& chunk, int& error) {
    TemporaryFile file;
    file.Descriptor = open(backupPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (file.Descriptor < 0) {
        error = errno;
        return error == EEXIST ? Attempt::Existed : Attempt::Failed;
    }
    file.Name = backupPath;  // removed with `file` unless it is whole
    const std::uint64_t last = length > 0 ? length - 1 : 0;
    bool systemCopy = true;
    error = TakeMode(file.Descriptor, mode);
    if (error == 0) {
        error = CopyRange(descriptor, file.Descriptor, 0, last, chunk, systemCopy);
    }
    if (error == 0 && syncToDisk) {
        error = SyncToDisk(file.Descriptor);
    }
    if (error == 0) {
        error = CopyRange(descriptor, file.Descriptor, last, length, chunk, systemCopy);
    }
    if (error == 0 && syncToDisk) {
        error = SyncToDisk(file.Descriptor);
    }
    if (const int closed = file.Close(); error == 0) {
        error = closed;
    }
    if (error != 0) {
        return Attempt::Failed;
    }
    file.Name.clear();
    return Attempt::Made;
}

BackupOutcome OutcomeOf(Attempt attempt) {
    switch (attempt) {
        case Attempt::Made:
            return BackupOutcome::Made;
        case Attempt::Existed:
            return BackupOutcome::Existed;
        case Attempt::Failed:
        case Attempt::Refused:
            break;
    }
    return BackupOutcome::Failed;
}

}  // namespace

// Through a file of no name (or a temporary name beside it) that gets the name only when it is whole
// and, with `syncToDisk`, on disk: a copy cut short by a failure, a kill or a power loss never has the
// name. Where the file system has neither links nor a rename that replaces nothing, under the name
// itself, marked whole at the end (CopyUnderTheName).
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
    Attempt attempt = Attempt::Refused;
#ifdef O_TMPFILE
    {
        TemporaryFile file;
        file.Descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (file.Descriptor < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = errno;
            return BackupOutcome::Failed;
        }
        if (file.Descriptor >= 0) {
            attempt = CopyAndName(descriptor, length, backupPath, syncToDisk, chunk, file, error);
        }
    }
#endif
    if (attempt == Attempt::Refused) {
        // A file of no name that cannot be named: the copy goes under a temporary name instead.
        TemporaryFile file;
        std::string temporaryName = backupPath + ".XXXXXX";
        file.Descriptor = mkostemp(temporaryName.data(), O_CLOEXEC);
        if (file.Descriptor < 0) {
            error = errno;
            return BackupOutcome::Failed;
        }
        file.Name = std::move(temporaryName);
        error = TakeMode(file.Descriptor, mode);
        attempt = error != 0 ? Attempt::Failed
                             : CopyAndName(descriptor, length, backupPath, syncToDisk, chunk, file, error);
    }
    if (attempt == Attempt::Refused) {
        attempt = CopyUnderTheName(descriptor, length, backupPath, mode, syncToDisk, chunk, error);
    }
    if (attempt == Attempt::Made && syncToDisk) {
        SyncFolder(folder);
    }
    return OutcomeOf(attempt);
}

int ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno;
    }
    const int error = ReadAll(descriptor, true, limit, bytes);
    close(descriptor);
    return error;
}

int ReadStandardInput(std::size_t limit, std::string& bytes) {
    return ReadAll(STDIN_FILENO, false, limit, bytes);
}

int ReplaceFileWith(const std::string& path, std::string_view bytes, std::string& reason) {
    const int error = ReplaceFile(path, bytes);
    reason = error != 0 ? SystemReason(error) : std::string();
    return error;
}

ScratchFile::ScratchFile() {
#ifdef __linux__
    Descriptor = memfd_create("po", MFD_CLOEXEC);
#endif
    if (Descriptor < 0) {
        Temporary = std::tmpfile();
        Descriptor = Temporary != nullptr ? fileno(Temporary) : -1;
    }
    if (Descriptor < 0) {
        Failure = errno;
        return;
    }
    // The library opens this name anew, with a description of its own: it starts at the beginning
    // whatever the position of this one.
    LibraryName = "/dev/fd/" + std::to_string(Descriptor);
}

ScratchFile::~ScratchFile() {
    if (Temporary != nullptr) {
        std::fclose(Temporary);
    } else if (Descriptor >= 0) {
        close(Descriptor);
    }
}

int ScratchFile::Put(std::string_view bytes) {
    if (Failure != 0) {
        return Failure;
    }
    if (ftruncate(Descriptor, 0) != 0) {
        return errno;
    }
    return WriteAt(Descriptor, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0);
}

int ScratchFile::Take(std::string& bytes) const {
    if (Failure != 0) {
        return Failure;
    }
    FileStatus status;
    if (const int error = StatusOf(Descriptor, status); error != 0) {
        return error;
    }
    bytes.resize(static_cast<std::size_t>(status.Length));
    const Transfer read = ReadAt(Descriptor, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), 0);
    bytes.resize(read.Count);
    return read.Error;
}

}  // namespace glyphary
