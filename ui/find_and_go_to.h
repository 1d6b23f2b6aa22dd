// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text among the records and going to a record by number, from the window's keys.
#pragma once

#include <QObject>
#include <QString>

#include "record_search.h"

namespace glyphary {

class GameConnection;
class TFindDialog;
class TForm1;
class TGoToDialog;

// Ctrl+F, F3, Shift+F3 and Ctrl+G of the main window and the dialogs they open. A move to another
// record is the list's own: its row set from code and its click handler run, as when the user clicks
// the row, so what is shown and what unstored edits are dropped follows the same rules.
class FindAndGoTo : public QObject {
    Q_OBJECT
public:
    // A child of `form`, going with it; `connection` must outlive it.
    FindAndGoTo(TForm1& form, const GameConnection& connection);

    // Opens the find dialog (made on first use), or does nothing while no file is connected.
    void OpenFind();
    // The next or previous match of the find dialog's text; the dialog is opened when it holds none.
    void Find(SearchDirection direction);
    // Opens the go-to dialog, or does nothing while no file is connected.
    void OpenGoTo();

private:
    bool Connected() const;
    // Selects `record` as a click on its row does; nothing happens when it is already selected.
    void MoveTo(int record);
    void Report(const QString& status, bool toLog);

    TForm1& Form;
    const GameConnection& Connection;
    ShownRecordTexts Texts;
    TFindDialog* FindBox = nullptr;
    TGoToDialog* GoToBox = nullptr;
};

}  // namespace glyphary
