// SPDX-License-Identifier: GPL-3.0-or-later
// Which loaded records differ from the file as connected, and whether the file holds them yet.
#include "record_changes.h"

namespace glyphary {

RecordChange ChangeOfRecord(const GameConnection& connection, std::size_t record) {
    if (connection.DiffersFromDisk(record)) {
        return RecordChange::Stored;
    }
    return connection.ChangedSinceConnecting(record) ? RecordChange::Saved : RecordChange::None;
}

std::vector<int> UnsavedRecords(const GameConnection& connection) {
    std::vector<int> records;
    for (int i = 0; i < connection.BlockCount(); ++i) {
        if (connection.DiffersFromDisk(static_cast<std::size_t>(i))) {
            records.push_back(i);
        }
    }
    return records;
}

}  // namespace glyphary
