// SPDX-License-Identifier: GPL-3.0-or-later
// A lowered file size limit for tests of writes that run out of room, lifted when the guard ends.
#pragma once

#include <csignal>

#include <sys/resource.h>

namespace glyphary::testkit {

// Writes that would reach past `limit` bytes of any file fail with EFBIG instead of killing the process,
// until the guard ends and the old limit and signal disposition return.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &Old);
        rlimit lowered = Old;
        lowered.rlim_cur = limit;
        Active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    FileSizeLimit(FileSizeLimit&&) = delete;
    FileSizeLimit& operator=(FileSizeLimit&&) = delete;

    bool Holds() const { return Active; }

private:
    rlimit Old{};
    void (*OldHandler)(int) = SIG_DFL;
    bool Active = false;
};

}  // namespace glyphary::testkit
