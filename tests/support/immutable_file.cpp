// SPDX-License-Identifier: GPL-3.0-or-later
// A file that nobody may change while the guard holds, root included.
#include "immutable_file.h"

#include <utility>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace glyphary::testkit {

// Holds the immutable attribute on a path for the guard's lifetime. Constructor and destructor
// both go through Set, which updates IsSet only once the kernel accepts the new flags, so the
// destructor clears only what the guard set.
ImmutableFile::ImmutableFile(std::string path) : Path(std::move(path)) {
    Set(true);
}

ImmutableFile::~ImmutableFile() {
    if (IsSet) {
        Set(false);
    }
}

void ImmutableFile::Set(bool on) {
#ifdef __linux__
    const int fd = open(Path.c_str(), O_RDONLY);
    if (fd < 0) {
        return;
    }
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        // The file's other attribute bits are carried over unchanged.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) {
            IsSet = on;
        }
    }
    close(fd);
#else
    (void)on;
#endif
}

}  // namespace glyphary::testkit
