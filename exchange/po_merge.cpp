// SPDX-License-Identifier: GPL-3.0-or-later
// The merge of a translated executable into a working PO file, changed in place in the library's form.
#include "po_merge.h"

#include <algorithm>
#include <cerrno>

#include "checks.h"
#include "file_system.h"
#include "po_library.h"
#include "po_text.h"

namespace glyphary {

namespace {

// The record the entry names: its msgctxt's, else its export reference's; -1 when it names none, or
// when the two name different records.
int RecordOfMessage(po_message_t message, std::span<const TextBlock> blocks, GameEdition referenceEdition) {
    int byReference = -1;
    if (const po_filepos_t place = po_message_filepos(message, 0); place != nullptr) {
        std::string reference = po_filepos_file(place);
        if (const std::size_t at = po_filepos_start_line(place); at != static_cast<std::size_t>(-1)) {
            reference += ":" + std::to_string(at);
        }
        byReference = RecordOfReference(reference, referenceEdition);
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
    return !BytesAfterStoring(block, StoredText(converted.Text, table)).has_value();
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

}  // namespace

void WorkingPoFile::Release::operator()(po_file* file) const {
    po_file_free(file);
}

WorkingPoFile::WorkingPoFile() = default;
WorkingPoFile::~WorkingPoFile() = default;

PoReadResult WorkingPoFile::Read(const std::string& path) {
    File.reset();
    std::string text;
    if (const int error = ReadWholeFile(path, MaxPoFileBytes, text); error != 0) {
        PoReadResult result;
        result.Errors.push_back(error == EFBIG ? path + ": error: larger than " +
                                                     std::to_string(MaxPoFileBytes >> 20) + " MiB"
                                               : path + ": cannot read: " + SystemReason(error));
        result.Unreadable = error != EFBIG;
        return result;
    }
    // The checks' look at the bytes first, then the library's own form of the same bytes.
    PoReadResult result = ParsePoText(text, path);
    if (!result.Ok) {
        return result;
    }
    LibraryRead read = ReadWithLibrary(text, path);
    if (!read.File) {
        result.Ok = false;
        result.Errors = std::move(read.Errors);
        result.Unreadable = read.HandOverFailed;
        result.ParseError = !read.HandOverFailed;
        return result;
    }
    File.reset(read.File.release());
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

MergeOutcome WorkingPoFile::Merge(std::span<const TextBlock> blocks, GameEdition referenceEdition,
                                  LayoutChoice layout, const std::string& executable) {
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
        const int record = RecordOfMessage(message, blocks, referenceEdition);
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
    // The library says nothing of a write that fails: the bytes are read back as a PO file of as many
    // entries before they are handed out.
    LibraryWrite written = WriteWithLibrary(File.get(), "the merged file");
    if (!written.Error.empty()) {
        result.Error = written.Error;
        return result;
    }
    result.Text = std::move(written.Text);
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
