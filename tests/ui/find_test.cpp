// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text among the records and going to a record by number, driven by the window's keys.
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "find_dialog.h"
#include "record_search.h"
#include "test_support.h"

using namespace glyphary;
using namespace glyphary::testing;

namespace {

// Rows of the fixture whose texts the searches look for; every other row is the plain "R<row> ...".
constexpr int MarkerRow = 12;   // "x<0x0D>y<0xFB=12>z": a control byte and a parameter pair
constexpr int NewLifeRow = 10;  // "Qbpym": "Жизнь" in the new layout, "Йизнь" in the old
constexpr int OldLifeRow = 20;  // ":bpym": "Жизнь" in the old layout only
// Searched without regard to case, "gold" occurs four times in these rows: at 0 in rows 30, 31 and
// 32, and again at 9 in row 32. The tests of next and previous count on that order.
constexpr int GoldRow = 30;     // "Gold", then "GOLD" and "gold and gold" in the next two rows
constexpr int StoreRow = 41;    // 59 bytes of text at most

// The block has exactly the size the table gives the row, with zeros after the text. The copy
// checks no length, so the text has to fit the row.
testkit::Bytes FixtureBlock(std::size_t row, std::string_view text) {
    testkit::Bytes bytes(BlockTable[row].Size, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

// A shown window connected to an A.EXE of the rows above, active so that its keys reach it.
struct FindWindow {
    // The marker rows are written only into the Records fill. With GameText the blocks stay as
    // SyntheticBlocks made them, so a test can make them again and compare. The file has to be on
    // disk before the connect, and the window active before a key is pressed.
    explicit FindWindow(testkit::BlockFill fill = testkit::BlockFill::Records) {
        std::vector<testkit::Bytes> blocks = testkit::SyntheticBlocks(fill);
        if (fill == testkit::BlockFill::Records) {
            using namespace std::string_view_literals;
            // The escapes end where they should because "y" and "z" are no hex digits. 0x0C is the
            // 12 of the shown "<0xFB=12>".
            blocks[MarkerRow] = FixtureBlock(MarkerRow, "x\x0Dy\xFB\x0Cz"sv);
            blocks[NewLifeRow] = FixtureBlock(NewLifeRow, "Qbpym");
            blocks[OldLifeRow] = FixtureBlock(OldLifeRow, ":bpym");
            blocks[GoldRow] = FixtureBlock(GoldRow, "Gold");
            blocks[GoldRow + 1] = FixtureBlock(GoldRow + 1, "GOLD");
            blocks[GoldRow + 2] = FixtureBlock(GoldRow + 2, "gold and gold");
        }
        // The image starts with the plain records whatever the fill is; placing the blocks then
        // puts the chosen texts over them.
        testkit::Bytes image = testkit::SyntheticExe(GameEdition::EditionA, testkit::BlockFill::Records);
        testkit::PlaceBlocks(image, GameEdition::EditionA, blocks);
        Path = Dir.filePath(QStringLiteral("A.EXE"));
        testkit::WriteFile(Path.toStdString(), image);
        PressConnect(Shown, Path);
        Activate(&Form);
    }

    // A failed QVERIFY would only return from this helper and let the test go on with keys that
    // reach no window, so a failure here ends the program.
    static void Activate(QWidget* window) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window)) {
            qFatal("the window did not become active");
        }
    }

    // A key as the user presses it, into whatever has the focus in the active window.
    static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Keys follow the focus, so the same call can reach the form or a dialog, whichever is
        // active. With no focused widget the active window itself gets the key.
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) {
            target = QApplication::activeWindow();
        }
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    // Null until the dialog has been made as a child of the form, which is how a test can tell
    // that a shortcut opened nothing.
    TFindDialog* FindDialog() const { return Form.findChild<TFindDialog*>(); }
    TGoToDialog* GoToDialog() const { return Form.findChild<TGoToDialog*>(); }

    // Ctrl+F, the text typed, the case chosen, Enter.
    TFindDialog& Find(const QString& text, bool matchCase = false) {
        // The shortcut goes to the active window, so the form or the find dialog must be active
        // when this is called. The dialog returned is a child of the form and lives no longer than
        // this fixture's window.
        Press(Qt::Key_F, Qt::ControlModifier);
        TFindDialog* dialog = FindDialog();
        if (dialog == nullptr) {
            qFatal("Ctrl+F opened no find dialog");
        }
        Activate(dialog);
        // The dialog keeps the text of an earlier search, so it is emptied before typing.
        dialog->TextEdit->clear();
        TypeText(dialog->TextEdit, text);
        dialog->MatchCaseBox->setChecked(matchCase);
        QTest::keyClick(dialog->TextEdit, Qt::Key_Return);
        return *dialog;
    }

    // Takes 0 for the new layout and 1 for the old. The click toggles the option, so a second call
    // on the same window would turn it off again. A test that wants the option off makes no call
    // at all.
    void ShowInRussian(int layout) {
        // The click lands near the left edge, where the check box draws its box; the middle of a
        // wide widget may lie beyond its label.
        QTest::mouseClick(Form.FixBox, Qt::LeftButton, {}, QPoint(8, Form.FixBox->height() / 2));
        if (layout == 1) {
            Form.cbTranslit->setFocus();
            QTest::keyClick(Form.cbTranslit, Qt::Key_Down);
        }
        // The focus leaves the layout's combo box, so that later keys cannot change the layout.
        Form.ListBox1->setFocus();
    }

    // The order of these members matters. Form refers into Shown and so comes after it, and since
    // members are destroyed in reverse, the window is gone before the directory with its file is
    // removed.
    QTemporaryDir Dir;
    QString Path;
    ShownWindow Shown;
    TForm1& Form = Shown.Form;
};

QString Selected(const TForm1& form) {
    return form.Resource1Name->textCursor().selectedText();
}

// Counted in characters of the shown text, not in bytes of the block: a marker such as "<0x0D>"
// takes six.
int SelectionStart(const TForm1& form) {
    return form.Resource1Name->textCursor().selectionStart();
}

// What a record's move leaves in the window, to hold a move against a click.
struct WindowState {
    // The text cursor is left out on purpose of comparison: a find selects its match, and that
    // must not count as a difference from a click.
    int Row;
    QString Editor;
    QString MaxLength;
    QString Length;
    QColor LengthColor;
    QString Captions;
    QString Tags;
    QStringList Log;

    static WindowState Of(const TForm1& form) {
        return {form.ListBox1->ItemIndex(),
                EditorText(form),
                form.Resource1MaxSize->text(),
                form.Resource1Size->text(),
                MeterColor(form),
                form.SpeedButton14->text() + u'|' + form.SpeedButton1->text(),
                QStringLiteral("%1|%2").arg(form.SpeedButton14->Tag).arg(form.SpeedButton1->Tag),
                LogLines(form)};
    }
    // Compares member by member, the whole log included, so a move that writes a line a click does
    // not write is a difference too.
    bool operator==(const WindowState&) const = default;
};

// What QCOMPARE prints of a state.
char* toString(const WindowState& state) {
    // QCOMPARE finds this function by the argument's type and frees the string it returns. The
    // texts go in through one arg call, so a percent sign in the editor's text is not taken for a
    // place to fill. The log is not printed: two states that differ only there, or past the
    // editor's first 40 characters, print alike.
    return QTest::toString(QStringLiteral("row %1, editor \"%2\", max %3, length %4 %5, %6, tags %7")
                               .arg(state.Row)
                               .arg(state.Editor.left(40), state.MaxLength, state.Length,
                                    state.LengthColor.name(), state.Captions, state.Tags));
}

}  // namespace

// A slot whose name ends in _data gives the rows for the slot of the same name. No window is
// shared between slots or rows; each builds its own, so they can run alone or in another order.
class FindTest : public QObject {
    Q_OBJECT

private slots:
    void FindsTheTextAsShown_data();
    void FindsTheTextAsShown();
    void NextAndPreviousWrapAroundTheList();
    void NoMatchIsToldInTheDialogOrTheLog();
    void TheSelectedRecordIsSearchedAsEdited();
    void AStoredTextIsFoundAtTheNextSearch();
    void ShownTextsAreWhatAClickShows_data();
    void ShownTextsAreWhatAClickShows();
    void GoToRecord_data();
    void GoToRecord();
    void MovesEqualAClickOnTheRow();
    void NothingOpensWhileDisconnected();
    void WindowKeysWorkFromTheFindDialog();
    void DialogsAreNamedForScreenReaders();
    void DialogsAreAsWideAsTheirTitles();
    void LetterCaseFoldsAsQtDoes();
};

void FindTest::FindsTheTextAsShown_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("layout");  // -1: the display option off
    QTest::addColumn<int>("row");     // -1: no match
    QTest::addColumn<int>("start");

    // Record 2 spells the marker with plain characters; it shows, and is found, alike.
    QTest::newRow("fixed marker") << QStringLiteral("<0x0D>") << true << -1 << int(LookAlikeRow) << 3;
    // The starts fit together: "*" is at 1, "B" at 2, and the "<" at 3 opens the marker that the
    // row above finds.
    QTest::newRow("zero byte") << QStringLiteral("*B<") << true << -1 << int(LookAlikeRow) << 1;
    // "x" is at 0, "<0x0D>" fills 1 to 6 and "y" is at 7, so the parameter marker starts at 8.
    QTest::newRow("parameter marker") << QStringLiteral("<0xFB=12>") << true << -1 << MarkerRow << 8;
    QTest::newRow("game codes") << QStringLiteral("Qbpym") << true << -1 << NewLifeRow << 0;
    // With the option off the records show game codes, and Russian letters are compared with
    // those.
    QTest::newRow("Russian finds no game codes") << QStringLiteral("Жизнь") << false << -1 << -1 << 0;
    QTest::newRow("Russian, new layout") << QStringLiteral("жизнь") << false << 0 << NewLifeRow << 0;
    QTest::newRow("Russian, old layout") << QStringLiteral("жизнь") << false << 1 << OldLifeRow << 0;
    // The old layout shows "Qbpym" with another first letter, so the row that is "Жизнь" in the
    // new layout is found here under a different word.
    QTest::newRow("Russian, old layout, other letter")
        << QStringLiteral("Йизнь") << true << 1 << NewLifeRow << 0;
    QTest::newRow("any case") << QStringLiteral("gOLD") << false << -1 << GoldRow << 0;
    // With case kept, "Gold" in row 30 is passed over and the next row matches.
    QTest::newRow("case kept") << QStringLiteral("GOLD") << true << -1 << GoldRow + 1 << 0;
    // The three gold rows hold "Gold", "GOLD" and "gold", none of them spelt this way.
    QTest::newRow("case kept, none") << QStringLiteral("gOLD") << true << -1 << -1 << 0;
    // No record can hold this character, so the search has to end without a match instead of
    // matching something put in its place.
    QTest::newRow("no such character in the code page") << QStringLiteral("中") << false << -1 << -1 << 0;
}

void FindTest::FindsTheTextAsShown() {
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(int, layout);
    QFETCH(int, row);
    QFETCH(int, start);

    FindWindow window;
    if (layout >= 0) {
        window.ShowInRussian(layout);
    }
    const TFindDialog& dialog = window.Find(text, matchCase);
    if (row < 0) {
        // Row 0 is the one selected on connecting; a failed search leaves it selected and marks no
        // text in the editor.
        QCOMPARE(window.Form.ListBox1->ItemIndex(), 0);
        QCOMPARE(Selected(window.Form), QString());
        QCOMPARE(dialog.Status(), QStringLiteral("Текст «%1» не найден.").arg(text));
        return;
    }
    QCOMPARE(window.Form.ListBox1->ItemIndex(), row);
    QCOMPARE(SelectionStart(window.Form), start);
    // The selection has the record's own spelling, not the typed one: "жизнь" selects "Жизнь".
    // Hence both sides are lowered.
    QCOMPARE(Selected(window.Form).toLower(), text.toLower());
    QCOMPARE(dialog.Status(), QStringLiteral("Найдено: запись №%1.").arg(row));
}

void FindTest::NextAndPreviousWrapAroundTheList() {
    FindWindow window;
    TForm1& form = window.Form;
    TFindDialog& dialog = window.Find(QStringLiteral("gold"));
    // A check that fails returns from the lambda only. The test is reported as failed, but the
    // steps after it still run.
    const auto at = [&](int row, int start, const QString& status) {
        QCOMPARE(form.ListBox1->ItemIndex(), row);
        QCOMPARE(SelectionStart(form), start);
        QCOMPARE(Selected(form).toLower(), QStringLiteral("gold"));
        QCOMPARE(dialog.Status(), status);
    };
    const QString wrappedToFirst = QStringLiteral(" Поиск продолжен с начала списка.");
    const QString wrappedToLast = QStringLiteral(" Поиск продолжен с конца списка.");
    at(GoldRow, 0, QStringLiteral("Найдено: запись №30."));

    // F3 in the dialog, which stays in front.
    FindWindow::Press(Qt::Key_F3);
    at(GoldRow + 1, 0, QStringLiteral("Найдено: запись №31."));
    QTest::mouseClick(dialog.NextButton, Qt::LeftButton);
    at(GoldRow + 2, 0, QStringLiteral("Найдено: запись №32."));
    FindWindow::Press(Qt::Key_F3);
    // In "gold and gold" the second match starts at 9, so the next match can be in the same
    // record, and the status names that record again.
    at(GoldRow + 2, 9, QStringLiteral("Найдено: запись №32."));
    FindWindow::Press(Qt::Key_F3);
    // Nothing matches after row 32, so the search goes on from the top and the status says so.
    at(GoldRow, 0, QStringLiteral("Найдено: запись №30.") + wrappedToFirst);
    FindWindow::Press(Qt::Key_F3, Qt::ShiftModifier);
    // Going back from the first match wraps the other way, to the last match of the last matching
    // record, not to its first.
    at(GoldRow + 2, 9, QStringLiteral("Найдено: запись №32.") + wrappedToLast);

    // F3 and Shift+F3 in the window, the dialog closed.
    QTest::keyClick(dialog.TextEdit, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    FindWindow::Activate(&form);
    // The search text outlives the closed dialog. Going back from 9 in row 32 gives 0 in the same
    // row, and two more presses pass row 31 and reach row 30.
    FindWindow::Press(Qt::Key_F3, Qt::ShiftModifier);
    at(GoldRow + 2, 0, QStringLiteral("Найдено: запись №32."));
    FindWindow::Press(Qt::Key_F3, Qt::ShiftModifier);
    FindWindow::Press(Qt::Key_F3, Qt::ShiftModifier);
    at(GoldRow, 0, QStringLiteral("Найдено: запись №30."));
    FindWindow::Press(Qt::Key_F3);
    at(GoldRow + 1, 0, QStringLiteral("Найдено: запись №31."));
    QVERIFY(!dialog.isVisible());
    // Matches found are told in the dialog's status even while it is hidden; the log gets nothing
    // for them.
    QCOMPARE(LogLines(form), ConnectLines());
}

void FindTest::NoMatchIsToldInTheDialogOrTheLog() {
    FindWindow window;
    TForm1& form = window.Form;
    SelectRecord(form, 5);
    TFindDialog& dialog = window.Find(QStringLiteral("серебро"));
    const QString notFound = QStringLiteral("Текст «серебро» не найден.");
    QCOMPARE(dialog.Status(), notFound);
    QCOMPARE(form.ListBox1->ItemIndex(), 5);
    QCOMPARE(EditorText(form), ShownText(5));
    // While the dialog is open the outcome is shown there and must not be in the log as well.
    QCOMPARE(LogLines(form), ConnectLines());

    // With the dialog closed the outcome goes to the log, once a press.
    dialog.reject();
    FindWindow::Activate(&form);
    FindWindow::Press(Qt::Key_F3);
    FindWindow::Press(Qt::Key_F3, Qt::ShiftModifier);
    // One line for the forward search and one for the backward, with no merging of equal lines.
    QCOMPARE(LogSince(form, ConnectLines().size()), QStringList({notFound, notFound}));
    QCOMPARE(form.ListBox1->ItemIndex(), 5);
}

void FindTest::TheSelectedRecordIsSearchedAsEdited() {
    FindWindow window;
    TForm1& form = window.Form;
    // Unstored: the text typed at the start of record 0.
    form.Resource1Name->setFocus();
    QTest::keyClick(form.Resource1Name, Qt::Key_Home, Qt::ControlModifier);
    TypeText(form.Resource1Name, QStringLiteral("gold "));
    const QString edited = EditorText(form);
    // Typing leaves the cursor after "gold ". It goes back to the start so that the match lies at
    // the cursor and not behind it.
    QTest::keyClick(form.Resource1Name, Qt::Key_Home, Qt::ControlModifier);

    window.Find(QStringLiteral("GOLD"));
    QCOMPARE(form.ListBox1->ItemIndex(), 0);
    QCOMPARE(SelectionStart(form), 0);
    // A match in the selected record must only move the selection: loading the record again would
    // lose the unstored text.
    QCOMPARE(EditorText(form), edited);

    // A match elsewhere moves as a click does: the unstored edit gives way.
    FindWindow::Press(Qt::Key_F3);
    QCOMPARE(form.ListBox1->ItemIndex(), GoldRow);
    SelectRecord(form, 0);
    // Coming back shows the record without the typed "gold ", which was never stored.
    QCOMPARE(EditorText(form), ShownText(0));
}

void FindTest::AStoredTextIsFoundAtTheNextSearch() {
    FindWindow window;
    TForm1& form = window.Form;
    window.Find(QStringLiteral("gold"));
    QCOMPARE(form.ListBox1->ItemIndex(), GoldRow);

    FindWindow::Activate(&form);
    SelectRecord(form, StoreRow);
    ClearEditor(form);
    TypeText(form.Resource1Name, QStringLiteral("more gold"));
    Click(form.Button13);
    // Storing moves the selection on to the next row, so the search below starts from row 42.
    QCOMPARE(form.ListBox1->ItemIndex(), StoreRow + 1);

    FindWindow::Activate(&form);
    // Backwards from row 42 the stored record comes first; forwards the search would wrap and stop
    // at row 30. The text "gold" is still the one typed before the store, and its match follows
    // "more ", at 5.
    FindWindow::Press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(form.ListBox1->ItemIndex(), StoreRow);
    QCOMPARE(SelectionStart(form), 5);
}

void FindTest::ShownTextsAreWhatAClickShows_data() {
    QTest::addColumn<int>("layout");
    QTest::newRow("game codes") << -1;
    QTest::newRow("new layout") << 0;
    QTest::newRow("old layout") << 1;
}

void FindTest::ShownTextsAreWhatAClickShows() {
    QFETCH(int, layout);
    // Game text: line breaks, parameter pairs and fixed markers in every record.
    FindWindow window(testkit::BlockFill::GameText);
    TForm1& form = window.Form;
    if (layout >= 0) {
        window.ShowInRussian(layout);
    }
    // No layout stands for the option being off, in which case the game codes are shown as they
    // are.
    const Layout* russian = layout < 0 ? nullptr : layout == 0 ? &NewLayout : &OldLayout;
    const std::vector<testkit::Bytes> blocks = testkit::SyntheticBlocks(testkit::BlockFill::GameText);
    for (int row = 0; row < form.ListBox1->count(); ++row) {
        SelectRecord(form, row);
        // The block points into this local copy, which has to live until the comparison is done.
        testkit::Bytes bytes = blocks[static_cast<std::size_t>(row)];
        const TextBlock block{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
        QCOMPARE(EditorText(form), Ru(ShownRecordText(block, russian)));
    }
}

void FindTest::GoToRecord_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");  // empty: accepted
    const QString range = QStringLiteral("номера записей от 0 до 155.");
    QTest::newRow("first") << QStringLiteral("0") << QString();
    QTest::newRow("middle, spaces around") << QStringLiteral(" 42 ") << QString();
    QTest::newRow("last") << QStringLiteral("155") << QString();
    QTest::newRow("one past the last")
        << QStringLiteral("156") << QStringLiteral("Записи №156 нет: ") + range;
    // A negative number is still a number, so it is refused as a missing record and not as text
    // that cannot be read.
    QTest::newRow("negative") << QStringLiteral("-1") << QStringLiteral("Записи №-1 нет: ") + range;
    QTest::newRow("no number") << QStringLiteral("abc") << QStringLiteral("Введите номер записи: ") + range;
    QTest::newRow("empty") << QString() << QStringLiteral("Введите номер записи: ") + range;
}

void FindTest::GoToRecord() {
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    FindWindow window;
    TForm1& form = window.Form;
    SelectRecord(form, 7);
    FindWindow::Press(Qt::Key_G, Qt::ControlModifier);
    TGoToDialog* dialog = window.GoToDialog();
    QVERIFY(dialog != nullptr);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->NumberEdit->text(), QStringLiteral("7"));
    // The current number comes up selected, so that typing replaces it.
    QCOMPARE(dialog->NumberEdit->selectedText(), QStringLiteral("7"));

    dialog->NumberEdit->clear();
    TypeText(dialog->NumberEdit, typed);
    QTest::keyClick(dialog->NumberEdit, Qt::Key_Return);
    if (refusal.isEmpty()) {
        QVERIFY(!dialog->isVisible());
        // Trimmed here because the dialog accepts spaces around the number: " 42 " goes to row 42.
        const int row = typed.trimmed().toInt();
        QCOMPARE(form.ListBox1->ItemIndex(), row);
        QCOMPARE(EditorText(form), ShownText(static_cast<std::size_t>(row)));
        QCOMPARE(form.Resource1MaxSize->text(),
                 QString::number(BlockTable[static_cast<std::size_t>(row)].Size - 1));
        // The focus returns to the list only once the form is active again, which may take some
        // turns of the event loop, so the check waits.
        QTRY_COMPARE(QApplication::focusWidget(), form.ListBox1);
        return;
    }
    // A refusal keeps the dialog open with its reason, and the record, the editor and the log stay
    // as they were.
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->Status(), refusal);
    QCOMPARE(form.ListBox1->ItemIndex(), 7);
    QCOMPARE(EditorText(form), ShownText(7));
    QCOMPARE(LogLines(form), ConnectLines());

    // Cancelling leaves the record where it is.
    QTest::keyClick(dialog->NumberEdit, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(form.ListBox1->ItemIndex(), 7);
}

void FindTest::MovesEqualAClickOnTheRow() {
    FindWindow window;
    TForm1& form = window.Form;
    window.ShowInRussian(1);

    // Go to: an unstored edit of record 0 is dropped, the target shown as a click shows it.
    TypeText(form.Resource1Name, QStringLiteral("правка"));
    FindWindow::Press(Qt::Key_G, Qt::ControlModifier);
    TGoToDialog* dialog = window.GoToDialog();
    QVERIFY(dialog != nullptr);
    dialog->NumberEdit->setText(QStringLiteral("25"));
    QTest::mouseClick(dialog->GoButton, Qt::LeftButton);
    // The state is taken before any click, since the clicks below change the window.
    const WindowState moved = WindowState::Of(form);
    // Selecting the row that is already selected does nothing, so the test leaves row 25 and comes
    // back to compare with a real move.
    SelectRecord(form, 0);
    QVERIFY(!EditorText(form).contains(QStringLiteral("правка")));
    SelectRecord(form, 25);
    QCOMPARE(moved, WindowState::Of(form));

    // Find: a match in another record, in Russian letters of the old layout.
    window.Find(QStringLiteral("Жизнь"));
    const WindowState found = WindowState::Of(form);
    QCOMPARE(found.Row, OldLifeRow);
    FindWindow::Activate(&form);
    SelectRecord(form, 0);
    SelectRecord(form, OldLifeRow);
    QCOMPARE(found, WindowState::Of(form));

    // Going to the selected record is a click on the selected row: nothing happens.
    TypeText(form.Resource1Name, QStringLiteral("правка"));
    const WindowState edited = WindowState::Of(form);
    FindWindow::Press(Qt::Key_G, Qt::ControlModifier);
    // The dialog opens with the selected row's number in it, so Enter alone asks for the row the
    // window is on. Loading it again would drop the typed text, which the comparison would show.
    QTest::keyClick(dialog->NumberEdit, Qt::Key_Return);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(WindowState::Of(form), edited);
}

void FindTest::NothingOpensWhileDisconnected() {
    ShownWindow window;
    FindWindow::Activate(&window.Form);
    for (const QKeyCombination key :
         {Qt::CTRL | Qt::Key_F, Qt::CTRL | Qt::Key_G, QKeyCombination(Qt::Key_F3), Qt::SHIFT | Qt::Key_F3}) {
        FindWindow::Press(key.key(), key.keyboardModifiers());
    }
    // The shortcuts must not even create a dialog, hidden or not, and F3 with no search before it
    // must not write to the log.
    QVERIFY(window.Form.findChild<QDialog*>() == nullptr);
    QCOMPARE(LogLines(window.Form), QStringList());

    // A dialog left open over a disconnect searches nothing.
    FindWindow connected;
    TFindDialog& dialog = connected.Find(QStringLiteral("gold"));
    FindWindow::Activate(&connected.Form);
    Click(connected.Form.Button2);
    QTest::mouseClick(dialog.NextButton, Qt::LeftButton);
    // The dialog is still open, so it tells the refusal itself and the log ends with the lines of
    // the disconnect.
    QCOMPARE(dialog.Status(), QStringLiteral("Файл не подключён: искать негде."));
    QCOMPARE(LogLines(connected.Form), ConnectLines() + DisconnectLines());
}

// The find dialog stays in front while searching, so the window's keys work from it; the go-to
// dialog is modal and holds them back until it closes.
void FindTest::WindowKeysWorkFromTheFindDialog() {
    FindWindow window;
    TForm1& form = window.Form;
    TFindDialog& dialog = window.Find(QStringLiteral("gold"));
    // The user brings the dialog to the front.
    dialog.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &dialog);
    QCOMPARE(form.ListBox1->ItemIndex(), GoldRow);

    // The focus is moved off the text field first, so that the check below shows Ctrl+F bringing
    // it back.
    dialog.MatchCaseBox->setFocus();
    QTest::keyClick(dialog.MatchCaseBox, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), dialog.TextEdit);
    QCOMPARE(dialog.TextEdit->selectedText(), QStringLiteral("gold"));
    QTest::keyClick(dialog.TextEdit, Qt::Key_F3, Qt::ShiftModifier);
    // The current match is the first one, so going back wraps to row 32.
    QCOMPARE(form.ListBox1->ItemIndex(), GoldRow + 2);

    QTest::keyClick(dialog.TextEdit, Qt::Key_G, Qt::ControlModifier);
    TGoToDialog* goTo = window.GoToDialog();
    QVERIFY(goTo != nullptr);
    QVERIFY(goTo->isVisible());
    QCOMPARE(goTo->NumberEdit->text(), QString::number(GoldRow + 2));
    QTest::keyClick(goTo->NumberEdit, Qt::Key_F3);
    QTest::keyClick(goTo->NumberEdit, Qt::Key_F, Qt::ControlModifier);
    // Had F3 come through, the search would have wrapped from the last match to row 30.
    QCOMPARE(form.ListBox1->ItemIndex(), GoldRow + 2);
    QVERIFY(goTo->isVisible());
    goTo->NumberEdit->setText(QStringLiteral("40"));
    QTest::keyClick(goTo->NumberEdit, Qt::Key_Return);
    QVERIFY(!goTo->isVisible());
    QCOMPARE(form.ListBox1->ItemIndex(), 40);
    QCOMPARE(LogLines(form), ConnectLines());
}

void FindTest::DialogsAreNamedForScreenReaders() {
    FindWindow window;
    window.Find(QStringLiteral("gold"));
    // The go-to shortcut is sent to the form, and the find dialog stays open, so both dialogs
    // exist for the loop.
    FindWindow::Activate(&window.Form);
    FindWindow::Press(Qt::Key_G, Qt::ControlModifier);
    for (QDialog* dialog :
         {static_cast<QDialog*>(window.FindDialog()), static_cast<QDialog*>(window.GoToDialog())}) {
        QVERIFY(dialog != nullptr);
        QVERIFY(!QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name).isEmpty());
        for (QWidget* control : dialog->findChildren<QWidget*>()) {
            // Only the fields and buttons a user operates need a name here; other child widgets,
            // such as labels, are passed over.
            if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractButton*>(control)) {
                QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control);
                QVERIFY2(!spoken->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
            }
        }
    }
}

// The window system shows a dialog's title with the application's name after it; a frame narrower
// than that and its buttons cuts the title.
void FindTest::DialogsAreAsWideAsTheirTitles() {
    FindWindow window;
    window.Find(QStringLiteral("gold"));
    FindWindow::Activate(&window.Form);
    FindWindow::Press(Qt::Key_G, Qt::ControlModifier);
    for (QDialog* dialog :
         {static_cast<QDialog*>(window.FindDialog()), static_cast<QDialog*>(window.GoToDialog())}) {
        QVERIFY(dialog != nullptr);
        // Measured in bold, as a title bar may draw its title so; a bold text usually needs more
        // room than the dialog's plain font.
        QFont bold = dialog->font();
        bold.setBold(true);
        const QString shown =
            dialog->windowTitle() + QStringLiteral(" — ") + QApplication::applicationDisplayName();
        // Makes sure that the measured title includes the connected file's name. Without it the
        // title would be shorter and the width check would pass too easily.
        QVERIFY2(shown.contains(QStringLiteral("{A.EXE}")), qPrintable(shown));
        // Room for the buttons of the title bar, 48 pixels in all.
        const int buttons = 3 * 16;
        QVERIFY2(dialog->width() >= QFontMetrics(bold).horizontalAdvance(shown) + buttons,
                 qPrintable(dialog->objectName()));
    }
}

void FindTest::LetterCaseFoldsAsQtDoes() {
    // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        // Each byte goes to a QString, is lowered by Qt and comes back as a byte. For example
        // 0xC6, "Ж" in code page 1251, becomes "ж", 0xE6, and FoldLetterCase has to give the same.
        const QString ch = Cp1251ToQString(std::string(1, static_cast<char>(byte)));
        const std::string small = QStringToCp1251(ch.toLower());
        // The char goes through an unsigned byte first: where char is signed, 0xE6 would otherwise
        // widen to -26 and not to 230.
        QCOMPARE(static_cast<int>(FoldLetterCase(byte)),
                 static_cast<int>(static_cast<std::uint8_t>(small[0])));
    }
}

GLYPHARY_UI_TEST_MAIN(FindTest)
#include "find_test.moc"
