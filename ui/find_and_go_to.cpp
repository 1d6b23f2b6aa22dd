// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text among the records and going to a record by number: the keys, the moves, the outcomes.
#include "find_and_go_to.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QKeySequence>
#include <QShortcut>

#include "application.h"
#include "connection.h"
#include "find_dialog.h"
#include "text_crossing.h"

namespace glyphary {

namespace {

// Turns key presses into searches and jumps over the connected file's records. A key or a dialog
// button ends in Find() or OpenGoTo(), which check the connection first, since a dialog can
// outlast it. Find() turns the typed text into code page 1251, brings the searched texts up to
// date, and passes a match to MoveTo() and then to the editor's selection. The window is reached
// through the hooks in Calls, so list row, editor text and layout are read at the moment of use.
// The two dialogs are made on first use and kept, which lets F3 repeat the last text after the
// find dialog is closed.
void OnKey(QWidget* window, const QKeySequence& key, const std::function<void()>& action) {
    QObject::connect(new QShortcut(key, window), &QShortcut::activated, window,
                     [action] { RunHandler(action); });
}

}  // namespace

FindAndGoTo::FindAndGoTo(QWidget& window, const GameConnection& connection, Hooks hooks)
    : QObject(&window), Window(window), Connection(connection), Calls(std::move(hooks)) {
    TakeKeys(window);
}

// A QShortcut by default answers in the window of its parent alone, so each window that is to have
// the keys gets its own four.
void FindAndGoTo::TakeKeys(QWidget& from) {
    OnKey(&from, QKeySequence(Qt::CTRL | Qt::Key_F), [this] { OpenFind(); });
    OnKey(&from, QKeySequence(Qt::Key_F3), [this] { Find(SearchDirection::Next); });
    OnKey(&from, QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { Find(SearchDirection::Previous); });
    OnKey(&from, QKeySequence(Qt::CTRL | Qt::Key_G), [this] { OpenGoTo(); });
}

bool FindAndGoTo::Connected() const {
    return Calls.Connected();
}

void FindAndGoTo::OpenFind() {
    if (!Connected()) {
        return;
    }
    // Closing the dialog merely hides it, so its text, its case choice and its one set of
    // connections last until the main window goes.
    if (FindBox == nullptr) {
        FindBox = new TFindDialog(&Window);
        // The find dialog stays in front while searching, so the window's keys work from it too. The
        // go-to dialog is modal: the window's keys wait for it, as its clicks do.
        TakeKeys(*FindBox);
        connect(FindBox, &TFindDialog::FindNext, this,
                [this] { RunHandler([this] { Find(SearchDirection::Next); }); });
        connect(FindBox, &TFindDialog::FindPrevious, this,
                [this] { RunHandler([this] { Find(SearchDirection::Previous); }); });
    }
    FindBox->ShowAndFocus();
}

void FindAndGoTo::Find(SearchDirection direction) {
    if (!Connected()) {
        // With no dialog made yet there is nowhere to show this, and the key does nothing.
        if (FindBox != nullptr) {
            FindBox->SetStatus(QStringLiteral("Файл не подключён: искать негде."));
        }
        return;
    }
    if (FindBox == nullptr || FindBox->FindText().isEmpty()) {
        OpenFind();
        return;
    }
    const QString wanted = FindBox->FindText();
    // With the dialog hidden its status line cannot be read, so a failed search is told in the
    // log. A found text is shown by the selection itself and is not logged.
    const bool toLog = !FindBox->isVisible();
    const std::string needle = QStringToCp1251(wanted);
    // A character the code page lacks is in no record.
    if (Cp1251ToQString(needle) != wanted) {
        Report(QStringLiteral("Текст «%1» не найден.").arg(wanted), toLog);
        return;
    }

    // The layout may have been switched since the last search, so the texts are refreshed before
    // each one.
    Texts.Update(Connection, Calls.DisplayLayout());
    // The selected record is searched as the editor holds it, unstored edits included.
    const int current = Calls.SelectedRow();
    RecordSpan from;
    if (current >= 0 && current < Connection.BlockCount()) {
        const auto [start, end] = Calls.EditorSelection();
        from = {current, start, end};
    }
    const std::optional<RecordMatch> match =
        Texts.Find(needle, FindBox->MatchCase(), from, direction, Calls.EditorText());
    if (!match) {
        Report(QStringLiteral("Текст «%1» не найден.").arg(wanted), toLog);
        return;
    }
    // The move comes first because it replaces the editor's text, and with it any selection set
    // earlier. The offsets belong to the record moved to.
    MoveTo(match->Found.Record);
    Calls.SelectInEditor(match->Found.Start, match->Found.End);
    QString status = QStringLiteral("Найдено: запись №%1.").arg(match->Found.Record);
    if (match->Wrapped) {
        status += direction == SearchDirection::Next ? QStringLiteral(" Поиск продолжен с начала списка.")
                                                     : QStringLiteral(" Поиск продолжен с конца списка.");
    }
    Report(status, false);
}

void FindAndGoTo::OpenGoTo() {
    if (!Connected()) {
        return;
    }
    if (GoToBox == nullptr) {
        GoToBox = new TGoToDialog(&Window);
        connect(GoToBox, &QDialog::accepted, this, [this] {
            RunHandler([this] {
                // The dialog is open while the event loop runs, so the connection and the record
                // count are checked again on acceptance.
                if (Connected() && GoToBox->Chosen() < Connection.BlockCount()) {
                    MoveTo(GoToBox->Chosen());
                    Calls.FocusList();
                }
            });
        });
    }
    GoToBox->Ask(Connection.BlockCount(), Calls.SelectedRow());
}

void FindAndGoTo::MoveTo(int record) {
    // Selecting the row again would reload the stored block and drop the edits that were just
    // searched.
    if (record == Calls.SelectedRow()) {
        return;
    }
    Calls.SelectRecord(record);
}

void FindAndGoTo::Report(const QString& status, bool toLog) {
    if (FindBox != nullptr) {
        FindBox->SetStatus(status);
    }
    if (toLog) {
        Calls.AddLogLine(QStringToCp1251(status));
    }
}

}  // namespace glyphary
