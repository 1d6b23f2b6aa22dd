// SPDX-License-Identifier: GPL-3.0-or-later
// Reads and writes of this process made to fail, stop short or end the process, for the faults that
// the devices of a test machine do not make on their own (a failing disk, a kill during a copy).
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

// Whether `descriptor` is open on the file at `path` (the same device and inode).
bool IsFile(int descriptor, const std::string& path);

}  // namespace glyphary::testkit
