// SPDX-License-Identifier: GPL-3.0-or-later
// What a store says in the log about a text the game will not show as meant, held against the record
// as it is in the file.
#include <QTemporaryDir>

#include <set>

#include "block_table.h"
#include "spelling.h"
#include "test_support.h"

using namespace glyphary;
using namespace glyphary::testing;

namespace {

// Record 1 (58 bytes, 57 of text) holds a directive and a parameter marker in the file.
constexpr int Row = 1;
const QByteArray RowText("Ujkl %d \xFB\x0C", 10);
const QString RowShown = QStringLiteral("Ujkl %d <0xFB=12>");

// A shown window connected to a synthetic A.EXE whose record Row holds RowText.
struct FindingsWindow {
    FindingsWindow() {
        QByteArray bytes = GameFileBytes(GameEdition::EditionA);
        QByteArray block(static_cast<qsizetype>(BlockTable[Row].Size), '\0');
        block.replace(0, RowText.size(), RowText);
        bytes.replace(BlockOffset(Row, GameEdition::EditionA), block.size(), block);
        Path = Dir.filePath(QStringLiteral("A.EXE"));
        QFile file(Path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
        }
        file.close();
        PressConnect(Shown, Path);
    }

    QTemporaryDir Dir;
    QString Path;
    ShownWindow Shown;
    TForm1& Form = Shown.Form;
};

const QString RecordPrefix = QStringLiteral("Запись №1: ");

// Knows a fixed list of words, as a dictionary would.
class ListSpeller final : public Speller {
public:
    explicit ListSpeller(const QStringList& words) {
        for (const QString& word : words) {
            Known.insert(QStringToCp1251(word));
        }
    }
    bool Knows(std::string_view word) const override { return Known.find(word) != Known.end(); }
    std::vector<std::string> Suggestions(std::string_view, std::size_t) const override { return {}; }

private:
    std::set<std::string, std::less<>> Known;
};

}  // namespace

class StoreFindingsTest : public QObject {
    Q_OBJECT
private slots:
    void storeSaysWhatTheGameWillNotShow_data();
    void storeSaysWhatTheGameWillNotShow();
    void aSavedStoreIsTheNewOriginal();
    void storeNamesTheUnknownWords_data();
    void storeNamesTheUnknownWords();
};

void StoreFindingsTest::storeSaysWhatTheGameWillNotShow_data() {
    QTest::addColumn<bool>("oldLayout");
    QTest::addColumn<QString>("typed");  // after the editor is cleared; empty keeps the record as shown
    QTest::addColumn<QStringList>("lines");
    const QString noMarker = QStringLiteral(
        "маркеры параметров и строк не совпадают с исходным текстом: 1-й в исходном «<0xFB=12>», "
        "в записанном — нет.");
    QTest::newRow("unchanged") << false << QString() << QStringList();
    QTest::newRow("game codes that fit")
        << false << QStringLiteral("Ujkl %d <0xFB=12> Ghbdtn") << QStringList();
    QTest::newRow("cut to the block")
        << false << RowShown + QString(50, u'z')
        << QStringList{
               QStringLiteral("текст длиннее блока на 3 байта; в блок записаны первые 57 байт, остальное "
                              "отброшено.")};
    QTest::newRow("Russian letters not converted")
        << false << QStringLiteral("Привет %d <0xFB=12>")
        << QStringList{
               QStringLiteral("русские буквы записаны в блок без перевода в коды игры: «П», «р», «и», «в», "
                              "«е», «т» (всего 6); игра не покажет их как русские буквы. Переведите текст "
                              "кнопкой «Rus -> Eng» и запомните блок снова.")};
    QTest::newRow("a letter the old layout has no code for")
        << true << QStringLiteral("Ёж %d <0xFB=12>")
        << QStringList{
               QStringLiteral("русские буквы записаны в блок без перевода в коды игры: «ж» (всего 1); игра "
                              "не покажет их как русские буквы. Переведите текст кнопкой «OldRus -> OldEng» "
                              "и запомните блок снова."),
               QStringLiteral("для буквы «Ё» нет кода в старой раскладке; она записана как есть, и игра её "
                              "не покажет.")};
    QTest::newRow("another directive")
        << false << QStringLiteral("Ujkl %s <0xFB=12>")
        << QStringList{QStringLiteral(
               "директивы printf не совпадают с исходным текстом: 1-я в исходном «%d», в записанном «%s».")};
    QTest::newRow("a stray percent sign")
        << false << QStringLiteral("Ujkl %d <0xFB=12> 50%")
        << QStringList{
               QStringLiteral("знак «%» не начинает директиву printf; сам знак процента пишется «%%».")};
    QTest::newRow("the parameter marker left out")
        << false << QStringLiteral("Ujkl %d") << QStringList{noMarker};
    QTest::newRow("a marker look-alike")
        << false << QStringLiteral("Ujkl %d <0xFB=012>")
        << QStringList{noMarker,
                       QStringLiteral("«<0xFB=012>» похоже на маркер, но маркером не является; записано "
                                      "как 10 обычных символов.")};
}

void StoreFindingsTest::storeSaysWhatTheGameWillNotShow() {
    QFETCH(bool, oldLayout);
    QFETCH(QString, typed);
    QFETCH(QStringList, lines);
    FindingsWindow window;
    TForm1& form = window.Form;
    form.cbTranslit->SetItemIndex(oldLayout ? 1 : 0);
    SelectRecord(form, Row);
    if (!typed.isEmpty()) {
        ClearEditor(form);
        TypeText(form.Resource1Name, typed);
    }
    const qsizetype mark = LogLines(form).size();
    Click(form.Button13);

    QStringList expected;
    for (const QString& line : lines) {
        expected.append(RecordPrefix + line);
    }
    QCOMPARE(LogSince(form, mark), expected);
    // The store went ahead as ever: no question, no error, the next record shown.
    QVERIFY(window.Shown.Prompts.Questions.isEmpty());
    QVERIFY(window.Shown.Prompts.Errors.isEmpty());
    QCOMPARE(form.ListBox1->ItemIndex(), Row + 1);
}

// The original is the record as the file holds it: after a save, what was stored is the original.
void StoreFindingsTest::aSavedStoreIsTheNewOriginal() {
    FindingsWindow window;
    TForm1& form = window.Form;
    SelectRecord(form, Row);
    ClearEditor(form);
    TypeText(form.Resource1Name, QStringLiteral("Ujkl %s"));
    qsizetype mark = LogLines(form).size();
    Click(form.Button13);
    QCOMPARE(LogSince(form, mark).size(), 2);

    // Stored again before a save: still held against the file's text.
    SelectRecord(form, Row);
    ClearEditor(form);
    TypeText(form.Resource1Name, QStringLiteral("Ujkl %s!"));
    mark = LogLines(form).size();
    Click(form.Button13);
    QCOMPARE(LogSince(form, mark).size(), 2);

    Click(form.Button12);
    SelectRecord(form, Row);
    ClearEditor(form);
    TypeText(form.Resource1Name, QStringLiteral("Ujkl %s?"));
    mark = LogLines(form).size();
    Click(form.Button13);
    QCOMPARE(LogSince(form, mark), QStringList());
}

void StoreFindingsTest::storeNamesTheUnknownWords_data() {
    QTest::addColumn<QString>("typed");  // after the editor is cleared; empty keeps the record as shown
    QTest::addColumn<QStringList>("lines");
    // "Привет, превет! Сдесь превет" in the new layout's game codes.
    QTest::newRow("game codes read as Russian letters")
        << QStringLiteral("Ghbdtn, ghtdtn! Cltcm ghtdtn %d <0xFB=12>")
        << QStringList{QStringLiteral("неизвестные слова: «превет», «Сдесь» (всего 2).")};
    QTest::newRow("every word known") << QStringLiteral("Ghbdtn %d <0xFB=12>") << QStringList();
    QTest::newRow("the record's own text") << QString() << QStringList();
    QTest::newRow("after the other findings")
        << QStringLiteral("Привет сдесь %d <0xFB=12>")
        << QStringList{
               QStringLiteral("русские буквы записаны в блок без перевода в коды игры: «П», «р», «и», "
                              "«в», «е», «т», «с», «д», … (всего 11); игра не покажет их как русские "
                              "буквы. Переведите текст кнопкой «Rus -> Eng» и запомните блок снова."),
               QStringLiteral("неизвестные слова: «сдесь» (всего 1).")};
}

// With a speller the store names the words it does not know, as the last of its lines.
void StoreFindingsTest::storeNamesTheUnknownWords() {
    QFETCH(QString, typed);
    QFETCH(QStringList, lines);
    const ListSpeller speller({QStringLiteral("Привет")});
    FindingsWindow window;
    TForm1& form = window.Form;
    form.StoreSpeller = &speller;
    SelectRecord(form, Row);
    if (!typed.isEmpty()) {
        ClearEditor(form);
        TypeText(form.Resource1Name, typed);
    }
    const qsizetype mark = LogLines(form).size();
    Click(form.Button13);

    QStringList expected;
    for (const QString& line : lines) {
        expected.append(RecordPrefix + line);
    }
    QCOMPARE(LogSince(form, mark), expected);
    QCOMPARE(form.ListBox1->ItemIndex(), Row + 1);
}

GLYPHARY_UI_TEST_MAIN(StoreFindingsTest)

#include "store_findings_test.moc"
