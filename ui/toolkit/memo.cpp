// SPDX-License-Identifier: GPL-3.0-or-later
// The multi-line text: its text crossing, its change events and its wrapping of long runs.
#include "memo.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "look.h"
#include "scoped_flag.h"
#include "text_crossing.h"

namespace glyphary {

namespace {

// Runs longer than this wrap anywhere: word wrapping lays out an unbroken run again for every line it
// fills, which grows with the square of its length and freezes the editor for a pasted 1 MiB word.
// No block holds anywhere near this much text, so records always wrap at word boundaries.
constexpr qsizetype LongRun = 4096;

bool HasLongRun(QStringView text) {
    qsizetype run = 0;
    for (const QChar ch : text) {
        run = ch.isSpace() ? 0 : run + 1;
        if (run > LongRun) {
            return true;
        }
    }
    return false;
}

bool IsLineBreak(QChar ch) {
    return ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator;
}

// Text() writes every line break of the document as CR LF.
std::size_t TextOffset(const QString& raw, int position) {
    std::size_t offset = 0;
    for (int i = 0; i < position && i < raw.size(); ++i) {
        offset += IsLineBreak(raw[i]) ? 2 : 1;
    }
    return offset;
}

// The document position of a Text() offset; one inside a CR LF pair goes past the line break.
int DocumentPosition(const QString& raw, std::size_t offset) {
    std::size_t seen = 0;
    int position = 0;
    while (position < raw.size() && seen < offset) {
        seen += IsLineBreak(raw[position]) ? 2 : 1;
        ++position;
    }
    return position;
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    SetBackground(this, QPalette::Base, TColor::clMenu);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!CodeChanging) {
            emit Change();
        }
    });
}

std::string TMemo::Text() const {
    // toPlainText() would turn the no-break space into a plain one; the raw text keeps every
    // character, with U+2029 between paragraphs and U+2028 for Shift+Enter.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return QStringToCp1251(text);
}

void TMemo::SetText(const std::string& text) {
    if (text == Text()) {
        return;
    }
    {
        const ScopedFlag quiet(CodeChanging);
        ShowPlainText(Cp1251ToQString(text));
    }
    emit Change();
}

void TMemo::ReplaceText(const std::string& text) {
    {
        const ScopedFlag quiet(CodeChanging);
        ShowPlainText(Cp1251ToQString(text));
    }
    if (!text.empty()) {
        emit Change();
    }
}

void TMemo::Clear() {
    const ScopedFlag quiet(CodeChanging);
    clear();
}

void TMemo::AddLine(const std::string& line) {
    {
        const ScopedFlag quiet(CodeChanging);
        appendPlainText(Cp1251ToQString(line));
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

std::pair<std::size_t, std::size_t> TMemo::SelectionInText() const {
    const QString raw = document()->toRawText();
    const QTextCursor cursor = textCursor();
    return {TextOffset(raw, cursor.selectionStart()), TextOffset(raw, cursor.selectionEnd())};
}

void TMemo::SelectInText(std::size_t start, std::size_t end) {
    const QString raw = document()->toRawText();
    QTextCursor cursor(document());
    cursor.setPosition(DocumentPosition(raw, start));
    cursor.setPosition(DocumentPosition(raw, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    const QString kept = KeepCp1251Characters(event->text());
    if (kept == event->text()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), kept, event->isAutoRepeat(),
                       event->count());
    QPlainTextEdit::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
    const QString kept = KeepCp1251Characters(event->commitString());
    if (kept == event->commitString()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent replaced(event->preeditString(), event->attributes());
    replaced.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QMimeData plain;
    plain.setText(KeepCp1251Characters(source->text()));
    if (HasLongRun(plain.text())) {
        SetWrapMode(QTextOption::WrapAnywhere);
    }
    QPlainTextEdit::insertFromMimeData(&plain);
}

void TMemo::ShowPlainText(const QString& text) {
    // Wrapping anywhere must be on before a long run is laid out, and word wrapping may come back
    // only once the long run is gone: the other way round lays the run out word by word.
    if (HasLongRun(text)) {
        SetWrapMode(QTextOption::WrapAnywhere);
        setPlainText(text);
    } else {
        setPlainText(text);
        SetWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
}

void TMemo::SetWrapMode(QTextOption::WrapMode mode) {
    if (wordWrapMode() != mode) {
        setWordWrapMode(mode);
    }
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit DblClick();
}

}  // namespace glyphary
