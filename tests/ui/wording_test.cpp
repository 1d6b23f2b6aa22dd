// SPDX-License-Identifier: GPL-3.0-or-later
// The window's words after a count: the form of the noun that the number takes, in every counted line.
#include <cstdint>

#include "outcomes.h"
#include "plural.h"
#include "test_support.h"

using namespace glyphary;
using namespace glyphary::testing;

// Compares counted Russian phrases with literals written out in full, so a wrong noun ending, verb
// or participle fails. Two data tables feed their tests row by row: one calls CountOf directly on
// numbers around which the ending changes, the other gets a whole warning from
// ConnectWarningLines. The last test has no table and tries RecordsReadLine with one count for
// each form.
class WordingTest : public QObject {
    Q_OBJECT
private slots:
    void theNumberChoosesTheForm_data();
    void theNumberChoosesTheForm();
    void zeroEndedBlocksWarning_data();
    void zeroEndedBlocksWarning();
    void recordsRead();
};

// The last two digits decide: 11 to 14 take the third form; otherwise a final 1 takes the first, 2
// to 4 the second, and the rest the third. So 1021 reads as 21 does, but 1011 as 11.
void WordingTest::theNumberChoosesTheForm_data() {
    QTest::addColumn<quint64>("count");
    QTest::addColumn<QString>("counted");
    const auto row = [](quint64 count, const char16_t* counted) {
        QTest::addRow("%llu", static_cast<unsigned long long>(count)) << count << QString::fromUtf16(counted);
    };
    row(0, u"0 блоков");
    row(1, u"1 блок");
    row(2, u"2 блока");
    row(4, u"4 блока");
    row(5, u"5 блоков");
    row(11, u"11 блоков");
    row(12, u"12 блоков");
    row(14, u"14 блоков");
    row(20, u"20 блоков");
    row(21, u"21 блок");
    row(22, u"22 блока");
    row(25, u"25 блоков");
    row(31, u"31 блок");
    row(101, u"101 блок");
    row(104, u"104 блока");
    row(111, u"111 блоков");
    row(112, u"112 блоков");
    row(121, u"121 блок");
    row(1011, u"1011 блоков");
    row(1021, u"1021 блок");
    // The largest count ends in 15, hence the third form; narrowed to 32 bits or made signed, it
    // would print other digits.
    row(UINT64_MAX, u"18446744073709551615 блоков");
}

void WordingTest::theNumberChoosesTheForm() {
    QFETCH(quint64, count);
    QFETCH(QString, counted);
    QCOMPARE(CountOf(count, u"блок", u"блока", u"блоков"), counted);
}

void WordingTest::zeroEndedBlocksWarning_data() {
    QTest::addColumn<int>("zeroEnded");
    QTest::addColumn<QString>("warning");
    // The verb before this shared tail is singular just with the first form: 31 and 1 take it,
    // while 111 ends in 11 and is plural.
    const QString after = QStringLiteral(" из 156; возможно, это не распакованный файл A.EXE.");
    QTest::newRow("31") << 31
                        << QStringLiteral("Внимание: нулевым байтом оканчивается только 31 блок") + after;
    QTest::newRow("1") << 1 << QStringLiteral("Внимание: нулевым байтом оканчивается только 1 блок") + after;
    QTest::newRow("22") << 22
                        << QStringLiteral("Внимание: нулевым байтом оканчиваются только 22 блока") + after;
    QTest::newRow("111") << 111
                         << QStringLiteral("Внимание: нулевым байтом оканчиваются только 111 блоков") + after;
    QTest::newRow("0") << 0
                       << QStringLiteral("Внимание: нулевым байтом оканчиваются только 0 блоков") + after;
}

// The warning of a file with too few zero-ended blocks: the verb agrees with the count too.
void WordingTest::zeroEndedBlocksWarning() {
    QFETCH(int, zeroEnded);
    QFETCH(QString, warning);
    ConnectResult result;
    result.Ok = true;
    result.Edition = GameEdition::EditionA;
    result.ZeroEndedBlocks = static_cast<std::uint32_t>(zeroEnded);
    const std::vector<std::string> lines = ConnectWarningLines(result);
    // A failed QCOMPARE leaves the test, so lines[0] is read only when exactly one line came back.
    QCOMPARE(lines.size(), std::size_t{1});
    QCOMPARE(Ru(lines[0]), warning);
}

void WordingTest::recordsRead() {
    QCOMPARE(Ru(RecordsReadLine(156)), QStringLiteral("156 записей считано."));
    QCOMPARE(Ru(RecordsReadLine(1)), QStringLiteral("1 запись считана."));
    QCOMPARE(Ru(RecordsReadLine(102)), QStringLiteral("102 записи считаны."));
}

GLYPHARY_UI_TEST_MAIN(WordingTest)

#include "wording_test.moc"
