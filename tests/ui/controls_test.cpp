// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit layer: code page 1251 crossing and the event rules the handlers rely on.
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringDecoder>

#include "test_support.h"

using namespace glyphary;
using namespace glyphary::testing;

namespace {

// The counter is an int because a byte-sized one would wrap from 255 to 0 and never reach 256.
// From 0 the string has 256 bytes and begins with NUL, so callers must pass its size along; from 1
// it has 255 and no NUL.
std::string EveryByteFrom(int first) {
    std::string bytes;
    for (int byte = first; byte < 256; ++byte) {
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

}  // namespace

// Qt Test runs the private slots in declaration order, except that one ending in _data supplies
// the rows for the slot of the same name without the ending, which then runs once per row. Tests
// that need a control build their own, so none depends on what another left behind.
class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void CrossingAgreesWithTheSystemCodecOnEveryByte();
    void EditorKeepsEveryByteButLineBreaks_data();
    void EditorKeepsEveryByteButLineBreaks();
    void TypedLineBreaksReachTheCoreAsCrLf();
    void CharactersOutsideTheCodePageBecomeQuestionMarks_data();
    void CharactersOutsideTheCodePageBecomeQuestionMarks();
    void EditorChangeFiresOnlyForRealChanges();
    void ListSelectionFromCodeFiresNothing();
    void ComboSelectionFromCodeFiresNothing();
    void WideLabelsAreCutAtTheListEdge();
};

void ControlsTest::CrossingAgreesWithTheSystemCodecOnEveryByte() {
    QStringDecoder decoder("windows-1251");
    if (!decoder.isValid()) {
        QSKIP("this Qt has no windows-1251 codec to compare with");
    }
    const std::string bytes = EveryByteFrom(0);
    const QString ours = Cp1251ToQString(bytes);
    const QString system = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QCOMPARE(ours.size(), 256);
    for (int byte = 0; byte < 256; ++byte) {
        QVERIFY2(ours.at(byte) == system.at(byte), qPrintable(QString::asprintf("byte 0x%02X", byte)));
    }
    // The way back must be lossless too, so no two bytes may share a character.
    QCOMPARE(QStringToCp1251(ours), bytes);
}

void ControlsTest::EditorKeepsEveryByteButLineBreaks_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("readBack");
    std::string all = EveryByteFrom(1);
    // remove_if only moves the kept bytes forward; erase cuts off the leftover tail. Of 255 bytes
    // 253 remain, as lone CR and LF come back as pairs and so have rows of their own.
    all.erase(std::remove_if(all.begin(), all.end(), [](char c) { return c == '\r' || c == '\n'; }),
              all.end());
    const QByteArray allBytes(all.data(), static_cast<qsizetype>(all.size()));
    QTest::newRow("every byte but NUL, CR, LF") << allBytes << allBytes;
    // Both bytes are easily lost: Qt's own toPlainText turns a no-break space into an ordinary
    // one, and 0x98 has no character assigned in code page 1251. The z also ends the hex escape,
    // which would swallow a following hex digit such as b.
    QTest::newRow("no-break space and 0x98") << QByteArray("a\xA0\x98z") << QByteArray("a\xA0\x98z");
    QTest::newRow("CR LF pairs") << QByteArray("A\r\nB\r\n") << QByteArray("A\r\nB\r\n");
    QTest::newRow("lone LF and lone CR become pairs") << QByteArray("A\nB\rC") << QByteArray("A\r\nB\r\nC");
}

void ControlsTest::EditorKeepsEveryByteButLineBreaks() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, readBack);
    TMemo memo(nullptr);
    memo.SetText(text.toStdString());
    QCOMPARE(QByteArray::fromStdString(memo.Text()), readBack);
}

void ControlsTest::TypedLineBreaksReachTheCoreAsCrLf() {
    TMemo memo(nullptr);
    TypeText(&memo, QStringLiteral("A"));
    QTest::keyClick(&memo, Qt::Key_Return);
    TypeText(&memo, QStringLiteral("B"));
    QTest::keyClick(&memo, Qt::Key_Enter);
    TypeText(&memo, QStringLiteral("C"));
    // Qt's text editors insert a line separator, U+2028, for Shift+Return instead of starting a
    // new paragraph, yet the core must see the same CR LF.
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
    TypeText(&memo, QStringLiteral("D"));
    QCOMPARE(memo.Text(), std::string("A\r\nB\r\nC\r\nD"));
}

void ControlsTest::CharactersOutsideTheCodePageBecomeQuestionMarks_data() {
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("shown");
    QTest::newRow("typed Cyrillic stays") << false << QStringLiteral("Жё№") << QStringLiteral("Жё№");
    QTest::newRow("typed Latin-1 letter") << false << QStringLiteral("é") << QStringLiteral("?");
    // The emoji is one character but two UTF-16 units, a surrogate pair; it must give one question
    // mark, not two.
    QTest::newRow("typed character beyond the plane") << false << QStringLiteral("😀") << QStringLiteral("?");
    QTest::newRow("pasted mix") << true << QStringLiteral("a€é\tb😀") << QStringLiteral("a€?\tb?");
}

void ControlsTest::CharactersOutsideTheCodePageBecomeQuestionMarks() {
    QFETCH(bool, pasted);
    QFETCH(QString, input);
    QFETCH(QString, shown);
    TMemo memo(nullptr);
    if (pasted) {
        QApplication::clipboard()->setText(input);
        memo.paste();
    } else {
        // The whole input travels as the text of one key event, so the surrogate pair arrives
        // unsplit and no real key code is needed for it.
        QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, input, Qt::NoModifier);
    }
    QCOMPARE(memo.toPlainText(), shown);
    QCOMPARE(memo.Text(), QStringToCp1251(shown));
}

void ControlsTest::EditorChangeFiresOnlyForRealChanges() {
    TMemo memo(nullptr);
    QSignalSpy changes(&memo, &TMemo::Change);
    memo.SetText("abc");
    // The counts are running totals. Setting abc gives 1, and setting the same text again, both
    // Clear calls and setting an empty text leave it there; the typed x makes 2 and the Backspace
    // 3.
    QCOMPARE(changes.count(), 1);
    memo.SetText("abc");
    QCOMPARE(changes.count(), 1);
    memo.Clear();
    QCOMPARE(changes.count(), 1);
    memo.Clear();
    memo.SetText("");
    QCOMPARE(changes.count(), 1);
    TypeText(&memo, QStringLiteral("x"));
    QCOMPARE(changes.count(), 2);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QCOMPARE(changes.count(), 3);
}

void ControlsTest::ListSelectionFromCodeFiresNothing() {
    TListBox list(nullptr, 13);
    list.resize(200, 200);
    QSignalSpy clicks(&list, &TListBox::Click);
    for (const char* row : {"zero", "one", "two"}) {
        list.AddItem(row);
    }
    list.SetItemIndex(1);
    QCOMPARE(list.ItemIndex(), 1);
    QVERIFY(list.item(1)->isSelected());
    QCOMPARE(clicks.count(), 0);

    // The same kind of change made by the user does fire: Down moves from row 1 to row 2.
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(list.ItemIndex(), 2);
    QCOMPARE(clicks.count(), 1);

    // A click on the row that is already selected changes nothing.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(2)).center());
    QCOMPARE(clicks.count(), 1);
    // visualItemRect gives viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
    QCOMPARE(list.ItemIndex(), 0);
    QCOMPARE(clicks.count(), 2);

    // Ctrl+click or Ctrl+Space on the selected row keeps it selected: the current row is the record.
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list.visualItemRect(list.item(0)).center());
    QVERIFY(list.item(0)->isSelected());
    QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(list.item(0)->isSelected());
    QCOMPARE(list.ItemIndex(), 0);
    QCOMPARE(clicks.count(), 2);

    list.Clear();
    QCOMPARE(list.ItemIndex(), -1);
    QCOMPARE(clicks.count(), 2);
}

void ControlsTest::ComboSelectionFromCodeFiresNothing() {
    TComboBox combo(nullptr, 13);
    combo.AddItem("first");
    combo.AddItem("second");
    QSignalSpy picks(&combo, &QComboBox::activated);
    combo.SetItemIndex(1);
    // Ending on row 0 leaves Down a row to move to; a combo box already on its last item would
    // stay put and emit nothing.
    combo.SetItemIndex(0);
    QCOMPARE(picks.count(), 0);
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(combo.ItemIndex(), 1);
    QCOMPARE(picks.count(), 1);
}

GLYPHARY_UI_TEST_MAIN(ControlsTest)

void ControlsTest::WideLabelsAreCutAtTheListEdge() {
    TListBox list(nullptr, 13);
    list.resize(200, 336);
    for (int row = 0; row < 156; ++row) {
        list.AddItem(std::string(60, 'W'));
    }
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    // No horizontal bar takes a row's place under the list, and the view cannot slide sideways.
    QVERIFY(!list.horizontalScrollBar()->isVisible());
    // The viewport may lose height only to the frame above and below; a horizontal bar would take
    // more.
    QCOMPARE(list.viewport()->height(), list.height() - 2 * list.frameWidth());
    list.scrollToBottom();
    QVERIFY(list.visualItemRect(list.item(155)).bottom() < list.viewport()->height());
    QCOMPARE(list.horizontalScrollBar()->maximum(), 0);

    // The label runs on to the edge: the letters' tops reach the last columns, where an ellipsis
    // would leave only dots on the baseline.
    const QRect row = list.visualItemRect(list.item(155));
    const QImage shown = list.viewport()->grab().toImage();
    const QColor background = list.palette().color(QPalette::Base);
    int inked = 0;
    // Only the last eight columns and the upper half of the row are sampled. One pixel off the
    // base colour is enough, and the row must stay unselected, as a highlighted one would count as
    // ink throughout.
    for (int x = list.viewport()->width() - 8; x < list.viewport()->width(); ++x) {
        for (int y = row.top(); y < row.top() + row.height() / 2; ++y) {
            inked += shown.pixelColor(x, y) != background ? 1 : 0;
        }
    }
    QVERIFY2(inked > 0, "the label ends before the list's edge");
}

#include "controls_test.moc"
