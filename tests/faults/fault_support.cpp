// SPDX-License-Identifier: GPL-3.0-or-later
// What the fault tests share: records stored by typing, files rebuilt from records, whole-window checks.
#include "fault_support.h"

#include <algorithm>
#include <vector>

#include "notation.h"
#include "text_block.h"

namespace glyphary::faults {

using testing::LogLines;
using testing::LogSince;
using testing::Ru;
using testing::SelectRecord;

// Selecting comes first because it loads the record's own text into the editor; clearing before it
// would be undone, and without clearing the typed text would mix with the old. The result of the
// store is not checked here.
void StoreTypedText(TForm1& form, int record, const QString& text) {
    SelectRecord(form, record);
    testing::ClearEditor(form);
    testing::TypeText(form.Resource1Name, text);
    testing::Click(form.Button13);
}

// The index in the list is the record number, which the functions below rely on.
QList<QByteArray> SyntheticRecords() {
    QList<QByteArray> records;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        records << testing::RecordBytes(row);
    }
    return records;
}

// Works on a copy, so `base` can still be compared with a backup afterwards.
QByteArray WithRecords(const QByteArray& base, GameEdition edition, const QList<QByteArray>& records) {
    testkit::Bytes image = testing::ToBytes(base);
    std::vector<testkit::Bytes> blocks;
    for (const QByteArray& record : records) {
        blocks.push_back(testing::ToBytes(record));
    }
    testkit::PlaceBlocks(image, edition, blocks);
    return testing::ToByteArray(image);
}

QString RecordsShownDiffer(TForm1& form, const QList<QByteArray>& records) {
    // Checked before the walk, which indexes both the list and `records` up to BlockRowCount - 1;
    // `records` must hold that many entries.
    if (form.ListBox1->count() != static_cast<int>(BlockRowCount)) {
        return QStringLiteral("the list holds %1 records").arg(form.ListBox1->count());
    }
    // Walk from the far end, so that every record, the current one included, is really clicked.
    for (int record = static_cast<int>(BlockRowCount) - 1; record >= 0; --record) {
        SelectRecord(form, record);
        const QByteArray& bytes = records[record];
        const QString expected = Ru(DecodeBlock(TextBlockOf(testing::ToBytes(bytes))));
        // A click that selected nothing would leave the previous record's text in the editor, and
        // the comparison below would blame the wrong thing.
        if (form.ListBox1->ItemIndex() != record) {
            return QStringLiteral("record %1 could not be selected").arg(record);
        }
        if (testing::EditorText(form) != expected) {
            // The two texts go into one arg() call, which replaces both places in a single pass;
            // chained calls could take a "%3" inside the editor's text for a placeholder.
            return QStringLiteral("record %1 shows \"%2\" instead of \"%3\"")
                .arg(record)
                .arg(testing::EditorText(form), expected);
        }
    }
    return {};
}

QString ConnectProblem(testing::ShownWindow& window, const QString& path) {
    TForm1& form = window.Form;
    // Button2 also disconnects, so the window must be idle before it is used to connect.
    if (form.Button2->Tag != 0) {
        return QStringLiteral("still connected before the new connection");
    }
    // The log keeps earlier sessions, so only lines added after this mark are compared.
    const qsizetype mark = testing::LogLines(form).size();
    testing::PressConnect(window, path);
    const QStringList lines = LogSince(form, mark);
    if (lines != testing::ConnectLines()) {
        return QStringLiteral("the connection logged: ") + lines.join(QStringLiteral(" | "));
    }
    if (form.Button2->Tag != 1 || form.Button2->text() != testing::DisconnectCaption) {
        return QStringLiteral("Button2 did not turn into the disconnect button");
    }
    if (form.ListBox1->count() != static_cast<int>(BlockRowCount) || form.ListBox1->ItemIndex() != 0) {
        return QStringLiteral("the record list was not filled with record 0 selected");
    }
    return {};
}

// Members are initialized in the order of their declaration: Dir must exist before Path is written
// into it, and Window before Form refers to its form.
EditedConnection::EditedConnection(const QByteArray& text)
    : Path(testing::WriteGameFile(Dir, QStringLiteral("A.EXE"), GameEdition::EditionA)),
      Form(Window.Form),
      Records(SyntheticRecords()) {
    testing::PressConnect(Window, Path);
    StoreTypedText(Form, 1, QString::fromLatin1(text));
    // Keeps the expected records in step with the window. The file itself still holds the
    // synthetic bytes until a test saves.
    Records[1] = testing::StoredBytes(1, text);
}

}  // namespace glyphary::faults
