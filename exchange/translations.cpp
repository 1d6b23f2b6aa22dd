// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of a translation, entry by entry, and the bytes of the records it changes.
#include "translations.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "block_table.h"
#include "cp1251.h"
#include "notation.h"

namespace glyphary {

namespace {

// Checks the entries of a translated PO file against the game's blocks and works out the new bytes
// of each record that would change. PlanImport passes the entries in file order to one Planner,
// which ties each to a block through its msgctxt and gathers findings and changes in its Plan. A
// msgstr goes from UTF-8 to code page 1251, then to the layout's game codes, then has its PO
// markers expanded, and is at last stored into a copy of the block. An entry with an error of its
// own yields no change, while the remaining entries are still checked. The blocks passed in are
// only read.
std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) {
            out += separator;
        }
        out += item;
    }
    return out.empty() ? "none" : out;
}

// Keeps the order of first appearance, so a message names a character once however often the text
// repeats it.
void AddOnce(std::vector<std::string>& items, std::string item) {
    if (std::find(items.begin(), items.end(), item) == items.end()) {
        items.push_back(std::move(item));
    }
}

// At least four digits, as code points are usually written: U+20AC, but U+1F600. The longest
// possible result, "U+" and eight digits, fits the buffer with its terminator.
std::string CodePoint(char32_t ch) {
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "U+%04X", static_cast<unsigned>(ch));
    return buffer.data();
}

// The parameter markers and the line markers of a PO text, in order.
std::vector<std::string> StructureMarkers(std::string_view text) {
    std::vector<std::string> markers;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t length = MarkerLengthAt(text, p);
        if (length == 0) {
            ++p;
            continue;
        }
        const std::string_view marker = text.substr(p, length);
        // A byte marker such as "<0x0D>" has six characters, so anything longer is taken for a
        // parameter marker. Other byte markers are passed over and may differ freely between
        // original and translation.
        if (length > 6 || marker == "<0x0D>" || marker == "<0x0A>") {
            markers.emplace_back(marker);
        }
        p += length;
    }
    return markers;
}

// Texts that start like a marker ("<0x", "<0X") but are none, so that they are stored as plain
// characters: lower-case digits, a value above 255, a marker cut short.
std::vector<std::string> FalseMarkers(std::string_view text) {
    std::vector<std::string> found;
    std::size_t p = 0;
    while ((p = text.find("<0", p)) != std::string_view::npos) {
        if (p + 2 >= text.size() || (text[p + 2] != 'x' && text[p + 2] != 'X')) {
            ++p;
            continue;
        }
        const std::size_t length = MarkerLengthAt(text, p);
        if (length > 0) {
            p += length;
            continue;
        }
        // The quoted piece runs to the closing '>' if that is near, so "<0x0d>" is reported whole.
        // With no '>' within reach, six characters at most are quoted, which keeps a distant '>'
        // from pulling half the text into the message.
        const std::size_t close = text.find('>', p);
        const std::size_t end =
            close != std::string_view::npos && close - p < 12 ? close + 1 : std::min(text.size(), p + 6);
        found.emplace_back(text.substr(p, end - p));
        p = end;
    }
    return found;
}

// Whether the record's bytes come back unchanged when its exported text is stored as a translation:
// not so for 0x2A (shown as "*") and for bytes that spell a marker.
bool ExportsUnambiguously(const TextBlock& block) {
    // Takes the same way as an import, without a layout: export text, code page 1251, PO markers
    // expanded, encoded. The last byte is left out of the comparison because it is the terminator,
    // and the test for Size 0 comes first so that Size - 1 is not reached for an empty block.
    const Cp1251Conversion text = Utf8ToCp1251(ExportedOriginal(block));
    TextBlock stored = NewTextBlock(block.Size);
    EncodeBlock(ExpandPoMarkers(text.Text), stored);
    return block.Size == 0 ||
           std::equal(block.Data.get(), block.Data.get() + block.Size - 1, stored.Data.get());
}

// Holds the state of one import: the plan so far and the line where each record was first named.
// Entries have to come in file order for "first at line" to be true, and the blocks are viewed,
// not owned, so they must outlive the planner. A record number is the index of its block.
class Planner {
public:
    Planner(std::span<const TextBlock> blocks, LayoutChoice layout)
        : Blocks(blocks), Choice(layout), Table(LayoutOf(layout)) {}

    // A missing or wrong msgctxt does not end the checks at once, so an entry can be reported for
    // its plural forms as well. A repeated record does end them: only the first entry for a record
    // can change it, even if that one is fuzzy or untranslated.
    void Entry(const PoEntry& entry) {
        int record = -1;
        if (!entry.Context.has_value()) {
            Add(entry, -1, Severity::Error,
                "the entry has no msgctxt; each entry names its record as \"record N\"");
        } else if ((record = RecordOfContext(*entry.Context)) < 0 ||
                   static_cast<std::size_t>(record) >= Blocks.size()) {
            Add(entry, -1, Severity::Error,
                "msgctxt \"" + *entry.Context + R"(" names no record ("record 0" to "record 155"))");
            // The number may be one beyond Blocks; from here on -1 means that there is no block to
            // look at.
            record = -1;
        } else if (const auto seen = FirstLine.find(record); seen != FirstLine.end()) {
            Add(entry, record, Severity::Error,
                "record " + std::to_string(record) + " is given twice (first at line " +
                    std::to_string(seen->second) + ")");
            return;
        } else {
            FirstLine.emplace(record, entry.Line);
        }
        if (entry.Plural) {
            Add(entry, record, Severity::Error, "the entry has plural forms; a record holds one text");
            return;
        }
        // An untranslated or fuzzy entry leaves its record as it is and gives no finding.
        if (record < 0 || entry.Msgstr.empty() || entry.Fuzzy) {
            return;
        }
        Translation(entry, record);
    }

    ImportPlan Plan;

private:
    void Add(const PoEntry& entry, int record, Severity level, std::string text) {
        Plan.Findings.push_back({entry.Line, record, level, std::move(text)});
    }

    void Translation(const PoEntry& entry, int record) {
        const TextBlock& block = Blocks[static_cast<std::size_t>(record)];
        // What export gives for the record as it stands leaves its bytes alone: exporting and
        // importing again changes nothing, also where the notation cannot show the bytes exactly.
        if (entry.Msgstr == ExportedOriginal(block) ||
            (Table != nullptr && entry.Msgstr == ExportedTranslation(block, Choice))) {
            return;
        }
        // An index rather than an iterator, since adding findings can move the vector's storage.
        // It lets the test further down see the errors of this entry alone.
        const std::size_t findingsBefore = Plan.Findings.size();
        // From here every check runs even after an error, so that one import shows all that is
        // wrong with the entry.
        const Cp1251Conversion converted = Utf8ToCp1251(entry.Msgstr);
        if (!converted.Valid) {
            Add(entry, record, Severity::Error, "the translation is not valid UTF-8");
        }
        std::vector<std::string> missing;
        for (const Unconvertible& ch : converted.Missing) {
            AddOnce(missing, "'" + ch.Utf8 + "' (" + CodePoint(ch.Character) + ")");
        }
        if (!missing.empty()) {
            Add(entry, record, Severity::Error, "no code page 1251 byte for " + Joined(missing, ", "));
        }
        // Looked for before the PO markers are expanded, while a line break written as a marker is
        // still text and cannot be mistaken for a raw one.
        if (converted.Text.find_first_of("\r\n") != std::string::npos) {
            Add(entry, record, Severity::Error,
                "the translation holds a line break; the game's line break is written <0x0D><0x0A>");
        }
        std::string gameText = converted.Text;
        if (Table != nullptr) {
            LetterChecks(entry, record, converted.Text);
            gameText = Transliterate(converted.Text, *Table, TranslitDirection::RusToEng);
        }
        const std::string stored = ExpandPoMarkers(gameText);
        const std::uint32_t length = EncodedLength(stored);
        // The last byte belongs to the terminator: a block of 40 bytes takes 39, and a text of 42
        // is reported as 3 too long.
        const std::uint32_t limit = block.Size - 1;
        if (length > limit) {
            Add(entry, record, Severity::Error,
                "the translation takes " + std::to_string(length) + " bytes, " +
                    std::to_string(length - limit) + " more than the block's maximum length of " +
                    std::to_string(limit));
        }
        FormatChecks(entry, record);
        MarkerChecks(entry, record);
        if (!ExportsUnambiguously(block)) {
            Add(entry, record, Severity::Warning,
                "the record holds bytes its text cannot show exactly (0x2A shown as *, or bytes that spell a "
                "marker); the translation stores * as 0x00 and each marker as its byte(s)");
        }
        // Warnings do not hold a change back; an error does.
        const bool failed = std::any_of(
            Plan.Findings.begin() + static_cast<std::ptrdiff_t>(findingsBefore), Plan.Findings.end(),
            [](const Finding& finding) { return finding.Level == Severity::Error; });
        if (failed) {
            return;
        }
        // Stored into a copy so that the old and new bytes can be compared over the full Size. A
        // translation that ends up as the bytes already there adds no change.
        TextBlock changed = NewTextBlock(block.Size, block.FileOffset);
        std::copy_n(block.Data.get(), block.Size, changed.Data.get());
        StoreBlockText(stored, changed);
        if (!std::equal(block.Data.get(), block.Data.get() + block.Size, changed.Data.get())) {
            Plan.Changes.push_back(
                {record, std::vector<std::uint8_t>(changed.Data.get(), changed.Data.get() + changed.Size)});
        }
    }

    // Russian letters the layout has no code for, and ASCII characters the layout reads as letters.
    void LetterChecks(const PoEntry& entry, int record, const std::string& text) {
        std::vector<std::string> uncoded;
        std::vector<std::string> asLetters;
        const std::string asGameShowsIt = Transliterate(text, *Table, TranslitDirection::EngToRus);
        // Compares the two strings position by position, which relies on Transliterate giving one
        // byte for each byte it is given.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<std::uint8_t>(text[i]);
            if (byte < 0x80) {
                if (asGameShowsIt[i] != text[i]) {
                    AddOnce(asLetters,
                            "'" + text.substr(i, 1) + "' as " + Cp1251ToUtf8(asGameShowsIt.substr(i, 1)));
                }
            } else if (byte < 0xC0) {
                // Bytes 0x80 to 0xBF mix punctuation with further Cyrillic letters, so the Unicode
                // block decides: 0xA8 is U+0401 and is collected, while the quotation mark 0xAB is
                // U+00AB and is not. Bytes from 0xC0 up, the letters А to я, are not looked at
                // here.
                const char16_t ch = Cp1251ToUnicode(byte);
                if (ch >= 0x0400 && ch <= 0x04FF) {
                    AddOnce(uncoded, "'" + Cp1251ToUtf8(text.substr(i, 1)) + "'");
                }
            }
        }
        const std::string layoutName = LayoutName(Choice);
        if (!uncoded.empty()) {
            Add(entry, record, Severity::Error,
                "no code in the " + layoutName + " layout for " + Joined(uncoded, ", "));
        }
        if (!asLetters.empty()) {
            Add(entry, record, Severity::Warning,
                "ASCII characters that the " + layoutName +
                    " layout uses as letter codes show as letters in the "
                    "game: " +
                    Joined(asLetters, ", "));
        }
    }

    void FormatChecks(const PoEntry& entry, int record) {
        const Directives original = PrintfDirectives(entry.Msgid);
        const Directives translated = PrintfDirectives(entry.Msgstr);
        // The original is the entry's msgid, not the block's text. Kinds decides; Texts serves
        // only to show the directives in the message.
        if (original.Kinds != translated.Kinds) {
            Add(entry, record, Severity::Error,
                "the printf directives differ from the original's: " + Joined(original.Texts, " ") +
                    " in the original, " + Joined(translated.Texts, " ") + " in the translation");
        } else if (!original.Kinds.empty() && original.WholeFormat && !translated.WholeFormat) {
            // Reached only when the directives agree and there is at least one. A text without
            // directives may therefore hold a lone '%', as in "50 %", without a finding.
            Add(entry, record, Severity::Error,
                "the translation holds a '%' that begins no printf directive (a percent sign is written %%)");
        }
    }

    void MarkerChecks(const PoEntry& entry, int record) {
        const std::vector<std::string> original = StructureMarkers(entry.Msgid);
        const std::vector<std::string> translated = StructureMarkers(entry.Msgstr);
        // Number and order both count, so two swapped parameter markers are reported too. It is
        // only a warning, and the translation can still be stored.
        if (original != translated) {
            Add(entry, record, Severity::Warning,
                "the parameter and line markers differ from the original's: " + Joined(original, " ") +
                    " in the original, " + Joined(translated, " ") + " in the translation");
        }
        for (const std::string& text : FalseMarkers(entry.Msgstr)) {
            Add(entry, record, Severity::Warning,
                "'" + text + "' looks like a marker but is none; it is stored as " +
                    std::to_string(text.size()) + " plain characters");
        }
    }

    std::span<const TextBlock> Blocks;
    LayoutChoice Choice;
    const Layout* Table;
    // Record number to the line of the first entry that named it.
    std::map<int, std::size_t> FirstLine;
};

}  // namespace

std::size_t ImportPlan::Errors() const {
    return static_cast<std::size_t>(
        std::count_if(Findings.begin(), Findings.end(),
                      [](const Finding& finding) { return finding.Level == Severity::Error; }));
}

// Whatever is not an error counts as a warning, so a third severity would be counted here as well.
std::size_t ImportPlan::Warnings() const {
    return Findings.size() - Errors();
}

// Accepts exactly one spelling per record: the prefix, then one to three digits without a leading
// zero. "record 42" gives 4, then 4 * 10 + 2 = 42, while "record 042" and "record " give -1. The
// limit of three digits also keeps the value below 1000, so it cannot overflow.
int RecordOfContext(const std::string& context) {
    constexpr std::string_view Prefix = "record ";
    if (context.size() <= Prefix.size() || context.size() > Prefix.size() + 3 ||
        context.compare(0, Prefix.size(), Prefix) != 0) {
        return -1;
    }
    const std::string_view digits = std::string_view(context).substr(Prefix.size());
    if (digits.size() > 1 && digits[0] == '0') {
        return -1;
    }
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return static_cast<std::size_t>(value) < BlockRowCount ? value : -1;
}

ImportPlan PlanImport(const PoCatalog& catalog, std::span<const TextBlock> blocks, LayoutChoice layout) {
    Planner planner(blocks, layout);
    std::string charset = HeaderField(catalog.Header, "Content-Type");
    const std::size_t at = charset.find("charset=");
    // Skips the eight characters of "charset=", so "text/plain; charset=UTF-8\n" is cut down to
    // the name if the field's value comes without its line end.
    charset = at == std::string::npos ? "" : charset.substr(at + 8);
    std::string lower = charset;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // A header without a charset and the unfilled "CHARSET" of a template are both let through.
    // The comparison uses the lower-case copy, while the message shows the name as the file spells
    // it.
    if (!lower.empty() && lower != "utf-8" && lower != "charset") {
        // Belongs to the file as a whole, so it carries no record. The entries are still checked
        // after it, and the plan can hold changes beside this error; the caller has to look at
        // Errors().
        planner.Plan.Findings.push_back(
            {1, -1, Severity::Error,
             "the file's charset is " + charset +
                 "; translations are read in UTF-8 (msgconv -t UTF-8 converts it)"});
    }
    for (const PoEntry& entry : catalog.Entries) {
        planner.Entry(entry);
    }
    // A record appears at most once, as repeated entries are refused, so the order is fully
    // settled by the number.
    std::sort(planner.Plan.Changes.begin(), planner.Plan.Changes.end(),
              [](const RecordChange& a, const RecordChange& b) { return a.Record < b.Record; });
    // A member of a local object is not moved by a plain return, so without std::move the whole
    // plan would be copied.
    return std::move(planner.Plan);
}

// Gives lines such as "ru.po:12: record 5: error: ...". An unknown line (0) and a missing record
// (-1) are left out, not printed as numbers.
std::string FormatFinding(const std::string& poPath, const Finding& finding) {
    std::string line = poPath;
    if (finding.Line > 0) {
        line += ":" + std::to_string(finding.Line);
    }
    line += ": ";
    if (finding.Record >= 0) {
        line += "record " + std::to_string(finding.Record) + ": ";
    }
    line += finding.Level == Severity::Error ? "error: " : "warning: ";
    line += finding.Text;
    return line;
}

}  // namespace glyphary
