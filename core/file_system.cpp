// SPDX-License-Identifier: GPL-3.0-or-later
// What the file calls of both platforms share: a positioned read or write repeated until every byte
// has moved.
#include "file_system.h"

#include <cerrno>

namespace glyphary {

Transfer ReadAt(int descriptor, std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    Transfer done;
    while (done.Count < size) {
        const std::int64_t got =
            ReadOnceAt(descriptor, buffer + done.Count, size - done.Count, offset + done.Count);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            done.Error = errno;
            return done;
        }
        if (got == 0) {
            return done;
        }
        done.Count += static_cast<std::size_t>(got);
    }
    return done;
}

int WriteAt(int descriptor, const std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    std::size_t written = 0;
    while (written < size) {
        const std::int64_t put = WriteOnceAt(descriptor, buffer + written, size - written, offset + written);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (put == 0) {
            return EIO;  // a regular file that takes nothing and says nothing
        }
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

}  // namespace glyphary
