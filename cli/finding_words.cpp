// SPDX-License-Identifier: GPL-3.0-or-later
// The English words of the checks' findings and the line each is printed as.
#include "finding_words.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "layout_choice.h"

namespace glyphary {

namespace {

// Words a finding of the checks as an English sentence and as the line printed for it. FindingText
// picks the sentence by the finding's kind and leans on the small helpers before it for lists,
// ordinals, code points and markers; FormatFinding then puts path, line, record and level in
// front. Nothing is printed or remembered here: the result depends on the arguments alone. A kind
// reads just the fields that belong to it, so whoever makes a finding must have filled those, and
// the same field can mean different things in two kinds.
std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const std::string& item : items) {
        // Tests the text so far, not the position, so empty items at the front bring no separator:
        // "" and "a" give "a".
        if (!out.empty()) {
            out += separator;
        }
        out += item;
    }
    // An empty list reads "none". Callers that want other words for it test the list first, as
    // Letters and NoTranslation do.
    return out.empty() ? "none" : out;
}

// At least four hex digits, more when needed: 0x416 gives U+0416 and 0x1F600 gives U+1F600.
std::string CodePoint(char32_t ch) {
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "U+%04X", static_cast<unsigned>(ch));
    return buffer.data();
}

// Takes an index counted from 0: 0 gives "1st", 3 is past the table and gives "4th".
std::string Place(std::size_t index) {
    static const std::array<const char*, 3> words = {"1st", "2nd", "3rd"};
    return index < words.size() ? words[index] : std::to_string(index + 1) + "th";
}

// Where two sequences first differ: "the 2nd differs from the original's: %d in the original, none at
// this place in the translation".
std::string FirstDifference(const TextFinding& difference) {
    // A side without a value is shown as "none". With %d %s in the original and %d alone in the
    // translation, Place is 1 and the text says that the 2nd differs: %s in the original, none in
    // the translation.
    return "the " + Place(difference.Place) +
           " differs from the original's: " + difference.Original.value_or("none") + " in the original, " +
           difference.Changed.value_or("none") + " at this place in the translation";
}

// A name for a character that a translation holds but nobody sees.
std::string InvisibleName(std::uint8_t byte) {
    switch (byte) {
        case 0x07:
            return "BEL";
        case 0x08:
            return "backspace";
        case 0x09:
            return "TAB";
        case 0x0B:
            return "VT";
        case 0x0C:
            return "FF";
        case 0x1B:
            return "ESC";
        case 0x7F:
            return "DEL";
        case 0xA0:
            return "no-break space";
        case 0xAD:
            return "soft hyphen";
        // Code page 1251 assigns no character to this byte, so its number has to serve as the
        // name.
        case 0x98:
            return "U+0098";
        default:
            break;
    }
    // The remaining control codes are named by number, so 0x01 gives "control character 01". 0x0D
    // and 0x0A are left out because together they are the game's line break.
    if (byte < 0x20 && byte != 0x0D && byte != 0x0A) {
        std::array<char, 24> buffer{};
        std::snprintf(buffer.data(), buffer.size(), "control character %02X", byte);
        return buffer.data();
    }
    // An empty name means that the byte does not count as invisible here.
    return {};
}

// Pads to two digits, so byte 9 gives <0x09>, the notation in which the texts write such bytes.
std::string MarkerOf(std::uint8_t byte) {
    std::array<char, 8> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "<0x%02X>", byte);
    return buffer.data();
}

// The executable as the finding names it, or in words when it has no name.
std::string ExecutableOf(const Finding& finding) {
    return finding.Executable.empty() ? "the executable" : finding.Executable;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Collects two lists in one pass: the letters that have no code, and the replacements for those
// that have one. With x and y uncoded and z known for x, the sentence ends "for 'x', 'y'; write
// 'z' for 'x'"; with no replacement known the second half is dropped.
std::string Letters(const Finding& finding) {
    std::vector<std::string> letters;
    std::vector<std::string> instead;
    for (const FindingItem& item : finding.Items) {
        letters.push_back(Quoted(item.Text));
        if (!item.Other.empty()) {
            instead.push_back(Quoted(item.Other) + " for " + Quoted(item.Text));
        }
    }
    std::string text =
        std::string("no code in the ") + LayoutName(finding.Layout) + " layout for " + Joined(letters, ", ");
    if (!instead.empty()) {
        text += "; write " + Joined(instead, " and ");
    }
    return text;
}

// Names only the counts above zero: 3 fuzzy and 0 untranslated give "(3 fuzzy entries left out)",
// and two zeros give "(no entries)".
std::string NoTranslation(const Finding& finding) {
    std::vector<std::string> leftOut;
    if (finding.Fuzzy > 0) {
        leftOut.push_back(std::to_string(finding.Fuzzy) + " fuzzy");
    }
    if (finding.Untranslated > 0) {
        leftOut.push_back(std::to_string(finding.Untranslated) + " untranslated");
    }
    return "the file holds no translation to import (" +
           (leftOut.empty() ? std::string("no entries") : Joined(leftOut, " and ") + " entries left out") +
           ")";
}

}  // namespace

std::string FindingText(const Finding& finding) {
    const HeaderConflict& conflict = finding.Conflict;
    switch (finding.Kind) {
        case FindingKind::CharsetOverUtf8:
            return "the header names charset=" + finding.Value +
                   ", but the text is UTF-8: change the charset in the header's Content-Type to UTF-8 "
                   "(msgconv "
                   "would convert the UTF-8 text a second time)";
        // The advice is the opposite of the case above: there the text is UTF-8 already and only
        // the header needs changing, here the text itself has to be converted.
        case FindingKind::OtherCharset:
            return "the file's charset is " + finding.Value +
                   "; translations are read in UTF-8 (msgconv -t UTF-8 converts it)";
        case FindingKind::UnknownLayout:
            return "X-Glyphary-Layout: " + finding.Value + " names no layout (new, old or none)";
        // Recorded is the header's own value: of X-Glyphary-Layout here, of X-Glyphary-Edition in
        // the next two kinds. Written and Asked are layouts and go through LayoutName.
        case FindingKind::LayoutConflict:
            return std::string("the translations were written in the ") + LayoutName(conflict.Written) +
                   " layout (X-Glyphary-Layout: " + conflict.Recorded + "), but the " +
                   LayoutName(conflict.Asked) + " layout was asked for";
        case FindingKind::OtherEditionSameTexts:
        case FindingKind::OtherEditionOtherTexts: {
            // Both editions hold the same texts at other offsets: whether the entries' texts are this
            // executable's says whether the note matters.
            std::string text = "the file was exported from " + conflict.Recorded +
                               " (X-Glyphary-Edition); its references are read at " + conflict.Recorded +
                               "'s offsets";
            return text +
                   (finding.Kind == FindingKind::OtherEditionOtherTexts
                        ? ", but not all of its texts are those of " + ExecutableOf(finding) + "'s records"
                        : ", and its texts are those of " + ExecutableOf(finding) + "'s records");
        }
        case FindingKind::NoMsgctxt:
            return R"(the entry has no msgctxt; each entry names its record as "record N")";
        case FindingKind::MsgctxtNamesNoRecord:
            // The range is spelled out, not taken from the blocks: 156 records counted from 0. It
            // has to change along with the number of records.
            return "msgctxt \"" + finding.Value + R"(" names no record ("record 0" to "record 155"))";
        case FindingKind::ReferenceOfOtherRecord:
            return "the reference " + finding.Value + " is the place of record " +
                   std::to_string(finding.OtherRecord) + ", not of the record its msgctxt names";
        // FormatFinding puts the finding's own line in front, so the sentence adds the line of the
        // earlier entry.
        case FindingKind::RecordGivenTwice:
            return "record " + std::to_string(finding.Record) + " is given twice (first at line " +
                   std::to_string(finding.FirstLine) + ")";
        case FindingKind::PluralForms:
            return "the entry has plural forms; a record holds one text";
        case FindingKind::MsgidNotRecordText:
            return "the msgid is not the record's text in " + ExecutableOf(finding) +
                   (finding.Original.has_value() ? " nor in its original " + *finding.Original : "");
        // Sums up many entries in one finding, where MsgidNotRecordText speaks of one. The
        // original is named only when the finding carries one.
        case FindingKind::StaleFile:
            return "the msgids of " + std::to_string(finding.Stale) + " of " +
                   std::to_string(finding.Translations) +
                   " translated entries are not the records' texts in " + ExecutableOf(finding) +
                   (finding.Original.has_value() ? " nor in " + *finding.Original : "") + " (records " +
                   RecordRanges(finding.Records) + ")";
        case FindingKind::NotUtf8:
            return "the translation is not valid UTF-8";
        case FindingKind::NoCodePageByte: {
            std::vector<std::string> missing;
            for (const FindingItem& item : finding.Items) {
                missing.push_back(Quoted(item.Text) + " (" + CodePoint(item.Character) + ")");
            }
            return "no code page 1251 byte for " + Joined(missing, ", ");
        }
        case FindingKind::LineBreak:
            return "the translation holds a line break; the game's line break is written <0x0D><0x0A>";
        // The same byte gives the name and the marker to type instead: 0x09 becomes "TAB (<0x09>
        // as a marker)". Items are expected to hold bytes that InvisibleName has a name for.
        case FindingKind::InvisibleCharacters: {
            std::vector<std::string> invisible;
            for (const FindingItem& item : finding.Items) {
                invisible.push_back(InvisibleName(item.Byte) + " (" + MarkerOf(item.Byte) + " as a marker)");
            }
            return "the translation holds invisible characters, stored as they are: " +
                   Joined(invisible, ", ");
        }
        case FindingKind::UncodedLetters:
            return Letters(finding);
        // Other is the letter that the game shows for Text; in UncodedLetters the same field is
        // the replacement to write.
        case FindingKind::LetterCodes: {
            std::vector<std::string> codes;
            for (const FindingItem& item : finding.Items) {
                codes.push_back(Quoted(item.Text) + " as " + item.Other);
            }
            return std::string("ASCII characters that the ") + LayoutName(finding.Layout) +
                   " layout uses as letter codes show as letters in the game: " + Joined(codes, ", ");
        }
        // Expects Length above Limit: 25 bytes against a limit of 20 are reported as 5 more than
        // the maximum.
        case FindingKind::TooLong:
            return "the translation takes " + std::to_string(finding.Detail.Length) + " bytes, " +
                   std::to_string(finding.Detail.Length - finding.Detail.Limit) +
                   " more than the block's maximum length of " + std::to_string(finding.Detail.Limit);
        case FindingKind::DirectivesDiffer:
            return "printf directives: " + FirstDifference(finding.Detail);
        case FindingKind::StrayPercent:
            return "the translation holds a '%' that begins no printf directive (a percent sign is written "
                   "%%)";
        case FindingKind::MarkersDiffer:
            return "parameter and line markers: " + FirstDifference(finding.Detail);
        case FindingKind::FalseMarker:
            return Quoted(finding.Value) + " looks like a marker but is none; it is stored as " +
                   std::to_string(finding.Value.size()) + " plain characters";
        // Character counts from 0, the message from 1.
        case FindingKind::TypedZeroByte:
            return "the '*' at character " + std::to_string(finding.Character + 1) +
                   " is stored as the zero byte, where the game ends the text: what follows it is not shown";
        // The notation writes the zero byte as *, which is also what 0x2A means in ASCII. A record
        // holding 0x2A is therefore shown with * and would come back from an import with 0x00 in
        // its place.
        case FindingKind::InexactText:
            return "the record holds bytes its text cannot show exactly (0x2A shown as *, or bytes that "
                   "spell a "
                   "marker); the translation stores * as 0x00 and each marker as its byte(s)";
        // The brackets are added only when there are suggestions; otherwise Joined would print
        // "none" in them.
        case FindingKind::UnknownWords: {
            std::vector<std::string> words;
            for (const FindingItem& item : finding.Items) {
                words.push_back(
                    "«" + item.Text + "»" +
                    (item.Suggestions.empty() ? "" : " (" + Joined(item.Suggestions, ", ") + ")"));
            }
            return "unknown words: " + Joined(words, ", ");
        }
        case FindingKind::NoTranslation:
            return NoTranslation(finding);
    }
    // The switch has no default, so a compiler that checks enum switches can point out a new kind
    // without a sentence. This line answers for values outside the enum.
    return "unknown finding";
}

std::string FormatFinding(const std::string& poPath, const Finding& finding) {
    return FormatFinding(poPath, finding, FindingText(finding));
}

// Line and record are left out when the finding has none. Lines count from 1, so 0 means no line,
// but record 0 is a real record and only a negative number means none: "a.po:12: record 0: error:
// ..." against "a.po: error: ...".
std::string FormatFinding(const std::string& poPath, const Finding& finding, const std::string& text) {
    std::string line = poPath;
    if (finding.Line > 0) {
        line += ":" + std::to_string(finding.Line);
    }
    line += ": ";
    if (finding.Record >= 0) {
        line += "record " + std::to_string(finding.Record) + ": ";
    }
    // Any level other than Error and Warning is printed as a note.
    line += finding.Level == Severity::Error     ? "error: "
            : finding.Level == Severity::Warning ? "warning: "
                                                 : "note: ";
    line += text;
    return line;
}

}  // namespace glyphary
