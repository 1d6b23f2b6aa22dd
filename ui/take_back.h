// SPDX-License-Identifier: GPL-3.0-or-later
// The record list's context menu, which takes the selected record back to what the file or its
// backup holds, and the log lines of what came of it.
#pragma once

#include <functional>
#include <string>

#include <QMenu>
#include <QObject>
#include <QPoint>

#include "connection.h"
#include "lists.h"

namespace glyphary {

enum class TakeBackSource { File, Backup };

class TakeBackMenu : public QObject {
public:
    struct Hooks {
        std::function<bool()> HasRecord;     // whether a record is selected to take back
        std::function<bool()> BackupExists;  // asked each time the menu opens
        std::function<void(TakeBackSource)> TakeBack;
    };

    // Opens on the list's right click, its context-menu key and Shift+F10.
    TakeBackMenu(TListBox& list, Hooks hooks);

    QMenu* Menu() { return Popup; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenAt(const QPoint& globalPosition);
    void OpenAtCurrentRow();

    TListBox& List;
    Hooks Calls;
    QMenu* Popup;  // the list's child, so that it goes with the list
};

// The log line of taking `record` back from `source` ("<path>.bak" for the backup): what the editor
// now holds, or why it holds what it held.
std::string TakeBackLine(TakeBackSource source, int record, const RecordReadResult& read,
                         const std::string& path);

}  // namespace glyphary
