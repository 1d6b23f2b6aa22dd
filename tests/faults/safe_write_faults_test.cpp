// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that could hurt the user's file, as the user meets them in the window: a second window on the
// same file, a file replaced or changed behind the window's back, a packed or wrong executable, an
// existing backup, a backup that cannot be made, a disk without links, a device that runs out of
// room, a disk whose writes or reads fail, a bad sector, a nearly full copy-on-write disk.
#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include "fault_support.h"
#include "immutable_file.h"
#include "plural.h"
#include "small_mount.h"
#include "system_calls.h"

using namespace glyphary;
using namespace glyphary::faults;
using namespace glyphary::testing;

namespace {

// Drives a shown window through connecting and saving while something goes wrong, and checks what
// the user is told and what the disk then holds. The usual path is to write a synthetic game file
// into a temporary folder, connect to it, store an edit, bring about the fault and click Button12,
// which saves. Answers to questions are queued before that click, because the questions come up
// during it. Log lines are compared from a mark taken just before the save, so a later check in
// the same test has to add the number of lines already logged. The expected file is built by
// laying the expected records over the original bytes, so a stray write outside the blocks shows
// up too.
constexpr GameEdition A = GameEdition::EditionA;

// The caption expected on the questions the save asks.
const QString Title = QStringLiteral("TES: Arena. {A.EXE} Glyphary");
// What a window logs after its connecting line when another window already holds the file.
const QString LockedLine = QStringLiteral("Ошибка открытия файла: файл занят другой программой.");

// Another program writing into the file past any lock: locks bind only those who ask for them.
void WriteInto(const QString& path, qint64 offset, const QByteArray& bytes) {
    // ReadWrite keeps the bytes already there, while WriteOnly alone would truncate the file in
    // Qt. The file closes when the helper returns, so the bytes are out of Qt's buffer before the
    // test reads the file back.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

// QtTest runs the private slots as tests, except init, cleanup and those ending in _data. A slot
// ending in _data supplies the rows for the test whose name it extends, so the two must be renamed
// together; init and cleanup run around each row, not once per test.
class SafeWriteFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void SecondWindowOnTheSameFileIsRefused();
    void ReplacedFileIsWrittenOnlyOnYes_data();
    void ReplacedFileIsWrittenOnlyOnYes();
    void ChangedFileIsOverwrittenOnlyOnYes_data();
    void ChangedFileIsOverwrittenOnlyOnYes();
    void PackedExecutableIsRefused();
    void WrongEditionConnectsWithAWarning();
    void ExistingBackupIsKept();
    void BlockInAHoleOfAFullDeviceWritesNothing();
    void BackupWithoutRoomWritesNothing();
    void BackupRefusedIsAskedAbout_data();
    void BackupRefusedIsAskedAbout();
    void BackupOnADiskWithoutLinksIsMadeWithoutAQuestion_data();
    void BackupOnADiskWithoutLinksIsMadeWithoutAQuestion();
    void FailedWriteReportsWhatTheDiskHolds_data();
    void FailedWriteReportsWhatTheDiskHolds();
    void UnreadRecordIsLeftAsItIs();
    void BadSectorDoesNotStopTheSave();
    void NearlyFullCopyOnWriteDiskWritesNothing();

private:
    // The working directory as it was before the current test, put back by cleanup().
    QString StartFolder;
};

void SafeWriteFaultsTest::init() {
    StartFolder = QDir::currentPath();
}

// Runs after a failed check as well, so a working directory changed during one test does not reach
// the next.
void SafeWriteFaultsTest::cleanup() {
    QDir::setCurrent(StartFolder);
}

// Both windows live in one process, so the refusal has to work between two openings of the file
// inside the same process. A POSIX record lock belongs to the process and would let the second
// window in.
void SafeWriteFaultsTest::SecondWindowOnTheSameFileIsRefused() {
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), A);
    ShownWindow first;
    ShownWindow second;
    PressConnect(first, path);
    // Tag is 1 while the window is connected and 0 while it is not; the tests below rely on this
    // to tell a refusal from a connection.
    QCOMPARE(first.Form.Button2->Tag, 1);

    PressConnect(second, path);
    QCOMPARE(LogLines(second.Form), QStringList({line::Connecting, LockedLine}));
    QCOMPARE(second.Form.Button2->Tag, 0);
    // A refused connection must not list records either, or the user could edit text that has no
    // file behind it.
    QCOMPARE(second.Form.ListBox1->count(), 0);

    // The first window's edit reaches the file, and the second sees it once the first lets go.
    QList<QByteArray> records = SyntheticRecords();
    StoreTypedText(first.Form, 1, QStringLiteral("First window"));
    records[1] = StoredBytes(1, "First window");
    // Taken before the click, so that LogSince returns the lines of this save alone.
    const qsizetype mark = LogLines(first.Form).size();
    Click(first.Form.Button12);
    QCOMPARE(LogSince(first.Form, mark), QStringList({line::Saving, line::BackupMade(path), line::Saved}));
    // On a connected window this button disconnects, which gives up the lock. Without this click
    // the second window would be refused again.
    Click(first.Form.Button2);

    // An empty string means no problem. The records are compared next, to show that the second
    // window reads the saved edit and not the original text.
    QCOMPARE(ConnectProblem(second, path), QString());
    QCOMPARE(RecordsShownDiffer(second.Form, records), QString());
}

void SafeWriteFaultsTest::ReplacedFileIsWrittenOnlyOnYes_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

// The user's shell: mv A.EXE A.OLD; cp A.OLD A.EXE.
void SafeWriteFaultsTest::ReplacedFileIsWrittenOnlyOnYes() {
    QFETCH(bool, yes);
    // The helper hands over a connected window with this text already stored in a record but not
    // yet saved. In the bindings, records is what the file's blocks should hold after a successful
    // save.
    EditedConnection edited("Stored before the copy");
    auto& [dir, path, window, form, records] = edited;
    const QString moved = dir.filePath(QStringLiteral("A.OLD"));
    // The rename takes the file the window has open to A.OLD, and the copy puts a different file
    // with equal bytes under the old name. Comparing contents would find nothing; only the
    // identity of the file tells the two apart.
    QVERIFY(QFile::rename(path, moved));
    QVERIFY(QFile::copy(moved, path));

    window.Prompts.YesNoAnswers = {yes};
    const qsizetype mark = LogLines(form).size();
    Click(form.Button12);

    QCOMPARE(window.Prompts.Questions.size(), 1);
    QCOMPARE(window.Prompts.Questions[0].Caption, Title);
    QCOMPARE(window.Prompts.Questions[0].Question,
             QStringLiteral("Файл «%1» после подключения заменён другим файлом с тем же именем.\n\n"
                            "Записать блоки в этот новый файл?")
                 .arg(path));
    if (yes) {
        QCOMPARE(LogSince(form, mark), QStringList({line::Saving, line::BackupMade(path), line::Saved}));
        QCOMPARE(ReadWholeFile(path), WithRecords(GameFileBytes(A), A, records));
    } else {
        QCOMPARE(LogSince(form, mark),
                 QStringList({line::Saving, QStringLiteral("Сохранение отменено: файл заменён другим после "
                                                           "подключения; ничего не записано.")}));
        QCOMPARE(ReadWholeFile(path), GameFileBytes(A));
    }
    // Holds for both answers. A save that wrote through the file opened at connection would put
    // the edit into A.OLD instead of the file now at the path.
    QCOMPARE(ReadWholeFile(moved), GameFileBytes(A));
    // Declining costs the user nothing in the window: the edit is still there to be saved later.
    QCOMPARE(RecordsShownDiffer(form, records), QString());
}

void SafeWriteFaultsTest::ChangedFileIsOverwrittenOnlyOnYes_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void SafeWriteFaultsTest::ChangedFileIsOverwrittenOnlyOnYes() {
    QFETCH(bool, yes);
    EditedConnection edited("Mine");
    auto& [dir, path, window, form, records] = edited;
    // Another program stores records 5 to 7 and 20 meanwhile.
    for (const int record : {5, 6, 7, 20}) {
        WriteInto(path, BlockOffset(static_cast<std::size_t>(record), A), "Theirs");
    }
    // Read after the foreign writes. It is what the file must still hold after No, and what the
    // backup must hold after Yes.
    const QByteArray theirs = ReadWholeFile(path);

    window.Prompts.YesNoAnswers = {yes};
    const qsizetype mark = LogLines(form).size();
    Click(form.Button12);

    QCOMPARE(window.Prompts.Questions.size(), 1);
    QCOMPARE(window.Prompts.Questions[0].Caption, Title);
    QCOMPARE(
        window.Prompts.Questions[0].Question,
        QStringLiteral("После подключения другая программа изменила файл «%1»: изменены записи №5-7, №20.\n\n"
                       "Перезаписать её изменения?")
            .arg(path));
    if (yes) {
        QCOMPARE(LogSince(form, mark), QStringList({line::Saving, line::BackupMade(path), line::Saved}));
        // A save writes the window's records over the four foreign blocks too, so no "Theirs" is
        // left in the file.
        QCOMPARE(ReadWholeFile(path), WithRecords(GameFileBytes(A), A, records));
        // The backup holds the other program's changes, so it has to be taken at the save and not
        // at the connection. After Yes it is the only copy of those changes.
        QCOMPARE(ReadWholeFile(path + ".bak"), theirs);
    } else {
        QCOMPARE(
            LogSince(form, mark),
            QStringList({line::Saving, QStringLiteral("Сохранение отменено: другая программа изменила записи "
                                                      "№5-7, №20; ничего не записано.")}));
        QCOMPARE(ReadWholeFile(path), theirs);
        // The question comes before the backup, so cancelling leaves no new file behind.
        QVERIFY(!QFileInfo::exists(path + ".bak"));
    }
    QCOMPARE(RecordsShownDiffer(form, records), QString());
}

void SafeWriteFaultsTest::PackedExecutableIsRefused() {
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), A);
    // An MZ header with no relocations and the packer's entry point, IP 0x0100 and CS 0xFFF0.
    QByteArray header("MZ", 2);
    // With the two letters this makes 24 bytes, just enough to reach the end of CS at offsets 22
    // and 23. The relocation count at offset 6 stays zero.
    header.append(22, '\0');
    // IP lies at offset 20 and CS at 22, both little-endian. The length is given because the first
    // byte is zero and would otherwise end the string at once.
    header.replace(20, 4, QByteArray("\x00\x01\xF0\xFF", 4));
    WriteInto(path, 0, header);
    // Read after the header went in, so the comparison below shows that the refused connection
    // wrote nothing.
    const QByteArray packed = ReadWholeFile(path);

    ShownWindow window;
    PressConnect(window, path);
    QCOMPARE(
        LogLines(window.Form),
        QStringList({line::Connecting,
                     QStringLiteral("Ошибка открытия файла: исполняемый файл сжат упаковщиком PKLITE, и его "
                                    "тексты не прочитать, пока он не распакован; файл не изменён. "
                                    "Glyphary нужен распакованный файл, тексты которого читаются, как в "
                                    "копиях игры, однажды уже распакованных: подключитесь к такой копии "
                                    "кнопкой «Подключиться к EXE-файлу».")}));
    QCOMPARE(window.Form.Button2->Tag, 0);
    QCOMPARE(ReadWholeFile(path), packed);

    // As the line says: an unpacked copy connects, also one whose header still carries the packer's name.
    QTemporaryDir unpackedDir;
    const QString unpacked = WriteGameFile(unpackedDir, QStringLiteral("A.EXE"), A);
    QByteArray unpackedHeader("MZ", 2);
    // Two letters and 28 zeros put the name at offset 30. The entry point stays zero here, so the
    // name alone must not be enough for a refusal.
    unpackedHeader.append(28, '\0');
    unpackedHeader.append("PKLITE");
    WriteInto(unpacked, 0, unpackedHeader);
    const qsizetype mark = LogLines(window.Form).size();
    // The same window is used again, which also shows that a refusal does not keep it from
    // connecting to another file.
    PressConnect(window, unpacked);
    QCOMPARE(LogSince(window.Form, mark), ConnectLines());
    QCOMPARE(window.Form.Button2->Tag, 1);
}

void SafeWriteFaultsTest::WrongEditionConnectsWithAWarning() {
    QTemporaryDir dir;
    // An ACD.EXE under the name A.EXE: read at the A.EXE offsets, its blocks seldom end where those do.
    const QString acd = WriteGameFile(dir, QStringLiteral("ACD.EXE"), GameEdition::EditionAcd);
    const QString path = dir.filePath(QStringLiteral("A.EXE"));
    QVERIFY(QFile::rename(acd, path));
    const QByteArray bytes = ReadWholeFile(path);
    int zeroEnded = 0;
    int pastTheEnd = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        // Offset of the block's last byte, where a block of the right edition is expected to have
        // its zero terminator.
        const qint64 last = BlockOffset(row, A) + BlockTable[row].Size - 1;
        // A block reaching past the end of the file counts as zero-ended as well as past the end.
        // In a file of 1000 bytes, a last byte at 1000 adds to both counts, and a zero at 999 adds
        // only to this one. The size is tested first so that the index stays inside the array.
        zeroEnded += last >= bytes.size() || bytes[last] == '\0' ? 1 : 0;
        pastTheEnd += last >= bytes.size() ? 1 : 0;
    }
    // Checks the premise before the warning is expected: fewer than 117 of the 156 blocks, three
    // quarters of them, end in zero.
    QVERIFY(zeroEnded < 117);

    ShownWindow window;
    PressConnect(window, path);
    QStringList expected = ConnectLines(pastTheEnd);
    // Inserting at size() - 1 puts the warning before the last of the usual lines, not after it.
    // The verb and the noun both have to agree with the count in Russian, so both are built from
    // the same number.
    expected.insert(expected.size() - 1,
                    QStringLiteral("Внимание: нулевым байтом %1 только %2 из 156; возможно, это не "
                                   "распакованный файл A.EXE.")
                        .arg(RussianForm(static_cast<std::uint64_t>(zeroEnded), u"оканчивается",
                                         u"оканчиваются", u"оканчиваются"),
                             CountOf(static_cast<std::uint64_t>(zeroEnded), u"блок", u"блока", u"блоков")));
    QCOMPARE(LogLines(window.Form), expected);
    // The line is a warning only, and the connection stands.
    QCOMPARE(window.Form.Button2->Tag, 1);
}

void SafeWriteFaultsTest::ExistingBackupIsKept() {
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), A);
    const QByteArray earlier("the backup of an earlier session");
    {
        // The braces close the file, so the backup is complete on disk before the window connects.
        QFile backup(path + ".bak");
        QVERIFY(backup.open(QIODevice::WriteOnly));
        backup.write(earlier);
    }
    ShownWindow window;
    TForm1& form = window.Form;
    PressConnect(window, path);
    StoreTypedText(form, 1, QStringLiteral("Edited"));
    const qsizetype mark = LogLines(form).size();
    Click(form.Button12);
    QCOMPARE(LogSince(form, mark),
             QStringList({line::Saving,
                          QStringLiteral("Резервная копия уже есть: %1.bak; новая не создаётся.").arg(path),
                          line::Saved}));
    Click(form.Button12);
    // The first save logged three lines, hence mark + 3. The notice about the existing backup
    // belongs to the first save of a connection and is not repeated.
    QCOMPARE(LogSince(form, mark + 3), QStringList({line::Saving, line::Saved}));
    QCOMPARE(ReadWholeFile(path + ".bak"), earlier);
}

namespace {

// A 1 MiB device that holds the game file at `path` and fills up once Fill() is called.
class FullDevice {
public:
    // Folder is declared before Device because members are initialised in the order of declaration
    // and Device is built from Folder. Swapping the two fields would hand Device an unconstructed
    // string.
    explicit FullDevice(const QTemporaryDir& dir)
        : Folder(dir.filePath(QStringLiteral("small"))), Device(QFile::encodeName(Folder).toStdString()) {}

    // False when the file system could not be mounted. A test must ask this before using Path()
    // and skip itself otherwise.
    bool Holds() const { return Device.Holds(); }
    QString Path() const { return Folder + QStringLiteral("/A.EXE"); }

    // Writes whole pages until one comes back short or fails. Unbuffered matters: with Qt's buffer
    // in between, write() could report success for bytes the device has not yet accepted. The
    // filler stays on the device until Empty().
    void Fill() const {
        QFile filler(FillerPath());
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
    }
    // Fill() has closed the file by the time it returns, so removing it gives the room back at
    // once.
    void Empty() const { QVERIFY(QFile::remove(FillerPath())); }

private:
    QString FillerPath() const { return Folder + QStringLiteral("/filler"); }

    QString Folder;
    testkit::SmallMount Device;
};

}  // namespace

void SafeWriteFaultsTest::BlockInAHoleOfAFullDeviceWritesNothing() {
    // Declared first so that it is destroyed last: the folder outlives the device mounted in it
    // and the window connected to a file there.
    QTemporaryDir dir;
    const FullDevice device(dir);
    if (!device.Holds()) {
        QSKIP("cannot mount a file system here");
    }
    // The file is long enough, but from record 100 on its blocks lie in a hole that needs room to be
    // written; then the device fills up.
    const QString path = device.Path();
    const QByteArray whole = GameFileBytes(A);
    // The first multiple of 4096 after the start of record 100. If the record began at 10000, that
    // would be (10000 / 4096 + 1) * 4096 = 12288. Starting the hole on such a boundary keeps it
    // from sharing a page with bytes that are already written.
    const qint64 holeStart = (qint64{BlockOffset(100, A)} / 4096 + 1) * 4096;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(whole.left(holeStart)), holeStart);
        // Extends the file to its full length without writing. The added part reads as zeros but
        // takes no room yet, which the length alone does not reveal.
        QVERIFY(file.resize(whole.size()));
    }
    const QByteArray before = ReadWholeFile(path);
    ShownWindow window;
    TForm1& form = window.Form;
    // Connecting comes before filling, so the shortage is met by the save alone.
    PressConnect(window, path);
    device.Fill();

    const qsizetype mark = LogLines(form).size();
    // No record was edited, yet the save still needs the hole filled, because it writes all blocks
    // and not only changed ones.
    Click(form.Button12);
    QCOMPARE(LogSince(form, mark),
             QStringList({line::Saving, QStringLiteral("Ошибка сохранения: файл не вместит все блоки: %1; "
                                                       "ничего не записано.")
                                            .arg(SystemReason(ENOSPC))}));
    QCOMPARE(ReadWholeFile(path), before);
    // Room for the blocks is checked before the backup is begun; a shortage during the backup has
    // its own message, as the next test shows.
    QVERIFY(!QFileInfo::exists(path + ".bak"));

    // Room again: everything is written, and only now is the save reported done.
    device.Empty();
    Click(form.Button12);
    // The failed save logged two lines. As it made no backup, this save still makes one.
    QCOMPARE(LogSince(form, mark + 2), QStringList({line::Saving, line::BackupMade(path), line::Saved}));
    Click(form.Button2);
}

void SafeWriteFaultsTest::BackupWithoutRoomWritesNothing() {
    QTemporaryDir dir;
    const FullDevice device(dir);
    if (!device.Holds()) {
        QSKIP("cannot mount a file system here");
    }
    const QString path = device.Path();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Here the whole file is written and has no hole, so its blocks already have their room
        // and only the backup lacks it.
        QVERIFY(file.write(GameFileBytes(A)) == GameFileBytes(A).size());
    }
    ShownWindow window;
    TForm1& form = window.Form;
    PressConnect(window, path);
    StoreTypedText(form, 1, QStringLiteral("Edited"));
    device.Fill();

    const qsizetype mark = LogLines(form).size();
    Click(form.Button12);
    QCOMPARE(LogSince(form, mark),
             QStringList({line::Saving, QStringLiteral("Ошибка сохранения: резервная копия не создана: %1; "
                                                       "ничего не записано.")
                                            .arg(SystemReason(ENOSPC))}));
    QCOMPARE(ReadWholeFile(path), GameFileBytes(A));
    QVERIFY(!QFileInfo::exists(path + ".bak"));
    // Lack of room is reported as an error outright. The user is not offered a save without a
    // backup, as happens when the folder refuses the new file.
    QVERIFY(window.Prompts.Questions.isEmpty());
    Click(form.Button2);
}

void SafeWriteFaultsTest::BackupRefusedIsAskedAbout_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void SafeWriteFaultsTest::BackupRefusedIsAskedAbout() {
    QFETCH(bool, yes);
    EditedConnection edited("Edited");
    auto& [dir, path, window, form, records] = edited;

    window.Prompts.YesNoAnswers = {yes};
    const qsizetype mark = LogLines(form).size();
    {
        // A folder no one may add a file to, not even root; the file in it can still be written.
        const testkit::ImmutableFile folder(QFile::encodeName(dir.path()).toStdString());
        if (!folder.Holds()) {
            QSKIP("the immutable attribute cannot be set here");
        }
        Click(form.Button12);
    }
    QCOMPARE(window.Prompts.Questions.size(), 1);
    QCOMPARE(window.Prompts.Questions[0].Caption, Title);
    QCOMPARE(window.Prompts.Questions[0].Question,
             QStringLiteral("Резервная копия «%1.bak» не создана: %2.\n\nСохранить без резервной копии?")
                 .arg(path, SystemReason(EPERM)));
    if (yes) {
        // Going on without a backup is still recorded in the log, in the place where the line
        // about a made backup would be.
        QCOMPARE(LogSince(form, mark),
                 QStringList({line::Saving,
                              QStringLiteral("Резервная копия не создана: %1; сохранение продолжается.")
                                  .arg(SystemReason(EPERM)),
                              line::Saved}));
        QCOMPARE(ReadWholeFile(path), WithRecords(GameFileBytes(A), A, records));
    } else {
        QCOMPARE(
            LogSince(form, mark),
            QStringList({line::Saving, QStringLiteral("Сохранение отменено: резервная копия не создана: %1; "
                                                      "ничего не записано.")
                                           .arg(SystemReason(EPERM))}));
        QCOMPARE(ReadWholeFile(path), GameFileBytes(A));
    }
    QVERIFY(!QFileInfo::exists(path + ".bak"));
}

void SafeWriteFaultsTest::FailedWriteReportsWhatTheDiskHolds_data() {
    QTest::addColumn<bool>("failsAgain");
    QTest::newRow("put back") << false;
    QTest::newRow("fails again") << true;
}

void SafeWriteFaultsTest::BackupOnADiskWithoutLinksIsMadeWithoutAQuestion_data() {
    QTest::addColumn<int>("renameRefusal");
    // Zero lets the rename through, so the backup can be written under another name and then
    // renamed. With EINVAL it has to be written directly under its final name.
    QTest::newRow("renamed") << 0;
    QTest::newRow("under its name") << EINVAL;
}

// A FAT or exFAT disk: no link, no permission bits (fchmod missing), and with some drivers no rename
// that replaces nothing. Every connection's first save makes the whole backup and asks nothing.
void SafeWriteFaultsTest::BackupOnADiskWithoutLinksIsMadeWithoutAQuestion() {
    QFETCH(int, renameRefusal);
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), A);
    const QByteArray original = ReadWholeFile(path);
    ShownWindow window;
    TForm1& form = window.Form;
    PressConnect(window, path);
    StoreTypedText(form, 1, QStringLiteral("Edited"));
    const qsizetype mark = LogLines(form).size();
    {
        // Links fail with EPERM, the same reason that leads to a question for an immutable folder.
        // Here another way to make the backup remains, so the save must take it without asking.
        // The refusals end with the block, before the results are read.
        const testkit::RefusedCalls refused(testkit::Refusals{EPERM, renameRefusal, ENOSYS, {}});
        Click(form.Button12);
    }
    QCOMPARE(LogSince(form, mark), QStringList({line::Saving, line::BackupMade(path), line::Saved}));
    QVERIFY(window.Prompts.Questions.isEmpty());
    QCOMPARE(ReadWholeFile(path + ".bak"), original);
    // Exactly two files: whichever way the backup was made, no temporary file may stay behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"A.EXE", "A.EXE.bak"}));
}

// Record 2's write stops after 170 bytes and then fails; where every later write fails too, nothing
// can be put back.
void SafeWriteFaultsTest::FailedWriteReportsWhatTheDiskHolds() {
    QFETCH(bool, failsAgain);
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), A);
    ShownWindow window;
    TForm1& form = window.Form;
    PressConnect(window, path);
    // Longer than the 170 bytes that reach the disk.
    for (int record = 0; record < 3; ++record) {
        // The text is 22 characters long and repeated 12 times, 264 in all, so the cut at 170
        // bytes falls inside new text.
        StoreTypedText(form, record, QStringLiteral("New text of record %1. ").arg(record).repeated(12));
    }
    const std::string file = QFile::encodeName(path).toStdString();
    // Both flags live outside the lambda, which captures them by reference, since they carry the
    // state from one write to the next.
    bool struck = false;
    bool failing = false;
    const qsizetype mark = LogLines(form).size();
    {
        const testkit::InjectedCalls calls([&](const testkit::Call& call) {
            using Action = testkit::Outcome::Action;
            // An empty Outcome lets the call through. Writes to the backup pass here too, since it
            // is a different file, so the backup is complete before the fault strikes.
            if (call.Kind != testkit::CallKind::Write || !testkit::IsFile(call.Descriptor, file)) {
                return testkit::Outcome{};
            }
            // The flag struck limits this to the first write at record 2. Without it, the write
            // that puts the old bytes back at the same offset would be cut short as well.
            if (call.Offset == BlockOffset(2, A) && !struck) {
                struck = true;
                failing = true;
                return testkit::Outcome{Action::Short, 0, 170};
            }
            if (failing) {
                // With failsAgain false, this write fails and the next ones succeed, so the old
                // bytes can be put back. With true, the flag stays set and the writes go on
                // failing until calls is destroyed after the click.
                failing = failsAgain;
                return testkit::Outcome{Action::Fail, EIO, 0};
            }
            return testkit::Outcome{};
        });
        Click(form.Button12);
    }
    const QString failed = QStringLiteral("Ошибка сохранения записи №2: %1. ").arg(SystemReason(EIO));
    QCOMPARE(LogSince(form, mark),
             QStringList({line::Saving, line::BackupMade(path),
                          failed + (failsAgain ? QStringLiteral("Записаны записи №0-1, записаны частично №2, "
                                                                "не записаны №3-155.")
                                               : QStringLiteral("Записанное возвращено как было; ничего не "
                                                                "записано."))}));
    // Only the first row has a file to compare with the original; in the other it is left part new
    // and part old, as the log line says.
    if (!failsAgain) {
        QCOMPARE(ReadWholeFile(path), GameFileBytes(A));
    }
    // The injected faults are gone, so the same stored edits can be saved now. No line about a
    // backup follows, as this connection has already made its own.
    Click(form.Button12);
    QCOMPARE(LogSince(form, mark + 3), QStringList({line::Saving, line::Saved}));
    QVERIFY(window.Prompts.Questions.isEmpty());
}

void SafeWriteFaultsTest::UnreadRecordIsLeftAsItIs() {
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), A);
    ShownWindow window;
    TForm1& form = window.Form;
    const std::string file = QFile::encodeName(path).toStdString();
    {
        const testkit::InjectedCalls calls([&](const testkit::Call& call) {
            // Matches a read that starts exactly at block 5, so the test depends on the connection
            // reading that block from its own offset.
            const bool five = call.Kind == testkit::CallKind::Read && call.Offset == BlockOffset(5, A) &&
                              testkit::IsFile(call.Descriptor, file);
            return five ? testkit::Outcome{testkit::Outcome::Action::Fail, EIO, 0} : testkit::Outcome{};
        });
        // Only the connection meets the failing read. By the time of the save the block could be
        // read again, and still it must not be written.
        PressConnect(window, path);
    }
    QStringList expected = ConnectLines();
    // The error goes in at index 3 and the list of unread records at 4; inserting in this order
    // keeps the second line right after the first.
    expected.insert(3, QStringLiteral("Ошибка чтения файла: %1").arg(SystemReason(EIO)));
    expected.insert(4, QStringLiteral("Не прочитаны записи №5; сохранение их не запишет, в файле они "
                                      "останутся как есть."));
    QCOMPARE(LogLines(form), expected);
    QCOMPARE(form.Button2->Tag, 1);

    QList<QByteArray> records = SyntheticRecords();
    StoreTypedText(form, 1, QStringLiteral("Edited"));
    records[1] = StoredBytes(1, "Edited");
    // records[5] is deliberately not updated: the text is stored in the window, but the expected
    // file keeps the original bytes of that block.
    StoreTypedText(form, 5, QStringLiteral("Stored over the unread record"));
    const qsizetype mark = LogLines(form).size();
    Click(form.Button12);
    // A block that was not read must not be taken for one changed by another program, which would
    // bring up the question about overwriting.
    QVERIFY(window.Prompts.Questions.isEmpty());
    QCOMPARE(LogSince(form, mark),
             QStringList({line::Saving, line::BackupMade(path),
                          QStringLiteral("Не записаны записи №5: они не были прочитаны при подключении и "
                                         "остаются в файле как есть."),
                          line::Saved}));
    QCOMPARE(ReadWholeFile(path), WithRecords(GameFileBytes(A), A, records));
}

// A bad sector under record 48 fails the save's reads of it too: the save writes every other record
// and says which one it left as it is.
void SafeWriteFaultsTest::BadSectorDoesNotStopTheSave() {
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), A);
    ShownWindow window;
    TForm1& form = window.Form;
    // Unlike the previous test, the failing reads stay in place until the test ends, so they also
    // meet the reads the save makes for its own checks and for the backup.
    const testkit::InjectedCalls calls(
        testkit::FailingReadsOver(QFile::encodeName(path).toStdString(), BlockOffset(48, A), 1, EIO));
    PressConnect(window, path);
    QCOMPARE(form.Button2->Tag, 1);

    QList<QByteArray> records = SyntheticRecords();
    StoreTypedText(form, 1, QStringLiteral("Edited"));
    records[1] = StoredBytes(1, "Edited");
    StoreTypedText(form, 48, QStringLiteral("Stored over the unread record"));
    const qsizetype mark = LogLines(form).size();
    Click(form.Button12);
    QVERIFY(window.Prompts.Questions.isEmpty());
    QCOMPARE(LogSince(form, mark),
             QStringList({line::Saving, line::BackupMade(path),
                          QStringLiteral("Не записаны записи №48: они не были прочитаны при подключении и "
                                         "остаются в файле как есть."),
                          line::Saved}));
    QCOMPARE(ReadWholeFile(path), WithRecords(GameFileBytes(A), A, records));
}

// On a nearly full btrfs the writes would stop part-way with no room to put anything back: the save
// writes nothing and says so; once there is room, it saves.
void SafeWriteFaultsTest::NearlyFullCopyOnWriteDiskWritesNothing() {
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), A);
    ShownWindow window;
    TForm1& form = window.Form;
    PressConnect(window, path);
    QList<QByteArray> records = SyntheticRecords();
    StoreTypedText(form, 1, QStringLiteral("Edited"));
    records[1] = StoredBytes(1, "Edited");
    const qsizetype mark = LogLines(form).size();
    {
        // The second number is the free room, quoted as 16384 in the message below. The pretence
        // ends with the block, so the later save finds room.
        const testkit::PretendedCopyOnWrite room({4096, 16384});
        Click(form.Button12);
    }
    const QStringList lines = LogSince(form, mark);
    QCOMPARE(lines.size(), 3);
    // The backup is made before this check of room, so it exists although the save is then
    // refused; the next save makes no second one.
    QCOMPARE(lines.mid(0, 2), QStringList({line::Saving, line::BackupMade(path)}));
    // The bytes needed are matched only as a number, so the test does not break when that estimate
    // changes; the free room is fixed by the test and compared exactly.
    const QRegularExpression refused(QStringLiteral(
        "^Ошибка сохранения: на диске нет места, чтобы записать блоки и при сбое вернуть записанное: "
        "нужно \\d+ байт, свободно 16384; ничего не записано\\.$"));
    QVERIFY2(refused.match(lines[2]).hasMatch(), qPrintable(lines[2]));
    QCOMPARE(ReadWholeFile(path), GameFileBytes(A));
    QCOMPARE(ReadWholeFile(path + QStringLiteral(".bak")), GameFileBytes(A));

    Click(form.Button12);
    QCOMPARE(LogSince(form, mark + 3), QStringList({line::Saving, line::Saved}));
    QCOMPARE(ReadWholeFile(path), WithRecords(GameFileBytes(A), A, records));
}

// The class with Q_OBJECT is declared in a .cpp file, so the file moc generates for it has to be
// included after it, or the program would not link.
GLYPHARY_UI_TEST_MAIN(SafeWriteFaultsTest)
#include "safe_write_faults_test.moc"
