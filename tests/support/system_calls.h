// SPDX-License-Identifier: GPL-3.0-or-later
// Reads and writes of this process made to fail, stop short or end the process, the naming calls
// refused as a file system without links refuses them, and a nearly full copy-on-write file system
// pretended, for the faults that the devices of a test machine do not make on their own (a failing
// disk, a bad sector, a kill during a copy, a FAT or exFAT disk, a full btrfs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace glyphary::testkit {

enum class CallKind {
    Read,   // pread
    Write,  // pwrite, and copy_file_range into its target
};

struct Call {
    CallKind Kind = CallKind::Read;
    int Descriptor = -1;  // the file read from, or written into
    std::size_t Size = 0;
    std::uint64_t Offset = 0;
};

// What becomes of a call.
struct Outcome {
    enum class Action {
        Pass,   // done as asked
        Fail,   // not done: fails with Error
        Short,  // only the first Count bytes are done, and the call says so
        Kill,   // the first Count bytes are done, then the process is killed (SIGKILL)
    };
    Action Do = Action::Pass;
    int Error = 0;
    std::size_t Count = 0;
};

using CallHook = std::function<Outcome(const Call&)>;

// Every pread, pwrite and copy_file_range of the process goes through `hook` while the guard lasts.
// Only one guard at a time.
class InjectedCalls {
public:
    explicit InjectedCalls(CallHook hook);
    ~InjectedCalls();
    InjectedCalls(const InjectedCalls&) = delete;
    InjectedCalls& operator=(const InjectedCalls&) = delete;
};

// A hook under which every read of the file at `path` that touches a byte of [start, start + size)
// fails with `error`, however often it is asked, as a bad sector does; every other call passes.
CallHook FailingReadsOver(std::string path, std::uint64_t start, std::size_t size, int error);

// What fstatfs and fstatvfs tell of every file of this process while the guard lasts: a file system
// that copies on write (btrfs), with blocks of `Unit` bytes, `Free` of them free to the user.
struct CopyOnWriteRoom {
    std::uint64_t Unit = 4096;
    std::uint64_t Free = 0;  // bytes
};

// Only one guard at a time.
class PretendedCopyOnWrite {
public:
    explicit PretendedCopyOnWrite(CopyOnWriteRoom room);
    ~PretendedCopyOnWrite();
    PretendedCopyOnWrite(const PretendedCopyOnWrite&) = delete;
    PretendedCopyOnWrite& operator=(const PretendedCopyOnWrite&) = delete;
};

// The errors that the calls of a file system without hard links (FAT, exFAT) give in this process
// while the guard lasts; 0 lets the call through.
struct Refusals {
    int Link = 0;                        // link and linkat
    int RenameNoReplace = 0;             // renameat2 with RENAME_NOREPLACE
    int ChangeMode = 0;                  // fchmod
    std::function<void()> BeforeRename;  // run before a renameat2 that is let through
};

// Only one guard at a time.
class RefusedCalls {
public:
    explicit RefusedCalls(Refusals refusals);
    ~RefusedCalls();
    RefusedCalls(const RefusedCalls&) = delete;
    RefusedCalls& operator=(const RefusedCalls&) = delete;
};

// Whether `descriptor` is open on the file at `path` (the same device and inode).
bool IsFile(int descriptor, const std::string& path);

}  // namespace glyphary::testkit
