// SPDX-License-Identifier: GPL-3.0-or-later
// libgettextpo behind a small interface: its callbacks collected into messages, entries' lines found.
#include "po_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <type_traits>

#include <gettext-po.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <filesystem>
#include <random>
#elif defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#else
#include <unistd.h>
#endif

#include "file_system.h"
#include "po_reader.h"

namespace glyphary {

namespace {

// The library reports through plain C callbacks without a context pointer, and a fatal error must not
// return to it: the messages go to this collector and a fatal one jumps back out of the library call.
// The library reads a copy of the file under another name; its messages name the file as the user
// gave it.
struct Collector {
    std::vector<std::string> Messages;
    std::jmp_buf Fatal{};
    std::string ReadName;
    std::string ShownName;
};
Collector* ActiveCollector = nullptr;

std::string Located(const char* filename, std::size_t line, const char* text) {
    std::string message;
    if (filename != nullptr) {
        const bool copy = ActiveCollector != nullptr && !ActiveCollector->ReadName.empty() &&
                          ActiveCollector->ReadName == filename;
        message += copy ? ActiveCollector->ShownName : filename;
        if (line != static_cast<std::size_t>(-1)) {
            message += ":" + std::to_string(line);
        }
        message += ": ";
    }
    message += "error: ";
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

// The bytes of a PO file where the library, which reads only by name, finds them: an anonymous file
// in memory where there is one, else a temporary file, gone with the object.
class LibraryCopy {
public:
    explicit LibraryCopy(const std::string& text) {
#if defined(_WIN32)
        std::mt19937_64 random{std::random_device{}()};
        const auto path =
            std::filesystem::temp_directory_path() / ("glyphary-" + std::to_string(random()) + ".po");
        Named = path.string();
        std::FILE* file = OpenFile(Named, "wbx");
        if (file == nullptr) {
            Failure = std::strerror(errno);
            Named.clear();
            return;
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        if (std::fclose(file) != 0 || !written) {
            Failure = std::strerror(errno);
        }
        Where = Named;
#else
#if defined(__linux__)
        Descriptor = ::memfd_create("po", MFD_CLOEXEC);
#endif
        if (Descriptor < 0) {
            Temporary = std::tmpfile();
            Descriptor = Temporary != nullptr ? ::fileno(Temporary) : -1;
        }
        if (Descriptor < 0) {
            Failure = std::strerror(errno);
            return;
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(Descriptor, text.data() + done, text.size() - done);
            if (n <= 0) {
                Failure = std::strerror(errno);
                return;
            }
            done += static_cast<std::size_t>(n);
        }
        if (::lseek(Descriptor, 0, SEEK_SET) != 0) {
            Failure = std::strerror(errno);
            return;
        }
        Where = "/dev/fd/" + std::to_string(Descriptor);
#endif
    }
    LibraryCopy(const LibraryCopy&) = delete;
    LibraryCopy& operator=(const LibraryCopy&) = delete;
    ~LibraryCopy() {
#if defined(_WIN32)
        if (!Named.empty()) {
            std::error_code ignored;
            std::filesystem::remove(NativePath(Named), ignored);
        }
#else
        if (Temporary != nullptr) {
            std::fclose(Temporary);
        } else if (Descriptor >= 0) {
            ::close(Descriptor);
        }
#endif
    }

    const std::string& Path() const {
        return Where;
    }
    const std::string& Error() const {
        return Failure;
    }

private:
    std::string Where;
    std::string Failure;
#if defined(_WIN32)
    std::string Named;
#else
    int Descriptor = -1;
    std::FILE* Temporary = nullptr;
#endif
};

}  // namespace

PoReadResult ReadPoFile(const std::string& path) {
    PoReadResult result;
    const bool standardInput = path == "-";
    const std::string name = standardInput ? StandardInputName : path;
#ifdef _WIN32
    if (standardInput) {
        _setmode(_fileno(stdin), _O_BINARY);
    }
#endif
    std::FILE* file = standardInput ? stdin : OpenFile(path, "rb");
    if (file == nullptr) {
        result.Errors.push_back(name + ": cannot read: " + std::strerror(errno));
        result.Unreadable = true;
        return result;
    }
    // Read once, in one piece: the bytes looked over below are the bytes the library parses, also
    // from a pipe, which can be read only once.
    std::string text;
    std::array<char, 1 << 16> buffer{};
    bool tooLarge = false;
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        if (text.size() + count > MaxPoFileBytes) {
            tooLarge = true;
            break;
        }
        text.append(buffer.data(), count);
    }
    const int error = errno;
    const bool failed = std::ferror(file) != 0;
    if (!standardInput) {
        std::fclose(file);
    }
    if (failed) {
        result.Errors.push_back(name + ": cannot read: " + std::strerror(error));
        result.Unreadable = true;
        return result;
    }
    if (tooLarge) {
        result.Errors.push_back(name + ": error: larger than " + std::to_string(MaxPoFileBytes >> 20) +
                                " MiB, far more than a translation of the 156 records takes; it is not "
                                "read any further");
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
    const LibraryCopy copy(text);
    if (!copy.Error().empty()) {
        result.Errors.push_back(name + ": cannot hand the file to gettext's library: " + copy.Error());
        result.Unreadable = true;
        return result;
    }
    Collector collector;
    collector.ReadName = copy.Path();
    collector.ShownName = name;
    ActiveCollector = &collector;
    po_file_t raw = nullptr;
    if (setjmp(collector.Fatal) == 0) {  // NOLINT(cert-err52-cpp): see Collector
        raw = po_file_read(copy.Path().c_str(), &Handler);
    } else {
        raw = nullptr;  // what the library had read is lost with its call
    }
    ActiveCollector = nullptr;
    const PoFilePtr file(raw);
    result.Errors = std::move(collector.Messages);
    if (!file || !result.Errors.empty()) {
        if (result.Errors.empty()) {
            result.Errors.push_back(name + ": error: cannot be read as a PO file");
        }
        result.ParseError = true;
        return result;
    }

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
            entry.Comment = ExtractedComments(message);
            entry.Reference = FirstReference(message);
            result.Catalog.Entries.push_back(std::move(entry));
        }
    }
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
