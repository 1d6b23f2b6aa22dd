// SPDX-License-Identifier: GPL-3.0-or-later
// The record list's context menu, which takes the selected record back to what the file or its
// backup holds, and the log lines of what came of it.
#include "take_back.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include "application.h"
#include "outcomes.h"
#include "text_crossing.h"

namespace glyphary {

namespace {

// Offers a popup menu on a list and words the result of the chosen action for the log. A right
// click comes in through the list's signal and the menu keys through the event filter; both end in
// OpenAt, which asks the hooks what to offer and builds the menu anew. A chosen item calls the
// TakeBack hook inside RunHandler. TakeBackLine shares no state with the menu and works from its
// arguments alone.
const QString ItemFromFile = QStringLiteral("Вернуть текст из файла");
const QString ItemFromBackup = QStringLiteral("Вернуть исходный текст из резервной копии");

const std::string LineRecord = Ansi(u"записи №");
// Fragments that TakeBackLine joins end to end, so their leading and trailing spaces and
// punctuation are part of the sentence.
const std::string LineTaken = Ansi(u"В редакторе текст записи №");
const std::string LineAsInFile = Ansi(u" из файла");
const std::string LineAsInBackup = Ansi(u" из резервной копии ");
const std::string LineStoreToKeep = Ansi(u"; чтобы оставить его, нажмите «Store block...».");
const std::string LineFileReadFailed = Ansi(u"Ошибка чтения ");
const std::string LineFromFile = Ansi(u" из файла: ");
const std::string LineBackupFailed = Ansi(u"Ошибка чтения резервной копии ");
const std::string LineNotRegular = Ansi(u"это не обычный файл.");
const std::string LineTooShort = Ansi(u"она короче конца ");
const std::string LineTextKept = Ansi(u"; текст в редакторе не изменён.");

}  // namespace

TakeBackMenu::TakeBackMenu(TListBox& list, Hooks hooks)
    : QObject(&list), List(list), Calls(std::move(hooks)), Popup(new QMenu(&list)) {
    Popup->setObjectName(QStringLiteral("ListBox1Menu"));
    Popup->setAccessibleName(QStringLiteral("Действия с записью"));
    List.setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in viewport coordinates, so the viewport does the mapping, not the list.
    connect(&List, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { OpenAt(List.viewport()->mapToGlobal(position)); });
    List.installEventFilter(this);
}

bool TakeBackMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &List && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (menuKey || shiftF10) {
            OpenAtCurrentRow();
            // Returning true ends the key press here, so the list does not handle it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TakeBackMenu::OpenAtCurrentRow() {
    const QRect row = List.visualItemRect(List.currentItem());
    // Without a current item the rectangle is invalid, and the menu opens at the viewport's top
    // left corner.
    const QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
    OpenAt(List.viewport()->mapToGlobal(at));
}

void TakeBackMenu::OpenAt(const QPoint& globalPosition) {
    // The menu key may reach the list both as a key and as the system's context-menu request.
    if (Popup->isVisible() || !Calls.HasRecord()) {
        return;
    }
    // Clearing deletes the actions the menu owns and their connections with them, so reopening
    // never doubles an item or its handler.
    Popup->clear();
    connect(Popup->addAction(ItemFromFile), &QAction::triggered, this,
            [this] { RunHandler([&] { Calls.TakeBack(TakeBackSource::File); }); });
    if (Calls.BackupExists()) {
        connect(Popup->addAction(ItemFromBackup), &QAction::triggered, this,
                [this] { RunHandler([&] { Calls.TakeBack(TakeBackSource::Backup); }); });
    }
    Popup->popup(globalPosition);
    // The file item is added unconditionally, so there is a first action here; making it active
    // lets Enter choose it at once.
    Popup->setActiveAction(Popup->actions().constFirst());
}

// For record 3 read from the file this gives "В редакторе текст записи №3 из файла", followed by
// the hint on how to keep it.
std::string TakeBackLine(TakeBackSource source, int record, const RecordReadResult& read,
                         const std::string& path) {
    const std::string number = std::to_string(record);
    const std::string backup = ReasonOf(path + ".bak");
    if (read.Ok) {
        return LineTaken + number +
               (source == TakeBackSource::File ? LineAsInFile : LineAsInBackup + backup) + LineStoreToKeep;
    }
    std::string why;
    switch (read.Failure) {
        case RecordReadFailure::NotRegularFile:
            why = LineNotRegular;
            break;
        case RecordReadFailure::TooShort:
            // For record 3 this reads "она короче конца записи №3".
            why = LineTooShort + LineRecord + number;
            break;
        case RecordReadFailure::NotConnected:
        case RecordReadFailure::OpenFailed:
        case RecordReadFailure::ReadFailed:
        case RecordReadFailure::None:
            why = ReasonOf(read.ErrorKind, read.Error);
            break;
    }
    // LineTextKept goes on with a semicolon, so a closing full stop has to go first. The empty
    // check comes before back(), which is undefined on an empty string.
    if (!why.empty() && why.back() == '.') {
        why.pop_back();
    }
    const std::string start = source == TakeBackSource::File
                                  ? LineFileReadFailed + LineRecord + number + LineFromFile
                                  : LineBackupFailed + backup + ": ";
    return start + why + LineTextKept;
}

}  // namespace glyphary
