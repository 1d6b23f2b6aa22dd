// SPDX-License-Identifier: GPL-3.0-or-later
// What the fault tests share: records stored by typing, files rebuilt from records, whole-window checks.
#pragma once

#include <cstddef>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

}  // namespace glyphary::faults
