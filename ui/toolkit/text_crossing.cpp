// SPDX-License-Identifier: GPL-3.0-or-later
// Texts crossing between code page 1251 and Qt's strings, and paths between the core's form and Qt's.
#include "text_crossing.h"

#include <QByteArray>
#include <QFile>

#include "cp1251.h"

namespace glyphary {

std::string Ansi(std::u16string_view text) {
    return Utf16ToCp1251(text);
}

QString Cp1251ToQString(std::string_view bytes) {
    return QString::fromStdU16String(Cp1251ToUtf16(bytes));
}

// The length is passed along with the pointer, so a NUL inside the text doesn't cut it short.
std::string QStringToCp1251(const QString& text) {
    return Utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<std::size_t>(text.size())));
}

QString KeepCp1251Characters(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A surrogate pair is one character to the user, so it gives one '?' and the second half
        // is skipped; the result can be shorter than `text`. The bound on i + 1 sends a high half
        // at the very end to the next branch.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept += u'?';
            ++i;
        } else if (ch.isSurrogate()) {
            kept += u'?';
        } else if (ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator) {
            // Code page 1251 has neither separator, so without this branch these line breaks would
            // turn into '?'.
            kept += ch;
        } else {
            // A real '?' also converts to '?', so it comes out unchanged either way.
            kept += UnicodeToCp1251(ch.unicode()) == '?' ? QChar(u'?') : ch;
        }
    }
    return kept;
}

std::string CorePath(const QString& path) {
#ifdef _WIN32
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

// Each platform branch must stay the inverse of the one in CorePath, or a path would not survive
// the round trip.
QString PathOfCore(const std::string& path) {
#ifdef _WIN32
    return QString::fromStdString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

}  // namespace glyphary
