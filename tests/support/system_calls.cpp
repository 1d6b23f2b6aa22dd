// SPDX-License-Identifier: GPL-3.0-or-later
// The process's own pread, pwrite and copy_file_range, which the program's calls reach before the C
// library's: each asks the installed hook what to do, and does it through the system call itself.
#include "system_calls.h"

#include <cerrno>
#include <csignal>
#include <utility>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace glyphary::testkit {

namespace {

CallHook* Installed = nullptr;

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

}  // namespace

InjectedCalls::InjectedCalls(CallHook hook) {
    Installed = new CallHook(std::move(hook));  // NOLINT(cppcoreguidelines-owning-memory): freed below
}

InjectedCalls::~InjectedCalls() {
    delete std::exchange(Installed, nullptr);  // NOLINT(cppcoreguidelines-owning-memory)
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

}  // extern "C"
