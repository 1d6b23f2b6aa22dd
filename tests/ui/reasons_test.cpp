// SPDX-License-Identifier: GPL-3.0-or-later
// The system's reasons in the log: the failures users meet in Russian, whatever the system's language,
// every other one in the system's own text.
#include <cerrno>
#include <cstring>

#include <QFile>
#include <QProcess>

#include "outcomes.h"
#include "test_support.h"

#ifndef _WIN32
#include "file_size_limit.h"
#include "small_mount.h"
#endif

using namespace glyphary;
using namespace glyphary::testing;

// The reason texts are checked at two levels. Hand-made results first pair each listed FailureKind
// with one fixed system text and go through the functions that build log lines and the backup
// question. Then real faults are set up on disk, a connect or a save is pressed in a window, and
// its log is compared with the expected lines. Faults that need POSIX calls or mounts are left out
// on Windows.
class ReasonsTest : public QObject {
    Q_OBJECT

private slots:
    void WordsEveryKind_data();
    void WordsEveryKind();
    void ConnectSaysWhy_data();
    void ConnectSaysWhy();
#ifndef _WIN32
    void ASaveOverTheSizeLimitSaysTheFileIsTooLarge();
#endif
};

void ReasonsTest::WordsEveryKind_data() {
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<QString>("reason");
    // Passed along with every kind, but expected back only for Other; in the remaining rows the
    // Russian words must replace it.
    const QString system = QStringLiteral("The system's own words");
    QTest::newRow("no such file") << FailureKind::NoSuchFile << QStringLiteral("нет такого файла или папки");
    QTest::newRow("access denied") << FailureKind::AccessDenied << QStringLiteral("доступ запрещён");
    QTest::newRow("read-only file system")
        << FailureKind::ReadOnlyFileSystem << QStringLiteral("файловая система доступна только для чтения");
    QTest::newRow("no space") << FailureKind::NoSpace << QStringLiteral("на диске нет места");
    QTest::newRow("file too large") << FailureKind::FileTooLarge << QStringLiteral("файл слишком велик");
    QTest::newRow("busy") << FailureKind::Busy << QStringLiteral("файл занят");
    QTest::newRow("input/output error") << FailureKind::InputOutput << QStringLiteral("ошибка ввода-вывода");
    QTest::newRow("out of memory") << FailureKind::OutOfMemory << QStringLiteral("недостаточно памяти");
    QTest::newRow("any other") << FailureKind::Other << system;
}

// The same words in every line that ends in a reason, and in the question about the backup.
void ReasonsTest::WordsEveryKind() {
    QFETCH(FailureKind, kind);
    QFETCH(QString, reason);
    const std::string systemText = "The system's own words";
    QCOMPARE(ReasonText(kind, systemText), reason);

    // For NoSuchFile, for example, the line must read «Ошибка открытия файла: нет такого файла или
    // папки».
    ConnectResult refused;
    refused.Failure = ConnectFailure::OpenFailed;
    refused.Error = systemText;
    refused.ErrorKind = kind;
    QCOMPARE(Ru(OpenFailedLine(refused)), QStringLiteral("Ошибка открытия файла: ") + reason);

    SaveResult stopped;
    stopped.Failure = SaveFailure::Preflight;
    stopped.Error = systemText;
    stopped.ErrorKind = kind;
    // Only the last line is compared, as the reason stands there, in mid-sentence, with the note
    // that nothing was written after it.
    QCOMPARE(Ru(SaveLines(stopped, BlockRowCount).back()),
             QStringLiteral("Ошибка сохранения: файл не вместит все блоки: ") + reason +
                 QStringLiteral("; ничего не записано."));

    ScriptedPrompts prompts;
    WindowSaveQuestions questions(prompts, "A.EXE");
    // No answer is scripted, so the question must come back as refused, and the save does not go
    // on without a backup.
    QVERIFY(!questions.SaveWithoutBackup("A.EXE.bak", systemText, kind));
    QCOMPARE(prompts.Questions.size(), 1);
    QVERIFY2(prompts.Questions[0].Question.contains(QStringLiteral(": ") + reason + QStringLiteral(".\n\n")),
             qPrintable(prompts.Questions[0].Question));
}

void ReasonsTest::ConnectSaysWhy_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("line");
    QTest::newRow("missing file") << QStringLiteral("missing") << line::OpenFailed(ENOENT);
#ifdef _WIN32
    // Windows opens no folder as a file and says access is denied.
    QTest::newRow("folder") << QStringLiteral("folder")
                            << QStringLiteral("Ошибка открытия файла: доступ запрещён");
#else
    // EISDIR has no Russian wording here, so the expected line takes strerror's text, decoded from
    // the local 8-bit encoding.
    QTest::newRow("folder, the system's own text")
        << QStringLiteral("folder")
        << QStringLiteral("Ошибка открытия файла: ") + QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("file no one may write") << QStringLiteral("kernel") << line::OpenFailed(EACCES);
    QTest::newRow("running program") << QStringLiteral("running") << line::OpenFailed(ETXTBSY);
    QTest::newRow("read-only file system") << QStringLiteral("read-only mount") << line::OpenFailed(EROFS);
#endif
}

// The fault's name picks the set-up below. "missing" matches no branch, so path stays a name in
// the temporary folder that nothing creates.
void ReasonsTest::ConnectSaysWhy() {
    QFETCH(QString, fault);
    // This variable hides the namespace of the same name, yet line::Connecting below still
    // compiles, because a name before :: is looked up only among namespaces and types.
    QFETCH(QString, line);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("A.EXE"));
    QProcess running;
#ifndef _WIN32
    // Declared after dir and before window, so it is destroyed once the window is gone but while
    // the temporary folder still exists.
    testkit::SmallMount device(dir.filePath(QStringLiteral("device")).toStdString());
#endif
    if (fault == QStringLiteral("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("A.EXE")));
    } else if (fault == QStringLiteral("kernel")) {
        path = QStringLiteral("/proc/sys/kernel/ostype");  // read-only to everyone, root included
    } else if (fault == QStringLiteral("running")) {
        // A program's file cannot be opened for writing while it runs.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), path));
        // The owner gets write permission so that the refusal can come only from the program
        // running, not from the file's mode.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Sleeps for 60 seconds, long enough to be still running when Connect is pressed; it is
        // killed right after.
        running.start(path, {QStringLiteral("60")});
        QVERIFY(running.waitForStarted());
    } else if (fault == QStringLiteral("read-only mount")) {
#ifndef _WIN32
        // Mounting may need rights that the test's user lacks, so the row is skipped rather than
        // failed.
        if (!device.Holds()) {
            QSKIP("cannot mount a file system here");
        }
        // The file has to be written before the mount turns read-only, as no write would succeed
        // afterwards.
        path = WriteGameFile(dir, QStringLiteral("device/A.EXE"), GameEdition::EditionA);
        QVERIFY(device.MakeReadOnly());
#endif
    }
    ShownWindow window;
    PressConnect(window, path);
    // Stopped before the comparisons, which return early on failure. Rows that started no program
    // skip this.
    if (running.state() != QProcess::NotRunning) {
        running.kill();
        running.waitForFinished();
    }
    QCOMPARE(LogLines(window.Form), QStringList({line::Connecting, line}));
    // Tag stays 0 after a failed connect; a connected window has 1 there.
    QCOMPARE(window.Form.Button2->Tag, 0);
}

#ifndef _WIN32
void ReasonsTest::ASaveOverTheSizeLimitSaysTheFileIsTooLarge() {
    ConnectedWindow window;
    const QByteArray before = ReadWholeFile(window.Path);
    // Remembers the log's length, so that only lines added by the save are compared.
    const qsizetype mark = LogLines(window.Form).size();
    {
        // The limit equals the offset of block 0, so even the first block would end beyond it. The
        // braces keep it in force for the click alone.
        const testkit::FileSizeLimit limited(BlockOffset(0, GameEdition::EditionA));
        QVERIFY(limited.Holds());
        Click(window.Form.Button12);
    }
    QCOMPARE(LogSince(window.Form, mark),
             QStringList({line::Saving, QStringLiteral("Ошибка сохранения: файл не вместит все блоки: файл "
                                                       "слишком велик; ничего не записано.")}));
    // The save must be refused before its first write, so the file has to match the earlier copy
    // byte for byte.
    QCOMPARE(ReadWholeFile(window.Path), before);
}
#endif

GLYPHARY_UI_TEST_MAIN(ReasonsTest)
#include "reasons_test.moc"
