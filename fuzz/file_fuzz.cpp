// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the connection on whole files: connect to any image, maybe edit, maybe let another
// program change or cut the file, save, and check every byte of the file afterwards.
//
// Input: one flag byte, three bytes of file length (cut to the end of the blocks plus 512), then a
// pattern that fills the file over and over (its first bytes are the file's header). Flags: bit 0
// the ACD.EXE edition, bit 1 the save's questions answered Yes (else every question No), bit 2 edits
// in memory, bit 3 another program changes a block on disk, bit 4 another program cuts the file in
// half, bit 5 a save with the final sync.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "block_table.h"
#include "connection.h"
#include "fuzz_check.h"
#include "synthetic_exe.h"

using namespace glyphary;

namespace {

namespace fs = std::filesystem;
using testkit::Bytes;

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

Bytes ReadAll(const fs::path& path) {
    Bytes bytes;
    const int fd = open(path.c_str(), O_RDONLY);
    GLYPHARY_FUZZ_CHECK(fd >= 0);
    std::uint8_t chunk[1 << 16];  // NOLINT(modernize-avoid-c-arrays): a read buffer
    for (ssize_t got = 0; (got = read(fd, chunk, sizeof chunk)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    close(fd);
    return bytes;
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    GLYPHARY_FUZZ_CHECK(fd >= 0);
    GLYPHARY_FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// The bytes of `row`'s block in `file`, zero past its end: what a connect loads.
Bytes BlockIn(const Bytes& file, std::size_t row, GameEdition edition) {
    const std::uint32_t offset = BlockOffset(row, edition);
    Bytes block(BlockTable[row].Size, 0);
    for (std::size_t j = 0; j < block.size() && offset + j < file.size(); ++j) {
        block[j] = file[offset + j];
    }
    return block;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const GameEdition edition = (flags & 1) != 0 ? GameEdition::EditionAcd : GameEdition::EditionA;
    const bool answerYes = (flags & 2) != 0;
    const std::uint32_t end = testkit::BlocksEnd(edition);
    const std::size_t length = (data[1] | (data[2] << 8) | (data[3] << 16)) % (end + 512);
    const std::uint8_t* pattern = data + 4;
    const std::size_t patternSize = size - 4;

    Bytes image(length, 0);
    if (patternSize > 0 && length > 0) {
        // The pattern once, then the filled part doubled until the file is full.
        std::copy_n(pattern, std::min(patternSize, length), image.begin());
        for (std::size_t filled = std::min(patternSize, length); filled < length; filled *= 2) {
            std::copy_n(image.data(), std::min(filled, length - filled), image.data() + filled);
        }
    }
    const fs::path path = Folder() / (edition == GameEdition::EditionAcd ? "ACD.EXE" : "A.EXE");
    const fs::path backup = path.string() + ".bak";
    WriteAll(path, image);

    GameConnection connection;
    const ConnectResult connected = connection.ConnectGameFile(path.string());
    GLYPHARY_FUZZ_CHECK(connected.Ok == !LooksPacked(image));
    if (!connected.Ok) {
        GLYPHARY_FUZZ_CHECK(connected.Failure == ConnectFailure::Compressed);
        GLYPHARY_FUZZ_CHECK(!connection.Connected() && connection.BlockCount() == 0);
        GLYPHARY_FUZZ_CHECK(ReadAll(path) == image);
        return 0;
    }
    GLYPHARY_FUZZ_CHECK(connected.Edition == edition && connected.ReadError.empty() && !connected.Unlocked);
    std::uint32_t shortRecords = 0;
    std::uint32_t zeroEnded = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const TextBlock& block = connection.Blocks()[row];
        const Bytes expected = BlockIn(image, row, edition);
        GLYPHARY_FUZZ_CHECK(std::equal(expected.begin(), expected.end(), block.Data.get()));
        shortRecords += BlockOffset(row, edition) + block.Size > length ? 1 : 0;
        zeroEnded += expected.back() == 0 ? 1 : 0;
    }
    GLYPHARY_FUZZ_CHECK(connected.ShortRecords == shortRecords && connected.ZeroEndedBlocks == zeroEnded);

    if ((flags & 4) != 0) {
        for (std::size_t row = flags % 7; row < BlockRowCount; row += 7) {
            TextBlock& block = connection.Blocks()[row];
            std::fill_n(block.Data.get(), block.Size, static_cast<std::uint8_t>(row ^ flags));
        }
    }
    // Another program, which takes no lock, at work between the connect and the save.
    const Bytes loaded = image;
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
        if (BlockIn(image, row, edition) != BlockIn(loaded, row, edition)) {
            changed.push_back(static_cast<int>(row));
        }
    }
    const bool shorter = image.size() < loaded.size();

    std::vector<Bytes> inMemory;
    for (const TextBlock& block : connection.Blocks()) {
        inMemory.emplace_back(block.Data.get(), block.Data.get() + block.Size);
    }
    DeclineAllQuestions decline;
    AnswerYes yes;
    const SaveResult saved =
        connection.SaveAllBlocks(answerYes ? static_cast<SaveQuestions&>(yes) : decline, (flags & 32) != 0);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        GLYPHARY_FUZZ_CHECK(
            std::equal(inMemory[row].begin(), inMemory[row].end(), connection.Blocks()[row].Data.get()));
    }

    const Bytes after = ReadAll(path);
    GLYPHARY_FUZZ_CHECK(after.size() >= image.size());
    GLYPHARY_FUZZ_CHECK(saved.ChangedRecords == changed && saved.FileShorter == shorter);
    // Only a change by the other program can stop a save here, and then nothing is written.
    GLYPHARY_FUZZ_CHECK(saved.Ok == (answerYes || (changed.empty() && !shorter)));
    if (!saved.Ok) {
        GLYPHARY_FUZZ_CHECK(saved.Failure == SaveFailure::ChangedDeclined);
        GLYPHARY_FUZZ_CHECK(after == image && !fs::exists(backup));
    } else {
        // The file as it was, grown with zeros to the end of the blocks, with the blocks of memory in
        // their places: nothing outside the blocks changed, and every block is back byte for byte.
        Bytes expected = image;
        expected.resize(std::max<std::size_t>(image.size(), end), 0);
        for (std::size_t row = 0; row < BlockRowCount; ++row) {
            std::copy(inMemory[row].begin(), inMemory[row].end(),
                      expected.begin() + BlockOffset(row, edition));
        }
        GLYPHARY_FUZZ_CHECK(after == expected);
        GLYPHARY_FUZZ_CHECK(saved.BackupPath == backup.string() && ReadAll(backup) == image);
    }
    connection.DisconnectGameFile();
    std::error_code ignored;
    fs::remove(backup, ignored);
    return 0;
}
