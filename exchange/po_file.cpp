// SPDX-License-Identifier: GPL-3.0-or-later
// libgettextpo behind a small interface: its callbacks collected into messages, entries' lines found.
#include "po_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <type_traits>

#include "file_system.h"
#include "po_library.h"
#include "po_reader.h"

namespace glyphary {

namespace {

// Whether the line that begins at `at` begins with `keyword` followed by a space, a tab or a string.
bool StartsWithKeyword(const std::string& text, std::size_t at, std::string_view keyword) {
    const std::size_t next = at + keyword.size();
    return next < text.size() && text.compare(at, keyword.size(), keyword) == 0 &&
           (text[next] == ' ' || text[next] == '\t' || text[next] == '"');
}

// Whether a value names CP1255 as gettext reads a charset: after "charset=" up to a space, tab or
// line break, in any letter case. A name that only begins with it counts too: the library drops an
// escape it does not know, so "CP1255\q" reaches the converter as CP1255, and every charset but
// UTF-8 is refused later anyway.
bool NamesCp1255(const std::string& value) {
    for (std::size_t at = value.find("charset="); at != std::string::npos;
         at = value.find("charset=", at + 1)) {
        const std::size_t from = at + 8;
        std::string name = value.substr(from, value.find_first_of(" \t\n", from) - from);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        if (name.compare(0, 6, "CP1255") == 0) {
            return true;
        }
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Appends the text of the quoted string whose opening quote is at `at`, escapes resolved, to `value`.
// A string ends at its closing quote or, unclosed, at the end of its line. Gives where it ended.
std::size_t AppendString(const std::string& text, std::size_t at, std::string& value) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::size_t i = at + 1;
    while (i < text.size() && text[i] != '"' && text[i] != '\n') {
        if (text[i] != '\\' || i + 1 >= text.size() || text[i + 1] == '\n') {
            const std::size_t run = i++;
            while (i < text.size() && text[i] != '"' && text[i] != '\n' && text[i] != '\\') {
                ++i;
            }
            value.append(text, run, i - run);
            continue;
        }
        const char e = text[++i];
        int code = 0;
        if (octal(e)) {
            for (int n = 0; n < 3 && i < text.size() && octal(text[i]); ++n, ++i) {
                code = code * 8 + (text[i] - '0');
            }
            value += static_cast<char>(code);
        } else if (e == 'x' && i + 1 < text.size() && HexDigit(text[i + 1]) >= 0) {
            // Any number of digits may follow; the byte is what the last two of them give.
            for (++i; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
                code = (code * 16 + HexDigit(text[i])) & 0xFF;
            }
            value += static_cast<char>(code);
        } else {
            static const std::string letters = "ntrbfva";
            static const std::string controls = "\n\t\r\b\f\v\a";
            const std::size_t k = letters.find(e);
            value += k == std::string::npos ? e : controls[k];
            ++i;
        }
    }
    return i;
}

// What the bytes of a PO file hold that the library must not see, found in one pass: the line of the
// first value that names the charset CP1255, and of the first string that holds a NUL byte (raw, or an
// escape such as \0), each 0 when there is none; and the first line of every entry that is not
// obsolete, in file order: the line of its msgctxt, or of its msgid when it has none (lines split at
// LF only, as the PO format does).
//
// gettext's lexer steps through a file with the converter of the charset that its header names, and
// aborts the whole program when that converter takes in a byte without giving out a character at
// once, as glibc's CP1255 does with every letter that a point may follow. So that charset is looked
// for before the library sees the file: in every value (its quoted strings on one or more lines,
// escapes resolved), not only the header's, so one that merely quotes the header's words refuses the
// file as well. A NUL byte ends the library's C strings, so the text after it would be lost without a
// word.
struct ByteFindings {
    std::size_t Cp1255Line = 0;
    std::size_t NulLine = 0;
    std::vector<std::size_t> EntryLines;
};

ByteFindings LookOverBytes(const std::string& text) {
    ByteFindings found;
    bool afterContext = false;
    // A line that begins at `at`, numbered `number`: where an entry begins, when it does.
    const auto lineStart = [&](std::size_t at, std::size_t number) {
        if (StartsWithKeyword(text, at, "msgctxt")) {
            found.EntryLines.push_back(number);
            afterContext = true;
        } else if (StartsWithKeyword(text, at, "msgid")) {
            if (!afterContext) {
                found.EntryLines.push_back(number);
            }
            afterContext = false;
        }
    };
    std::string value;
    std::size_t valueLine = 0;
    std::size_t line = 1;
    lineStart(0, line);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            valueLine = value.empty() ? line : valueLine;
            const std::size_t before = value.size();
            i = AppendString(text, i, value);
            if (found.NulLine == 0 && value.find('\0', before) != std::string::npos) {
                found.NulLine = line;
            }
            if (i < text.size() && text[i] == '\n') {
                lineStart(i + 1, ++line);
            }
        } else if (c == '\n') {
            lineStart(i + 1, ++line);
        } else if (c == '#' && i + 1 < text.size() && text[i + 1] == '~') {
            ++i;  // an obsolete entry's lines carry its strings on
        } else if (c != ' ' && c != '\t' && c != '\r' && !value.empty()) {
            if (found.Cp1255Line == 0 && NamesCp1255(value)) {
                found.Cp1255Line = valueLine;
            }
            value.clear();
        }
    }
    if (found.Cp1255Line == 0 && NamesCp1255(value)) {
        found.Cp1255Line = valueLine;
    }
    return found;
}

// The "#." lines of a message, joined by line feeds. The library joins them into a string of its own
// for the caller, with a line feed after the last.
std::string ExtractedComments(po_message_t message) {
    const char* joined = po_message_extracted_comments(message);
    if (joined == nullptr || *joined == '\0') {
        return {};
    }
    std::string comments = joined;
    std::free(const_cast<char*>(joined));  // NOLINT(cppcoreguidelines-no-malloc): the library's to free
    if (!comments.empty() && comments.back() == '\n') {
        comments.pop_back();
    }
    return comments;
}

// The message's first file position, "FILE" or "FILE:LINE"; "" when it has none.
std::string FirstReference(po_message_t message) {
    const po_filepos_t place = po_message_filepos(message, 0);
    if (place == nullptr) {
        return {};
    }
    std::string reference = po_filepos_file(place);
    if (const std::size_t at = po_filepos_start_line(place); at != static_cast<std::size_t>(-1)) {
        reference += ":" + std::to_string(at);
    }
    return reference;
}

// What makes the bytes unreadable for the library before any charset applies: a byte order mark or
// UTF-16, which it reports as a syntax error or as an unknown keyword on every line; lines ended by CR
// alone, which it reads as one line; an executable, which it reports line by line. "" when none.
std::string EncodingProblem(const std::string& text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return "the file begins with a UTF-8 byte order mark, which gettext's tools do not read; save it "
               "without one (or remove it: sed -i '1s/^\\xEF\\xBB\\xBF//' FILE)";
    }
    const bool utf16 = text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0 ||
                       (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0'));
    if (utf16) {
        return "the file is in UTF-16; translations are read in UTF-8 (iconv -f UTF-16 -t UTF-8 converts it)";
    }
    if (text.compare(0, 2, "MZ") == 0) {
        return "this is an executable, not a PO file";
    }
    if (text.find('\n') == std::string::npos && text.find('\r') != std::string::npos) {
        return "the lines end in CR alone, which gettext's tools read as one line; turn them into LF "
               "(tr '\\r' '\\n' < FILE > NEW.po converts it)";
    }
    return {};
}

}  // namespace

PoReadResult ReadPoFile(const std::string& path) {
    PoReadResult result;
    const bool standardInput = path == "-";
    const std::string name = standardInput ? StandardInputName : path;
    // Read once, in one piece: the bytes looked over below are the bytes the library parses, also
    // from a pipe, which can be read only once.
    std::string text;
    const int error =
        standardInput ? ReadStandardInput(MaxPoFileBytes, text) : ReadWholeFile(path, MaxPoFileBytes, text);
    if (error == EFBIG) {
        result.Errors.push_back(name + ": error: larger than " + std::to_string(MaxPoFileBytes >> 20) +
                                " MiB, far more than a translation of the 156 records takes; it is not "
                                "read any further");
        return result;
    }
    if (error != 0) {
        result.Errors.push_back(name + ": cannot read: " + SystemReason(error));
        result.Unreadable = true;
        return result;
    }
    return ParsePoText(text, name);
}

namespace {

// ParsePoText, with the fast reader for the files it is sure of or with gettext's library for all.
PoReadResult ParseWith(const std::string& text, const std::string& name, bool fastReader) {
    PoReadResult result;
    if (const std::string problem = EncodingProblem(text); !problem.empty()) {
        result.Errors.push_back(name + ": error: " + problem);
        return result;
    }
    const ByteFindings strings = LookOverBytes(text);
    if (strings.Cp1255Line != 0) {
        result.Errors.push_back(name + ":" + std::to_string(strings.Cp1255Line) +
                                ": error: the file's charset is CP1255, which gettext's library cannot read; "
                                "translations are read in UTF-8 (iconv -f CP1255 -t UTF-8 converts it; then "
                                "write charset=UTF-8 in the header)");
        return result;
    }
    if (strings.NulLine != 0) {
        result.Errors.push_back(name + ":" + std::to_string(strings.NulLine) +
                                ": error: the string holds a NUL byte (\\0 or the raw byte), which would cut "
                                "it short; the game's zero byte is written *");
        return result;
    }
    const std::vector<std::size_t>& lines = strings.EntryLines;
    if (lines.size() > MaxPoEntries) {
        result.Errors.push_back(name + ": error: " + std::to_string(lines.size()) +
                                " entries, far more than the 156 records of the game; this is another "
                                "project's file, and it is not read any further");
        return result;
    }
    // Most files are as an export or an editor writes them; the library's own lexer takes most of a
    // check's time on them, character by character through the charset's converter.
    if (fastReader) {
        if (std::optional<PoCatalog> catalog = ReadWellFormedPo(text); catalog.has_value()) {
            result.Catalog = std::move(*catalog);
            result.Ok = true;
            return result;
        }
    }
    const LibraryRead read = ReadWithLibrary(text, name);
    if (!read.File) {
        result.Errors = read.Errors;
        result.Unreadable = read.HandOverFailed;
        result.ParseError = !read.HandOverFailed;
        return result;
    }
    po_file_t file = read.File.get();

    std::size_t index = 0;
    ForEachMessage(file, [&](po_message_t message) {
        if (po_message_is_obsolete(message) != 0) {
            const char* translation = po_message_msgid_plural(message) != nullptr
                                          ? po_message_msgstr_plural(message, 0)
                                          : po_message_msgstr(message);
            result.Catalog.ObsoleteTranslations += translation != nullptr && translation[0] != '\0' ? 1 : 0;
            return;
        }
        const std::size_t line = index < lines.size() ? lines[index] : 0;
        ++index;
        if (IsHeader(message)) {
            result.Catalog.Header = po_message_msgstr(message);
            return;
        }
        PoEntry entry;
        entry.Line = line;
        if (const char* context = po_message_msgctxt(message); context != nullptr) {
            entry.Context = context;
        }
        entry.Msgid = po_message_msgid(message);
        entry.Plural = po_message_msgid_plural(message) != nullptr;
        entry.Msgstr = entry.Plural ? "" : po_message_msgstr(message);
        entry.Fuzzy = po_message_is_fuzzy(message) != 0;
        entry.CFormat = po_message_is_format(message, "c-format") != 0;
        entry.Comment = ExtractedComments(message);
        entry.Reference = FirstReference(message);
        result.Catalog.Entries.push_back(std::move(entry));
    });
    result.Ok = true;
    return result;
}

}  // namespace

PoReadResult ParsePoText(const std::string& text, const std::string& name) {
    return ParseWith(text, name, true);
}

PoReadResult ParsePoTextByLibrary(const std::string& text, const std::string& name) {
    return ParseWith(text, name, false);
}

std::string WritePoFile(const PoCatalog& catalog, const std::string& path) {
    const LibraryFile file(po_file_create());
    {
        const MessageIterator iterator(po_message_iterator(file.get(), nullptr));
        po_message_t header = po_message_create();
        po_message_set_msgid(header, "");
        po_message_set_msgstr(header, catalog.Header.c_str());
        po_message_insert(iterator.get(), header);
        for (const PoEntry& entry : catalog.Entries) {
            po_message_t message = po_message_create();
            if (entry.Context.has_value()) {
                po_message_set_msgctxt(message, entry.Context->c_str());
            }
            po_message_set_msgid(message, entry.Msgid.c_str());
            po_message_set_msgstr(message, entry.Msgstr.c_str());
            if (!entry.Comment.empty()) {
                po_message_set_extracted_comments(message, entry.Comment.c_str());
            }
            if (!entry.Reference.empty()) {
                po_message_add_filepos(message, entry.Reference.c_str(), static_cast<std::size_t>(-1));
            }
            if (entry.CFormat) {
                po_message_set_format(message, "c-format", 1);
            }
            po_message_set_fuzzy(message, entry.Fuzzy ? 1 : 0);
            po_message_insert(iterator.get(), message);
        }
    }
    // The library writes by name only: into a scratch file, whose bytes then go to the output as a
    // whole, so that a failure leaves no file cut short.
    const LibraryWrite written = WriteWithLibrary(file.get(), path == "-" ? "standard output" : path);
    if (!written.Error.empty()) {
        return written.Error;
    }
    return WritePoBytes(written.Text, path);
}

std::string WritePoBytes(const std::string& bytes, const std::string& path) {
    if (path == "-") {
        const int failure = WriteStandardOutput(bytes);
        return failure == 0 ? std::string() : "standard output: " + SystemReason(failure);
    }
    std::string reason;
    if (ReplaceFileWith(path, bytes, reason) != 0) {
        return path + ": cannot write: " + reason;
    }
    return {};
}

std::string HeaderField(const std::string& header, const std::string& field) {
    std::istringstream lines(header);
    std::string line;
    const std::string prefix = field + ":";
    while (std::getline(lines, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            std::size_t start = prefix.size();
            while (start < line.size() && line[start] == ' ') {
                ++start;
            }
            return line.substr(start);
        }
    }
    return {};
}

}  // namespace glyphary
