// A synthetic game executable for the benchmarks: every block filled with text of the game's kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "block_table.h"

namespace glyphary {

// The `Size` bytes of block `row`: lines of plain text broken by 0x0D 0x0A, parameter pairs
// (0xFA, 0xFB), bytes shown as fixed markers, and zero bytes after the text; the terminator is 0.
std::vector<std::uint8_t> SyntheticBlock(std::size_t row);

// `text` repeated up to exactly `size` bytes.
std::string RepeatedText(const std::string& text, std::size_t size);

// A temporary folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::filesystem::path& Path() const { return FolderPath; }

private:
    std::filesystem::path FolderPath;
};

// Writes A.EXE (or ACD.EXE) into `folder`: every block at its offset, 0xEE between and after them.
std::filesystem::path WriteSyntheticExe(const std::filesystem::path& folder, GameEdition edition);

}  // namespace glyphary
