// SPDX-License-Identifier: GPL-3.0-or-later
// Text the editor cannot hold as typed: a pasted megabyte, and characters that code page 1251 lacks.
#include <QClipboard>

#include "fault_support.h"

using namespace glyphary;
using namespace glyphary::faults;
using namespace glyphary::testing;

namespace {

constexpr GameEdition A = GameEdition::EditionA;
constexpr qsizetype MiB = qsizetype{1024} * 1024;

void Paste(TForm1& form, const QString& text) {
    QApplication::clipboard()->setText(text);
    form.Resource1Name->setFocus();
    QTest::keyClick(form.Resource1Name, Qt::Key_V, Qt::ControlModifier);
}

// Types `text` one character per key, as a keyboard sends it: a character outside the basic plane
// comes as one key with its surrogate pair.
void TypeCharacters(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

// A megabyte of letters with `separator` after every `run` of them (none when `run` is 0).
QString LongText(QChar separator, qsizetype run) {
    QString text;
    text.reserve(MiB);
    for (qsizetype i = 0; i < MiB; ++i) {
        text += run > 0 && i % (run + 1) == run ? separator : QLatin1Char(static_cast<char>('a' + i % 26));
    }
    return text;
}

}  // namespace

class TextFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void PastedMegabyteIsCountedAndStoredUpToTheLimit_data();
    void PastedMegabyteIsCountedAndStoredUpToTheLimit();
    void CharactersOutsideTheCodePageBecomeQuestionMarks_data();
    void CharactersOutsideTheCodePageBecomeQuestionMarks();
};

void TextFaultsTest::PastedMegabyteIsCountedAndStoredUpToTheLimit_data() {
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<qsizetype>("run");
    QTest::newRow("lines of 63 letters") << QChar(u'\n') << qsizetype{63};
    QTest::newRow("one line of words") << QChar(u' ') << qsizetype{7};
    QTest::newRow("one word") << QChar() << qsizetype{0};
}

void TextFaultsTest::PastedMegabyteIsCountedAndStoredUpToTheLimit() {
    QFETCH(QChar, separator);
    QFETCH(qsizetype, run);
    ConnectedWindow window;
    TForm1& form = window.Form;
    const QString text = LongText(separator, run);
    // Line breaks take no place in a block; every other character takes one byte.
    const QByteArray bytes = text.toLatin1().replace('\n', QByteArray());

    // Record 0, the largest block, is shown after connecting.
    QCOMPARE(form.ListBox1->ItemIndex(), 0);
    ClearEditor(form);
    Paste(form, text);

    QCOMPARE(form.Resource1Size->text(), QString::number(bytes.size()));
    QCOMPARE(MeterColor(form), ColorOf(TColor::clRed));

    Click(form.Button13);
    QCOMPARE(form.ListBox1->ItemIndex(), 1);
    const qsizetype mark = LogLines(form).size();
    Click(form.Button12);
    QCOMPARE(LogSince(form, mark), QStringList({line::Saving, line::BackupMade(window.Path), line::Saved}));

    // Only Size - 1 bytes went in, then the terminator; the neighbours and the bytes between blocks
    // are as they were.
    QList<QByteArray> records = SyntheticRecords();
    records[0] = StoredBytes(0, bytes);
    QCOMPARE(records[0].back(), '\0');
    QCOMPARE(ReadWholeFile(window.Path), WithRecords(GameFileBytes(A), A, records));

    SelectRecord(form, 0);
    QCOMPARE(EditorText(form), QString::fromLatin1(bytes.left(BlockTable[0].Size - 1)));
    QCOMPARE(form.Resource1Size->text(), QString::number(BlockTable[0].Size - 1));
    QCOMPARE(MeterColor(form), ColorOf(TColor::clBlack));
}

void TextFaultsTest::CharactersOutsideTheCodePageBecomeQuestionMarks_data() {
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("stored");
    // "Жук" and the euro sign are in the code page (0xC6 0xF3 0xEA, 0x88); CJK, a Latin letter with a
    // macron and a character outside the basic plane (one '?' for its surrogate pair) are not.
    const QString mixed = QStringLiteral("Жук中ā€😀!");
    const QByteArray expected("\xC6\xF3\xEA??\x88?!");
    QTest::newRow("typed") << false << mixed << expected;
    QTest::newRow("pasted") << true << mixed << expected;
    QTest::newRow("pasted lone surrogate")
        << true << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << QByteArray("a?b");
}

void TextFaultsTest::CharactersOutsideTheCodePageBecomeQuestionMarks() {
    QFETCH(bool, pasted);
    QFETCH(QString, input);
    QFETCH(QByteArray, stored);
    ConnectedWindow window;
    TForm1& form = window.Form;
    constexpr int Record = 1;
    SelectRecord(form, Record);
    ClearEditor(form);
    if (pasted) {
        Paste(form, input);
    } else {
        TypeCharacters(form.Resource1Name, input);
    }

    // What the editor shows, not only what it hands on.
    QCOMPARE(form.Resource1Name->toPlainText(), Ru(stored.toStdString()));
    QCOMPARE(form.Resource1Size->text(), QString::number(stored.size()));

    Click(form.Button13);
    Click(form.Button12);
    QList<QByteArray> records = SyntheticRecords();
    records[Record] = StoredBytes(Record, stored);
    QCOMPARE(ReadWholeFile(window.Path), WithRecords(GameFileBytes(A), A, records));
}

GLYPHARY_UI_TEST_MAIN(TextFaultsTest)
#include "text_faults_test.moc"
