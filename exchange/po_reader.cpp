// SPDX-License-Identifier: GPL-3.0-or-later
// Well-formed PO text read line by line in one pass, with gettext's own rules for escapes, comments and
// flags; the first thing it is not sure of gives up, and the library reads the file instead.
#include "po_reader.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

namespace glyphary {

namespace {

// What a byte is inside a quoted string: plain text copied as it is, or one that needs a look.
enum class ByteKind : std::uint8_t { Plain, Quote, Backslash, Refused, Multibyte };

constexpr std::array<ByteKind, 256> ByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (std::size_t b = 0x80; b < kinds.size(); ++b) {
        kinds[b] = ByteKind::Multibyte;
    }
    kinds['"'] = ByteKind::Quote;
    kinds['\\'] = ByteKind::Backslash;
    // NUL would cut the library's C strings short; EOT separates msgctxt from msgid inside it; a line
    // feed ends a string left open.
    kinds[0x00] = ByteKind::Refused;
    kinds[0x04] = ByteKind::Refused;
    kinds['\n'] = ByteKind::Refused;
    return kinds;
}();

// The length of the strict UTF-8 sequence at `p` (no overlong forms, no surrogates, at most U+10FFFF),
// 0 when malformed. `p` holds a byte of 0x80 or above.
std::size_t Utf8Length(std::string_view text, std::size_t p) {
    const auto lead = static_cast<std::uint8_t>(text[p]);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - p < length) {
        return 0;
    }
    const auto second = static_cast<std::uint8_t>(text[p + 1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((static_cast<std::uint8_t>(text[p + i]) & 0xC0U) != 0x80) {
            return 0;
        }
    }
    return length;
}

// Whether a comment line is strict UTF-8 without NUL or EOT.
bool CleanText(std::string_view text) {
    for (std::size_t p = 0; p < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[p]);
        if (byte < 0x80) {
            if (byte == 0x00 || byte == 0x04) {
                return false;
            }
            ++p;
            continue;
        }
        const std::size_t length = Utf8Length(text, p);
        if (length == 0) {
            return false;
        }
        p += length;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::size_t SkipSpaces(std::string_view text, std::size_t p) {
    while (p < text.size() && IsSpace(text[p])) {
        ++p;
    }
    return p;
}

// What a "#," line says of the C format: gettext keeps the last word for it.
enum class FormatState { Undecided, Yes, No, Possible, Impossible };

// Where the entry being read stands: what the next line may be.
enum class Phase {
    Between,          // no entry open: comments, a previous string or a new entry may come
    PreviousContext,  // after "#| msgctxt": its strings, then "#| msgid"
    PreviousId,       // after "#| msgid" or "#| msgid_plural": their strings, then the entry
    Context,          // after msgctxt: its strings, then msgid
    Id,               // after msgid: its strings, then msgid_plural or msgstr
    PluralId,         // after msgid_plural: its strings, then msgstr[0]
    Translation,      // after msgstr: its strings; the entry is whole
    PluralForm,       // after msgstr[N]: its strings, then msgstr[N+1]; the entry is whole
};

class Reader {
public:
    explicit Reader(std::string_view text) : Text(text) {}

    std::optional<PoCatalog> Read() {
        std::size_t at = 0;
        while (at < Text.size()) {
            const char* found =
                static_cast<const char*>(std::memchr(Text.data() + at, '\n', Text.size() - at));
            const std::size_t end =
                found == nullptr ? Text.size() : static_cast<std::size_t>(found - Text.data());
            ++LineNumber;
            if (!ReadLine(Text.substr(at, end - at))) {
                return std::nullopt;
            }
            at = end + 1;
        }
        if (!Close()) {
            return std::nullopt;
        }
        return std::move(Catalog);
    }

private:
    // What the comments before an entry gave it.
    struct Notes {
        std::string Comment;
        bool HasComment = false;
        std::string Reference;
        bool HasReference = false;
        bool Fuzzy = false;
        FormatState CFormat = FormatState::Undecided;
    };

    bool ReadLine(std::string_view line) {
        // The CR of a CR LF line end is read away, as Windows' C runtime reads it for the library.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (SkipSpaces(line, 0) == line.size()) {
            return true;
        }
        // gettext joins a line that ends in a backslash with the next, in comments and strings alike.
        if (line.back() == '\\') {
            return false;
        }
        if (line[0] == '#') {
            if (line.size() >= 2 && line[1] == '~') {
                const std::size_t start = SkipSpaces(line, 2);
                return start < line.size() && line[start] != '|' && line[start] != '#' &&
                       Content(line.substr(start), true);
            }
            if (line.size() >= 2 && line[1] == '|') {
                const std::size_t start = SkipSpaces(line, 2);
                return start < line.size() && Previous(line.substr(start));
            }
            return Comment(line);
        }
        return Content(line, false);
    }

    // Comments belong to the entry that follows; inside an entry they break it.
    bool Comment(std::string_view line) {
        if (!EndEntry() || !CleanText(line)) {
            return false;
        }
        const char kind = line.size() >= 2 ? line[1] : ' ';
        if (kind == '.') {
            std::string_view text = line.substr(2);
            if (!text.empty() && text[0] == ' ') {
                text.remove_prefix(1);
            }
            if (Pending.HasComment) {
                Pending.Comment += '\n';
            }
            Pending.Comment += text;
            Pending.HasComment = true;
            return true;
        }
        if (kind == ':') {
            return ReferenceLine(line.substr(2));
        }
        if (kind == ',') {
            return Flags(line.substr(2));
        }
        if (kind == '!') {
            return false;
        }
        // A translator's comment, which the catalog does not keep; but gettext reads "# File: NAME, line:
        // N" as a reference of Solaris' tools.
        const std::string_view text = line.substr(1);
        return !(text.size() >= 6 && text[0] == ' ' && (text[1] == 'F' || text[1] == 'f') &&
                 text.substr(2, 4) == "ile:");
    }

    // The first position of the first "#:" line is the entry's reference. gettext splits off a line
    // number after a colon, with or without spaces around it, and the catalog writes it back as
    // ":N"; only the forms that come back as written are taken.
    bool ReferenceLine(std::string_view text) {
        if (Pending.HasReference) {
            return true;
        }
        const auto separator = [](char c) { return c == ' ' || c == '\t'; };
        std::size_t start = 0;
        while (start < text.size() && separator(text[start])) {
            ++start;
        }
        if (start == text.size()) {
            return true;
        }
        std::size_t end = start;
        while (end < text.size() && !separator(text[end])) {
            ++end;
        }
        const std::string_view token = text.substr(start, end - start);
        std::size_t after = end;
        while (after < text.size() && separator(text[after])) {
            ++after;
        }
        if (token.back() == ':' || (after < text.size() && text[after] == ':')) {
            return false;
        }
        std::size_t digits = token.size();
        while (digits > 0 && token[digits - 1] >= '0' && token[digits - 1] <= '9') {
            --digits;
        }
        if (digits < token.size() && digits > 1 && token[digits - 1] == ':') {
            const std::string_view number = token.substr(digits);
            if (number.size() > 9 || (number.size() > 1 && number[0] == '0')) {
                return false;
            }
        }
        Pending.Reference = token;
        Pending.HasReference = true;
        return true;
    }

    // A "#," line's words. gettext takes each such line afresh: the last one alone says whether the
    // entry is fuzzy and what format it is.
    bool Flags(std::string_view text) {
        constexpr std::string_view Separators = "\n \t\r\f\v,";
        Pending.Fuzzy = false;
        Pending.CFormat = FormatState::Undecided;
        std::size_t p = 0;
        while (p < text.size()) {
            while (p < text.size() && Separators.find(text[p]) != std::string_view::npos) {
                ++p;
            }
            const std::size_t start = p;
            while (p < text.size() && Separators.find(text[p]) == std::string_view::npos) {
                ++p;
            }
            const std::string_view word = text.substr(start, p - start);
            if (word.empty() || word == "wrap" || word == "no-wrap") {
                continue;
            }
            if (word == "fuzzy") {
                Pending.Fuzzy = true;
                continue;
            }
            constexpr std::string_view Format = "-format";
            if (word.size() <= Format.size() || word.substr(word.size() - Format.size()) != Format) {
                return false;
            }
            std::string_view language = word.substr(0, word.size() - Format.size());
            FormatState state = FormatState::Yes;
            for (const auto& [prefix, meaning] :
                 {std::pair{std::string_view("no-"), FormatState::No},
                  std::pair{std::string_view("possible-"), FormatState::Possible},
                  std::pair{std::string_view("impossible-"), FormatState::Impossible}}) {
                if (language.substr(0, prefix.size()) == prefix) {
                    language.remove_prefix(prefix.size());
                    state = meaning;
                    break;
                }
            }
            if (language == "c") {
                Pending.CFormat = state;
            }
        }
        return true;
    }

    // "#|" lines: the msgctxt, msgid and msgid_plural the entry had before, which the catalog does not
    // keep; they come in that order, right before the entry.
    bool Previous(std::string_view text) {
        std::string_view rest;
        if (text[0] == '"') {
            if (State != Phase::PreviousContext && State != Phase::PreviousId) {
                return false;
            }
            return Strings(text, Scratch);
        }
        if (Keyword(text, "msgctxt", rest)) {
            if (!EndEntry() || State != Phase::Between) {
                return false;
            }
            State = Phase::PreviousContext;
        } else if (Keyword(text, "msgid", rest)) {
            if (State != Phase::PreviousContext &&
                !(EndEntry() && State == Phase::Between && !PreviousIdSeen)) {
                return false;
            }
            State = Phase::PreviousId;
            PreviousIdSeen = true;
        } else if (Keyword(text, "msgid_plural", rest)) {
            if (State != Phase::PreviousId || PreviousPluralSeen) {
                return false;
            }
            PreviousPluralSeen = true;
        } else {
            return false;
        }
        Scratch.clear();
        return Strings(rest, Scratch);
    }

    bool Content(std::string_view text, bool obsolete) {
        std::string_view rest;
        if (text[0] == '"') {
            if (Target == nullptr || obsolete != Obsolete) {
                return false;
            }
            return Strings(text, *Target);
        }
        if (Keyword(text, "msgctxt", rest)) {
            if (!StartEntry(obsolete)) {
                return false;
            }
            Entry.Context.emplace();
            Target = &*Entry.Context;
            State = Phase::Context;
        } else if (Keyword(text, "msgid", rest)) {
            if (State == Phase::Context) {
                if (obsolete != Obsolete) {
                    return false;
                }
            } else if (!StartEntry(obsolete)) {
                return false;
            }
            Target = &Entry.Msgid;
            State = Phase::Id;
        } else if (Keyword(text, "msgid_plural", rest)) {
            if (State != Phase::Id || obsolete != Obsolete) {
                return false;
            }
            Entry.Plural = true;
            Scratch.clear();
            Target = &Scratch;
            State = Phase::PluralId;
        } else if (Keyword(text, "msgstr", rest)) {
            if (State != Phase::Id || obsolete != Obsolete) {
                return false;
            }
            Target = &Entry.Msgstr;
            State = Phase::Translation;
        } else if (text.substr(0, 7) == "msgstr[") {
            const std::string index = std::to_string(Forms);
            if (text.substr(7, index.size()) != index || text.size() <= 8 + index.size() ||
                text[7 + index.size()] != ']' || obsolete != Obsolete ||
                !(State == (Forms == 0 ? Phase::PluralId : Phase::PluralForm))) {
                return false;
            }
            rest = text.substr(8 + index.size());
            if (rest[0] != ' ' && rest[0] != '\t' && rest[0] != '"') {
                return false;
            }
            ++Forms;
            Scratch.clear();
            // The first form is the entry's translation as far as telling a translated entry goes.
            Target = Forms == 1 ? &Entry.Msgstr : &Scratch;
            State = Phase::PluralForm;
        } else {
            return false;
        }
        return Strings(rest, *Target);
    }

    // Whether `text` begins with `keyword` followed by a space, a tab or a string; `rest` what follows.
    static bool Keyword(std::string_view text, std::string_view keyword, std::string_view& rest) {
        if (text.size() <= keyword.size() || text.substr(0, keyword.size()) != keyword) {
            return false;
        }
        const char next = text[keyword.size()];
        if (next != ' ' && next != '\t' && next != '"') {
            return false;
        }
        rest = text.substr(keyword.size());
        return true;
    }

    // A new entry begins with msgctxt or msgid: it takes the comments before it and, when it comes
    // after "#|" lines, must be no obsolete one.
    bool StartEntry(bool obsolete) {
        const bool afterPrevious = State == Phase::PreviousId;
        if (!afterPrevious && !EndEntry()) {
            return false;
        }
        if (State != Phase::Between && !afterPrevious) {
            return false;
        }
        if (afterPrevious && obsolete) {
            return false;
        }
        Entry = PoEntry{};
        Entry.Line = LineNumber;
        Obsolete = obsolete;
        Forms = 0;
        PreviousIdSeen = false;
        PreviousPluralSeen = false;
        return true;
    }

    // Closes the entry when it is whole; false when an entry is open that is not.
    bool EndEntry() {
        if (State == Phase::Between) {
            return true;
        }
        if (State != Phase::Translation && State != Phase::PluralForm) {
            return false;
        }
        State = Phase::Between;
        Target = nullptr;
        std::string key = Entry.Context.has_value() ? *Entry.Context + '\x04' + Entry.Msgid : Entry.Msgid;
        if (!Keys.insert(std::move(key)).second) {
            return false;  // gettext's "duplicate message definition"
        }
        const Notes notes = std::exchange(Pending, Notes{});
        if (Obsolete) {
            Catalog.ObsoleteTranslations += Entry.Msgstr.empty() ? 0 : 1;
            return true;
        }
        if (!Entry.Context.has_value() && Entry.Msgid.empty()) {
            if (Entry.Plural || !HeaderCharsetIsUtf8(Entry.Msgstr)) {
                return false;
            }
            Catalog.Header = std::move(Entry.Msgstr);
            return true;
        }
        Entry.Comment = notes.Comment;
        Entry.Reference = notes.Reference;
        Entry.Fuzzy = notes.Fuzzy;
        Entry.CFormat = notes.CFormat == FormatState::Yes || notes.CFormat == FormatState::Possible;
        if (Entry.Plural) {
            Entry.Msgstr.clear();
        }
        Catalog.Entries.push_back(std::move(Entry));
        return true;
    }

    bool Close() { return EndEntry() && State == Phase::Between; }

    // gettext reads the strings after the header by the charset it names (the first "charset=", up to
    // a space, tab or line end); without one it takes them byte by byte, which strict UTF-8 reads alike.
    static bool HeaderCharsetIsUtf8(const std::string& header) {
        const std::size_t at = header.find("charset=");
        if (at == std::string::npos) {
            return true;
        }
        const std::size_t start = at + 8;
        const std::size_t end = std::min(header.find_first_of(" \t\n", start), header.size());
        const std::string_view name = std::string_view(header).substr(start, end - start);
        constexpr std::string_view Utf8 = "utf-8";
        if (name.size() != Utf8.size()) {
            return false;
        }
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char c =
                name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
            if (c != Utf8[i]) {
                return false;
            }
        }
        return true;
    }

    // One or more quoted strings and nothing else up to the line's end, appended to `value`.
    static bool Strings(std::string_view text, std::string& value) {
        std::size_t p = SkipSpaces(text, 0);
        if (p == text.size()) {
            return false;
        }
        while (p < text.size()) {
            if (text[p] != '"') {
                return false;
            }
            p = QuotedString(text, p + 1, value);
            if (p == std::string_view::npos) {
                return false;
            }
            p = SkipSpaces(text, p);
        }
        return true;
    }

    // The string from `p` (after its opening quote) to its closing quote, escapes resolved as gettext
    // resolves them: where the closing quote ends, or npos.
    static std::size_t QuotedString(std::string_view text, std::size_t p, std::string& value) {
        for (;;) {
            const std::size_t run = p;
            while (p < text.size() && ByteKinds[static_cast<std::uint8_t>(text[p])] == ByteKind::Plain) {
                ++p;
            }
            value.append(text.data() + run, p - run);
            if (p == text.size()) {
                return std::string_view::npos;
            }
            switch (ByteKinds[static_cast<std::uint8_t>(text[p])]) {
                case ByteKind::Quote:
                    return p + 1;
                case ByteKind::Multibyte: {
                    const std::size_t length = Utf8Length(text, p);
                    if (length == 0) {
                        return std::string_view::npos;
                    }
                    value.append(text.data() + p, length);
                    p += length;
                    break;
                }
                case ByteKind::Backslash: {
                    const int byte = Escape(text, p);
                    if (byte < 0) {
                        return std::string_view::npos;
                    }
                    value.push_back(static_cast<char>(byte));
                    break;
                }
                default:
                    return std::string_view::npos;
            }
        }
    }

    // The byte of the escape at `p` (its backslash), `p` moved past it; -1 for an escape gettext does
    // not know, or one that gives NUL or EOT.
    static int Escape(std::string_view text, std::size_t& p) {
        ++p;
        if (p == text.size()) {
            return -1;
        }
        const char e = text[p++];
        int code = 0;
        if (e >= '0' && e <= '7') {
            code = e - '0';
            for (int n = 1; n < 3 && p < text.size() && text[p] >= '0' && text[p] <= '7'; ++n, ++p) {
                code = code * 8 + (text[p] - '0');
            }
        } else if (e == 'x') {
            if (p == text.size() || HexValue(text[p]) < 0) {
                return -1;
            }
            // Any number of digits may follow; the byte is what the last two of them give.
            for (; p < text.size() && HexValue(text[p]) >= 0; ++p) {
                code = (code * 16 + HexValue(text[p])) & 0xFF;
            }
        } else {
            constexpr std::string_view Letters = "ntrbfva\\\"";
            constexpr std::string_view Controls = "\n\t\r\b\f\v\a\\\"";
            const std::size_t k = Letters.find(e);
            if (k == std::string_view::npos) {
                return -1;
            }
            return static_cast<unsigned char>(Controls[k]);
        }
        code &= 0xFF;
        return code == 0x00 || code == 0x04 ? -1 : code;
    }

    std::string_view Text;
    std::size_t LineNumber = 0;
    PoCatalog Catalog;
    Notes Pending;
    PoEntry Entry;
    bool Obsolete = false;
    Phase State = Phase::Between;
    std::string* Target = nullptr;  // the string that a line of strings goes on
    std::string Scratch;            // strings the catalog does not keep
    std::size_t Forms = 0;          // msgstr[N] read of the open entry
    bool PreviousIdSeen = false;
    bool PreviousPluralSeen = false;
    std::unordered_set<std::string> Keys;  // msgctxt EOT msgid of every entry, obsolete ones too
};

}  // namespace

std::optional<PoCatalog> ReadWellFormedPo(std::string_view text) {
    return Reader(text).Read();
}

}  // namespace glyphary
