// SPDX-License-Identifier: GPL-3.0-or-later
// Which loaded records differ from the file as connected, and whether the file holds them yet.
#include "record_changes.h"

#include <algorithm>

namespace glyphary {

namespace {

// Sizes are compared first, so std::equal reads exactly block.Size bytes from block.Data. The
// terminator counts as part of the record.
bool Holds(const std::vector<std::uint8_t>& copy, const TextBlock& block) {
    return copy.size() == block.Size && std::equal(copy.begin(), copy.end(), block.Data);
}

}  // namespace

void RecordChanges::Connected(std::span<const TextBlock> blocks) {
    Records.resize(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const TextBlock& block = blocks[i];
        Copy& copy = Records[i];
        copy.Connected.assign(block.Data, block.Data + block.Size);
        copy.OnDisk = copy.Connected;
        copy.DiskUnknown = false;
    }
}

void RecordChanges::Saved(std::span<const TextBlock> blocks, const SaveResult& saved) {
    for (const int record : saved.WrittenRecords) {
        const auto i = static_cast<std::size_t>(record);
        // A negative record number becomes a huge index in the cast and fails this test, as does a
        // number past either list.
        if (i < Records.size() && i < blocks.size()) {
            Records[i].OnDisk.assign(blocks[i].Data, blocks[i].Data + blocks[i].Size);
            Records[i].DiskUnknown = false;
        }
    }
    // This loop runs after the written records, so a record named in both lists ends up unknown.
    for (const int record : saved.PartlyWrittenRecords) {
        if (static_cast<std::size_t>(record) < Records.size()) {
            // OnDisk keeps its old bytes here; the flag makes Of ignore them, so the record counts
            // as Stored even if its block matches that copy again.
            Records[static_cast<std::size_t>(record)].DiskUnknown = true;
        }
    }
}

void RecordChanges::Disconnected() {
    Records.clear();
}

RecordChange RecordChanges::Of(std::span<const TextBlock> blocks, std::size_t record) const {
    if (record >= Records.size() || record >= blocks.size()) {
        return RecordChange::None;
    }
    const Copy& copy = Records[record];
    const TextBlock& block = blocks[record];
    // The disk is checked before the connected copy. Connect with A, save B, then store A again:
    // the block equals Connected, but the file holds B, so the answer is Stored, not None.
    if (copy.DiskUnknown || !Holds(copy.OnDisk, block)) {
        return RecordChange::Stored;
    }
    return Holds(copy.Connected, block) ? RecordChange::None : RecordChange::Saved;
}

std::vector<int> RecordChanges::Unsaved(std::span<const TextBlock> blocks) const {
    std::vector<int> records;
    for (std::size_t i = 0; i < Records.size(); ++i) {
        if (Of(blocks, i) == RecordChange::Stored) {
            records.push_back(static_cast<int>(i));
        }
    }
    return records;
}

}  // namespace glyphary
