// SPDX-License-Identifier: GPL-3.0-or-later
// Spelling in the editor: unknown Russian words underlined, and their suggestions, skipping and the
// personal word list on the editor's context menu.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include "memo.h"
#include "spelling.h"

class QThread;

namespace glyphary {

// The speller that the editor asks, with the two ways the user teaches it a word.
class EditorSpeller : public Speller {
public:
    // Known until ForgetSkipped.
    virtual void Skip(std::string_view cp1251Word) = 0;
    virtual void ForgetSkipped() = 0;
    // Known from now on and kept in the personal word list; false, with `problem` set, when the
    // list cannot be written.
    virtual bool AddToPersonal(std::string_view cp1251Word, std::string& problem) = 0;
};

// The Russian dictionary with the user's personal word list (DictionarySpeller::Open), or nullptr
// with `problem` saying what is missing.
std::unique_ptr<EditorSpeller> OpenRussianDictionary(
    std::string& problem, std::optional<std::filesystem::path> dictionary = std::nullopt);

class SpellingInEditor : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Whether the editor shows Russian letters; in the game's codes nothing is checked.
        std::function<bool()> ShowsRussian;
        std::function<void(const std::string&)> AddLogLine;  // code page 1251
        // Opens the speller, or gives nullptr with `problem` set. Runs once, on a thread of its
        // own, after the first paint of the editor's window.
        std::function<std::unique_ptr<EditorSpeller>(std::string& problem)> OpenSpeller;
    };

    // A child of `editor`, going with it.
    SpellingInEditor(TMemo& editor, Hooks hooks);
    ~SpellingInEditor() override;

    // Checks with `speller` from now on; a speller still being opened is dropped when it arrives.
    void UseSpeller(std::unique_ptr<EditorSpeller> speller);
    bool HasSpeller() const { return Words != nullptr; }
    // Asks ShowsRussian again and underlines anew when the answer changed.
    void ShownLettersChanged();
    // The words skipped so far become unknown again.
    void ForgetSkipped();

    // The open context menu of the editor, or nullptr.
    QMenu* OpenMenu() const { return Popup; }

signals:
    // The speller is there (or given) and the text is underlined with it.
    void Ready();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Underline;

    void StartOpening();
    void Opened();
    void OpenMenuAtCaret();
    // The editor's menu for the word at `position` of the document, shown at `globalPosition`.
    void OpenMenuAt(int position, const QPoint& globalPosition);
    void ReplaceWord(int start, int end, const QString& replacement);
    void Relearn();

    TMemo& Editor;
    Hooks Calls;
    std::unique_ptr<EditorSpeller> Words;
    Underline* Marking;  // owned by the editor's document
    bool Russian = false;
    bool Asked = false;  // the opening was started or a speller given
    QThread* Opening = nullptr;
    std::unique_ptr<EditorSpeller> OpenedWords;  // written by the opening thread before it ends
    std::string OpenProblem;
    QPointer<QMenu> Popup;
};

}  // namespace glyphary
