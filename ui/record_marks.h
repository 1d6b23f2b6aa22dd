// SPDX-License-Identifier: GPL-3.0-or-later
// The record list's marks of what changed: records stored but not saved, and records saved since
// connecting, in the row's font and colour and in what a screen reader says of the row.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "connection.h"
#include "lists.h"
#include "record_changes.h"

namespace glyphary {

class RecordMarks {
public:
    explicit RecordMarks(TListBox& list);

    // After the list has been filled with the just loaded records: no row is marked.
    void Connected(std::span<const TextBlock> blocks);
    void Stored(std::span<const TextBlock> blocks, int record);
    void Saved(std::span<const TextBlock> blocks, const SaveResult& saved);
    // Before the blocks are let go: the line that names the records whose stored edits the
    // disconnect drops (none when nothing is dropped, or when the last save found the file gone or
    // replaced and said so). Forgets the connection.
    std::vector<std::string> Disconnecting(std::span<const TextBlock> blocks);

    // What a screen reader hears of a row in the state `change`: nothing for an unchanged record.
    static QString Description(RecordChange change);

private:
    void Mark(std::span<const TextBlock> blocks, int record);

    TListBox& List;
    RecordChanges Changes;
    // The last save found that the file's name no longer leads to the connected file; its line
    // said that nothing was written and to connect again.
    bool FileLost = false;
};

}  // namespace glyphary
