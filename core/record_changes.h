// SPDX-License-Identifier: GPL-3.0-or-later
// Which loaded records differ from the file as connected, and whether the file holds them yet.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "connection.h"
#include "text_block.h"

namespace glyphary {

enum class RecordChange {
    None,    // the file holds the record's bytes, and they are as they were when connecting
    Stored,  // the record's bytes are not what the file holds: a save would write them
    Saved,   // a save of this connection wrote bytes that differ from those it connected to
};

// Copies of every record as connected and as the file holds it, compared with the loaded blocks.
class RecordChanges {
public:
    // The blocks as just loaded are both the file as connected and what it holds.
    void Connected(std::span<const TextBlock> blocks);
    // After a save, whatever its outcome: the records it names as written hold `blocks`' bytes now;
    // those it names as partly written hold neither, until a later save writes them.
    void Saved(std::span<const TextBlock> blocks, const SaveResult& saved);
    void Disconnected();

    // None for a record out of range or before connecting.
    RecordChange Of(std::span<const TextBlock> blocks, std::size_t record) const;
    // The records in the state Stored, ascending.
    std::vector<int> Unsaved(std::span<const TextBlock> blocks) const;

private:
    struct Copy {
        std::vector<std::uint8_t> Connected;
        std::vector<std::uint8_t> OnDisk;
        bool DiskUnknown = false;
    };
    std::vector<Copy> Records;
};

}  // namespace glyphary
