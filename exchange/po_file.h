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
    std::string Comment;    // "#." extracted comment, its lines joined by line feeds
    std::string Reference;  // "#:" reference, one file position without a line; read back, the first
    bool CFormat = false;
};

struct PoCatalog {
    std::string Header;                    // the header entry's msgstr: "Field: value\n" lines
    std::vector<PoEntry> Entries;          // in file order, without the header and obsolete entries
    std::size_t ObsoleteTranslations = 0;  // obsolete entries with a msgstr: a translator's work too
};

struct PoReadResult {
    bool Ok = false;
    bool Unreadable = false;          // the file could not be opened at all: a file error, not a check
    bool ParseError = false;          // gettext's library could not parse it (its messages in Errors)
    std::vector<std::string> Errors;  // the library's messages, "FILE:LINE: text"
    PoCatalog Catalog;
};

// A translation of the 156 records is far below both; a file above either is another project's, and
// is refused before the library builds it in memory.
constexpr std::size_t MaxPoFileBytes = std::size_t{16} << 20;
constexpr std::size_t MaxPoEntries = 1000;

// The name messages give standard input, read for the path "-".
constexpr const char* StandardInputName = "<stdin>";

// Reads a PO file once, "-" for standard input (a pipe as well as a file), and parses those bytes.
// A file the library cannot parse is not Ok, with every message it gave.
PoReadResult ReadPoFile(const std::string& path);

// Parses the bytes of a PO file; messages name it `name` and read "NAME:LINE: error: ...". Before the
// library sees them, the bytes are looked over for what it would misread or choke on: a byte order
// mark, UTF-16, lines ended by CR alone, an executable, a NUL byte in a string (which would cut it
// short), the charset CP1255, more entries than MaxPoEntries. Well-formed text that the library would
// read without a word is read by a reader of its own (po_reader.h), which gives the same catalog.
PoReadResult ParsePoText(const std::string& text, const std::string& name);

// ParsePoText with every file read by gettext's library, also those that the fast reader of well-formed
// text reads as well: the library's catalog to hold that reader's against.
PoReadResult ParsePoTextByLibrary(const std::string& text, const std::string& name);

// Writes `catalog` to `path` ("-" for standard output): the error text, or "" on success. A file is
// replaced whole (ReplaceFileWith): a failure leaves what had the name as it was.
std::string WritePoFile(const PoCatalog& catalog, const std::string& path);

// Writes the bytes of a PO file to `path` as WritePoFile does: "-" is standard output, any other path
// is replaced as a whole, never left cut short. The error text, or "".
std::string WritePoBytes(const std::string& bytes, const std::string& path);

// The value of header field `field`, or "" when absent.
std::string HeaderField(const std::string& header, const std::string& field);

}  // namespace glyphary
