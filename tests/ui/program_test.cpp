// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start and end: the message loop, start-up errors, errors inside handlers, exit code.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "first_paint.h"
#include "program.h"
#include "test_support.h"

using namespace glyphary;
using namespace glyphary::testing;

// The tests drive the whole program in-process through RunProgram, with ScriptedPrompts standing
// in for its dialogs. Hooks in ProgramSeams run inside that call: BeforeWindow acts ahead of the
// window, and WindowShown copies what it sees into locals and queues the closing of the form,
// since the call returns only once the window is gone. Checks on the copied values therefore come
// after RunProgram. The default locale, the environment and stderr belong to the process, so tests
// that change them reset them.
class ProgramTest : public QObject {
    Q_OBJECT
private slots:
    void startUpErrorShowsTheBoxAndExitsWithZero();
    void runsUntilTheWindowClosesAndExitsWithZero();
    void dialogsSpeakRussianWhateverTheLocale_data();
    void dialogsSpeakRussianWhateverTheLocale();
    void reportsTheFirstPaintOnlyWhenAsked();
};

void ProgramTest::startUpErrorShowsTheBoxAndExitsWithZero() {
    ScriptedPrompts prompts;
    ProgramSeams seams;
    seams.Dialogs = &prompts;
    // The exception leaves the hook before any window exists, so WindowShown must not run; if it
    // did, it would set shown.
    seams.BeforeWindow = [] { throw std::runtime_error("no window today"); };
    bool shown = false;
    seams.WindowShown = [&](TForm1&) { shown = true; };

    QCOMPARE(RunProgram("glyphary", seams), 0);
    QVERIFY(!shown);
    QCOMPARE(prompts.Errors.size(), 1);
    QCOMPARE(prompts.Errors[0].Message, QStringLiteral("no window today"));
    QVERIFY(!prompts.Errors[0].Caption.isEmpty());
}

void ProgramTest::runsUntilTheWindowClosesAndExitsWithZero() {
    ScriptedPrompts prompts;
    // Thrown from the scripted dialog that the click on Button2 opens, so the error arises inside
    // a click handler while the loop runs.
    prompts.BeforeAnswer = [] { throw std::runtime_error("dialog broke"); };
    ProgramSeams seams;
    seams.Dialogs = &prompts;
    bool maximised = false;
    QString caption;
    QStringList log;
    seams.WindowShown = [&](TForm1& form) {
        maximised = form.isMaximized();
        caption = form.windowTitle();
        // Inside the running loop: a click whose handler throws, then closing the window.
        QTimer::singleShot(0, &form, [&form] {
            QTest::mouseClick(form.Button2, Qt::LeftButton);
            // Reached only if mouseClick returns, so the handler's exception has to be caught
            // beneath it; otherwise the close is never queued and the run does not end.
            QTimer::singleShot(0, &form, [&form] { form.close(); });
        });
    };

    QCOMPARE(RunProgram("glyphary", seams), 0);
    QVERIFY(maximised);
    QCOMPARE(caption, QString::fromStdString(TitleA));
    QCOMPARE(prompts.Errors.size(), 1);
    QCOMPARE(prompts.Errors[0].Message, QStringLiteral("dialog broke"));
    QCOMPARE(prompts.Errors[0].Caption, QString::fromStdString(TitleA));
}

void ProgramTest::dialogsSpeakRussianWhateverTheLocale_data() {
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("open");
    QTest::newRow("translation installed") << true << QStringLiteral("Отмена") << QStringLiteral("Открыть");
    // Without a translation file the lookup falls back to the English source text.
    QTest::newRow("translation missing") << false << QStringLiteral("Cancel") << QStringLiteral("Open");
}

void ProgramTest::dialogsSpeakRussianWhateverTheLocale() {
    QFETCH(bool, installed);
    QFETCH(QString, cancel);
    QFETCH(QString, open);
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Only the row that needs Qt's own file can be skipped; the other row runs on every machine.
    if (installed && !QFileInfo::exists(qtFolder + QStringLiteral("/qtbase_ru.qm"))) {
        QSKIP("Qt's Russian translation is not installed (qt6-translations-l10n)");
    }
    const QTemporaryDir empty;
    ProgramSeams seams;
    ScriptedPrompts prompts;
    seams.Dialogs = &prompts;
    seams.TranslationsFolder = installed ? qtFolder : empty.path();
    // An English system: the dialogs must not follow it.
    seams.BeforeWindow = [] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); };
    QString shownCancel;
    QString shownOpen;
    bool started = false;
    seams.WindowShown = [&](TForm1& form) {
        started = true;
        // Looked up while the window is up, because translate consults the translators installed
        // in the live application object, and that object belongs to the run.
        shownCancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        shownOpen = QCoreApplication::translate("QFileDialog", "Open");
        QTimer::singleShot(0, &form, [&form] { form.close(); });
    };

    QCOMPARE(RunProgram("glyphary", seams), 0);
    // Reset ahead of the checks below, since a failing one returns from the test at once.
    QLocale::setDefault(QLocale::c());
    // Tells a run that never showed its window apart from one that showed the wrong words.
    QVERIFY(started);
    QVERIFY(prompts.Errors.isEmpty());
    QCOMPARE(shownCancel, cancel);
    QCOMPARE(shownOpen, open);
}

namespace {

std::int64_t MonotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the program until a while after its window is shown, and gives what it wrote to stderr.
QString StandardErrorOfARun() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stderr.txt"));
    // Empties the buffer first, so that earlier output goes to the real stderr and not into the
    // file.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr, which dup2 below would otherwise close.
    const int saved = dup(STDERR_FILENO);
    const int file = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDERR_FILENO);
    // Descriptor 2 now refers to the same open file, so this one is no longer needed.
    close(file);

    ProgramSeams seams;
    ScriptedPrompts prompts;
    seams.Dialogs = &prompts;
    // The 300 ms give the first frame time to be painted and reported before the window closes.
    seams.WindowShown = [](TForm1& form) { QTimer::singleShot(300, &form, [&form] { form.close(); }); };
    RunProgram("glyphary", seams);

    // Flushed while descriptor 2 still points at the file; after the next line the text would land
    // in the real stderr.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    QFile written(path);
    return written.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(written.readAll()) : QString();
}

}  // namespace

// The start-up benchmark reads the moment of the first frame from the program itself; the line must
// come once, carry the shared monotonic clock, and never appear unless asked for.
void ProgramTest::reportsTheFirstPaintOnlyWhenAsked() {
    // The caller's environment may already carry the variable, which would spoil the silent run.
    qunsetenv(FirstPaintVariable);
    QVERIFY(!StandardErrorOfARun().contains(QStringLiteral("first paint")));

    qputenv(FirstPaintVariable, "1");
    // Taken just outside the run, these two readings bracket it: a reported moment from the same
    // clock must fall strictly between them.
    const std::int64_t before = MonotonicNow();
    const QString written = StandardErrorOfARun();
    const std::int64_t after = MonotonicNow();
    qunsetenv(FirstPaintVariable);

    // Windows ends the line as text lines end there, with CR LF.
    static const QRegularExpression line(QStringLiteral("^first paint (\\d+)\r?$"),
                                         QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator matches = line.globalMatch(written);
    QVERIFY2(matches.hasNext(), qPrintable(written));
    const std::int64_t at = matches.next().captured(1).toLongLong();
    QVERIFY(!matches.hasNext());
    QVERIFY(at > before);
    QVERIFY(at < after);
}

int main(int argc, char** argv) {
    // The program makes its own application object, one per test.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Lets the test run without a display, while a platform chosen by the caller is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "program_test.moc"
