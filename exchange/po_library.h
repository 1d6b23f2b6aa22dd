// SPDX-License-Identifier: GPL-3.0-or-later
// gettext's PO library as exchange/ calls it: a file's bytes read by it and its messages collected,
// and a file in its form written out as bytes. Only exchange/ includes this.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gettext-po.h>

namespace glyphary {

struct PoFileDeleter {
    void operator()(po_file_t file) const { po_file_free(file); }
};
using LibraryFile = std::unique_ptr<std::remove_pointer_t<po_file_t>, PoFileDeleter>;

struct LibraryRead {
    LibraryFile File;                 // null when the library could not read the bytes
    std::vector<std::string> Errors;  // its messages, "NAME:LINE: error: text"
    bool HandOverFailed = false;      // the bytes could not even be handed to it (Errors says why)
};

// Has the library parse `text`, which it can read only by a file name: the bytes go into a scratch
// file first. The messages name the file `name`. A file with messages is not handed back.
LibraryRead ReadWithLibrary(const std::string& text, const std::string& name);

struct LibraryWrite {
    std::string Text;   // the file as the library writes it
    std::string Error;  // why it could not, naming the file `name`; "" when it could
};

// The bytes the library writes for `file`, made in a scratch file (it writes only by name).
LibraryWrite WriteWithLibrary(po_file_t file, const std::string& name);

struct IteratorDeleter {
    void operator()(po_message_iterator_t iterator) const { po_message_iterator_free(iterator); }
};
using MessageIterator = std::unique_ptr<std::remove_pointer_t<po_message_iterator_t>, IteratorDeleter>;

// Calls `visit` with every message of every domain of `file`, the header and obsolete entries included.
template <typename Visit>
void ForEachMessage(po_file_t file, Visit visit) {
    const char* const* domains = po_file_domains(file);
    for (; domains != nullptr && *domains != nullptr; ++domains) {
        const MessageIterator iterator(po_message_iterator(file, *domains));
        while (po_message_t message = po_next_message(iterator.get())) {
            visit(message);
        }
    }
}

// The header entry: no msgctxt and an empty msgid.
inline bool IsHeader(po_message_t message) {
    return po_message_msgctxt(message) == nullptr && po_message_msgid(message)[0] == '\0';
}

}  // namespace glyphary
