// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of a translation, entry by entry, and the bytes of the records it changes.
#include "checks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "block_table.h"
#include "cp1251.h"
#include "notation.h"
#include "spelling.h"
#include "text_findings.h"

namespace glyphary {

namespace {

// A piece of a translation as findings name it, from its UTF-8 text.
FindingItem Item(std::string text) {
    FindingItem item;
    item.Text = std::move(text);
    return item;
}

// Adds `item` unless the list holds it already.
void AddOnce(std::vector<FindingItem>& items, FindingItem item) {
    if (std::find_if(items.begin(), items.end(), [&item](const FindingItem& seen) {
            return seen.Text == item.Text && seen.Character == item.Character;
        }) == items.end()) {
        items.push_back(std::move(item));
    }
}

// Whether the record's bytes come back unchanged when its exported text is stored as a translation:
// not so for 0x2A (shown as "*") and for bytes that spell a marker.
bool ExportsUnambiguously(const TextBlock& block, const std::string& exported) {
    // Takes the same road as an import, from UTF-8 to code page 1251 to expanded markers to
    // encoded bytes, but into a fresh block, so a difference comes from the notation alone.
    const Cp1251Conversion text = Utf8ToCp1251(exported);
    BlockBuffer stored = NewTextBlock(block.Size);
    EncodeBlock(ExpandPoMarkers(text.Text), stored);
    // The last byte is left out of the comparison, as a text may take at most Size - 1 bytes. Size
    // 0 is answered first because Size - 1 would then be no usable length.
    return block.Size == 0 || std::equal(block.Data, block.Data + block.Size - 1, stored.Data);
}

// True when every msgid and msgstr is valid UTF-8 and at least one holds a byte beyond ASCII. Pure
// ASCII gives false, since it reads the same in many charsets and so proves nothing about the one
// the header names.
bool IsUtf8WithLetters(const PoCatalog& catalog) {
    bool beyondAscii = false;
    for (const PoEntry& entry : catalog.Entries) {
        for (const std::string* text : {&entry.Msgid, &entry.Msgstr}) {
            const Cp1251Conversion converted = Utf8ToCp1251(*text);
            if (!converted.Valid) {
                return false;
            }
            beyondAscii = beyondAscii || std::any_of(text->begin(), text->end(), [](char c) {
                              // Where char is signed, a byte from 0x80 up is negative, so the
                              // comparison needs the unsigned value.
                              return static_cast<std::uint8_t>(c) >= 0x80;
                          });
        }
    }
    return beyondAscii;
}

// The places (in characters, from 0) of every '*' in a PO text that more of the text follows: the
// zero bytes inside it. Those at its end are the block's filler.
std::vector<std::size_t> InsideZeroBytes(std::string_view text) {
    std::vector<std::size_t> places;
    std::size_t pending = 0;  // '*'s seen since the last other character
    std::size_t character = 0;
    std::vector<std::size_t> run;
    for (const char c : text) {
        if ((static_cast<std::uint8_t>(c) & 0xC0U) == 0x80) {
            continue;
        }
        if (c == '*') {
            run.push_back(character);
            ++pending;
        } else if (pending > 0) {
            places.insert(places.end(), run.begin(), run.end());
            run.clear();
            pending = 0;
        }
        ++character;
    }
    return places;
}

// Folds A to Z only and ignores the locale, which is enough for charset names and gives the same
// result on each system.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

class Planner {
public:
    Planner(std::span<const TextBlock> blocks, LayoutChoice layout, const PlanContext& context,
            GameEdition referenceEdition)
        : Blocks(blocks),
          Originals(context.Original.size() == blocks.size() ? context.Original
                                                             : std::span<const TextBlock>()),
          Choice(layout),
          Table(LayoutOf(layout)),
          Exe(context.Executable),
          ReferenceEdition(referenceEdition),
          Spelling(context.Spelling),
          Texts(blocks.size()),
          OriginalTexts(Originals.size()),
          Named(blocks.size(), false) {
        Plan.Layout = layout;
    }

    void Entry(const PoEntry& entry) {
        int record = -1;
        std::string reference = entry.Reference;
        std::optional<PoEntry> fromContext;
        if (entry.Context.has_value() && OffsetOfReference(*entry.Context).has_value()) {
            // translate-toolkit's CSV and XLIFF round trips turn the reference of entries whose msgids
            // are alike into their msgctxt: it names the record as the reference does.
            fromContext = entry;
            reference = *entry.Context;
            fromContext->Context.reset();
            fromContext->Reference = reference;
        }
        const PoEntry& given = fromContext.has_value() ? *fromContext : entry;
        Place(given, reference, record);
    }

    // The records no entry named.
    void Finish() {
        for (std::size_t row = 0; row < Named.size(); ++row) {
            if (!Named[row]) {
                Plan.WithoutEntry.push_back(static_cast<int>(row));
            }
        }
        // When most translated entries' msgids are not the records' texts, the file was made for another
        // executable: one finding says so for the file instead of one for each entry.
        if (Stale >= 2 && Stale * 2 >= Plan.Translations) {
            std::vector<int> records;
            for (const Finding& finding : Plan.Findings) {
                if (finding.Kind == FindingKind::MsgidNotRecordText) {
                    records.push_back(finding.Record);
                }
            }
            std::erase_if(Plan.Findings, [](const Finding& finding) {
                return finding.Kind == FindingKind::MsgidNotRecordText;
            });
            std::sort(records.begin(), records.end());
            Finding file;
            file.Kind = FindingKind::StaleFile;
            file.Stale = Stale;
            file.Translations = Plan.Translations;
            file.Executable = Exe;
            file.Original = KnownOriginal();
            file.Records = records;
            Plan.Findings.insert(Plan.Findings.begin(), std::move(file));
        }
    }

    std::string OriginalName;
    ImportPlan Plan;

private:
    void Place(const PoEntry& entry, const std::string& reference, int record) {
        const int byReference = reference.empty() ? -1 : RecordOfReference(reference, ReferenceEdition);
        if (!entry.Context.has_value()) {
            if (byReference < 0) {
                Add(entry, -1, Severity::Error, FindingKind::NoMsgctxt);
            }
            // Tools that drop the msgctxt keep the export's reference, which names the place of the record.
            record = byReference;
        } else if ((record = RecordOfContext(*entry.Context)) < 0 ||
                   static_cast<std::size_t>(record) >= Blocks.size()) {
            Add(entry, -1, Severity::Error, FindingKind::MsgctxtNamesNoRecord).Value = *entry.Context;
            record = -1;
        } else if (byReference >= 0 && byReference != record) {
            Finding& finding = Add(entry, record, Severity::Error, FindingKind::ReferenceOfOtherRecord);
            finding.Value = reference;
            finding.OtherRecord = byReference;
            return;
        }
        if (record >= 0) {
            if (const auto seen = FirstLine.find(record); seen != FirstLine.end()) {
                Add(entry, record, Severity::Error, FindingKind::RecordGivenTwice).FirstLine = seen->second;
                return;
            }
            FirstLine.emplace(record, entry.Line);
            Named[static_cast<std::size_t>(record)] = true;
        }
        if (entry.Plural) {
            Add(entry, record, Severity::Error, FindingKind::PluralForms);
            return;
        }
        if (record < 0) {
            return;
        }
        if (entry.Msgstr.empty()) {
            ++Plan.Untranslated;
            return;
        }
        if (entry.Fuzzy) {
            Plan.Fuzzy.push_back(record);
            return;
        }
        ++Plan.Translations;
        Translation(entry, record);
        SpellingCheck(entry, record);
    }

    // The words a dictionary does not know, in the translation as the translator wrote it (Russian
    // letters, PO markers as text), each once. Every translated entry is read, also one already imported.
    void SpellingCheck(const PoEntry& entry, int record) {
        if (Spelling == nullptr) {
            return;
        }
        const std::string text = Utf8ToCp1251(entry.Msgstr).Text;
        std::vector<FindingItem> words;
        for (const WordSpan& span : UnknownWords(*Spelling, text, MarkerLengthAt)) {
            FindingItem item = Item(Cp1251ToUtf8(text.substr(span.Offset, span.Length)));
            if (std::any_of(words.begin(), words.end(),
                            [&item](const FindingItem& seen) { return seen.Text == item.Text; })) {
                continue;
            }
            // A dictionary takes far longer to suggest than to spell, and a name it does not know comes
            // back in entry after entry: each word's suggestions are asked for once a plan.
            auto known = SuggestionsOf.find(item.Text);
            if (known == SuggestionsOf.end()) {
                std::vector<std::string> suggestions;
                for (const std::string& suggestion :
                     Spelling->Suggestions(text.substr(span.Offset, span.Length), SpellingSuggestions)) {
                    suggestions.push_back(Cp1251ToUtf8(suggestion));
                }
                known = SuggestionsOf.emplace(item.Text, std::move(suggestions)).first;
            }
            item.Suggestions = known->second;
            words.push_back(std::move(item));
        }
        if (!words.empty()) {
            Add(entry, record, Severity::Warning, FindingKind::UnknownWords).Items = std::move(words);
        }
    }

    // The finding, for its data to be filled in.
    Finding& Add(const PoEntry& entry, int record, Severity level, FindingKind kind) {
        Finding& finding = Plan.Findings.emplace_back();
        finding.Line = entry.Line;
        finding.Record = record;
        finding.Level = level;
        finding.Kind = kind;
        return finding;
    }

    std::optional<std::string> KnownOriginal() const {
        return Originals.empty() ? std::nullopt : std::optional<std::string>(OriginalName);
    }

    void Translation(const PoEntry& entry, int record) {
        const auto row = static_cast<std::size_t>(record);
        const TextBlock& block = Blocks[row];
        const RecordTexts& texts = TextsOf(record);
        // The text the msgid stands for: the record's as it stands or, once translated, the original's.
        const TextBlock* basis = &block;
        const RecordTexts* basisTexts = &texts;
        if (entry.Msgid != texts.Original && !Originals.empty()) {
            const RecordTexts& before = OriginalTextsOf(record);
            if (entry.Msgid == before.Original) {
                basis = &Originals[row];
                basisTexts = &before;
            }
        }
        const std::string& original = basisTexts->Original;
        // What export gives for the record as it stands leaves its bytes alone, and what it gives for
        // the original puts the original's bytes back: exporting and importing again changes nothing,
        // also where the notation cannot show the bytes exactly.
        if (entry.Msgstr == texts.Original || (Table != nullptr && entry.Msgstr == texts.Translation)) {
            return;
        }
        if (basis != &block &&
            (entry.Msgstr == original || (Table != nullptr && entry.Msgstr == basisTexts->Translation))) {
            if (!std::equal(block.Data, block.Data + block.Size, basis->Data)) {
                Plan.Changes.push_back(
                    {record, std::vector<std::uint8_t>(basis->Data, basis->Data + basis->Size)});
            }
            return;
        }
        const Cp1251Conversion converted = Utf8ToCp1251(entry.Msgstr);
        const std::string stored = StoredText(converted.Text, Table);
        if (entry.Msgid != original) {
            // The translation is already in the record (imported before): nothing to write, nothing wrong.
            if (converted.Valid && converted.Missing.empty() &&
                !BytesAfterStoring(block, stored).has_value()) {
                return;
            }
            ++Stale;
            Finding& finding = Add(entry, record, Severity::Error, FindingKind::MsgidNotRecordText);
            finding.Executable = Exe;
            finding.Original = KnownOriginal();
            return;
        }
        const std::size_t findingsBefore = Plan.Findings.size();
        if (!converted.Valid) {
            Add(entry, record, Severity::Error, FindingKind::NotUtf8);
        }
        std::vector<FindingItem> missing;
        for (const Unconvertible& ch : converted.Missing) {
            FindingItem item = Item(ch.Utf8);
            item.Character = ch.Character;
            AddOnce(missing, std::move(item));
        }
        if (!missing.empty()) {
            Add(entry, record, Severity::Error, FindingKind::NoCodePageByte).Items = std::move(missing);
        }
        if (converted.Text.find_first_of("\r\n") != std::string::npos) {
            Add(entry, record, Severity::Error, FindingKind::LineBreak);
        }
        InvisibleChecks(entry, record, converted.Text);
        if (Table != nullptr) {
            LetterChecks(entry, record, converted.Text);
        }
        if (const std::optional<TextFinding> tooLong = LengthFinding(EncodedLength(stored), block.Size);
            tooLong.has_value()) {
            Add(entry, record, Severity::Error, FindingKind::TooLong).Detail = *tooLong;
        }
        FormatChecks(entry, record, original);
        MarkerChecks(entry, record, original);
        ZeroByteCheck(entry, record, original);
        if (!ExportsUnambiguously(*basis, original)) {
            Add(entry, record, Severity::Warning, FindingKind::InexactText);
        }
        const bool failed = std::any_of(
            Plan.Findings.begin() + static_cast<std::ptrdiff_t>(findingsBefore), Plan.Findings.end(),
            [](const Finding& finding) { return finding.Level == Severity::Error; });
        if (failed) {
            return;
        }
        if (std::optional<std::vector<std::uint8_t>> bytes = BytesAfterStoring(block, stored);
            bytes.has_value()) {
            Plan.Changes.push_back({record, std::move(*bytes)});
        }
    }

    // A '*' typed inside a translation is the zero byte, where the game ends the text: what follows it
    // is never shown. The original's own zero bytes inside its text are kept by a translation that has
    // as many.
    void ZeroByteCheck(const PoEntry& entry, int record, const std::string& originalText) {
        const std::vector<std::size_t> inside = InsideZeroBytes(entry.Msgstr);
        const std::size_t kept = InsideZeroBytes(originalText).size();
        if (inside.size() <= kept) {
            return;
        }
        const std::size_t at = inside[kept];
        Add(entry, record, Severity::Warning, FindingKind::TypedZeroByte).Character = at;
    }

    // The record's texts, worked out on the first entry that needs them and kept for the run.
    const RecordTexts& TextsOf(int record) {
        std::optional<RecordTexts>& texts = Texts[static_cast<std::size_t>(record)];
        if (!texts.has_value()) {
            texts = TextsOfRecord(Blocks[static_cast<std::size_t>(record)], Choice);
        }
        return *texts;
    }
    const RecordTexts& OriginalTextsOf(int record) {
        std::optional<RecordTexts>& texts = OriginalTexts[static_cast<std::size_t>(record)];
        if (!texts.has_value()) {
            texts = TextsOfRecord(Originals[static_cast<std::size_t>(record)], Choice);
        }
        return *texts;
    }

    // Characters typed into a translation that nobody sees, stored raw, where a marker says what is meant.
    void InvisibleChecks(const PoEntry& entry, int record, const std::string& text) {
        const std::optional<TextFinding> found = InvisibleCharacters(text);
        if (!found.has_value()) {
            return;
        }
        std::vector<FindingItem> invisible;
        for (const std::string& ch : found->Items) {
            const auto byte = static_cast<std::uint8_t>(ch[0]);
            invisible.push_back(Item(Cp1251ToUtf8(ch)));
            invisible.back().Byte = byte;
        }
        Add(entry, record, Severity::Warning, FindingKind::InvisibleCharacters).Items = std::move(invisible);
    }

    // Russian letters the layout has no code for, and ASCII characters the layout reads as letters.
    void LetterChecks(const PoEntry& entry, int record, const std::string& text) {
        if (const std::optional<TextFinding> uncoded = UncodedLetters(text, *Table); uncoded.has_value()) {
            std::vector<FindingItem> letters;
            for (const std::string& letter : uncoded->Items) {
                letters.push_back(Item(Cp1251ToUtf8(letter)));
                // The game's letters have no ё: its texts write е in its place.
                if (letter == "\xB8") {
                    letters.back().Other = "е";
                } else if (letter == "\xA8") {
                    letters.back().Other = "Е";
                }
            }
            Finding& finding = Add(entry, record, Severity::Error, FindingKind::UncodedLetters);
            finding.Items = std::move(letters);
            finding.Layout = Choice;
        }
        const std::string asGameShowsIt = TransliterateText(text, *Table, TranslitDirection::EngToRus);
        if (const std::optional<TextFinding> asLetters = LettersFromCodes(text, asGameShowsIt);
            asLetters.has_value()) {
            std::vector<FindingItem> codes;
            for (std::size_t i = 0; i < asLetters->Items.size(); ++i) {
                codes.push_back(Item(asLetters->Items[i]));
                codes.back().Other = Cp1251ToUtf8(asLetters->Shown[i]);
            }
            Finding& finding = Add(entry, record, Severity::Warning, FindingKind::LetterCodes);
            finding.Items = std::move(codes);
            finding.Layout = Choice;
        }
    }

    void FormatChecks(const PoEntry& entry, int record, const std::string& originalText) {
        const std::optional<TextFinding> found = DirectiveFinding(originalText, entry.Msgstr);
        if (!found.has_value()) {
            return;
        }
        if (found->Kind == TextFindingKind::DirectivesDiffer) {
            Add(entry, record, Severity::Error, FindingKind::DirectivesDiffer).Detail = *found;
        } else {
            Add(entry, record, Severity::Error, FindingKind::StrayPercent);
        }
    }

    void MarkerChecks(const PoEntry& entry, int record, const std::string& originalText) {
        for (const TextFinding& found : MarkerFindings(originalText, entry.Msgstr, MarkerLengthAt)) {
            if (found.Kind == TextFindingKind::MarkersDiffer) {
                Add(entry, record, Severity::Warning, FindingKind::MarkersDiffer).Detail = found;
            } else {
                Add(entry, record, Severity::Warning, FindingKind::FalseMarker).Value = found.Items[0];
            }
        }
    }

    std::span<const TextBlock> Blocks;
    std::span<const TextBlock> Originals;
    LayoutChoice Choice;
    const Layout* Table;
    std::string Exe;
    GameEdition ReferenceEdition;
    const Speller* Spelling;
    std::map<std::string, std::vector<std::string>> SuggestionsOf;  // UTF-8 word: its suggestions
    std::map<int, std::size_t> FirstLine;
    std::vector<std::optional<RecordTexts>> Texts;
    std::vector<std::optional<RecordTexts>> OriginalTexts;
    std::vector<bool> Named;
    std::size_t Stale = 0;  // translated entries whose msgids are not the records' texts
};

// The header's own errors, each of which makes every entry's check meaningless.
struct HeaderVerdict {
    std::optional<Finding> Error;
    LayoutChoice Layout = LayoutChoice::New;
    std::optional<GameEdition> Edition;  // the edition the header names, when it names one
};

Finding HeaderFinding(FindingKind kind) {
    Finding finding;
    finding.Line = 1;
    finding.Kind = kind;
    return finding;
}

HeaderVerdict CheckHeader(const PoCatalog& catalog, const PlanContext& context) {
    HeaderVerdict verdict;
    std::string charset = HeaderField(catalog.Header, "Content-Type");
    const std::size_t at = charset.find("charset=");
    charset = at == std::string::npos ? "" : charset.substr(at + 8);
    charset = charset.substr(0, charset.find_first_of(" ;\t"));
    // "CHARSET" is what a template leaves for the translator to fill in; its strings are read as UTF-8.
    if (const std::string lower = Lower(charset); !lower.empty() && lower != "utf-8" && lower != "charset") {
        verdict.Error = HeaderFinding(IsUtf8WithLetters(catalog) ? FindingKind::CharsetOverUtf8
                                                                 : FindingKind::OtherCharset);
        verdict.Error->Value = charset;
        return verdict;
    }
    const std::string edition = HeaderField(catalog.Header, "X-Glyphary-Edition");
    if (edition == "A.EXE") {
        verdict.Edition = GameEdition::EditionA;
    } else if (edition == "ACD.EXE") {
        verdict.Edition = GameEdition::EditionAcd;
    }
    const std::string layout = HeaderField(catalog.Header, "X-Glyphary-Layout");
    std::optional<LayoutChoice> recorded;
    if (!layout.empty() && !(recorded = LayoutNamed(layout)).has_value()) {
        verdict.Error = HeaderFinding(FindingKind::UnknownLayout);
        verdict.Error->Value = layout;
        return verdict;
    }
    if (recorded.has_value() && context.Layout.has_value() && *recorded != *context.Layout) {
        verdict.Error = HeaderFinding(FindingKind::LayoutConflict);
        HeaderConflict& conflict = verdict.Error->Conflict;
        conflict.Recorded = layout;
        conflict.Written = *recorded;
        conflict.Asked = *context.Layout;
        return verdict;
    }
    verdict.Layout = context.Layout.value_or(recorded.value_or(LayoutChoice::New));
    return verdict;
}

const char* EditionFileName(GameEdition edition) {
    return edition == GameEdition::EditionAcd ? "ACD.EXE" : "A.EXE";
}

}  // namespace

std::size_t ImportPlan::Errors() const {
    return static_cast<std::size_t>(
        std::count_if(Findings.begin(), Findings.end(),
                      [](const Finding& finding) { return finding.Level == Severity::Error; }));
}

std::size_t ImportPlan::Warnings() const {
    return static_cast<std::size_t>(
        std::count_if(Findings.begin(), Findings.end(),
                      [](const Finding& finding) { return finding.Level == Severity::Warning; }));
}

std::string StoredText(const std::string& cp1251, const Layout* table) {
    return ExpandPoMarkers(table != nullptr ? TransliterateText(cp1251, *table, TranslitDirection::RusToEng)
                                            : cp1251);
}

std::optional<std::vector<std::uint8_t>> BytesAfterStoring(const TextBlock& block,
                                                           const std::string& stored) {
    BlockBuffer changed = NewTextBlock(block.Size, block.FileOffset);
    std::copy_n(block.Data, block.Size, changed.Data);
    StoreBlockText(stored, changed);
    if (std::equal(block.Data, block.Data + block.Size, changed.Data)) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(changed.Data, changed.Data + changed.Size);
}

int RecordOfContext(const std::string& context) {
    constexpr std::string_view Prefix = "record ";
    // The prefix has 7 characters, so between 8 and 10 are accepted, which means one to three
    // digits. That also keeps value at 999 or less, far from an overflow.
    if (context.size() <= Prefix.size() || context.size() > Prefix.size() + 3 ||
        context.compare(0, Prefix.size(), Prefix) != 0) {
        return -1;
    }
    const std::string_view digits = std::string_view(context).substr(Prefix.size());
    // Leaves each record a single spelling: "record 7" gives 7, while "record 07" gives -1.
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

ImportPlan PlanImport(const PoCatalog& catalog, std::span<const TextBlock> blocks,
                      const PlanContext& context) {
    const HeaderVerdict header = CheckHeader(catalog, context);
    const GameEdition readAs = context.Edition.value_or(
        !blocks.empty() && blocks[0].FileOffset == BlockOffset(0, GameEdition::EditionAcd)
            ? GameEdition::EditionAcd
            : GameEdition::EditionA);
    Planner planner(blocks, header.Layout, context, header.Edition.value_or(readAs));
    planner.OriginalName = context.OriginalName;
    if (header.Error.has_value()) {
        planner.Plan.Findings.push_back(*header.Error);
        return std::move(planner.Plan);
    }
    for (const PoEntry& entry : catalog.Entries) {
        planner.Entry(entry);
    }
    planner.Finish();
    ImportPlan& plan = planner.Plan;
    if (header.Edition.has_value() && *header.Edition != readAs) {
        // Both editions hold the same texts at other offsets: what matters is whether the entries' texts
        // are this executable's, which the msgid check has told.
        const bool foreign =
            std::any_of(plan.Findings.begin(), plan.Findings.end(), [](const Finding& finding) {
                return finding.Kind == FindingKind::MsgidNotRecordText ||
                       finding.Kind == FindingKind::StaleFile;
            });
        Finding note =
            HeaderFinding(foreign ? FindingKind::OtherEditionOtherTexts : FindingKind::OtherEditionSameTexts);
        note.Level = Severity::Note;
        note.Conflict.Recorded = EditionFileName(*header.Edition);
        note.Conflict.ReadAs = readAs;
        note.Executable = context.Executable;
        plan.Findings.insert(plan.Findings.begin(), std::move(note));
    }
    if (plan.Translations == 0 && plan.Errors() == 0) {
        Finding& none = plan.Findings.emplace_back();
        none.Kind = FindingKind::NoTranslation;
        none.Fuzzy = plan.Fuzzy.size();
        none.Untranslated = plan.Untranslated;
    }
    std::sort(plan.Changes.begin(), plan.Changes.end(),
              [](const RecordChange& a, const RecordChange& b) { return a.Record < b.Record; });
    return std::move(planner.Plan);
}

ImportPlan PlanImport(const PoCatalog& catalog, std::span<const TextBlock> blocks, LayoutChoice layout) {
    // Leaves Edition unset, so the header's edition is not compared with anything.
    PlanContext context;
    context.Layout = layout;
    return PlanImport(catalog, blocks, context);
}

std::optional<std::uint32_t> OffsetOfReference(const std::string& reference) {
    const std::size_t colon = reference.rfind(':');
    if (colon == std::string::npos || colon == 0 || reference.compare(colon + 1, 2, "0x") != 0 ||
        reference.size() - colon > 11 || reference.size() - colon < 4) {
        return std::nullopt;
    }
    std::uint32_t offset = 0;
    for (std::size_t i = colon + 3; i < reference.size(); ++i) {
        const char c = reference[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        offset = offset * 16 + static_cast<std::uint32_t>(digit);
    }
    return offset;
}

int RecordOfReference(const std::string& reference, GameEdition edition) {
    const std::optional<std::uint32_t> offset = OffsetOfReference(reference);
    if (!offset.has_value()) {
        return -1;
    }
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        if (BlockOffset(row, edition) == *offset) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

std::string RecordRanges(const std::vector<int>& records) {
    std::string out;
    for (std::size_t i = 0; i < records.size();) {
        std::size_t j = i;
        // Extends the run while the next number is one higher. For 0, 1, 2, 3, 7 the first pass
        // stops with j at index 3 and writes "0-3", the second writes "7". The numbers must be
        // ascending for runs to be found.
        while (j + 1 < records.size() && records[j + 1] == records[j] + 1) {
            ++j;
        }
        out += (out.empty() ? "" : ", ") + std::to_string(records[i]);
        if (j > i) {
            out += "-" + std::to_string(records[j]);
        }
        i = j + 1;
    }
    return out;
}

}  // namespace glyphary
