// SPDX-License-Identifier: GPL-3.0-or-later
// The record list's marks of what changed, and the line that names the stored edits a disconnect drops.
#include "record_marks.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QListWidgetItem>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "outcomes.h"
#include "text_crossing.h"

namespace glyphary {

namespace {

// Bold, a warm colour and a dot for what a save still has to write; italic, green and a tick for
// what it wrote. The selected row's highlight takes the text's colour, so the mark before the text
// is drawn in the highlighted text's colour there: the shape tells the two apart on any row.
const QColor StoredColor(0xA0, 0x30, 0x00);
const QColor SavedColor(0x00, 0x66, 0x00);
constexpr int MarkSize = 9;

QPixmap MarkPixmap(RecordChange change, const QColor& color) {
    QPixmap pixmap(MarkSize, MarkSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (change == RecordChange::Stored) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(1, 1, MarkSize - 2, MarkSize - 2));
    } else {
        QPainterPath tick;
        tick.moveTo(1, 4.5);
        tick.lineTo(3.5, 7.5);
        tick.lineTo(8, 1.5);
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    }
    return pixmap;
}

QIcon MarkIcon(RecordChange change, const QPalette& palette) {
    QIcon icon;
    icon.addPixmap(MarkPixmap(change, change == RecordChange::Stored ? StoredColor : SavedColor),
                   QIcon::Normal);
    icon.addPixmap(MarkPixmap(change, palette.color(QPalette::HighlightedText)), QIcon::Selected);
    return icon;
}

const std::string LineDroppedBefore = Ansi(u"Запомненные правки ");
const std::string LineDroppedOne = Ansi(u"записи ");
const std::string LineDroppedMany = Ansi(u"записей ");
const std::string LineDroppedAfter = Ansi(u" отброшены: они не были сохранены в файл.");

}  // namespace

RecordMarks::RecordMarks(TListBox& list, const GameConnection& connection)
    : List(list), Connection(connection) {
    // The marks fit the list's short rows.
    List.setIconSize(QSize(MarkSize, MarkSize));
}

QString RecordMarks::Description(RecordChange change) {
    switch (change) {
        case RecordChange::Stored:
            return QStringLiteral("изменена: запомнена, но не сохранена в файл");
        case RecordChange::Saved:
            return QStringLiteral("изменена и сохранена в файл");
        case RecordChange::None:
            break;
    }
    return {};
}

void RecordMarks::Connected() {
    FileLost = false;
}

void RecordMarks::Stored(int record) {
    Mark(record);
}

void RecordMarks::Saved(const SaveResult& saved) {
    FileLost = saved.Failure == SaveFailure::FileGone || saved.Failure == SaveFailure::ReplacedDeclined ||
               saved.Failure == SaveFailure::ReplacedOpenFailed;
    for (int record = 0; record < List.count(); ++record) {
        Mark(record);
    }
}

std::vector<std::string> RecordMarks::Disconnecting() {
    const std::vector<int> dropped = UnsavedRecords(Connection);
    if (dropped.empty() || FileLost) {
        return {};
    }
    return {LineDroppedBefore + (dropped.size() == 1 ? LineDroppedOne : LineDroppedMany) +
            RecordList(dropped) + LineDroppedAfter};
}

void RecordMarks::Mark(int record) {
    QListWidgetItem* item = List.item(record);
    if (item == nullptr) {
        return;
    }
    const RecordChange change = ChangeOfRecord(Connection, static_cast<std::size_t>(record));
    if (change == RecordChange::None) {
        if (!item->data(Qt::AccessibleDescriptionRole).isValid()) {
            return;  // never marked, or unmarked already
        }
        item->setData(Qt::FontRole, {});
        item->setData(Qt::ForegroundRole, {});
        item->setData(Qt::DecorationRole, {});
        item->setData(Qt::AccessibleDescriptionRole, {});
        return;
    }
    QFont font = List.font();
    font.setBold(change == RecordChange::Stored);
    font.setItalic(change == RecordChange::Saved);
    item->setFont(font);
    item->setForeground(change == RecordChange::Stored ? StoredColor : SavedColor);
    item->setIcon(MarkIcon(change, List.palette()));
    item->setData(Qt::AccessibleDescriptionRole, Description(change));
}

}  // namespace glyphary
