// SPDX-License-Identifier: GPL-3.0-or-later
// Which loaded records differ from the file as connected, and whether the file holds them yet.
#pragma once

#include <cstddef>
#include <vector>

#include "connection.h"

namespace glyphary {

enum class RecordChange {
    None,    // the file holds the record's bytes, and they are as they were when connecting
    Stored,  // the record's bytes are not what the file holds: a save would write them
    Saved,   // a save of this connection wrote bytes that differ from those it connected to
};

// `record`'s state as `connection` keeps it; None for a record out of range or before connecting.
RecordChange ChangeOfRecord(const GameConnection& connection, std::size_t record);
// The records in the state Stored, ascending.
std::vector<int> UnsavedRecords(const GameConnection& connection);

}  // namespace glyphary
