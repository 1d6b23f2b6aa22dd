// SPDX-License-Identifier: GPL-3.0-or-later
// The program started with a file on its command line: connected as if the file dialog had chosen it.
#include <array>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "program.h"
#include "test_support.h"

using namespace glyphary;
using namespace glyphary::testing;

namespace {

// What a run of the program shows once its window is up.
struct Run {
    QStringList Log;
    bool Connected = false;
    QString Title;
    QString CurrentFolder;
    qsizetype DialogsShown = 0;
};

// Runs the program with `arguments` until its window is shown; with `dialogPath`, the window is then
// connected through the file dialog answered with it. The current folder is given back afterwards.
Run RunWith(const QStringList& arguments, const std::optional<QString>& dialogPath = std::nullopt) {
    const QString folderBefore = QDir::currentPath();
    ScriptedPrompts prompts;
    ProgramSeams seams;
    seams.Dialogs = &prompts;
    Run run;
    seams.WindowShown = [&](TForm1& form) {
        if (dialogPath.has_value()) {
            prompts.Answers = {*dialogPath};
            form.Button2->click();
        }
        run.Log = LogLines(form);
        run.Connected = form.Button2->Tag == 1;
        run.Title = form.windowTitle();
        run.CurrentFolder = QDir::currentPath();
        run.DialogsShown = prompts.Asked.size();
        QTimer::singleShot(0, &form, [&form] { form.close(); });
    };
    RunProgram("glyphary", arguments, seams);
    QDir::setCurrent(folderBefore);
    return run;
}

}  // namespace

class StartPathTest : public QObject {
    Q_OBJECT
private slots:
    void connectsAsTheDialogWould_data();
    void connectsAsTheDialogWould();
    void severalFilesConnectNone();
    void argumentsAreTheCommandLinesAfterTheName();
};

void StartPathTest::connectsAsTheDialogWould_data() {
    QTest::addColumn<QString>("argument");  // "<dir>" stands for the test's folder
    QTest::addColumn<bool>("connected");
    // The lines' beginnings (the system's reasons differ); none: as the dialog's run shows them.
    QTest::addColumn<QStringList>("log");
    QTest::newRow("the game file in a Cyrillic folder")
        << QStringLiteral("<dir>/Игры/A.EXE") << true << ConnectLines();
    QTest::newRow("a name in the current folder") << QStringLiteral("A.EXE") << true << QStringList();
    QTest::newRow("the other edition") << QStringLiteral("<dir>/ACD.EXE") << true << QStringList();
    QTest::newRow("an option-like name is a file name") << QStringLiteral("--help") << true << QStringList();
    QTest::newRow("a missing file") << QStringLiteral("<dir>/NONE.EXE") << false
                                    << QStringList{line::Connecting,
                                                   QStringLiteral("Ошибка открытия файла <dir>/NONE.EXE: ")};
    QTest::newRow("a folder") << QStringLiteral("<dir>/Игры") << false << QStringList();
    QTest::newRow("an empty argument") << QString() << false << QStringList();
}

void StartPathTest::connectsAsTheDialogWould() {
    QFETCH(QString, argument);
    QFETCH(bool, connected);
    QFETCH(QStringList, log);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Игры")));
    WriteGameFile(dir, QStringLiteral("Игры/A.EXE"), GameEdition::EditionA);
    WriteGameFile(dir, QStringLiteral("A.EXE"), GameEdition::EditionA);
    WriteGameFile(dir, QStringLiteral("ACD.EXE"), GameEdition::EditionAcd);
    WriteGameFile(dir, QStringLiteral("--help"), GameEdition::EditionA);
    argument.replace(QStringLiteral("<dir>"), dir.path());
    log.replaceInStrings(QStringLiteral("<dir>"), dir.path());
    const QString folderBefore = QDir::currentPath();
    QDir::setCurrent(dir.path());

    const Run started = RunWith({argument});
    const Run chosen = RunWith({}, argument);
    const QString fullPath = QFileInfo(argument).absoluteFilePath();
    QDir::setCurrent(folderBefore);

    QCOMPARE(started.DialogsShown, 0);
    QCOMPARE(chosen.DialogsShown, 1);
    QCOMPARE(started.Connected, connected);
    // A refusal names the file the command line gave (an empty name has nothing to show), which no
    // dialog showed; the rest is the same.
    QStringList named = chosen.Log;
    if (!fullPath.isEmpty()) {
        named.replaceInStrings(QStringLiteral("Ошибка открытия файла: "),
                               QStringLiteral("Ошибка открытия файла %1: ").arg(fullPath));
    }
    QCOMPARE(started.Log, named);
    if (!log.isEmpty()) {
        QCOMPARE(started.Log.size(), log.size());
        for (qsizetype i = 0; i < log.size(); ++i) {
            QVERIFY2(started.Log[i].startsWith(log[i]), qPrintable(started.Log[i]));
        }
    }
    QCOMPARE(started.Title, chosen.Title);
    // The next dialog starts where the start's file is, as after a choice in the dialog.
    QCOMPARE(started.CurrentFolder, chosen.CurrentFolder);
}

void StartPathTest::severalFilesConnectNone() {
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), GameEdition::EditionA);
    const Run run = RunWith({path, path});
    QCOMPARE(run.Connected, false);
    QCOMPARE(run.DialogsShown, 0);
    QCOMPARE(run.Log,
             QStringList{QStringLiteral("Файлов в командной строке: 2. Подключиться можно только к "
                                        "одному; выберите его кнопкой «Подключиться к EXE-файлу».")});
}

void StartPathTest::argumentsAreTheCommandLinesAfterTheName() {
    QByteArray name("glyphary");
    QByteArray option("-platform");
    QByteArray file("\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B/A.EXE");  // "Игры/A.EXE" in UTF-8
    std::array<char*, 4> argv = {name.data(), option.data(), file.data(), nullptr};
#ifdef _WIN32
    // Windows hands narrow arguments over in the ANSI code page: the wide command line is read instead.
    QCOMPARE(ProgramArguments(3, argv.data()), ProgramArguments(1, argv.data()));
#else
    QCOMPARE(ProgramArguments(3, argv.data()),
             (QStringList{QStringLiteral("-platform"), QStringLiteral("Игры/A.EXE")}));
    QCOMPARE(ProgramArguments(1, argv.data()), QStringList());
#endif
}

int main(int argc, char** argv) {
    // The program makes its own application object, one per run.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    StartPathTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "start_path_test.moc"
