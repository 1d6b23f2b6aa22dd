// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the connection on whole files: connect to any image, maybe edit, maybe let another
// program change or cut the file, save, and check every byte of the file afterwards.
//
// Input: one flag byte, three bytes of file length (cut to the end of the blocks plus 512), then a
// pattern that fills the file over and over (its first bytes are the file's header). Flags: bit 0
// the ACD.EXE edition, bit 1 the save's questions answered Yes (else every question No), bit 2 edits
// in memory, bit 3 another program changes a block on disk, bit 4 another program cuts the file in
// half, bit 5 a save with the final sync, bits 6 and 7 a ".bak" file already beside the executable
// when either is set (so the first save of the connection makes the backup in a quarter of the
// inputs, and leaves the older file alone in the rest).
//
// A file reaches some 300 KB, so each input is worked in buffers that live as long as the program
// and are only resized: fresh allocations of that size cost a map, page faults and an unmap each.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "block_table.h"
#include "connection.h"
#include "fuzz_check.h"
#include "synthetic_exe.h"

using namespace glyphary;

namespace {

namespace fs = std::filesystem;

// A byte buffer that keeps its room from one input to the next and leaves the bytes it grows by as
// they are: each buffer below is filled right after it grows, and zeroing or freshly allocating some
// 300 KB several times for each input is time lost.
class Bytes {
public:
    Bytes() = default;
    Bytes(const std::uint8_t* from, std::size_t count) {
        resize(count);
        if (count > 0) {
            std::memcpy(Store.get(), from, count);
        }
    }

    void resize(std::size_t count) {
        if (count > Room) {
            auto larger =
                std::make_unique_for_overwrite<std::uint8_t[]>(count);  // NOLINT(modernize-avoid-c-arrays)
            if (Count > 0) {
                std::memcpy(larger.get(), Store.get(), Count);
            }
            Store = std::move(larger);
            Room = count;
        }
        Count = count;
    }
    // Makes this a copy of `other`, in the room it already has.
    void CopyOf(const Bytes& other) {
        resize(other.size());
        if (Count > 0) {
            std::memcpy(Store.get(), other.data(), Count);
        }
    }

    std::uint8_t* data() { return Store.get(); }
    const std::uint8_t* data() const { return Store.get(); }
    std::size_t size() const { return Count; }
    std::uint8_t& operator[](std::size_t at) { return Store[at]; }
    std::uint8_t operator[](std::size_t at) const { return Store[at]; }

    bool operator==(const Bytes& other) const {
        return Count == other.Count &&
               (Count == 0 || std::memcmp(Store.get(), other.Store.get(), Count) == 0);
    }

private:
    std::unique_ptr<std::uint8_t[]> Store;  // NOLINT(modernize-avoid-c-arrays)
    std::size_t Count = 0;
    std::size_t Room = 0;
};

// A folder of its own, in memory where there is one, removed when the program ends.
const fs::path& Folder() {
    static const fs::path folder = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "glyphary-file-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(Folder(), ignored);
        });
        return fs::path(pattern);
    }();
    return folder;
}

// The whole file into `bytes`, which keeps its capacity from one input to the next.
void ReadAll(const std::string& path, Bytes& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    GLYPHARY_FUZZ_CHECK(fd >= 0);
    struct stat status {};
    GLYPHARY_FUZZ_CHECK(fstat(fd, &status) == 0);
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        GLYPHARY_FUZZ_CHECK(got > 0);
        done += static_cast<std::size_t>(got);
    }
    // Nothing may be past the length just taken: the file was not changed while it was read.
    std::uint8_t probe = 0;
    GLYPHARY_FUZZ_CHECK(pread(fd, &probe, 1, static_cast<off_t>(done)) == 0);
    close(fd);
}

// Makes the file at `path` hold exactly `bytes`. The file is kept from one input to the next and
// overwritten in place, so that the memory file system does not give up its pages and take them
// again for every input.
void WriteAll(const std::string& path, const Bytes& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    GLYPHARY_FUZZ_CHECK(fd >= 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        GLYPHARY_FUZZ_CHECK(put > 0);
        done += static_cast<std::size_t>(put);
    }
    GLYPHARY_FUZZ_CHECK(ftruncate(fd, static_cast<off_t>(bytes.size())) == 0);
    close(fd);
}

bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// The largest block, in zeros: a block's tail is compared with it in one call, not byte by byte.
const Bytes& Zeros() {
    static const Bytes zeros = [] {
        std::size_t largest = 0;
        for (const BlockLocation& location : BlockTable) {
            largest = std::max<std::size_t>(largest, location.Size);
        }
        Bytes zeros;
        zeros.resize(largest);
        std::memset(zeros.data(), 0, largest);
        return zeros;
    }();
    return zeros;
}

bool AllZero(const std::uint8_t* bytes, std::size_t count) {
    return count == 0 || std::memcmp(bytes, Zeros().data(), count) == 0;
}

// Whether `row`'s block reads the same from the two files, zero past the end of each: what a
// connect loads, compared without copying the block out.
bool SameBlock(const Bytes& one, const Bytes& other, std::size_t row, GameEdition edition) {
    const std::size_t offset = BlockOffset(row, edition);
    const std::size_t size = BlockTable[row].Size;
    const auto within = [&](const Bytes& file) {
        return offset >= file.size() ? std::size_t{0} : std::min(size, file.size() - offset);
    };
    const std::size_t inOne = within(one);
    const std::size_t inOther = within(other);
    const std::size_t common = std::min(inOne, inOther);
    if (common > 0 && std::memcmp(one.data() + offset, other.data() + offset, common) != 0) {
        return false;
    }
    if (inOne == inOther) {
        return true;  // also when neither file reaches the block: no pointer into either is formed
    }
    const Bytes& longer = inOne > inOther ? one : other;
    return AllZero(longer.data() + offset + common, std::max(inOne, inOther) - common);
}

// Whether `block` holds `row`'s block of `file`, zero past its end.
bool LoadedAsOnDisk(const std::uint8_t* block, const Bytes& file, std::size_t row, GameEdition edition) {
    const std::size_t offset = BlockOffset(row, edition);
    const std::size_t size = BlockTable[row].Size;
    const std::size_t inFile = offset >= file.size() ? 0 : std::min(size, file.size() - offset);
    return (inFile == 0 || std::memcmp(block, file.data() + offset, inFile) == 0) &&
           AllZero(block + inFile, size - inFile);
}

std::uint8_t LastByteOfBlock(const Bytes& file, std::size_t row, GameEdition edition) {
    const std::size_t last = BlockOffset(row, edition) + BlockTable[row].Size - 1;
    return last < file.size() ? file[last] : 0;
}

std::size_t BlocksSize() {
    std::size_t total = 0;
    for (const BlockLocation& location : BlockTable) {
        total += location.Size;
    }
    return total;
}

// The packed-executable header, written out plainly: MZ, 0 or 1 relocations, entry IP 0x0100 CS 0xFFF0.
bool LooksPacked(const Bytes& file) {
    return file.size() >= 24 && file[0] == 'M' && file[1] == 'Z' && file[7] == 0 && file[6] <= 1 &&
           file[20] == 0x00 && file[21] == 0x01 && file[22] == 0xF0 && file[23] == 0xFF;
}

class AnswerYes final : public SaveQuestions {
public:
    bool WriteIntoReplacedFile(const std::string& /*path*/) override { return true; }
    bool OverwriteChangedFile(const std::vector<int>& /*changedRecords*/, bool /*fileShorter*/) override {
        return true;
    }
};

// What a ".bak" file left from an earlier session holds: no copy of the executable.
constexpr std::string_view OlderBackup = "an older copy";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    static const std::uint32_t endA = testkit::BlocksEnd(GameEdition::EditionA);
    static const std::uint32_t endAcd = testkit::BlocksEnd(GameEdition::EditionAcd);
    static const std::string pathA = (Folder() / "A.EXE").string();
    static const std::string pathAcd = (Folder() / "ACD.EXE").string();
    static const Bytes olderBackup(reinterpret_cast<const std::uint8_t*>(OlderBackup.data()),
                                   OlderBackup.size());
    // The file as written, as loaded, as read back, as it should read back, and the backup as read.
    static Bytes image;
    static Bytes loaded;
    static Bytes after;
    static Bytes backupRead;
    static Bytes expected;
    static Bytes inMemory;  // every block of memory before the save, one after the other

    const std::uint8_t flags = data[0];
    const GameEdition edition = (flags & 1) != 0 ? GameEdition::EditionAcd : GameEdition::EditionA;
    const bool answerYes = (flags & 2) != 0;
    const bool backupPresent = (flags & 0xC0) != 0;
    const std::uint32_t end = edition == GameEdition::EditionAcd ? endAcd : endA;
    const std::size_t length = (data[1] | (data[2] << 8) | (data[3] << 16)) % (end + 512);
    const std::uint8_t* pattern = data + 4;
    const std::size_t patternSize = size - 4;

    // Large copies go through memcpy: the sanitizer's memmove copies byte by byte.
    image.resize(length);
    if (length == 0) {
        // Nothing to fill; a buffer that never grew has no storage to hand to memset.
    } else if (patternSize == 0) {
        std::memset(image.data(), 0, length);
    } else {
        // The pattern once, then the filled part doubled until the file is full.
        std::memcpy(image.data(), pattern, std::min(patternSize, length));
        for (std::size_t filled = std::min(patternSize, length); filled < length; filled *= 2) {
            std::memcpy(image.data() + filled, image.data(), std::min(filled, length - filled));
        }
    }
    const std::string& path = edition == GameEdition::EditionAcd ? pathAcd : pathA;
    const std::string backup = path + ".bak";
    WriteAll(path, image);
    if (backupPresent) {
        WriteAll(backup, olderBackup);
    } else if (unlink(backup.c_str()) != 0) {
        GLYPHARY_FUZZ_CHECK(errno == ENOENT);
    }

    GameConnection connection;
    const ConnectResult connected = connection.ConnectGameFile(path);
    GLYPHARY_FUZZ_CHECK(connected.Ok == !LooksPacked(image));
    if (!connected.Ok) {
        GLYPHARY_FUZZ_CHECK(connected.Failure == ConnectFailure::Compressed);
        GLYPHARY_FUZZ_CHECK(!connection.Connected() && connection.BlockCount() == 0);
        ReadAll(path, after);
        GLYPHARY_FUZZ_CHECK(after == image);
        return 0;
    }
    GLYPHARY_FUZZ_CHECK(connected.Edition == edition && connected.ReadError.empty() && !connected.Unlocked);
    std::uint32_t shortRecords = 0;
    std::uint32_t zeroEnded = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const TextBlock& block = connection.Blocks()[row];
        GLYPHARY_FUZZ_CHECK(block.Size == BlockTable[row].Size);
        GLYPHARY_FUZZ_CHECK(LoadedAsOnDisk(block.Data, image, row, edition));
        shortRecords += BlockOffset(row, edition) + block.Size > length ? 1 : 0;
        zeroEnded += LastByteOfBlock(image, row, edition) == 0 ? 1 : 0;
    }
    GLYPHARY_FUZZ_CHECK(connected.ShortRecords == shortRecords && connected.ZeroEndedBlocks == zeroEnded);

    if ((flags & 4) != 0) {
        for (std::size_t row = flags % 7; row < BlockRowCount; row += 7) {
            const std::vector<std::uint8_t> bytes(connection.Blocks()[row].Size,
                                                  static_cast<std::uint8_t>(row ^ flags));
            connection.StoreRecordBytes(row, bytes);
        }
    }
    // Another program, which takes no lock, at work between the connect and the save.
    loaded.CopyOf(image);
    if ((flags & 8) != 0 && length > 0) {
        const std::uint32_t at = BlockOffset(length % BlockRowCount, edition);
        if (at < length) {
            image[at] ^= 0x5A;
            WriteAll(path, image);
        }
    }
    if ((flags & 16) != 0) {
        image.resize(length / 2);
        GLYPHARY_FUZZ_CHECK(truncate(path.c_str(), static_cast<off_t>(image.size())) == 0);
    }
    std::vector<int> changed;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        if (!SameBlock(image, loaded, row, edition)) {
            changed.push_back(static_cast<int>(row));
        }
    }
    const bool shorter = image.size() < loaded.size();

    inMemory.resize(BlocksSize());
    std::size_t kept = 0;
    for (const TextBlock& block : connection.Blocks()) {
        std::memcpy(inMemory.data() + kept, block.Data, block.Size);
        kept += block.Size;
    }
    DeclineAllQuestions decline;
    AnswerYes yes;
    const SaveResult saved =
        connection.SaveAllBlocks(answerYes ? static_cast<SaveQuestions&>(yes) : decline, (flags & 32) != 0);
    std::size_t stored = 0;
    for (const TextBlock& block : connection.Blocks()) {
        GLYPHARY_FUZZ_CHECK(std::memcmp(block.Data, inMemory.data() + stored, block.Size) == 0);
        stored += block.Size;
    }

    ReadAll(path, after);
    GLYPHARY_FUZZ_CHECK(after.size() >= image.size());
    GLYPHARY_FUZZ_CHECK(saved.ChangedRecords == changed && saved.FileShorter == shorter);
    // Only a change by the other program can stop a save here, and then nothing is written.
    GLYPHARY_FUZZ_CHECK(saved.Ok == (answerYes || (changed.empty() && !shorter)));
    if (!saved.Ok) {
        GLYPHARY_FUZZ_CHECK(saved.Failure == SaveFailure::ChangedDeclined);
        GLYPHARY_FUZZ_CHECK(after == image);
    } else {
        // The file as it was, grown with zeros to the end of the blocks, with the blocks of memory in
        // their places: nothing outside the blocks changed, and every block is back byte for byte.
        expected.CopyOf(image);
        if (expected.size() < end) {
            expected.resize(end);
            std::memset(expected.data() + image.size(), 0, end - image.size());
        }
        std::size_t from = 0;
        for (std::size_t row = 0; row < BlockRowCount; ++row) {
            std::memcpy(expected.data() + BlockOffset(row, edition), inMemory.data() + from,
                        BlockTable[row].Size);
            from += BlockTable[row].Size;
        }
        GLYPHARY_FUZZ_CHECK(after == expected);
    }
    // The first save of the connection copies the file as it was, unless a file of that name is
    // there already, which it leaves as it is. A declined save makes no copy.
    if (backupPresent) {
        GLYPHARY_FUZZ_CHECK(saved.BackupPath.empty() && saved.BackupError.empty());
        ReadAll(backup, backupRead);
        GLYPHARY_FUZZ_CHECK(backupRead == olderBackup);
    } else if (!saved.Ok) {
        GLYPHARY_FUZZ_CHECK(saved.BackupPath.empty() && !Exists(backup));
    } else {
        GLYPHARY_FUZZ_CHECK(saved.BackupPath == backup && saved.BackupError.empty());
        ReadAll(backup, backupRead);
        GLYPHARY_FUZZ_CHECK(backupRead == image);
    }
    connection.DisconnectGameFile();
    return 0;
}
