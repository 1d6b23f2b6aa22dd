// SPDX-License-Identifier: GPL-3.0-or-later
// What the fault tests share: records stored by typing, files rebuilt from records, whole-window checks.
#pragma once

#include <cstddef>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "test_support.h"

namespace glyphary::faults {

// Selects `record`, replaces the editor's text by typing `text` and presses "Store block...".
void StoreTypedText(TForm1& form, int record, const QString& text);

// The records of a synthetic executable, in record order.
QList<QByteArray> SyntheticRecords();

// `base` with every record written at its offset for `edition`; it grows (with zeros) to hold them.
QByteArray WithRecords(const QByteArray& base, GameEdition edition, const QList<QByteArray>& records);

// Shows every record in turn by clicking it and compares the editor with the display of `records`.
// Empty when all match, else what differs first.
QString RecordsShownDiffer(TForm1& form, const QList<QByteArray>& records);

// Connects to the good file at `path` and checks that the window reports a full connection.
// Empty when it does, else what went wrong.
QString ConnectProblem(testing::ShownWindow& window, const QString& path);

// How most fault tests begin: a synthetic A.EXE in a temporary folder, a shown window connected to
// it, and record 1 stored from `text` typed into the editor. Bind its parts by name:
// `auto& [dir, path, window, form, records] = edited;`
struct EditedConnection {
    explicit EditedConnection(const QByteArray& text);

    QTemporaryDir Dir;
    QString Path;
    testing::ShownWindow Window;
    TForm1& Form;
    QList<QByteArray> Records;  // what the window holds: the synthetic records, record 1 as stored
};

}  // namespace glyphary::faults
