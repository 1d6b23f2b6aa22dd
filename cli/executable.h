// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where the command line meets the core's connection: open, read, write back.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "block_table.h"
#include "connection.h"
#include "text_block.h"

namespace glyphary {

struct OpenOutcome {
    bool Ok = false;
    std::string Error;                  // English, names the file; empty when Ok
    std::vector<std::string> Warnings;  // English, names the file
    bool Locked = false;                // refused because another program holds a lock on the file
};

struct WriteOutcome {
    bool Ok = false;
    std::string Error;  // English, names the file and, where one failed, the record
    std::string BackupPath;
    std::string BackupWarning;  // why no new backup was made, when the write went on without one
};

// A game executable held open for one command. Every refusal of the connection becomes an English
// message naming the file; nothing here prints.
class Executable {
public:
    Executable() = default;
    Executable(const Executable&) = delete;
    Executable& operator=(const Executable&) = delete;
    ~Executable();

    // Opens the file for update as the window does, with its lock. `edition` overrides the edition
    // the file name selects.
    OpenOutcome Open(const std::string& path, std::optional<GameEdition> edition);

    // Opens the file only to read its blocks, with the same refusals: a read-only file will do, and so
    // will one that another program holds for editing (said in a warning, since its unsaved edits are
    // not in the file). A read lock keeps writers out while the blocks are read, where there are locks.
    OpenOutcome OpenToRead(const std::string& path, std::optional<GameEdition> edition);

    const std::string& Path() const { return FilePath; }
    GameEdition Edition() const { return ReadOnly ? ReadEdition : Connection.Edition(); }
    std::span<const TextBlock> Blocks() const { return ReadOnly ? ReadStore.Blocks() : Connection.Blocks(); }
    // `bytes` (at most the block's size) over the start of `record`'s block, for Write to write; in a
    // file opened only to read they change the blocks read, which nothing writes.
    void StoreRecordBytes(std::size_t record, std::span<const std::uint8_t> bytes);

    // Writes every block back into the file: lock, change check, backup "<path>.bak" before the first
    // write (with BackupMode::Make), checked and synced writes. A file that another program changed
    // since it was read, or that another file has replaced, is an error: the command line asks nothing
    // and overwrites nothing. A backup that cannot be made is an error too; nothing is written then.
    WriteOutcome Write(BackupMode backup = BackupMode::Make);

private:
    GameConnection Connection;
    std::string FilePath;
    bool ReadOnly = false;
    GameEdition ReadEdition = GameEdition::EditionA;
    BlockImage ReadStore;
};

// "A.EXE" or "ACD.EXE".
const char* EditionName(GameEdition edition);

// The bare name of `path` in lower case, as names are compared here.
std::string LowerBareName(const std::string& path);

// The edition of an executable by its name as the command line reads it: as the window does, and a
// backup "ACD.EXE.bak" by the name it was made from.
GameEdition EditionOfName(const std::string& path);

// Whether the bare name of `path` is A.EXE or ACD.EXE, in any letter case: a name that says the edition.
bool NameSaysEdition(const std::string& path);

}  // namespace glyphary
