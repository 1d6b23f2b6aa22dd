// SPDX-License-Identifier: GPL-3.0-or-later
// A translated executable's records brought into a working PO file, in gettext's own form of the
// file, so that everything else the file holds is written back as it was read.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "block_table.h"
#include "layout_choice.h"
#include "po_file.h"
#include "text_block.h"

struct po_file;

namespace glyphary {

struct MergeOutcome {
    std::size_t Entries = 0;       // entries that name a record
    std::vector<int> BroughtIn;    // untranslated entries that took the executable's text
    std::vector<int> Differences;  // translations unlike the executable's record: marked fuzzy
    bool Changed = false;          // false when every entry was as the merge leaves it already
};

struct PoWriteResult {
    bool Ok = false;
    std::string Text;
    std::string Error;  // when not Ok
};

// A working PO file held in the library's form: its header, flags, comments of every kind and
// obsolete entries are written back as they were read, and only what a merge changes differs.
class WorkingPoFile {
public:
    WorkingPoFile();
    ~WorkingPoFile();
    WorkingPoFile(const WorkingPoFile&) = delete;
    WorkingPoFile& operator=(const WorkingPoFile&) = delete;

    // Reads the PO file at `path` once: its bytes looked over and parsed as ReadPoFile does, then
    // taken in by the library. The catalog of the result is what the checks read; when the result is
    // not Ok, nothing is held.
    PoReadResult Read(const std::string& path);

    // Entries with a msgstr, obsolete ones included, the header not.
    std::size_t Translations() const;

    // For each entry that names a record (by msgctxt, else by an export's reference) whose text in
    // `blocks` is not the entry's msgid: an empty msgstr takes the record's text in Russian letters of
    // `layout`; a translation that stores other bytes than the record holds is marked fuzzy, with the
    // record's text beside it as the comment line "<executable> holds: <text>" (which replaces such a
    // line of an earlier merge). Every other entry, and whatever else the file holds, stays as it is.
    // References are read at the offsets of `referenceEdition`.
    MergeOutcome Merge(std::span<const TextBlock> blocks, GameEdition referenceEdition, LayoutChoice layout,
                       const std::string& executable);

    // The file as it stands, as the library writes it: its bytes, made in memory (the library says
    // nothing of a write that fails) and read back as a PO file of as many entries before they are
    // handed out.
    PoWriteResult Text() const;

private:
    struct Release {
        void operator()(po_file* file) const;
    };
    std::unique_ptr<po_file, Release> File;
};

}  // namespace glyphary
