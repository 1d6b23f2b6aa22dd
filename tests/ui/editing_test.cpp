// SPDX-License-Identifier: GPL-3.0-or-later
// Working on records: selecting, the length meter, storing, saving, transliteration and the display option.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSignalSpy>

#include "test_support.h"

using namespace glyphary;
using namespace glyphary::testing;

namespace {

// The meter's test record: 57 bytes of text at most.
constexpr std::size_t ShortRow = 1;

// The editor shows the unused bytes of a block as stars, one each, up to the last but one byte of
// the block. With ShortRow's 57 usable bytes and used = 9 that makes 48 stars. The argument counts
// stored bytes, not shown characters, and must not exceed Size - 1.
QString Stars(std::size_t row, qsizetype used) {
    return {static_cast<qsizetype>(BlockTable[row].Size - 1) - used, u'*'};
}

}  // namespace

// The tests work the form through keys, clicks and the clipboard and judge it by what the editor,
// the meter, the log and the file then show. ConnectedWindow starts with the records already
// listed, Window with nothing connected. Each test builds its own window, so edits and button
// states do not carry over.
class EditingTest : public QObject {
    Q_OBJECT

private slots:
    void SelectingWithMouseAndKeysShowsTheRecord();
    void MeterCountsAgainstTheSelectedRecord_data();
    void MeterCountsAgainstTheSelectedRecord();
    void MeterWithoutRecordIsBlack();
    void PastedLineBreaksCountNothingAndAreNotStored_data();
    void PastedLineBreaksCountNothingAndAreNotStored();
    void StoreMovesOnAndSaveWritesOnlyTheBlock_data();
    void StoreMovesOnAndSaveWritesOnlyTheBlock();
    void UneditedRecordStoresBackUnchanged();
    void StoringTheLastRecordKeepsItSelected();
    void StoreWithNothingSelectedDoesNothing();
    void SaveRightAfterConnectKeepsTheFile();
    void FullDeviceIsNotConnected();
    void SaveWhileDisconnectedDoesNothing();
    void TranslitButtonsTurnBothWays_data();
    void TranslitButtonsTurnBothWays();
    void DisplayOptionShowsRecordsInRussianLetters();
    void DisplayOptionWhileDisconnectedChangesNothing();
};

void EditingTest::SelectingWithMouseAndKeysShowsTheRecord() {
    ConnectedWindow window;
    TForm1& form = window.Form;
    SelectRecord(form, 5);
    QCOMPARE(form.ListBox1->ItemIndex(), 5);
    QCOMPARE(EditorText(form), ShownText(5));
    QCOMPARE(form.Resource1MaxSize->text(), QString::number(BlockTable[5].Size - 1));

    // Each step starts where the one before ended, the first from row 5, so the order of the pairs
    // matters. End lands on 155, the last of 156 records.
    const QList<std::pair<Qt::Key, int>> keys = {
        {Qt::Key_Down, 6}, {Qt::Key_Up, 5}, {Qt::Key_End, 155}, {Qt::Key_Home, 0}};
    for (const auto& [key, row] : keys) {
        QTest::keyClick(form.ListBox1, key);
        QCOMPARE(form.ListBox1->ItemIndex(), row);
        QCOMPARE(EditorText(form), ShownText(static_cast<std::size_t>(row)));
        QCOMPARE(form.Resource1MaxSize->text(),
                 QString::number(BlockTable[static_cast<std::size_t>(row)].Size - 1));
    }

    // Unstored edits give way to the next record's text.
    TypeText(form.Resource1Name, QStringLiteral("edit"));
    SelectRecord(form, 7);
    QCOMPARE(EditorText(form), ShownText(7));
}

void EditingTest::MeterCountsAgainstTheSelectedRecord_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("red");
    // ShortRow's limit is 57: 57 characters still leave the meter black, 58 turn it red.
    const qsizetype limit = BlockTable[ShortRow].Size - 1;
    QTest::newRow("empty") << QString() << 0 << false;
    QTest::newRow("at the limit") << QString(limit, u'x') << int(limit) << false;
    QTest::newRow("one over") << QString(limit + 1, u'x') << int(limit + 1) << true;
    // <0x0D>, the star and Ж count one each, the line break nothing and <0xFA=7> two, for the code
    // and its parameter: 5 in all.
    QTest::newRow("markers and a line break") << QStringLiteral("<0x0D>*Ж\n<0xFA=7>") << 5 << false;
    // 56 letters leave room for one more byte, but a marker with a parameter needs two, which
    // gives 58 and a red meter.
    QTest::newRow("parameter marker on the last place")
        << QString(limit - 1, u'x') + "<0xFB=12>" << int(limit + 1) << true;
}

void EditingTest::MeterCountsAgainstTheSelectedRecord() {
    QFETCH(QString, typed);
    QFETCH(int, count);
    QFETCH(bool, red);
    ConnectedWindow window;
    TForm1& form = window.Form;
    SelectRecord(form, ShortRow);
    ClearEditor(form);
    QCOMPARE(form.Resource1Size->text(), QStringLiteral("0"));
    TypeText(form.Resource1Name, typed);
    QCOMPARE(form.Resource1Size->text(), QString::number(count));
    QCOMPARE(MeterColor(form), red ? QColor(Qt::red) : QColor(Qt::black));
}

void EditingTest::MeterWithoutRecordIsBlack() {
    Window window;
    TForm1& form = window.Form;
    TypeText(form.Resource1Name, QString(3000, u'x'));
    // No record means no limit: the 3000 characters are counted but not judged, and the Backspace
    // below shows that the count keeps following edits.
    QCOMPARE(form.Resource1Size->text(), QStringLiteral("3000"));
    QCOMPARE(MeterColor(form), QColor(Qt::black));
    QTest::keyClick(form.Resource1Name, Qt::Key_Backspace);
    QCOMPARE(form.Resource1Size->text(), QStringLiteral("2999"));
}

void EditingTest::PastedLineBreaksCountNothingAndAreNotStored_data() {
    QTest::addColumn<QString>("pasted");
    QTest::newRow("line separator U+2028") << QStringLiteral("A\u2028B");
    QTest::newRow("paragraph separator U+2029") << QStringLiteral("A\u2029B");
    QTest::newRow("CR LF") << QStringLiteral("A\r\nB");
    QTest::newRow("LF") << QStringLiteral("A\nB");
    QTest::newRow("separators in a row") << QStringLiteral("A\u2028\u2029\u2028B");
}

// A paste from another program may carry any of Unicode's line breaks; each is a line break of the
// editor, never a character of the code page's replacement.
void EditingTest::PastedLineBreaksCountNothingAndAreNotStored() {
    QFETCH(QString, pasted);
    ConnectedWindow window;
    TForm1& form = window.Form;
    SelectRecord(form, ShortRow);
    ClearEditor(form);
    QApplication::clipboard()->setText(pasted);
    form.Resource1Name->paste();
    // A separator that crossed into the code page like a character would come out as a question
    // mark, and the meter would say 3 instead of 2.
    QVERIFY(!EditorText(form).contains(u'?'));
    QCOMPARE(form.Resource1Size->text(), QStringLiteral("2"));

    Click(form.Button13);
    // Storing moves the selection to the next record, so the stored one has to be picked again. It
    // reads AB and 55 stars: the two letters have closed up, with no byte for the break between
    // them.
    SelectRecord(form, ShortRow);
    QCOMPARE(EditorText(form), QStringLiteral("AB") + Stars(ShortRow, 2));
}

void EditingTest::StoreMovesOnAndSaveWritesOnlyTheBlock_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shownAgain");
    const qsizetype limit = BlockTable[ShortRow].Size - 1;
    // Six letters, the CR byte, the star as a zero byte and the exclamation mark make 9 bytes. The
    // array's length is given explicitly because a C string would end at that zero.
    QTest::newRow("within") << QStringLiteral("Привет<0x0D>*!")
                            << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\x0D\x00!", 9)
                            << QStringLiteral("Привет<0x0D>*!") + Stars(ShortRow, 9);
    QTest::newRow("at the limit") << QString(limit, u'y') << QByteArray(limit, 'y') << QString(limit, u'y');
    // 62 letters go in and the first 57 are kept: text past the limit is cut, and the store still
    // goes through.
    QTest::newRow("past the limit") << QString(limit + 5, u'z') << QByteArray(limit, 'z')
                                    << QString(limit, u'z');
}

void EditingTest::StoreMovesOnAndSaveWritesOnlyTheBlock() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    QFETCH(QString, shownAgain);
    ConnectedWindow window;
    TForm1& form = window.Form;
    SelectRecord(form, ShortRow);
    ClearEditor(form);
    TypeText(form.Resource1Name, typed);
    Click(form.Button13);

    QCOMPARE(form.ListBox1->ItemIndex(), int(ShortRow + 1));
    // The form's own focusWidget is asked, since it answers without the window being active,
    // unlike the application's.
    QCOMPARE(form.focusWidget(), form.ListBox1);
    QCOMPARE(EditorText(form), ShownText(ShortRow + 1));
    QCOMPARE(window.Shown.Prompts.Asked.size(), 1);
    // The store has changed the record in memory only; the file gets it with the save below.
    QCOMPARE(ReadWholeFile(window.Path), GameFileBytes(GameEdition::EditionA));

    const qsizetype beforeSave = LogLines(form).size();
    Click(form.Button12);
    QCOMPARE(LogSince(form, beforeSave),
             QStringList({QStringLiteral("Сохранение..."),
                          QStringLiteral("Резервная копия: ") + window.Path + ".bak",
                          QStringLiteral("Сохранение завершено.")}));
    QByteArray expected = GameFileBytes(GameEdition::EditionA);
    const QByteArray block = StoredBytes(ShortRow, stored);
    // The new block replaces exactly as many bytes as it has itself, so the file keeps its length
    // and everything outside the block is still compared with the original.
    expected.replace(BlockOffset(ShortRow, GameEdition::EditionA), block.size(), block);
    QCOMPARE(ReadWholeFile(window.Path), expected);

    // The record shows again from its new bytes.
    SelectRecord(form, ShortRow);
    QCOMPARE(EditorText(form), shownAgain);
}

void EditingTest::UneditedRecordStoresBackUnchanged() {
    ConnectedWindow window;
    TForm1& form = window.Form;
    SelectRecord(form, LookAlikeRow);
    // All 10 bytes in use show as one character each, so <0x0D> is here six literal characters and
    // not a marker, which would have counted one and left more stars. Encoding this text afresh
    // would put a CR byte in their place; an unedited record must therefore go back with the bytes
    // it came with, which the comparison of the whole file proves.
    QCOMPARE(EditorText(form), QStringLiteral("A*B<0x0D>C") + Stars(LookAlikeRow, 10));
    Click(form.Button13);
    QCOMPARE(form.ListBox1->ItemIndex(), int(LookAlikeRow + 1));
    Click(form.Button12);
    QCOMPARE(ReadWholeFile(window.Path), GameFileBytes(GameEdition::EditionA));
}

void EditingTest::StoringTheLastRecordKeepsItSelected() {
    ConnectedWindow window;
    TForm1& form = window.Form;
    QTest::keyClick(form.ListBox1, Qt::Key_End);
    QCOMPARE(form.ListBox1->ItemIndex(), 155);
    ClearEditor(form);
    TypeText(form.Resource1Name, QStringLiteral("Last<0x0A>"));
    Click(form.Button13);

    // There is no row 156 to move on to, so the selection stays and the editor shows the record
    // afresh, with 5 bytes used: four letters and the LF given by its marker.
    QCOMPARE(form.ListBox1->ItemIndex(), 155);
    QVERIFY(form.ListBox1->item(155)->isSelected());
    QCOMPARE(EditorText(form), QStringLiteral("Last<0x0A>") + Stars(155, 5));
    Click(form.Button12);
    const QByteArray file = ReadWholeFile(window.Path);
    const auto offset = static_cast<qsizetype>(BlockOffset(155, GameEdition::EditionA));
    // Unlike a typed line break, which is not stored, the <0x0A> marker puts a real LF byte into
    // the block.
    const QByteArray block = StoredBytes(155, "Last\n");
    QCOMPARE(file.mid(offset, block.size()), block);
}

void EditingTest::StoreWithNothingSelectedDoesNothing() {
    Window window;
    TForm1& form = window.Form;
    TypeText(form.Resource1Name, QStringLiteral("orphan"));
    Click(form.Button13);
    // Without a selected row there is no block to store into, so the typed text must survive the
    // press and the log stays silent.
    QCOMPARE(EditorText(form), QStringLiteral("orphan"));
    QVERIFY(form.Log->toPlainText().isEmpty());
    QCOMPARE(form.ListBox1->ItemIndex(), -1);
}

void EditingTest::SaveRightAfterConnectKeepsTheFile() {
    ConnectedWindow window;
    Click(window.Form.Button12);
    // Connecting has already written four log lines; mid(4) leaves those of the save.
    QCOMPARE(LogLines(window.Form).mid(4),
             QStringList({QStringLiteral("Сохранение..."),
                          QStringLiteral("Резервная копия: ") + window.Path + ".bak",
                          QStringLiteral("Сохранение завершено.")}));
    QCOMPARE(ReadWholeFile(window.Path), GameFileBytes(GameEdition::EditionA));
    QCOMPARE(ReadWholeFile(window.Path + ".bak"), GameFileBytes(GameEdition::EditionA));
}

void EditingTest::FullDeviceIsNotConnected() {
    // On Linux /dev/full can be opened like a file, though every write to it fails for lack of
    // space. The refusal must therefore come from a look at the kind of file, which the logged
    // message names, and not from a failed open.
    QFile device(QStringLiteral("/dev/full"));
    if (!device.exists()) {
        QSKIP("no /dev/full here");
    }
    Window window;
    TForm1& form = window.Form;
    window.Prompts.Answers = {device.fileName()};
    Click(form.Button2);
    QCOMPARE(
        LogLines(form),
        QStringList(
            {QStringLiteral("Подключение к EXE-файлу ..."),
             QStringLiteral("Ошибка открытия файла: это не обычный файл, а устройство, канал или сокет.")}));
    QCOMPARE(form.Button2->Tag, 0);
    QCOMPARE(form.ListBox1->count(), 0);
}

void EditingTest::SaveWhileDisconnectedDoesNothing() {
    Window window;
    Click(window.Form.Button12);
    QVERIFY(window.Form.Log->toPlainText().isEmpty());
}

void EditingTest::TranslitButtonsTurnBothWays_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("toEng");
    QTest::addColumn<QString>("toRus");
    // <0x0D> must come through unchanged, although x and D are Latin letters that a conversion
    // could otherwise reach.
    QTest::newRow("new layout") << "SpeedButton14"
                                << "Шхабю <0x0D>"
                                << "IAfSP <0x0D>"
                                << "Rus -> Eng"
                                << "Eng -> Rus";
    // The layouts differ in which Latin characters stand for the same Russian letters: х is A in
    // the new one and [ in the old.
    QTest::newRow("old layout") << "SpeedButton1"
                                << "Шхабю <0x0D>"
                                << "I[f,. <0x0D>"
                                << "OldRus -> OldEng"
                                << "OldEng -> OldRus";
}

void EditingTest::TranslitButtonsTurnBothWays() {
    QFETCH(QString, button);
    QFETCH(QString, russian);
    QFETCH(QString, codes);
    QFETCH(QString, toEng);
    QFETCH(QString, toRus);
    Window window;
    TForm1& form = window.Form;
    auto* pressed = form.findChild<TSpeedButton*>(button);
    TSpeedButton* other = pressed == form.SpeedButton14 ? form.SpeedButton1 : form.SpeedButton14;
    const QString otherCaption = other->text();
    form.show();
    // QApplication::focusWidget, checked in the loop, is null unless a window of the application
    // is active, hence the wait.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Resource1Name->setFocus();
    TypeText(form.Resource1Name, russian);

    // The first press turns Russian into codes, sets Tag to -1 and the caption to the way back;
    // the second restores the text, Tag 0 and the first caption. The meter stays at 7 both ways:
    // five letters, the space and one for the marker.
    const QList<std::tuple<QString, int, QString>> presses = {{codes, -1, toRus}, {russian, 0, toEng}};
    for (const auto& [text, tag, caption] : presses) {
        Click(pressed);
        QCOMPARE(EditorText(form), text);
        QCOMPARE(pressed->Tag, tag);
        QCOMPARE(pressed->text(), caption);
        QCOMPARE(form.Resource1Size->text(), QString::number(7));
        QCOMPARE(QApplication::focusWidget(), form.Resource1Name);
    }
    QCOMPARE(other->Tag, 0);
    QCOMPARE(other->text(), otherCaption);
    QVERIFY(form.Log->toPlainText().isEmpty());

    // With an empty editor a press turns only the button.
    ClearEditor(form);
    Click(pressed);
    QCOMPARE(pressed->text(), toRus);
    QVERIFY(EditorText(form).isEmpty());
}

void EditingTest::DisplayOptionShowsRecordsInRussianLetters() {
    ConnectedWindow window;
    TForm1& form = window.Form;
    const QString stars = Stars(GameCodeRow, 18);
    SelectRecord(form, GameCodeRow);
    QCOMPARE(EditorText(form), QStringLiteral("Ghbdtn IAfSP I[f,.") + stars);

    // The click goes near the left edge, onto the tick box, as a Qt check box ignores clicks
    // beyond its box and label.
    QTest::mouseClick(form.FixBox, Qt::LeftButton, {}, QPoint(8, form.FixBox->height() / 2));
    QVERIFY(form.FixBox->isChecked());
    // The new layout makes words of Ghbdtn and IAfSP, but in I[f,. it turns [ into Ы and leaves
    // the comma and the full stop as they are.
    QCOMPARE(EditorText(form), QStringLiteral("Привет Шхабю ШЫа,.") + stars);
    QCOMPARE(form.SpeedButton14->Tag, 0);
    QCOMPARE(form.SpeedButton14->text(), QStringLiteral("Rus -> Eng"));
    QCOMPARE(form.focusWidget(), form.ListBox1);

    // Picking the old layout shows the record afresh through it; the new layout's button keeps its state.
    Click(form.SpeedButton14);
    QCOMPARE(form.SpeedButton14->text(), QStringLiteral("Eng -> Rus"));
    form.cbTranslit->setFocus();
    QTest::keyClick(form.cbTranslit, Qt::Key_Down);
    QCOMPARE(form.cbTranslit->ItemIndex(), 1);
    // The old layout reads I[f,. as Шхабю instead, and the A, S and P of IAfSP as Ф, Ы and З.
    QCOMPARE(EditorText(form), QStringLiteral("Привет ШФаЫЗ Шхабю") + stars);
    QCOMPARE(form.SpeedButton1->Tag, 0);
    QCOMPARE(form.SpeedButton1->text(), QStringLiteral("OldRus -> OldEng"));
    QCOMPARE(form.SpeedButton14->text(), QStringLiteral("Eng -> Rus"));
    QCOMPARE(form.SpeedButton14->Tag, -1);

    // Every record shown while the option is on comes in Russian letters: one change for the text,
    // one for its conversion.
    QSignalSpy editorChanges(form.Resource1Name, &TMemo::Change);
    QTest::keyClick(form.ListBox1, Qt::Key_Up);
    QCOMPARE(editorChanges.count(), 2);
    QTest::keyClick(form.ListBox1, Qt::Key_Down);
    QCOMPARE(EditorText(form), QStringLiteral("Привет ШФаЫЗ Шхабю") + stars);

    QTest::mouseClick(form.FixBox, Qt::LeftButton, {}, QPoint(8, form.FixBox->height() / 2));
    QVERIFY(!form.FixBox->isChecked());
    QCOMPARE(EditorText(form), QStringLiteral("Ghbdtn IAfSP I[f,.") + stars);
}

void EditingTest::DisplayOptionWhileDisconnectedChangesNothing() {
    Window window;
    TForm1& form = window.Form;
    TypeText(form.Resource1Name, QStringLiteral("Ghbdtn"));
    QTest::mouseClick(form.FixBox, Qt::LeftButton, {}, QPoint(8, form.FixBox->height() / 2));
    // The box and the layout choice still respond without a connection, but they act on records
    // being shown, so the typed text and both captions stay.
    QVERIFY(form.FixBox->isChecked());
    form.cbTranslit->setFocus();
    QTest::keyClick(form.cbTranslit, Qt::Key_Down);
    QCOMPARE(EditorText(form), QStringLiteral("Ghbdtn"));
    QCOMPARE(form.SpeedButton14->text(), QStringLiteral("Rus -> Eng"));
    QCOMPARE(form.SpeedButton1->text(), QStringLiteral("OldRus -> OldEng"));
}

GLYPHARY_UI_TEST_MAIN(EditingTest)
#include "editing_test.moc"
