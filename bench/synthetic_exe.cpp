// A synthetic game executable for the benchmarks.
#include "synthetic_exe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace glyphary {

namespace {

// Builds an executable image in memory and writes it out for benchmarks to open. WriteSyntheticExe
// fills the image with 0xEE, then copies each row's SyntheticBlock to its offset in the chosen
// edition. Block text depends on the row alone, so calling SyntheticBlock again gives the same
// bytes as the file holds.
constexpr std::uint8_t Between = 0xEE;
constexpr std::size_t Tail = 4096;

constexpr std::array<std::string_view, 10> Words = {
    "The guard ",    "at the gate ", "asks for ",   "the toll, ",   "and you ",
    "pay %d gold. ", "The road ",    "goes north ", "to the city ", "of the west. ",
};

}  // namespace

std::vector<std::uint8_t> SyntheticBlock(std::size_t row) {
    const std::size_t size = BlockTable[row].Size;
    std::vector<std::uint8_t> bytes(size, 0);
    // About a tenth of the block stays zero after the text, as in the game's own blocks.
    const std::size_t textEnd = size - 1 - size / 10;
    std::size_t i = 0;
    // Starting from the row number varies the openings: row 0 begins with "The guard ", row 3 with
    // the pair 0xFB 0x15.
    std::size_t word = row;
    std::size_t line = 0;
    while (i < textEnd) {
        // Checked only between words, so a line can pass 48: 47 characters and a 13-character word
        // make 60. Parameter and marker bytes are not counted.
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
                bytes[i++] = (word % 2 == 0) ? 0xFA : 0xFB;
                // At textEnd a pair loses its second byte, so the zero tail keeps its length.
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

std::string RepeatedText(const std::string& text, std::size_t size) {
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        // The last copy is cut to fit: "abc" to 7 bytes gives "abcabca".
        out.append(text, 0, std::min(text.size(), size - out.size()));
    }
    return out;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "glyphary-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    FolderPath = pattern;
}

TempFolder::~TempFolder() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(FolderPath, ignored);
}

std::filesystem::path WriteSyntheticExe(const std::filesystem::path& folder, GameEdition edition) {
    // Row 139 sets the image size, so every other block must end within Tail bytes of its end for
    // the copies below to fit.
    const std::uint32_t end = BlockOffset(139, edition) + BlockTable[139].Size;
    std::vector<std::uint8_t> image(end + Tail, Between);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const std::vector<std::uint8_t> block = SyntheticBlock(row);
        std::memcpy(image.data() + BlockOffset(row, edition), block.data(), block.size());
    }
    std::filesystem::path path = folder / (edition == GameEdition::EditionAcd ? "ACD.EXE" : "A.EXE");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Flushing here brings out buffered write errors, and a failed open too, before the path is
    // returned.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

}  // namespace glyphary
