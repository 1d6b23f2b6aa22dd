// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: prompts answered in code, synthetic game files, fresh and connected
// windows, the lines the log shows, the test main.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include "block_table.h"
#include "controls.h"
#include "main.h"
#include "prompts.h"
#include "synthetic_exe.h"

namespace glyphary::testing {

// Answers the file dialog from a list, in turn (an empty list cancels), records the error boxes, and
// answers the question boxes from a list of their own (an empty list answers No).
class ScriptedPrompts : public Prompts {
public:
    struct ShownError {
        QString Caption;
        QString Message;
    };
    struct AskedQuestion {
        QString Caption;
        QString Question;
    };

    std::optional<QString> ChooseGameFile(const OpenDialogSettings& settings) override;
    void ShowError(const QString& caption, const QString& message) override;
    bool AskYesNo(const QString& caption, const QString& question) override;

    QList<bool> YesNoAnswers;
    QList<AskedQuestion> Questions;
    QList<std::optional<QString>> Answers;
    std::function<void()> BeforeAnswer;  // runs inside the dialog's place, e.g. to throw
    QList<OpenDialogSettings> Asked;
    QList<ShownError> Errors;
};

// A fresh main window whose dialogs and error boxes are answered by `Prompts`.
struct Window {
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    ScriptedPrompts Prompts;
    TForm1 Form{Prompts};

private:
    glyphary::Prompts& PromptsBefore;  // the application's, given back when the window goes
};

// A window shown on the screen, so that clicks land where the user's would.
struct ShownWindow {
    ShownWindow();

    Window Shown;
    TForm1& Form = Shown.Form;
    ScriptedPrompts& Prompts = Shown.Prompts;
};

// A shown window connected to a synthetic A.EXE in a folder of its own.
struct ConnectedWindow {
    ConnectedWindow();

    QTemporaryDir Dir;
    QString Path;
    ShownWindow Shown;
    TForm1& Form = Shown.Form;
    ScriptedPrompts& Prompts = Shown.Prompts;
};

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

// The reason the window gives for `error`: the failures users meet in Russian, every other one in
// the system's text, decoded as the window decodes it.
QString SystemReason(int error);

// The lines of a successful connect, with the line about records past the end when there are some.
QStringList ConnectLines(int shortRecords = 0);
QStringList DisconnectLines();

using testkit::GameCodeRow;
using testkit::LookAlikeRow;

QByteArray ToByteArray(const testkit::Bytes& bytes);
testkit::Bytes ToBytes(const QByteArray& bytes);

// The `Size` bytes that a synthetic executable of the window tests holds for `row`; the last one is zero.
QByteArray RecordBytes(std::size_t row);

// RecordBytes(row) as the editor shows it: its zero bytes as "*", its terminator left out.
QString ShownText(std::size_t row);

// The Size bytes that storing the plain text `text` leaves in `row`'s block.
QByteArray StoredBytes(std::size_t row, const QByteArray& text);

// A synthetic executable of the window tests: every block's RecordBytes at its offset for `edition`.
QByteArray GameFileBytes(GameEdition edition);

// Writes the first `length` bytes (all when negative) of GameFileBytes into `dir`/`name`.
QString WriteGameFile(const QTemporaryDir& dir, const QString& name, GameEdition edition, qint64 length = -1);

QByteArray ReadWholeFile(const QString& path);

QStringList LogLines(const TForm1& form);
// The log lines added since the log held `mark` lines.
QStringList LogSince(const TForm1& form, qsizetype mark);
QString EditorText(const TForm1& form);
QString Ru(const std::string& cp1251);

// Types `text` into `widget` one key at a time; '\n' is the Enter key. Cyrillic passes too.
void TypeText(QWidget* widget, const QString& text);
void ClearEditor(TForm1& form);
void Click(QWidget* widget);

// Answers the file dialog with `path` and presses Button2.
void PressConnect(ShownWindow& window, const QString& path);

// Clicks row `record` of the record list, scrolled into view first.
void SelectRecord(TForm1& form, int record);

// The colour of the length meter's count: black while the text fits, red past the limit.
QColor MeterColor(const TForm1& form);

}  // namespace glyphary::testing

// A QtTest main whose application object shows handler errors through the seam of the window in
// place; outside every window they are answered in code as well, never by a box that waits.
#define GLYPHARY_UI_TEST_MAIN(TestClass)                                \
    int main(int argc, char** argv) {                                   \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {           \
            qputenv("QT_QPA_PLATFORM", "offscreen");                    \
        }                                                               \
        glyphary::testing::ScriptedPrompts outsideWindows;              \
        glyphary::TApplication application(argc, argv, outsideWindows); \
        TestClass test;                                                 \
        return QTest::qExec(&test, argc, argv);                         \
    }
