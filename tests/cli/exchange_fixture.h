// SPDX-License-Identifier: GPL-3.0-or-later
// Small synthetic executables for the exchange suites, and glyphary-cli run as a process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "block_table.h"
#include "synthetic_exe.h"

namespace glyphary {

using testkit::Bytes;

// Game codes of the new layout for record `row` ("Ghbdtn" is "Привет"), different in every record,
// about nine tenths of the block, zeros after it. Every byte shows unambiguously.
Bytes RecordBytes(std::size_t row);

// RecordBytes(row) as the text export writes for it (msgid): the same characters.
std::string OriginalText(std::size_t row);

// A whole executable of `edition`: every block holds `texts[row]` (or RecordBytes(row)) followed by
// zeros up to its Size; the kit's Sentinel everywhere else, also for a stretch after the last block.
Bytes GameImage(GameEdition edition, const std::map<std::size_t, Bytes>& texts = {});

// The Size bytes of block `row` in `image`.
Bytes BlockIn(const Bytes& image, GameEdition edition, std::size_t row);

// A temporary folder, removed with everything in it when the object goes.
class Workspace {
public:
    std::string Write(const std::string& name, const Bytes& bytes) const;
    std::string WriteText(const std::string& name, const std::string& text) const;
    std::string PathOf(const std::string& name) const;
    static Bytes Read(const std::string& path);
    static std::string ReadText(const std::string& path);

private:
    testkit::TempFolder Folder;
};

struct Outcome {
    int Status = -1;
    std::string Output;  // standard output and standard error together
};

// Runs glyphary-cli with `arguments` (each quoted for the shell) in `folder`.
Outcome RunCli(const std::string& folder, const std::vector<std::string>& arguments);

// Runs glyphary-cli as RunCli does, with `input` coming through a pipe on its standard input.
Outcome RunCliWithInput(const std::string& folder, const std::vector<std::string>& arguments,
                        const std::string& input);

// A PO file with the export's header and the given entries, each a block of lines without the
// final blank line.
std::string PoFile(const std::vector<std::string>& entries);

}  // namespace glyphary
