// What the fault tests share: the log lines the user reads, a shown window, records driven by the mouse.
#pragma once

#include <cstddef>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "test_support.h"

namespace glyphary::faults {

// The status lines of the window, as the user reads them.
namespace line {
inline const QString Connecting = QStringLiteral("Подключение к EXE-файлу ...");
inline const QString Reading = QStringLiteral("Чтение данных ...");
inline const QString RecordsRead = QStringLiteral("156 записей считано.");
inline const QString Connected = QStringLiteral("Подключение завершено.");
inline const QString Disconnecting = QStringLiteral("Отключение от EXE-файла ...");
inline const QString Disconnected = QStringLiteral("Отключение завершено.");
inline const QString Saving = QStringLiteral("Сохранение...");
inline const QString Saved = QStringLiteral("Сохранение завершено.");

QString OpenFailed(int error);
QString SaveFailed(int error);
QString SaveRecordFailed(int record, int error);
QString ShortRecords(int count);
// The line of the first save of a connection, which copies the file at `path` beside it first.
QString BackupMade(const QString& path);
}  // namespace line

inline const QString ConnectCaption = QStringLiteral("Подключиться к EXE-файлу");
inline const QString DisconnectCaption = QStringLiteral("Отключиться от EXE-файла");

// The system's reason for `error`, decoded as the window decodes it.
QString SystemReason(int error);

// The lines of a successful connect, with the line about records past the end when there are some.
QStringList ConnectLines(int shortRecords = 0);
QStringList DisconnectLines();

// A window shown on the screen, so that clicks land where the user's would.
struct ShownWindow {
    ShownWindow();

    testing::Window Shown;
    TForm1& Form = Shown.Form;
    testing::ScriptedPrompts& Prompts = Shown.Prompts;
};

// The log lines added since the log held `mark` lines.
QStringList LogSince(const TForm1& form, qsizetype mark);

// Answers the file dialog with `path` and presses Button2.
void PressConnect(ShownWindow& window, const QString& path);

// Clicks row `record` of the record list, scrolled into view first.
void SelectRecord(TForm1& form, int record);

// Selects `record`, replaces the editor's text by typing `text` and presses "Store block...".
void StoreTypedText(TForm1& form, int record, const QString& text);

// The Size bytes that storing the plain text `text` leaves in `row`'s block.
QByteArray StoredBytes(std::size_t row, const QByteArray& text);

// The records of a synthetic executable, in record order.
QList<QByteArray> SyntheticRecords();

// End of the block that reaches furthest into the file of `edition`.
qint64 BlocksEnd(GameEdition edition);

// `base` with every record written at its offset for `edition`; it grows (with zeros) to hold them.
QByteArray WithRecords(QByteArray base, GameEdition edition, const QList<QByteArray>& records);

// Shows every record in turn by clicking it and compares the editor with the display of `records`.
// Empty when all match, else what differs first.
QString RecordsShownDiffer(TForm1& form, const QList<QByteArray>& records);

// Connects to the good file at `path` and checks that the window reports a full connection.
// Empty when it does, else what went wrong.
QString ConnectProblem(ShownWindow& window, const QString& path);

}  // namespace glyphary::faults
