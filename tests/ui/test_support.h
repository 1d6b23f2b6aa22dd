// What the window tests share: prompts answered in code, synthetic game files, a fresh window, the test main.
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
};

// Bytes outside every block of a synthetic executable.
constexpr char Sentinel = '\xEE';

// Rows whose synthetic text is not the plain "R<row> " with filler.
constexpr std::size_t LookAlikeRow = 2;  // a 0x2A and a spelled "<0x0D>" that the notation shows alike
constexpr std::size_t GameCodeRow = 3;   // game codes with zeros after them

// The `Size` bytes that a synthetic executable holds for `row`; the last one is zero.
QByteArray RecordBytes(std::size_t row);

// RecordBytes(row) as the editor shows it: its zero bytes as "*", its terminator left out.
QString ShownText(std::size_t row);

// One past the end of the last block, plus a tail of sentinels.
qint64 GameFileLength(GameEdition edition);

// A synthetic executable: sentinels, with every block's RecordBytes at its offset for `edition`.
QByteArray GameFileBytes(GameEdition edition);

// Writes the first `length` bytes (all when negative) of GameFileBytes into `dir`/`name`.
QString WriteGameFile(const QTemporaryDir& dir, const QString& name, GameEdition edition, qint64 length = -1);

QByteArray ReadWholeFile(const QString& path);

QStringList LogLines(const TForm1& form);
QString EditorText(const TForm1& form);
QString Ru(const std::string& cp1251);

// Types `text` into `widget` one key at a time; '\n' is the Enter key. Cyrillic passes too.
void TypeText(QWidget* widget, const QString& text);
void ClearEditor(TForm1& form);
void Click(QWidget* widget);

}  // namespace glyphary::testing

// A QtTest main whose application object shows handler errors through the window's seam.
#define GLYPHARY_UI_TEST_MAIN(TestClass)                      \
    int main(int argc, char** argv) {                         \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) { \
            qputenv("QT_QPA_PLATFORM", "offscreen");          \
        }                                                     \
        glyphary::TApplication application(argc, argv);       \
        TestClass test;                                       \
        return QTest::qExec(&test, argc, argv);               \
    }
