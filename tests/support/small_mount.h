// SPDX-License-Identifier: GPL-3.0-or-later
// A small memory file system of its own, for a device that really runs out of room.
#pragma once

#include <string>

namespace glyphary::testkit {

// Mounts a 1 MiB memory file system at `folder` (made when missing) and takes it away again when
// the guard ends. Holds() says whether the mount could be made (it needs the right to mount).
class SmallMount {
public:
    explicit SmallMount(std::string folder);
    ~SmallMount();
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;

    bool Holds() const { return Mounted; }
    // Mounts it again read-only, with what it holds; false when that cannot be done.
    bool MakeReadOnly();

private:
    std::string Folder;
    bool Mounted = false;
};

}  // namespace glyphary::testkit
