// What the fault tests share: the log lines the user reads, a shown window, records driven by the mouse.
#include "fault_support.h"

#include <algorithm>
#include <cstring>

#include "notation.h"
#include "text_block.h"

namespace glyphary::faults {

using testing::Ru;

namespace line {

QString OpenFailed(int error) {
    return QStringLiteral("Ошибка открытия файла: ") + SystemReason(error);
}

QString SaveFailed(int error) {
    return QStringLiteral("Ошибка сохранения: ") + SystemReason(error);
}

QString SaveRecordFailed(int record, int error) {
    return QStringLiteral("Ошибка сохранения записи №%1: ").arg(record) + SystemReason(error);
}

QString ShortRecords(int count) {
    return QStringLiteral("Записей за концом файла (заполнены нулями): %1").arg(count);
}

QString BackupMade(const QString& path) {
    return QStringLiteral("Резервная копия: ") + path + QStringLiteral(".bak");
}

}  // namespace line

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QStringList ConnectLines(int shortRecords) {
    QStringList lines = {line::Connecting, line::Reading, line::RecordsRead};
    if (shortRecords > 0) {
        lines << line::ShortRecords(shortRecords);
    }
    lines << line::Connected;
    return lines;
}

QStringList DisconnectLines() {
    return {line::Disconnecting, line::Disconnected};
}

ShownWindow::ShownWindow() {
    Form.show();
    if (!QTest::qWaitForWindowExposed(&Form)) {
        qFatal("the window was not shown");
    }
}

QStringList LogSince(const TForm1& form, qsizetype mark) {
    return testing::LogLines(form).mid(mark);
}

void PressConnect(ShownWindow& window, const QString& path) {
    window.Prompts.Answers = {path};
    testing::Click(window.Form.Button2);
}

void SelectRecord(TForm1& form, int record) {
    QListWidget* list = form.ListBox1;
    QListWidgetItem* item = list->item(record);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

void StoreTypedText(TForm1& form, int record, const QString& text) {
    SelectRecord(form, record);
    testing::ClearEditor(form);
    testing::TypeText(form.Resource1Name, text);
    testing::Click(form.Button13);
}

QByteArray StoredBytes(std::size_t row, const QByteArray& text) {
    QByteArray bytes(static_cast<qsizetype>(BlockTable[row].Size), '\0');
    std::copy_n(text.constData(), std::min(text.size(), bytes.size() - 1), bytes.data());
    return bytes;
}

QList<QByteArray> SyntheticRecords() {
    QList<QByteArray> records;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        records << testing::RecordBytes(row);
    }
    return records;
}

qint64 BlocksEnd(GameEdition edition) {
    qint64 end = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        end = std::max<qint64>(end, BlockOffset(row, edition) + BlockTable[row].Size);
    }
    return end;
}

QByteArray WithRecords(QByteArray base, GameEdition edition, const QList<QByteArray>& records) {
    if (base.size() < BlocksEnd(edition)) {
        base.append(QByteArray(BlocksEnd(edition) - base.size(), '\0'));
    }
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const QByteArray& record = records[static_cast<qsizetype>(row)];
        base.replace(BlockOffset(row, edition), record.size(), record);
    }
    return base;
}

QString RecordsShownDiffer(TForm1& form, const QList<QByteArray>& records) {
    if (form.ListBox1->count() != static_cast<int>(BlockRowCount)) {
        return QStringLiteral("the list holds %1 records").arg(form.ListBox1->count());
    }
    // Walk from the far end, so that every record, the current one included, is really clicked.
    for (int record = static_cast<int>(BlockRowCount) - 1; record >= 0; --record) {
        SelectRecord(form, record);
        const QByteArray& bytes = records[record];
        TextBlock block = NewTextBlock(static_cast<std::uint32_t>(bytes.size()));
        std::copy_n(bytes.constData(), bytes.size(), block.Data.get());
        const QString expected = Ru(DecodeBlock(block));
        if (form.ListBox1->ItemIndex() != record) {
            return QStringLiteral("record %1 could not be selected").arg(record);
        }
        if (testing::EditorText(form) != expected) {
            return QStringLiteral("record %1 shows \"%2\" instead of \"%3\"")
                .arg(record)
                .arg(testing::EditorText(form), expected);
        }
    }
    return {};
}

QString ConnectProblem(ShownWindow& window, const QString& path) {
    TForm1& form = window.Form;
    if (form.Button2->Tag != 0) {
        return QStringLiteral("still connected before the new connection");
    }
    const qsizetype mark = testing::LogLines(form).size();
    PressConnect(window, path);
    const QStringList lines = LogSince(form, mark);
    if (lines != ConnectLines()) {
        return QStringLiteral("the connection logged: ") + lines.join(QStringLiteral(" | "));
    }
    if (form.Button2->Tag != 1 || form.Button2->text() != DisconnectCaption) {
        return QStringLiteral("Button2 did not turn into the disconnect button");
    }
    if (form.ListBox1->count() != static_cast<int>(BlockRowCount) || form.ListBox1->ItemIndex() != 0) {
        return QStringLiteral("the record list was not filled with record 0 selected");
    }
    return {};
}

}  // namespace glyphary::faults
