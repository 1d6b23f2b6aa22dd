// SPDX-License-Identifier: GPL-3.0-or-later
// The multi-line text: code page 1251 with CR LF line breaks, change events for the user's edits.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include <QPlainTextEdit>
#include <QString>
#include <QTextOption>

namespace glyphary {

// A multi-line text. Its text crosses as code page 1251 with CR LF line breaks. `Change` is raised
// for every edit by the user, for a text set from code only when it differs, never for Clear().
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent);

    std::string Text() const;
    void SetText(const std::string& text);
    // Clear() followed by SetText(text), in one step: the document is never left empty in between,
    // so the editor lays out and repaints once.
    void ReplaceText(const std::string& text);
    void Clear();
    // Appends one line and scrolls to it.
    void AddLine(const std::string& line);
    // The selection (start and end, equal for a bare cursor) and setting it, scrolled into view, in
    // offsets into Text(), where each line break is two bytes. Raises no event.
    std::pair<std::size_t, std::size_t> SelectionInText() const;
    void SelectInText(std::size_t start, std::size_t end);

signals:
    void Change();
    void DblClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Sets the text, wrapping anywhere while it holds a very long unbroken run (a paste only ever
    // switches to that) and at word boundaries otherwise.
    void ShowPlainText(const QString& text);
    void SetWrapMode(QTextOption::WrapMode mode);

    bool CodeChanging = false;
};

}  // namespace glyphary
