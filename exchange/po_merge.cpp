// SPDX-License-Identifier: GPL-3.0-or-later
// The merge of a translated executable into a working PO file, changed in place in the library's form.
#include "po_merge.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <type_traits>

#include <gettext-po.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#else
#include <filesystem>
#include <random>
#include <system_error>
#endif

#include "checks.h"
#include "file_system.h"
#include "notation.h"
#include "po_text.h"

namespace glyphary {

namespace {

// The library reports through plain C callbacks without a context pointer, and a fatal error must not
// return to it: the messages go to the collector of the call under way, and a fatal one jumps back
// out of that call.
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

struct IteratorDeleter {
    void operator()(po_message_iterator_t iterator) const { po_message_iterator_free(iterator); }
};
using PoIteratorPtr = std::unique_ptr<std::remove_pointer_t<po_message_iterator_t>, IteratorDeleter>;

// Calls `visit` with every message of every domain, the header and obsolete entries included.
template <typename Visit>
void ForEachMessage(po_file_t file, Visit visit) {
    const char* const* domains = po_file_domains(file);
    for (; domains != nullptr && *domains != nullptr; ++domains) {
        const PoIteratorPtr iterator(po_message_iterator(file, *domains));
        while (po_message_t message = po_next_message(iterator.get())) {
            visit(message);
        }
    }
}

bool IsHeader(po_message_t message) {
    return po_message_msgctxt(message) == nullptr && po_message_msgid(message)[0] == '\0';
}

// The record the entry names: its msgctxt's, else its export reference's; -1 when it names none, or
// when the two name different records.
int RecordOfMessage(po_message_t message, std::span<const TextBlock> blocks) {
    int byReference = -1;
    if (const po_filepos_t place = po_message_filepos(message, 0); place != nullptr) {
        std::string reference = po_filepos_file(place);
        if (const std::size_t at = po_filepos_start_line(place); at != static_cast<std::size_t>(-1)) {
            reference += ":" + std::to_string(at);
        }
        byReference = RecordOfReference(reference, blocks);
    }
    const char* context = po_message_msgctxt(message);
    if (context == nullptr) {
        return byReference;
    }
    const int record = RecordOfContext(context);
    if (record < 0 || static_cast<std::size_t>(record) >= blocks.size() ||
        (byReference >= 0 && byReference != record)) {
        return -1;
    }
    return record;
}

// Whether storing `translation` into the record, as import stores it, leaves the record's bytes as
// they are: the translation is in the executable already.
bool RecordHolds(const TextBlock& block, const RecordTexts& texts, const std::string& translation,
                 const Layout* table) {
    if (translation == texts.Original || translation == texts.Translation) {
        return true;
    }
    const Cp1251Conversion converted = Utf8ToCp1251(translation);
    if (!converted.Valid || !converted.Missing.empty()) {
        return false;
    }
    const std::string gameText = table != nullptr
                                     ? TransliterateText(converted.Text, *table, TranslitDirection::RusToEng)
                                     : converted.Text;
    BlockBuffer stored = NewTextBlock(block.Size, block.FileOffset);
    std::copy_n(block.Data, block.Size, stored.Data);
    StoreBlockText(ExpandPoMarkers(gameText), stored);
    return std::equal(block.Data, block.Data + block.Size, stored.Data);
}

// The entry's translator comments with the line that says what the executable holds, in place of
// such a line from an earlier merge.
std::string WithHeldText(const std::string& comments, const std::string& executable,
                         const std::string& text) {
    const std::string prefix = executable + " holds: ";
    std::string out;
    for (std::size_t start = 0; start < comments.size();) {
        std::size_t end = comments.find('\n', start);
        end = end == std::string::npos ? comments.size() : end;
        const std::string line = comments.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line.compare(first, prefix.size(), prefix) != 0) {
            out += line + "\n";
        }
    }
    return out + prefix + text + "\n";
}

// Where the library writes the merged file, which it opens by name: an anonymous file in memory
// where there is one, else a new temporary file, gone with the object.
class OutputPlace {
public:
    OutputPlace() {
#if defined(__linux__)
        Descriptor = ::memfd_create("merged-po", MFD_CLOEXEC);
        if (Descriptor < 0) {
            Failure = SystemReason(errno);
            return;
        }
        Where = "/dev/fd/" + std::to_string(Descriptor);
#else
        std::mt19937_64 random{std::random_device{}()};
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error) {
            Failure = error.message();
            return;
        }
        for (int attempt = 0; attempt < 100 && Where.empty(); ++attempt) {
            // UTF-8, as the library's opens take names on Windows.
            const std::u8string utf8 =
                (folder / ("glyphary-merge-" + std::to_string(random()) + ".po")).u8string();
            const std::string name(utf8.begin(), utf8.end());
            if (std::FILE* file = OpenFile(name, "wbx"); file != nullptr) {
                std::fclose(file);
                Where = name;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (Where.empty()) {
            Failure = SystemReason(errno);
        }
#endif
    }
    OutputPlace(const OutputPlace&) = delete;
    OutputPlace& operator=(const OutputPlace&) = delete;
    ~OutputPlace() {
#if defined(__linux__)
        if (Descriptor >= 0) {
            ::close(Descriptor);
        }
#else
        if (!Where.empty()) {
            std::error_code ignored;
            std::filesystem::remove(NativePath(Where), ignored);
        }
#endif
    }

    const std::string& Path() const {
        return Where;
    }
    const std::string& Error() const {
        return Failure;
    }

    // What the library wrote there: the reason when it cannot be read, else "".
    std::string ReadBack(std::string& text) const {
        std::array<char, 1 << 16> buffer{};
#if defined(__linux__)
        if (::lseek(Descriptor, 0, SEEK_SET) != 0) {
            return SystemReason(errno);
        }
        for (ssize_t count = 0; (count = ::read(Descriptor, buffer.data(), buffer.size())) != 0;) {
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return SystemReason(errno);
            }
            text.append(buffer.data(), static_cast<std::size_t>(count));
        }
        return {};
#else
        std::FILE* file = OpenFile(Where, "rb");
        if (file == nullptr) {
            return SystemReason(errno);
        }
        for (std::size_t count = 0; (count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
            text.append(buffer.data(), count);
        }
        const int error = errno;
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        return failed ? SystemReason(error) : std::string();
#endif
    }

private:
    std::string Where;
    std::string Failure;
#if defined(__linux__)
    int Descriptor = -1;
#endif
};

}  // namespace

void WorkingPoFile::Release::operator()(po_file* file) const {
    po_file_free(file);
}

WorkingPoFile::WorkingPoFile() = default;
WorkingPoFile::~WorkingPoFile() = default;

PoReadResult WorkingPoFile::Read(const std::string& path) {
    File.reset();
    PoReadResult result = ReadPoFile(path);
    if (!result.Ok) {
        return result;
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
    std::unique_ptr<po_file, Release> file(raw);
    if (!file || !collector.Messages.empty()) {
        result.Ok = false;
        result.Errors = std::move(collector.Messages);
        if (result.Errors.empty()) {
            result.Errors.push_back(path + ": cannot be read as a PO file");
        }
        return result;
    }
    File = std::move(file);
    return result;
}

std::size_t WorkingPoFile::Translations() const {
    std::size_t count = 0;
    if (File) {
        ForEachMessage(File.get(), [&count](po_message_t message) {
            const char* text = po_message_msgid_plural(message) != nullptr
                                   ? po_message_msgstr_plural(message, 0)
                                   : po_message_msgstr(message);
            count += !IsHeader(message) && text != nullptr && text[0] != '\0' ? 1 : 0;
        });
    }
    return count;
}

MergeOutcome WorkingPoFile::Merge(std::span<const TextBlock> blocks, LayoutChoice layout,
                                  const std::string& executable) {
    MergeOutcome outcome;
    if (!File) {
        return outcome;
    }
    const Layout* table = LayoutOf(layout);
    ForEachMessage(File.get(), [&](po_message_t message) {
        if (po_message_is_obsolete(message) != 0 || IsHeader(message) ||
            po_message_msgid_plural(message) != nullptr) {
            return;
        }
        const int record = RecordOfMessage(message, blocks);
        if (record < 0) {
            return;
        }
        ++outcome.Entries;
        const TextBlock& block = blocks[static_cast<std::size_t>(record)];
        const RecordTexts texts = TextsOfRecord(block, layout);
        if (texts.Original == po_message_msgid(message)) {
            return;  // the executable holds the original: nothing to bring in
        }
        const std::string translation = po_message_msgstr(message);
        if (translation.empty()) {
            po_message_set_msgstr(message, texts.Translation.c_str());
            po_message_set_fuzzy(message, 0);
            outcome.BroughtIn.push_back(record);
            outcome.Changed = true;
        } else if (!RecordHolds(block, texts, translation, table)) {
            const std::string comments =
                WithHeldText(po_message_comments(message), executable, texts.Translation);
            outcome.Changed = outcome.Changed || po_message_is_fuzzy(message) == 0 ||
                              comments != po_message_comments(message);
            po_message_set_fuzzy(message, 1);
            po_message_set_comments(message, comments.c_str());
            outcome.Differences.push_back(record);
        }
    });
    std::sort(outcome.BroughtIn.begin(), outcome.BroughtIn.end());
    std::sort(outcome.Differences.begin(), outcome.Differences.end());
    return outcome;
}

PoWriteResult WorkingPoFile::Text() const {
    PoWriteResult result;
    if (!File) {
        result.Error = "no PO file read";
        return result;
    }
    const OutputPlace place;
    if (!place.Error().empty()) {
        result.Error = "cannot make room in memory for the merged file: " + place.Error();
        return result;
    }
    Collector collector;
    ActiveCollector = &collector;
    if (setjmp(collector.Fatal) == 0) {  // NOLINT(cert-err52-cpp): see Collector
        po_file_write(File.get(), place.Path().c_str(), &Handler);
    }
    ActiveCollector = nullptr;
    for (const std::string& message : collector.Messages) {
        result.Error += (result.Error.empty() ? "" : "\n") + message;
    }
    if (!result.Error.empty()) {
        return result;
    }
    if (std::string failure = place.ReadBack(result.Text); !failure.empty()) {
        result.Error = "cannot read the merged file back: " + failure;
        return result;
    }
    std::size_t entries = 0;
    ForEachMessage(File.get(), [&entries](po_message_t message) {
        entries += po_message_is_obsolete(message) == 0 && !IsHeader(message) ? 1 : 0;
    });
    const PoReadResult again = ParsePoText(result.Text, "the merged file");
    if (!again.Ok || again.Catalog.Entries.size() != entries) {
        result.Error = "the merged file came out of gettext's library cut short or unreadable";
        return result;
    }
    result.Ok = true;
    return result;
}

}  // namespace glyphary
