// The connection to one open game executable: its stream, the 156 loaded blocks, load and save.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "block_table.h"
#include "text_block.h"

namespace glyphary {

// EditionAcd when the bare name (after the last '/' or '\') is "acd.exe" in any letter case.
GameEdition EditionOfFileName(std::string_view path);

struct ConnectResult {
    bool Ok = false;
    std::string Error;  // the system's reason (strerror, locale encoding) when !Ok
    GameEdition Edition = GameEdition::EditionA;
    // Records that reached past the end of the file; their missing bytes stay zero.
    std::uint32_t ShortRecords = 0;
    std::string ReadError;  // non-empty when the stream reported a read error (ferror)
};

struct SaveResult {
    bool Ok = false;
    int FailedRecord = -1;  // the record whose write failed, -1 when the failure is not one record's
    std::string Error;      // the system's reason (strerror, locale encoding) when !Ok
};

struct CloseResult {
    bool Ok = true;
    std::string Error;  // the system's reason when fclose failed
};

class GameConnection {
public:
    GameConnection() = default;
    GameConnection(const GameConnection&) = delete;
    GameConnection& operator=(const GameConnection&) = delete;
    ~GameConnection();  // closes the stream without reporting, if still connected

    bool Connected() const { return GameFile != nullptr; }

    // Opens `path` for update ("rb+") and loads every block at the offsets of the edition its name
    // selects. On failure nothing is allocated and the connection stays closed.
    // Precondition: not connected.
    ConnectResult ConnectGameFile(const std::string& path);

    // Writes every loaded block at its FileOffset, then flushes and (with `syncToDisk`) asks the
    // system to put the bytes on disk. Stops at the first failure; the blocks in memory never change,
    // so a later save writes everything again. A file deleted since connecting is a failure.
    // Precondition: connected.
    SaveResult SaveAllBlocks(bool syncToDisk = true);

    // Closes the stream and frees every block; the buffers are freed even when fclose fails.
    // Precondition: connected.
    CloseResult DisconnectGameFile();

    // "Запись №" + i + " [" + up to 20 raw bytes before the first zero + "]" (or "...]" when longer),
    // in code page 1251. `record` must be below BlockCount().
    std::string BlockLabel(std::size_t record) const;

    std::span<TextBlock> Blocks() { return {BlocksStore.data(), static_cast<std::size_t>(LoadedCount)}; }
    std::span<const TextBlock> Blocks() const {
        return {BlocksStore.data(), static_cast<std::size_t>(LoadedCount)};
    }
    // The number of loaded slots: 156 while connected, 0 before connecting and after disconnecting, so
    // that nothing reads a freed buffer.
    int BlockCount() const { return LoadedCount; }
    GameEdition Edition() const { return CurrentEdition; }

private:
    std::FILE* GameFile = nullptr;
    std::string FilePath;
    std::array<TextBlock, BlockRowCount> BlocksStore;
    int LoadedCount = 0;
    GameEdition CurrentEdition = GameEdition::EditionA;
};

}  // namespace glyphary
