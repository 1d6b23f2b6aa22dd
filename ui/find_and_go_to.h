// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text among the records and going to a record by number, from the window's keys.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include <QObject>
#include <QString>
#include <QWidget>

#include "layout.h"
#include "record_search.h"

namespace glyphary {

class GameConnection;
class TFindDialog;
class TGoToDialog;

// Ctrl+F, F3, Shift+F3 and Ctrl+G of the main window, which work from the find dialog as well, and
// the dialogs they open. A move to another
// record is the list's own: its row set from code and its click handler run, as when the user clicks
// the row, so what is shown and what unstored edits are dropped follows the same rules.
class FindAndGoTo : public QObject {
    Q_OBJECT
public:
    // What it needs of the window, asked each time.
    struct Hooks {
        std::function<bool()> Connected;
        // The layout whose Russian letters the records are shown in, or nullptr for the game's codes.
        std::function<const Layout*()> DisplayLayout;
        std::function<int()> SelectedRow;  // the list's current row, -1 for none
        std::function<std::string()> EditorText;
        // The editor's selection and setting it, in offsets into EditorText().
        std::function<std::pair<std::size_t, std::size_t>()> EditorSelection;
        std::function<void(std::size_t, std::size_t)> SelectInEditor;
        // Selects the row of `record` from code and runs the list's click handler.
        std::function<void(int)> SelectRecord;
        std::function<void()> FocusList;
        std::function<void(const std::string&)> AddLogLine;  // code page 1251
    };

    // A child of `window`, whose keys it takes and over which its dialogs open, going with it;
    // `connection` must outlive it.
    FindAndGoTo(QWidget& window, const GameConnection& connection, Hooks hooks);

    // Opens the find dialog (made on first use), or does nothing while no file is connected.
    void OpenFind();
    // The next or previous match of the find dialog's text; the dialog is opened when it holds none.
    void Find(SearchDirection direction);
    // Opens the go-to dialog, or does nothing while no file is connected.
    void OpenGoTo();

private:
    // Ctrl+F, F3, Shift+F3 and Ctrl+G in `from` and its children.
    void TakeKeys(QWidget& from);
    bool Connected() const;
    // Selects `record` as a click on its row does; nothing happens when it is already selected.
    void MoveTo(int record);
    void Report(const QString& status, bool toLog);

    QWidget& Window;
    const GameConnection& Connection;
    Hooks Calls;
    ShownRecordTexts Texts;
    TFindDialog* FindBox = nullptr;
    TGoToDialog* GoToBox = nullptr;
};

}  // namespace glyphary
