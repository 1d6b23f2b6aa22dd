// SPDX-License-Identifier: GPL-3.0-or-later
// PO files read and written through GNU gettext's own library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace glyphary {

struct PoEntry {
    std::size_t Line = 0;                // the entry's first line in the file; 0 when not known
    std::optional<std::string> Context;  // msgctxt, when the entry has one
    std::string Msgid;
    std::string Msgstr;
    bool Fuzzy = false;
    bool Plural = false;
    // What export writes beside the texts.
    std::string Comment;    // "#." extracted comment
    std::string Reference;  // "#:" reference, one file position without a line
    bool CFormat = false;
};

struct PoCatalog {
    std::string Header;            // the header entry's msgstr: "Field: value\n" lines
    std::vector<PoEntry> Entries;  // in file order, without the header and obsolete entries
};

struct PoReadResult {
    bool Ok = false;
    bool Unreadable = false;          // the file could not be opened at all: a file error, not a check
    std::vector<std::string> Errors;  // the library's messages, "FILE:LINE: text"
    PoCatalog Catalog;
};

// Reads a PO file. A file the library cannot parse is not Ok, with every message it gave.
PoReadResult ReadPoFile(const std::string& path);

// Writes `catalog` to `path` ("-" for standard output): the error text, or "" on success.
std::string WritePoFile(const PoCatalog& catalog, const std::string& path);

// The value of header field `field`, or "" when absent.
std::string HeaderField(const std::string& header, const std::string& field);

}  // namespace glyphary
