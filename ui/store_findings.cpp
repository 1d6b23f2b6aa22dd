// SPDX-License-Identifier: GPL-3.0-or-later
// How the window words what a store found in the editor's text, in Russian.
#include "store_findings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <QString>
#include <QStringList>

#include "layout.h"
#include "notation.h"
#include "spelling.h"
#include "text_crossing.h"
#include "text_findings.h"

namespace glyphary {

namespace {

// At most this many letters are named in a line; the count says how many there were.
constexpr qsizetype NamedLetters = 8;

// The Russian form of a noun after `n`: one for 1, 21, 31...; few for 2-4, 22-24...; many for the rest,
// 11-14 included.
QString CountOf(std::size_t n, const char16_t* one, const char16_t* few, const char16_t* many) {
    // The last two digits are tested before the last one, so that the teens keep the third form:
    // 112 has 12 as its last two digits and stays with `many` though it ends in 2, while 122 gives
    // 22 and takes `few`.
    const std::size_t lastTwo = n % 100;
    const std::size_t last = n % 10;
    const char16_t* word = many;
    if (lastTwo < 11 || lastTwo > 14) {
        word = last == 1 ? one : last >= 2 && last <= 4 ? few : many;
    }
    return QString::number(n) + u' ' + QString::fromUtf16(word);
}

QString Quoted(const std::string& cp1251) {
    return u'«' + Cp1251ToQString(cp1251) + u'»';
}

QString QuotedList(const std::vector<std::string>& items) {
    QStringList quoted;
    for (const std::string& item : items) {
        // The limit is tested before an item is added, so exactly eight items are shown without an
        // ellipsis; a ninth puts "…" in its place and ends the list.
        if (quoted.size() == NamedLetters) {
            quoted.append(QStringLiteral("…"));
            break;
        }
        quoted.append(Quoted(item));
    }
    return quoted.join(QStringLiteral(", "));
}

// "2-я в исходном «%s», в записанном — нет."
QString Difference(const TextFinding& finding, const QString& ordinalEnding) {
    // A side without a value is worded as "— нет", so the same sentence serves an item that only
    // one of the two texts has.
    const auto shown = [](const std::optional<std::string>& item) {
        return item.has_value() ? Quoted(*item) : QStringLiteral("— нет");
    };
    // `Place` counts from zero and the reader from one: place 1 with the ending "-я" becomes
    // "2-я". The ending comes from the caller because it must agree in gender with the noun of the
    // caller's sentence.
    return QString::number(finding.Place + 1) + ordinalEnding + QStringLiteral(" в исходном ") +
           shown(finding.Original) + QStringLiteral(", в записанном ") + shown(finding.Changed) + u'.';
}

QString Worded(const TextFinding& finding, bool oldLayout) {
    switch (finding.Kind) {
        case TextFindingKind::TooLong:
            return QStringLiteral("текст длиннее блока на ") +
                   CountOf(finding.Length - finding.Limit, u"байт", u"байта", u"байт") +
                   QStringLiteral("; в блок записаны первые ") +
                   CountOf(finding.Limit, u"байт", u"байта", u"байт") +
                   QStringLiteral(", остальное отброшено.");
        case TextFindingKind::UnconvertedLetters:
            // The total is printed apart from the list because QuotedList may cut the names short.
            return QStringLiteral("русские буквы записаны в блок без перевода в коды игры: ") +
                   QuotedList(finding.Items) + QStringLiteral(" (всего ") + QString::number(finding.Count) +
                   QStringLiteral("); игра не покажет их как русские буквы. Переведите текст кнопкой «") +
                   (oldLayout ? QStringLiteral("OldRus -> OldEng") : QStringLiteral("Rus -> Eng")) +
                   QStringLiteral("» и запомните блок снова.");
        case TextFindingKind::UncodedLetters: {
            // The number of items picks the singular or the plural in both halves of the sentence,
            // which must agree with each other.
            const bool one = finding.Items.size() == 1;
            return (one ? QStringLiteral("для буквы ") : QStringLiteral("для букв ")) +
                   QuotedList(finding.Items) + QStringLiteral(" нет кода в ") +
                   (oldLayout ? QStringLiteral("старой") : QStringLiteral("новой")) +
                   (one ? QStringLiteral(" раскладке; она записана как есть, и игра её не покажет.")
                        : QStringLiteral(" раскладке; они записаны как есть, и игра их не покажет."));
        }
        case TextFindingKind::DirectivesDiffer:
            return QStringLiteral("директивы printf не совпадают с исходным текстом: ") +
                   Difference(finding, QStringLiteral("-я"));
        case TextFindingKind::StrayPercent:
            return QStringLiteral("знак «%» не начинает директиву printf; сам знак процента пишется «%%».");
        case TextFindingKind::MarkersDiffer:
            return QStringLiteral("маркеры параметров и строк не совпадают с исходным текстом: ") +
                   Difference(finding, QStringLiteral("-й"));
        case TextFindingKind::FalseMarker:
            // `Items` must hold at least one entry. Its size in bytes is the number of characters,
            // as code page 1251 has one byte for each: five bytes read "5 обычных символов".
            return Quoted(finding.Items[0]) +
                   QStringLiteral(" похоже на маркер, но маркером не является; записано как ") +
                   CountOf(finding.Items[0].size(), u"обычный символ", u"обычных символа",
                           u"обычных символов") +
                   u'.';
        // These kinds get no wording: the empty result makes StoreFindingLines pass over them.
        case TextFindingKind::LettersFromCodes:
        case TextFindingKind::InvisibleCharacters:
            break;
    }
    return {};
}

// "неизвестные слова: «превет», «сдесь» (всего 2)." for the words of the text that the game shows in
// Russian letters (its game codes read by the layout) that `speller` does not know, each once; empty
// when it knows them all, and for the record's own text, as the other findings.
QString UnknownWordsLine(const std::string& text, const TextBlock& original, bool oldLayout,
                         const Speller& speller) {
    // The whole text is compared, so a single changed letter brings in every unknown word, those
    // of the original included.
    if (text == DecodeBlock(original)) {
        return {};
    }
    const std::string shown =
        Transliterate(text, oldLayout ? OldLayout : NewLayout, TranslitDirection::EngToRus);
    std::vector<std::string> words;
    // The spans are offsets into `shown`, so the words are cut from it and not from `text`.
    for (const WordSpan& span : UnknownWords(speller, shown)) {
        std::string word = shown.substr(span.Offset, span.Length);
        // The search keeps the order of first appearance. It compares bytes, so two spellings that
        // differ only in case are listed as two words.
        if (std::find(words.begin(), words.end(), word) == words.end()) {
            words.push_back(std::move(word));
        }
    }
    if (words.empty()) {
        return {};
    }
    return QStringLiteral("неизвестные слова: ") + QuotedList(words) + QStringLiteral(" (всего ") +
           QString::number(words.size()) + QStringLiteral(").");
}

}  // namespace

// Words each finding in the order StoreFindings gives them, then adds the spelling line when there
// is a speller. Each line carries the record's number just as it was passed, and is built in
// Unicode and turned into code page 1251 only when it is added.
std::vector<std::string> StoreFindingLines(int record, const std::string& text, const TextBlock& original,
                                           bool oldLayout, const Speller* speller) {
    std::vector<std::string> lines;
    const QString prefix = QStringLiteral("Запись №") + QString::number(record) + QStringLiteral(": ");
    for (const TextFinding& finding : StoreFindings(text, original, oldLayout ? OldLayout : NewLayout)) {
        if (const QString line = Worded(finding, oldLayout); !line.isEmpty()) {
            lines.push_back(QStringToCp1251(prefix + line));
        }
    }
    if (speller != nullptr) {
        if (const QString line = UnknownWordsLine(text, original, oldLayout, *speller); !line.isEmpty()) {
            lines.push_back(QStringToCp1251(prefix + line));
        }
    }
    return lines;
}

}  // namespace glyphary
