// SPDX-License-Identifier: GPL-3.0-or-later
// libgettextpo behind a small interface: its callbacks collected into messages, entries' lines found.
#include "po_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <type_traits>

#include <gettext-po.h>

namespace glyphary {

namespace {

// The library reports through plain C callbacks without a context pointer, and a fatal error must not
// return to it: the messages go to this collector and a fatal one jumps back out of the library call.
struct Collector {
    std::vector<std::string> Messages;
    std::jmp_buf Fatal{};
};
Collector* ActiveCollector = nullptr;

std::string Located(const char* filename, std::size_t line, const char* text) {
    std::string message;
    if (filename != nullptr) {
        message += filename;
        if (line != static_cast<std::size_t>(-1)) {
            message += ":" + std::to_string(line);
        }
        message += ": ";
    }
    message += text != nullptr ? text : "";
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    return message;
}

void OnError(int severity, po_message_t /*message*/, const char* filename, std::size_t line,
             std::size_t /*column*/, int /*multiline*/, const char* text) {
    if (severity == PO_SEVERITY_WARNING) {
        return;
    }
    ActiveCollector->Messages.push_back(Located(filename, line, text));
    if (severity == PO_SEVERITY_FATAL_ERROR) {
        std::longjmp(ActiveCollector->Fatal, 1);  // NOLINT(cert-err52-cpp): the library demands it
    }
}

void OnError2(int severity, po_message_t /*message1*/, const char* filename1, std::size_t line1,
              std::size_t /*column1*/, int /*multiline1*/, const char* text1, po_message_t /*message2*/,
              const char* filename2, std::size_t line2, std::size_t /*column2*/, int /*multiline2*/,
              const char* text2) {
    if (severity == PO_SEVERITY_WARNING) {
        return;
    }
    std::string message = Located(filename1, line1, text1);
    if (filename2 != nullptr) {
        message += " (" + Located(filename2, line2, text2) + ")";
    }
    ActiveCollector->Messages.push_back(message);
    if (severity == PO_SEVERITY_FATAL_ERROR) {
        std::longjmp(ActiveCollector->Fatal, 1);  // NOLINT(cert-err52-cpp): the library demands it
    }
}

const po_xerror_handler Handler = {OnError, OnError2};

struct FileDeleter {
    void operator()(po_file_t file) const { po_file_free(file); }
};
using PoFilePtr = std::unique_ptr<std::remove_pointer_t<po_file_t>, FileDeleter>;

struct IteratorDeleter {
    void operator()(po_message_iterator_t iterator) const { po_message_iterator_free(iterator); }
};
using PoIteratorPtr = std::unique_ptr<std::remove_pointer_t<po_message_iterator_t>, IteratorDeleter>;

bool StartsWithKeyword(const std::string& line, std::string_view keyword) {
    return line.compare(0, keyword.size(), keyword) == 0 && line.size() > keyword.size() &&
           (line[keyword.size()] == ' ' || line[keyword.size()] == '\t' || line[keyword.size()] == '"');
}

// The first line of every entry that is not obsolete, in file order: the line of its msgctxt, or of
// its msgid when it has none. Lines are split at LF only, as the PO format does.
std::vector<std::size_t> EntryLines(const std::string& path) {
    std::vector<std::size_t> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::size_t number = 0;
    bool afterContext = false;
    while (std::getline(in, line)) {
        ++number;
        if (StartsWithKeyword(line, "msgctxt")) {
            lines.push_back(number);
            afterContext = true;
        } else if (StartsWithKeyword(line, "msgid")) {
            if (!afterContext) {
                lines.push_back(number);
            }
            afterContext = false;
        }
    }
    return lines;
}

}  // namespace

PoReadResult ReadPoFile(const std::string& path) {
    PoReadResult result;
    {
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (probe == nullptr) {
            result.Errors.push_back(path + ": cannot read: " + std::strerror(errno));
            result.Unreadable = true;
            return result;
        }
        std::fclose(probe);
    }
    Collector collector;
    ActiveCollector = &collector;
    po_file_t raw = nullptr;
    if (setjmp(collector.Fatal) == 0) {  // NOLINT(cert-err52-cpp): see Collector
        raw = po_file_read(path.c_str(), &Handler);
    } else {
        raw = nullptr;  // what the library had read is lost with its call
    }
    ActiveCollector = nullptr;
    const PoFilePtr file(raw);
    result.Errors = std::move(collector.Messages);
    if (!file || !result.Errors.empty()) {
        if (result.Errors.empty()) {
            result.Errors.push_back(path + ": cannot be read as a PO file");
        }
        return result;
    }

    const std::vector<std::size_t> lines = EntryLines(path);
    std::size_t index = 0;
    const char* const* domains = po_file_domains(file.get());
    for (; domains != nullptr && *domains != nullptr; ++domains) {
        const PoIteratorPtr iterator(po_message_iterator(file.get(), *domains));
        while (po_message_t message = po_next_message(iterator.get())) {
            if (po_message_is_obsolete(message) != 0) {
                continue;
            }
            const std::size_t line = index < lines.size() ? lines[index] : 0;
            ++index;
            const char* context = po_message_msgctxt(message);
            if (context == nullptr && po_message_msgid(message)[0] == '\0') {
                result.Catalog.Header = po_message_msgstr(message);
                continue;
            }
            PoEntry entry;
            entry.Line = line;
            if (context != nullptr) {
                entry.Context = context;
            }
            entry.Msgid = po_message_msgid(message);
            entry.Plural = po_message_msgid_plural(message) != nullptr;
            entry.Msgstr = entry.Plural ? "" : po_message_msgstr(message);
            entry.Fuzzy = po_message_is_fuzzy(message) != 0;
            entry.CFormat = po_message_is_format(message, "c-format") != 0;
            result.Catalog.Entries.push_back(std::move(entry));
        }
    }
    result.Ok = true;
    return result;
}

std::string WritePoFile(const PoCatalog& catalog, const std::string& path) {
    const PoFilePtr file(po_file_create());
    {
        const PoIteratorPtr iterator(po_message_iterator(file.get(), nullptr));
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
    Collector collector;
    ActiveCollector = &collector;
    if (setjmp(collector.Fatal) == 0) {  // NOLINT(cert-err52-cpp): see Collector
        po_file_write(file.get(), path.c_str(), &Handler);
    }
    ActiveCollector = nullptr;
    if (path == "-" && std::fflush(stdout) != 0) {
        collector.Messages.push_back(std::string("standard output: ") + std::strerror(errno));
    }
    std::string error;
    for (const std::string& message : collector.Messages) {
        error += (error.empty() ? "" : "\n") + message;
    }
    return error;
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
