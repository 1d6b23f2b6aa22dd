// SPDX-License-Identifier: GPL-3.0-or-later
// The record list's marks of what changed: records stored but not saved, and records saved since
// connecting, in the row's font and colour, in a mark before its text that the selected row shows
// as well, and in what a screen reader says of the row.
#pragma once

#include <string>
#include <vector>

#include "connection.h"
#include "lists.h"
#include "record_changes.h"

namespace glyphary {

class RecordMarks {
public:
    // The rows of `list` are the records of `connection`, which keeps their state; both must
    // outlive the marks.
    RecordMarks(TListBox& list, const GameConnection& connection);

    // After the list has been filled with the just loaded records: no row is marked.
    void Connected();
    void Stored(int record);
    void Saved(const SaveResult& saved);
    // Before the blocks are let go: the line that names the records whose stored edits the
    // disconnect drops (none when nothing is dropped, or when the last save found the file gone or
    // replaced and said so).
    std::vector<std::string> Disconnecting();

    // What a screen reader hears of a row in the state `change`: nothing for an unchanged record.
    static QString Description(RecordChange change);

private:
    void Mark(int record);

    TListBox& List;
    const GameConnection& Connection;
    // The last save found that the file's name no longer leads to the connected file; its line
    // said that nothing was written and to connect again.
    bool FileLost = false;
};

}  // namespace glyphary
