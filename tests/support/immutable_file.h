// SPDX-License-Identifier: GPL-3.0-or-later
// A file that nobody may change while the guard holds, root included.
#pragma once

#include <string>

namespace glyphary::testkit {

// Sets the immutable flag on `path`, which refuses an update even to root, for whom permission bits
// mean nothing; takes it off again when the guard ends, so that the file's folder can be removed.
// Holds() says whether the flag could be set (it needs the right to, and a file system that has it).
class ImmutableFile {
public:
    explicit ImmutableFile(std::string path);
    ~ImmutableFile();
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool Holds() const { return IsSet; }

private:
    void Set(bool on);

    std::string Path;
    bool IsSet = false;
};

}  // namespace glyphary::testkit
