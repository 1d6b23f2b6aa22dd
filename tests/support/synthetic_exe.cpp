// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic game executables: every block at its offset for an edition, sentinel bytes around them.
#include "synthetic_exe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace glyphary::testkit {

namespace {

// Builds fake game executables in memory or on disk, with contents the caller can predict byte for
// byte. SyntheticBlock picks one of three fillers for a row, and SyntheticBlocks gathers the rows
// in order. SyntheticExe sizes an image from BlocksEnd, fills it with sentinels and has
// PlaceBlocks copy the blocks over them; WriteSyntheticExe saves the result. The fillers use no
// randomness, so the same row and fill give the same bytes each time. TempFolder offers a place to
// write such files and removes it afterwards.
Bytes DistinctBlock(std::size_t row) {
    Bytes bytes(BlockTable[row].Size);
    for (std::size_t j = 0; j < bytes.size(); ++j) {
        // The remainder is 0 to 249, so adding 1 rules out zero: row 2, j 3 gives 107 % 250 + 1 =
        // 108. As 37 and 250 share no factor, first bytes differ for up to 250 rows.
        bytes[j] = static_cast<std::uint8_t>((row * 37 + j * 11) % 250 + 1);
    }
    return bytes;
}

Bytes RecordBlock(std::size_t row) {
    const std::size_t size = BlockTable[row].Size;
    std::string text;
    if (row == LookAlikeRow) {
        text = "A*B<0x0D>C";
    } else if (row == GameCodeRow) {
        text = "Ghbdtn IAfSP I[f,.";
    } else {
        // The filler alone is as long as the block, so the text reaches the terminator whatever
        // the prefix takes. Row 28 begins "R28 " and goes on with 'c', since 28 % 26 is 2.
        text = "R" + std::to_string(row) + " " + std::string(size, static_cast<char>('a' + row % 26));
    }
    Bytes bytes(size, 0);
    // Stopping at size - 1 keeps the last byte zero as the terminator; a block must therefore have
    // at least one byte.
    std::copy_n(text.begin(), std::min(text.size(), size - 1), bytes.begin());
    return bytes;
}

constexpr std::array<std::string_view, 10> Words = {
    "The guard ",    "at the gate ", "asks for ",   "the toll, ",   "and you ",
    "pay %d gold. ", "The road ",    "goes north ", "to the city ", "of the west. ",
};

Bytes GameTextBlock(std::size_t row) {
    const std::size_t size = BlockTable[row].Size;
    Bytes bytes(size, 0);
    // For a size of 100 the text ends at 89, which leaves bytes 89 to 99 zero: the terminator and
    // a tenth of the block.
    const std::size_t textEnd = size - 1 - size / 10;
    std::size_t i = 0;
    // Starting at the row number makes neighbouring blocks open with different words.
    std::size_t word = row;
    std::size_t line = 0;
    while (i < textEnd) {
        // The length is tested between words only, so a line may pass 48: a 13-letter word begun
        // at 47 ends at 60. Control codes do not count towards it.
        if (line >= 48) {
            bytes[i++] = 0x0D;
            if (i < textEnd) {
                bytes[i++] = 0x0A;
            }
            line = 0;
            continue;
        }
        switch (word % 13) {
            case 3:  // a colour or position parameter
                // Word 3 is odd and gives 0xFB, 21; word 16 is even and gives 0xFA, 112. At the
                // very end of the text the second byte is dropped, to keep the zero tail intact.
                bytes[i++] = (word % 2 == 0) ? 0xFA : 0xFB;
                if (i < textEnd) {
                    bytes[i++] = static_cast<std::uint8_t>(word * 7 % 256);
                }
                break;
            case 7:  // game control bytes shown as fixed markers
                bytes[i++] = 0xFC;
                if (i < textEnd) {
                    bytes[i++] = 0x60;
                }
                break;
            default:
                for (const char c : Words[word % Words.size()]) {
                    if (i >= textEnd) {
                        break;
                    }
                    bytes[i++] = static_cast<std::uint8_t>(c);
                    ++line;
                }
                break;
        }
        ++word;
    }
    return bytes;
}

}  // namespace

Bytes SyntheticBlock(std::size_t row, BlockFill fill) {
    switch (fill) {
        case BlockFill::Distinct:
            return DistinctBlock(row);
        case BlockFill::Records:
            return RecordBlock(row);
        case BlockFill::GameText:
            break;
    }
    return GameTextBlock(row);
}

std::vector<Bytes> SyntheticBlocks(BlockFill fill) {
    std::vector<Bytes> blocks;
    blocks.reserve(BlockRowCount);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        blocks.push_back(SyntheticBlock(row, fill));
    }
    return blocks;
}

std::uint32_t BlocksEnd(GameEdition edition) {
    std::uint32_t end = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        // Takes the maximum because the last row need not be the one that lies furthest into the
        // file.
        end = std::max(end, BlockOffset(row, edition) + BlockTable[row].Size);
    }
    return end;
}

void PlaceBlocks(Bytes& image, GameEdition edition, const std::vector<Bytes>& blocks) {
    if (image.size() < BlocksEnd(edition)) {
        image.resize(BlocksEnd(edition), 0x00);
    }
    // Rows without a block keep what the image held, and blocks beyond the table are ignored. Each
    // block is copied at its own length, so it must not exceed its row's size.
    for (std::size_t row = 0; row < BlockRowCount && row < blocks.size(); ++row) {
        std::copy(blocks[row].begin(), blocks[row].end(), image.begin() + BlockOffset(row, edition));
    }
}

Bytes SyntheticExe(GameEdition edition, BlockFill fill) {
    // The image is already long enough here, so PlaceBlocks adds no zeros and the gaps and tail
    // stay Sentinel.
    Bytes image(BlocksEnd(edition) + TailLength, Sentinel);
    PlaceBlocks(image, edition, SyntheticBlocks(fill));
    return image;
}

std::string RepeatedText(const std::string& text, std::size_t size) {
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        // The last piece is cut to fit: "abc" at size 7 gives "abcabca". The text must not be
        // empty unless size is 0, as the loop ends only by growing.
        out.append(text, 0, std::min(text.size(), size - out.size()));
    }
    return out;
}

TempFolder::TempFolder() {
#ifdef _WIN32
    // Windows has no mkdtemp: fresh random names until one is created, which no one else can have made.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && FolderPath.empty(); ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("glyphary-test-" + std::to_string(random()));
        std::error_code error;
        // Returns false for a folder that already exists, so an existing one is never adopted and
        // the next name is tried.
        if (std::filesystem::create_directory(candidate, error)) {
            FolderPath = candidate;
        }
    }
    if (FolderPath.empty()) {
        throw std::runtime_error("cannot make a temporary folder");
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "glyphary-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, hence the modifiable string that is
    // read back below.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    FolderPath = pattern;
#endif
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(FolderPath, ignored);
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out late write errors, which the stream's destructor would swallow; a
    // failed open is caught by the same check.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take raw bytes without skipping white space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path WriteSyntheticExe(const std::filesystem::path& folder, GameEdition edition,
                                        BlockFill fill) {
    std::filesystem::path path = folder / (edition == GameEdition::EditionAcd ? "ACD.EXE" : "A.EXE");
    WriteFile(path, SyntheticExe(edition, fill));
    return path;
}

}  // namespace glyphary::testkit
