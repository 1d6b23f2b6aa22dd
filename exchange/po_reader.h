// SPDX-License-Identifier: GPL-3.0-or-later
// A reader of well-formed PO text in one pass over its bytes, for the files gettext's library would read
// without a word; anything else is left to the library.
#pragma once

#include <optional>
#include <string_view>

#include "po_file.h"

namespace glyphary {

// The catalog that gettext's library reads from `text`, field by field as ParsePoText builds it, or
// nullopt for text this reader is not sure of: anything but strict UTF-8, a NUL or EOT byte, a syntax
// or escape it does not know, a string left open, a keyword out of order or indented, a duplicate
// msgctxt and msgid, a header charset other than UTF-8, a flag other than fuzzy, wrap and the formats,
// a line continued by a backslash. Such text goes to the library, whose messages tell what is wrong.
std::optional<PoCatalog> ReadWellFormedPo(std::string_view text);

}  // namespace glyphary
