// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of the game file as the user meets them in the window: refused opens, short, cut and deleted
// files, a full device, and a save that fails until its cause is lifted.
#include <cerrno>
#include <csignal>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

#include "fault_support.h"
#include "file_size_limit.h"
#include "immutable_file.h"

using namespace glyphary;
using namespace glyphary::faults;
using namespace glyphary::testing;

namespace {

constexpr GameEdition A = GameEdition::EditionA;

using testkit::FileSizeLimit;

// The view of a disconnected window that a failed open must leave as it was.
struct IdleView {
    explicit IdleView(const TForm1& form)
        : Title(form.windowTitle()),
          AppTitle(Application()->Title()),
          MaxSize(form.Resource1MaxSize->text()),
          Size(form.Resource1Size->text()) {}
    bool operator==(const IdleView&) const = default;

    QString Title;
    std::string AppTitle;
    QString MaxSize;
    QString Size;
};

void ExpectDisconnected(const TForm1& form) {
    QCOMPARE(form.Button2->Tag, 0);
    QCOMPARE(form.Button2->text(), ConnectCaption);
    QCOMPARE(form.ListBox1->count(), 0);
    QVERIFY(form.Resource1Name->toPlainText().isEmpty());
}

}  // namespace

class FileFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void RefusedOpenLeavesTheWindowAsItWas_data();
    void RefusedOpenLeavesTheWindowAsItWas();
    void ShortFileConnectsWithZerosAndSaveLengthensIt_data();
    void ShortFileConnectsWithZerosAndSaveLengthensIt();
    void FileCutWhileConnectedIsWrittenWholeOnYes();
    void FileDeletedWhileConnectedIsNotReportedSaved();
    void ReplacementThatCannotBeOpenedIsNamed_data();
    void ReplacementThatCannotBeOpenedIsNamed();
    void SaveAfterLiftedFaultWritesEveryBlock();

private:
    QString StartFolder;
};

// Connecting changes the current folder to the chosen file's; every test starts from the same one.
void FileFaultsTest::init() {
    StartFolder = QDir::currentPath();
}

void FileFaultsTest::cleanup() {
    QDir::setCurrent(StartFolder);
}

void FileFaultsTest::RefusedOpenLeavesTheWindowAsItWas_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("missing file") << QStringLiteral("missing") << line::OpenFailed(ENOENT);
    QTest::newRow("folder") << QStringLiteral("folder") << line::OpenFailed(EISDIR);
    QTest::newRow("read-only file") << QStringLiteral("read-only") << line::OpenFailed(EPERM);
    // A device that reads as endless zeros and refuses every write.
    QTest::newRow("device") << QStringLiteral("device")
                            << QStringLiteral(
                                   "Ошибка открытия файла: это не обычный файл, а устройство, канал "
                                   "или сокет.");
}

void FileFaultsTest::RefusedOpenLeavesTheWindowAsItWas() {
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString good = WriteGameFile(dir, QStringLiteral("ACD.EXE"), GameEdition::EditionAcd);
    const QString target =
        kind == QLatin1String("device") ? QStringLiteral("/dev/full") : dir.filePath(QStringLiteral("A.EXE"));
    if (kind == QLatin1String("device") && !QFileInfo::exists(target)) {
        QSKIP("no /dev/full here");
    }
    std::optional<testkit::ImmutableFile> readOnly;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("A.EXE")));
    } else if (kind == QLatin1String("read-only")) {
        WriteGameFile(dir, QStringLiteral("A.EXE"), A);
        readOnly.emplace(QFile::encodeName(target).toStdString());
        if (!readOnly->Holds()) {
            QSKIP("the immutable attribute cannot be set here");
        }
    }

    ShownWindow window;
    TForm1& form = window.Form;
    // An earlier connection leaves its title and the last record's lengths behind.
    QCOMPARE(ConnectProblem(window, good), QString());
    Click(form.Button2);
    const IdleView before(form);
    const qsizetype mark = LogLines(form).size();

    PressConnect(window, target);

    QCOMPARE(LogSince(form, mark), QStringList({line::Connecting, refusal}));
    ExpectDisconnected(form);
    QVERIFY(IdleView(form) == before);
    QCOMPARE(form.windowTitle(), Ru(TitleAcd));
    QVERIFY(window.Prompts.Errors.isEmpty());
    // Nothing was created, written or replaced.
    if (kind == QLatin1String("missing")) {
        QVERIFY(!QFileInfo::exists(target));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo(target).isDir());
    } else if (kind == QLatin1String("read-only")) {
        QCOMPARE(ReadWholeFile(target), GameFileBytes(A));
    }

    // A save finds no connection and writes nothing; the next connect works.
    Click(form.Button12);
    QCOMPARE(LogLines(form).size(), mark + 2);
    QCOMPARE(ConnectProblem(window, good), QString());
}

void FileFaultsTest::ShortFileConnectsWithZerosAndSaveLengthensIt_data() {
    QTest::addColumn<qint64>("length");
    QTest::newRow("empty file") << qint64{0};
    QTest::newRow("cut before the first block") << qint64{1000};
    QTest::newRow("cut inside the last block") << qint64{BlockOffset(139, A) + 20};
}

void FileFaultsTest::ShortFileConnectsWithZerosAndSaveLengthensIt() {
    QFETCH(qint64, length);
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), A, length);
    const QByteArray onDisk = ReadWholeFile(path);
    QCOMPARE(onDisk.size(), length);
    // What the records hold: the bytes that were there, zeros for the rest.
    QList<QByteArray> records;
    int pastTheEnd = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const qint64 offset = BlockOffset(row, A);
        const qint64 size = BlockTable[row].Size;
        QByteArray record = onDisk.mid(offset, size);
        pastTheEnd += record.size() < size ? 1 : 0;
        record.append(QByteArray(size - record.size(), '\0'));
        records << record;
    }

    ShownWindow window;
    TForm1& form = window.Form;
    PressConnect(window, path);

    QCOMPARE(LogLines(form), ConnectLines(pastTheEnd));
    QCOMPARE(form.Button2->Tag, 1);
    QCOMPARE(form.ListBox1->ItemIndex(), 0);
    if (length == 0) {
        for (int record : {0, 77, 155}) {
            QCOMPARE(form.ListBox1->item(record)->text(), QStringLiteral("Запись №%1 []").arg(record));
        }
        QCOMPARE(EditorText(form), QString(BlockTable[0].Size - 1, u'*'));
        QCOMPARE(form.Resource1Size->text(), QString::number(BlockTable[0].Size - 1));
    }
    QCOMPARE(RecordsShownDiffer(form, records), QString());

    // Saving writes every block whole: the file reaches the end of the last block again.
    const qsizetype mark = LogLines(form).size();
    Click(form.Button12);
    QCOMPARE(LogSince(form, mark), QStringList({line::Saving, line::BackupMade(path), line::Saved}));
    QCOMPARE(ReadWholeFile(path), WithRecords(onDisk, A, records));
    QCOMPARE(ReadWholeFile(path + ".bak"), onDisk);

    Click(form.Button2);
    QCOMPARE(LogSince(form, mark + 3), DisconnectLines());
    QCOMPARE(ConnectProblem(window, path), QString());
    QVERIFY(window.Prompts.Errors.isEmpty());
}

void FileFaultsTest::FileCutWhileConnectedIsWrittenWholeOnYes() {
    EditedConnection edited("Stored before the cut");
    auto& [dir, path, window, form, records] = edited;

    // Another program cuts the file in the middle of the blocks; the user lets the save go on.
    const qint64 cut = BlockOffset(70, A) + 5;
    QVERIFY(QFile::resize(path, cut));
    const qsizetype mark = LogLines(form).size();
    window.Prompts.YesNoAnswers = {true};
    Click(form.Button12);
    QCOMPARE(window.Prompts.Questions.size(), 1);
    QVERIFY2(window.Prompts.Questions[0].Question.contains(QStringLiteral("файл стал короче")),
             qPrintable(window.Prompts.Questions[0].Question));

    // The blocks did reach the file, so the save is reported done. What lay past the cut between the
    // blocks is gone (zeros now), and so is what lay after the last block.
    QCOMPARE(LogSince(form, mark), QStringList({line::Saving, line::BackupMade(path), line::Saved}));
    QCOMPARE(ReadWholeFile(path + ".bak"), GameFileBytes(A).left(cut));
    const QByteArray saved = ReadWholeFile(path);
    QCOMPARE(saved.size(), testkit::BlocksEnd(A));
    QCOMPARE(saved, WithRecords(GameFileBytes(A).left(cut), A, records));
    QCOMPARE(RecordsShownDiffer(form, records), QString());

    Click(form.Button2);
    QCOMPARE(LogSince(form, mark + 3), DisconnectLines());
    // Long enough again: no record reaches past the end any more.
    QCOMPARE(ConnectProblem(window, path), QString());
    QCOMPARE(RecordsShownDiffer(form, records), QString());
}

void FileFaultsTest::FileDeletedWhileConnectedIsNotReportedSaved() {
    EditedConnection edited("Stored before the deletion");
    auto& [dir, path, window, form, records] = edited;

    QVERIFY(QFile::remove(path));
    const qsizetype mark = LogLines(form).size();
    Click(form.Button12);
    QCOMPARE(LogSince(form, mark),
             QStringList({line::Saving,
                          QStringLiteral("Ошибка сохранения: файл удалён или переименован после "
                                         "подключения; ничего не записано. Подключитесь к файлу заново.")}));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(window.Prompts.Questions.isEmpty());

    // A new file under the old name is not the one the window holds: the save asks, the answer is No,
    // and the new file is left alone.
    WriteGameFile(dir, QStringLiteral("A.EXE"), A);
    Click(form.Button12);
    QCOMPARE(LogSince(form, mark + 2),
             QStringList(
                 {line::Saving, QStringLiteral("Сохранение отменено: файл заменён другим после подключения; "
                                               "ничего не записано.")}));
    QCOMPARE(window.Prompts.Questions.size(), 1);
    QCOMPARE(ReadWholeFile(path), GameFileBytes(A));
    QVERIFY(!LogLines(form).contains(line::Saved));

    QCOMPARE(form.Button2->Tag, 1);
    QCOMPARE(form.Button2->text(), DisconnectCaption);
    QCOMPARE(RecordsShownDiffer(form, records), QString());
    QVERIFY(window.Prompts.Errors.isEmpty());

    Click(form.Button2);
    QCOMPARE(LogSince(form, mark + 4), DisconnectLines());
    ExpectDisconnected(form);
    QCOMPARE(ConnectProblem(window, path), QString());
}

void FileFaultsTest::ReplacementThatCannotBeOpenedIsNamed_data() {
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("line");
    QTest::newRow("a pipe") << true
                            << QStringLiteral(
                                   "Ошибка сохранения: новый файл с этим именем не открыть: это не "
                                   "обычный файл, а устройство, канал или сокет; ничего не записано.");
    QTest::newRow("a folder") << false
                              << QStringLiteral("Ошибка сохранения: новый файл с этим именем не открыть: ") +
                                     SystemReason(EISDIR) + QStringLiteral("; ничего не записано.");
}

// The user agrees to write into the file that now has the name, and that file cannot be opened: the
// log says why in the window's words, and nothing is written anywhere.
void FileFaultsTest::ReplacementThatCannotBeOpenedIsNamed() {
    QFETCH(bool, pipe);
    QFETCH(QString, line);
    EditedConnection edited("Stored before the replacement");
    auto& [dir, path, window, form, records] = edited;

    QVERIFY(QFile::remove(path));
    if (pipe) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("A.EXE")));
    }
    window.Prompts.YesNoAnswers = {true};
    const qsizetype mark = LogLines(form).size();
    Click(form.Button12);
    QCOMPARE(LogSince(form, mark), QStringList({line::Saving, line}));
    QCOMPARE(window.Prompts.Questions.size(), 1);
    QVERIFY(!LogLines(form).contains(line::Saved));
    QCOMPARE(form.Button2->Tag, 1);
    QCOMPARE(RecordsShownDiffer(form, records), QString());
    QVERIFY(window.Prompts.Errors.isEmpty());
}

void FileFaultsTest::SaveAfterLiftedFaultWritesEveryBlock() {
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), A);
    const QByteArray original = GameFileBytes(A);
    ShownWindow window;
    TForm1& form = window.Form;
    PressConnect(window, path);

    // A file size limit in the middle of the blocks: no block is written at all.
    const qint64 limit = BlockOffset(70, A) + 5;
    constexpr int Beyond = 139;  // lies past the limit
    QVERIFY(BlockOffset(Beyond, A) > limit);
    QList<QByteArray> records = SyntheticRecords();
    StoreTypedText(form, 1, QStringLiteral("Stored below the limit"));
    records[1] = StoredBytes(1, "Stored below the limit");
    StoreTypedText(form, Beyond, QStringLiteral("Stored past the limit"));
    records[Beyond] = StoredBytes(Beyond, "Stored past the limit");

    qsizetype mark = LogLines(form).size();
    {
        const FileSizeLimit limited(static_cast<rlim_t>(limit));
        QVERIFY(limited.Holds());
        Click(form.Button12);
    }
    QCOMPARE(LogSince(form, mark),
             QStringList({line::Saving, QStringLiteral("Ошибка сохранения: файл не вместит все блоки: ") +
                                            SystemReason(EFBIG) + QStringLiteral("; ничего не записано.")}));
    mark += 2;
    QCOMPARE(ReadWholeFile(path), original);
    QVERIFY(!QFileInfo::exists(path + ".bak"));
    QCOMPARE(RecordsShownDiffer(form, records), QString());

    // The cause is gone: the same blocks, edits included, reach the file.
    Click(form.Button12);
    QCOMPARE(LogSince(form, mark), QStringList({line::Saving, line::BackupMade(path), line::Saved}));
    QCOMPARE(ReadWholeFile(path), WithRecords(original, A, records));
    QCOMPARE(ReadWholeFile(path + ".bak"), original);
    QVERIFY(window.Prompts.Errors.isEmpty());

    Click(form.Button2);
    QCOMPARE(LogSince(form, mark + 3), DisconnectLines());
}

GLYPHARY_UI_TEST_MAIN(FileFaultsTest)
#include "file_faults_test.moc"
