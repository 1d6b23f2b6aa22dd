// SPDX-License-Identifier: GPL-3.0-or-later
// The process's own pread, pwrite and copy_file_range, which the program's calls reach before the C
// library's: each asks the installed hook what to do, and does it through the system call itself;
// its own link, linkat, renameat2 and fchmod, refused while a guard says so; and its own fstatfs and
// fstatvfs, which tell of a nearly full btrfs while a guard says so.
#include "system_calls.h"

#include <cerrno>
#include <csignal>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>  // NOLINT(modernize-deprecated-headers): renameat2 is the C library's own
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace glyphary::testkit {

namespace {

CallHook* Installed = nullptr;
Refusals* Refused = nullptr;
CopyOnWriteRoom* Pretended = nullptr;

constexpr long BtrfsType = 0x9123683E;

// The refusal of a call, or 0 to let it through.
int RefusalOf(int Refusals::*call) {
    return Refused != nullptr ? Refused->*call : 0;
}

Outcome Decide(CallKind kind, int descriptor, std::size_t size, std::uint64_t offset) {
    if (Installed == nullptr) {
        return {};
    }
    // The hook itself may read or write; those calls pass.
    CallHook* hook = std::exchange(Installed, nullptr);
    Outcome outcome = (*hook)(Call{kind, descriptor, size, offset});
    Installed = hook;
    return outcome;
}

// The call with `size` bytes, then what the outcome asks for.
template <typename Syscall>
ssize_t Apply(const Outcome& outcome, std::size_t size, Syscall call) {
    switch (outcome.Do) {
        case Outcome::Action::Pass:
            return call(size);
        case Outcome::Action::Fail:
            errno = outcome.Error;
            return -1;
        case Outcome::Action::Short:
            return call(std::min(size, outcome.Count));
        case Outcome::Action::Kill:
            if (outcome.Count > 0) {
                call(std::min(size, outcome.Count));
            }
            raise(SIGKILL);
            break;
    }
    return -1;
}

ssize_t PositionedRead(int descriptor, void* buffer, std::size_t size, off_t offset) {
    const Outcome outcome = Decide(CallKind::Read, descriptor, size, static_cast<std::uint64_t>(offset));
    return Apply(outcome, size,
                 [&](std::size_t count) { return syscall(SYS_pread64, descriptor, buffer, count, offset); });
}

ssize_t PositionedWrite(int descriptor, const void* buffer, std::size_t size, off_t offset) {
    const Outcome outcome = Decide(CallKind::Write, descriptor, size, static_cast<std::uint64_t>(offset));
    return Apply(outcome, size,
                 [&](std::size_t count) { return syscall(SYS_pwrite64, descriptor, buffer, count, offset); });
}

// The system's own answer of the C library's function `name`, then, while pretending, the file
// system's type and room as the guard says them.
template <typename Facts>
int StatusOfFileSystem(const char* name, int descriptor, Facts* facts) {
    using Function = int (*)(int, Facts*);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym gives functions as void*
    const auto system = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int done = system(descriptor, facts);
    if (done != 0 || Pretended == nullptr) {
        return done;
    }
    facts->f_bsize = Pretended->Unit;
    facts->f_frsize = Pretended->Unit;
    facts->f_bfree = Pretended->Free / Pretended->Unit;
    facts->f_bavail = Pretended->Free / Pretended->Unit;
    if constexpr (requires { facts->f_type; }) {
        facts->f_type = BtrfsType;  // statvfs has no type
    }
    return done;
}

}  // namespace

CallHook FailingReadsOver(std::string path, std::uint64_t start, std::size_t size, int error) {
    return [path = std::move(path), start, size, error](const Call& call) {
        const bool touches = call.Kind == CallKind::Read && call.Offset < start + size &&
                             start < call.Offset + call.Size && IsFile(call.Descriptor, path);
        return touches ? Outcome{Outcome::Action::Fail, error, 0} : Outcome{};
    };
}

PretendedCopyOnWrite::PretendedCopyOnWrite(CopyOnWriteRoom room) {
    Pretended = new CopyOnWriteRoom(room);  // NOLINT(cppcoreguidelines-owning-memory): freed below
}

PretendedCopyOnWrite::~PretendedCopyOnWrite() {
    delete std::exchange(Pretended, nullptr);  // NOLINT(cppcoreguidelines-owning-memory)
}

InjectedCalls::InjectedCalls(CallHook hook) {
    Installed = new CallHook(std::move(hook));  // NOLINT(cppcoreguidelines-owning-memory): freed below
}

InjectedCalls::~InjectedCalls() {
    delete std::exchange(Installed, nullptr);  // NOLINT(cppcoreguidelines-owning-memory)
}

RefusedCalls::RefusedCalls(Refusals refusals) {
    Refused = new Refusals(std::move(refusals));  // NOLINT(cppcoreguidelines-owning-memory): freed below
}

RefusedCalls::~RefusedCalls() {
    delete std::exchange(Refused, nullptr);  // NOLINT(cppcoreguidelines-owning-memory)
}

bool IsFile(int descriptor, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return fstat(descriptor, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace glyphary::testkit

extern "C" {

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) {
    return glyphary::testkit::PositionedRead(descriptor, buffer, size, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
ssize_t pread64(int descriptor, void* buffer, size_t size, off64_t offset) {
    return glyphary::testkit::PositionedRead(descriptor, buffer, size, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
ssize_t pwrite(int descriptor, const void* buffer, size_t size, off_t offset) {
    return glyphary::testkit::PositionedWrite(descriptor, buffer, size, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
ssize_t pwrite64(int descriptor, const void* buffer, size_t size, off64_t offset) {
    return glyphary::testkit::PositionedWrite(descriptor, buffer, size, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
ssize_t copy_file_range(int source, off64_t* sourceOffset, int target, off64_t* targetOffset, size_t size,
                        unsigned int flags) {
    const std::uint64_t at = targetOffset != nullptr ? static_cast<std::uint64_t>(*targetOffset) : 0;
    const glyphary::testkit::Outcome outcome =
        glyphary::testkit::Decide(glyphary::testkit::CallKind::Write, target, size, at);
    return glyphary::testkit::Apply(outcome, size, [&](std::size_t count) {
        return syscall(SYS_copy_file_range, source, sourceOffset, target, targetOffset, count, flags);
    });
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
int link(const char* from, const char* to) {
    if (const int error = glyphary::testkit::RefusalOf(&glyphary::testkit::Refusals::Link); error != 0) {
        errno = error;
        return -1;
    }
    return static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (const int error = glyphary::testkit::RefusalOf(&glyphary::testkit::Refusals::Link); error != 0) {
        errno = error;
        return -1;
    }
    return static_cast<int>(syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    if ((flags & RENAME_NOREPLACE) != 0) {
        if (const int error = glyphary::testkit::RefusalOf(&glyphary::testkit::Refusals::RenameNoReplace);
            error != 0) {
            errno = error;
            return -1;
        }
        if (glyphary::testkit::Refused != nullptr && glyphary::testkit::Refused->BeforeRename) {
            glyphary::testkit::Refused->BeforeRename();
        }
    }
    return static_cast<int>(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
int fchmod(int descriptor, mode_t mode) {
    if (const int error = glyphary::testkit::RefusalOf(&glyphary::testkit::Refusals::ChangeMode);
        error != 0) {
        errno = error;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fchmod, descriptor, mode));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
int fstatfs(int descriptor, struct statfs* facts) {
    return glyphary::testkit::StatusOfFileSystem("fstatfs", descriptor, facts);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
int fstatfs64(int descriptor, struct statfs64* facts) {
    return glyphary::testkit::StatusOfFileSystem("fstatfs64", descriptor, facts);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
int fstatvfs(int descriptor, struct statvfs* facts) {
    return glyphary::testkit::StatusOfFileSystem("fstatvfs", descriptor, facts);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved names
int fstatvfs64(int descriptor, struct statvfs64* facts) {
    return glyphary::testkit::StatusOfFileSystem("fstatvfs64", descriptor, facts);
}

}  // extern "C"
