// SPDX-License-Identifier: GPL-3.0-or-later
// A small memory file system of its own, for a device that really runs out of room.
#include "small_mount.h"

#include <filesystem>
#include <system_error>
#include <utility>

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace glyphary::testkit {

SmallMount::SmallMount(std::string folder) : Folder(std::move(folder)) {
    std::error_code ignored;
    std::filesystem::create_directories(Folder, ignored);
#ifdef __linux__
    Mounted = mount("glyphary-test", Folder.c_str(), "tmpfs", 0, "size=1m") == 0;
#endif
}

bool SmallMount::MakeReadOnly() {
#ifdef __linux__
    return Mounted && mount(nullptr, Folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
#else
    return false;
#endif
}

SmallMount::~SmallMount() {
#ifdef __linux__
    if (Mounted) {
        umount2(Folder.c_str(), MNT_DETACH);
    }
#endif
}

}  // namespace glyphary::testkit
