// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its start, layout, connection and disconnection, closing, and errors inside handlers.
#include <algorithm>
#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include "test_support.h"

using namespace glyphary;
using namespace glyphary::testing;

namespace {

// Where `control` stands in its parent's client area.
QRect ClientGeometry(const QWidget* control) {
    // A child's geometry counts from the outer corner of its parent, frame included. With a frame
    // of 2 pixels a control at (5, 7) is reported at (3, 5). If the parent is not a QFrame, or
    // there is none, nothing is subtracted.
    const auto* frame = qobject_cast<const QFrame*>(control->parentWidget());
    const QPoint origin = frame != nullptr ? frame->contentsRect().topLeft() : QPoint();
    return control->geometry().translated(-origin);
}

}  // namespace

// Each test makes its own Window, whose Prompts take the place of the dialogs: Answers holds the
// file names to give, in order, Asked collects the settings each dialog was opened with, and
// Errors collects the error boxes. A dialog with no answer left counts as cancelled. Tests that
// look at focus or placement also show the form.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void FreshStartShowsEmptyWindow();
    void ControlsKeepTheirNamesFontsAndHints();
    void DesignedLayoutWhenRestored();
    void MaximisedToolPanelKeepsBottomGroupAtBottom();
    void TabOrderAndFocus();
    void ConnectLoadsTheEdition_data();
    void ConnectLoadsTheEdition();
    void CancelledDialogChangesNothing();
    void FailedOpenStaysDisconnected();
    void ShortFileReportsZeroFilledRecords();
    void DisconnectKeepsTitleAndLengths();
    void ClosingWhileConnectedDisconnectsWithoutSaving();
    void ClosingWhileDisconnectedLogsNothing();
    void ErrorInsideHandlerShowsBoxAndWindowGoesOn_data();
    void ErrorInsideHandlerShowsBoxAndWindowGoesOn();
    void DoubleClickSelectsWholeText();
};

void MainWindowTest::FreshStartShowsEmptyWindow() {
    Window window;
    TForm1& form = window.Form;
    // Set up before the window is shown, to catch a start that reports the preset layout as if the
    // user had picked it.
    QSignalSpy layoutPicks(form.cbTranslit, &QComboBox::activated);
    QCOMPARE(Form1, &form);

    // The title already names A.EXE with no file connected; it does not tell whether there is a
    // connection.
    QCOMPARE(form.windowTitle(), QStringLiteral("TES: Arena. {A.EXE} Glyphary"));
    QCOMPARE(Application()->Title(), TitleA);
    QCOMPARE(QApplication::applicationDisplayName(), form.windowTitle());
    QCOMPARE(form.Button2->text(), ConnectCaption);
    QCOMPARE(form.FixBox->text(), QStringLiteral("показывать в русской раскладке"));
    QVERIFY(!form.FixBox->isChecked());
    QCOMPARE(form.cbTranslit->count(), 2);
    QCOMPARE(form.cbTranslit->itemText(1), QStringLiteral("Старая раскладка"));
    QCOMPARE(form.cbTranslit->currentText(), QStringLiteral("Новая раскладка"));
    QCOMPARE(form.SpeedButton14->text(), QStringLiteral("Rus -> Eng"));
    QCOMPARE(form.Button13->text(), QStringLiteral("Store block..."));
    QCOMPARE(form.Button12->text(), QStringLiteral("Save all..."));
    QCOMPARE(form.SpeedButton1->text(), QStringLiteral("OldRus -> OldEng"));
    QCOMPARE(form.Label1->text(), QStringLiteral("макс. длина"));
    QCOMPARE(form.Label2->text(), QStringLiteral("длина блока"));
    // Button2's tag is 0 while disconnected and 1 while connected, and the other tests read the
    // state of the connection from it.
    QCOMPARE(form.Button2->Tag + form.SpeedButton14->Tag + form.SpeedButton1->Tag, 0);

    form.show();
    // QApplication::focusWidget is null until a window of the program is active, so the focus can
    // be checked only after this wait.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(form.windowState().testFlag(Qt::WindowMaximized));
    QCOMPARE(QApplication::focusWidget(), form.Button2);

    // Nothing of another handler has run: no record, no count, no dialog.
    QCOMPARE(form.ListBox1->count(), 0);
    QVERIFY(form.Resource1Name->toPlainText().isEmpty());
    QVERIFY(form.Log->toPlainText().isEmpty());
    QVERIFY(form.Resource1Size->text().isEmpty());
    QVERIFY(form.Resource1MaxSize->text().isEmpty());
    QVERIFY(window.Prompts.Asked.isEmpty());
    QCOMPARE(layoutPicks.count(), 0);

    // Clicking into the empty list runs nothing either.
    Click(form.ListBox1->viewport());
    QVERIFY(form.Resource1Size->text().isEmpty());
}

void MainWindowTest::ControlsKeepTheirNamesFontsAndHints() {
    Window window;
    TForm1& form = window.Form;
    for (const char* name : {"Panel1", "Button2", "FixBox", "Bevel1", "Log", "ListBox1", "Panel4",
                             "SpeedButton14", "Button13", "Button12", "Label1", "Label2", "Resource1MaxSize",
                             "Resource1Size", "Resource1Name", "SpeedButton1", "cbTranslit"}) {
        // The lookup goes by object name. The message names the control that is missing, as the
        // loop itself would not tell.
        QVERIFY2(form.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
    }

    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.Button2->font().pixelSize(), 11);
    for (const QWidget* courier :
         {static_cast<QWidget*>(form.Resource1Name), static_cast<QWidget*>(form.Resource1Size),
          static_cast<QWidget*>(form.Resource1MaxSize)}) {
        QVERIFY(courier->font().bold());
        QCOMPARE(courier->font().pixelSize(), 13);
        // Courier New where it is installed, else the first installed of its stand-ins.
        const QString family = courier->font().family();
        QVERIFY2(family == QStringLiteral("Courier New") ||
                     (!QFontDatabase::hasFamily(QStringLiteral("Courier New")) &&
                      QFontDatabase::hasFamily(family)),
                 qPrintable(family));
        // QFontInfo describes the font that is really used, not the one asked for, so a family
        // name that resolves to a proportional font fails here.
        QVERIFY(QFontInfo(courier->font()).fixedPitch());
    }
    const QString windowFamily = form.font().family();
    // Unlike the fixed font, the window's own family may keep its designed name even where it is
    // not installed.
    QVERIFY2(windowFamily == QStringLiteral("MS Sans Serif") || QFontDatabase::hasFamily(windowFamily),
             qPrintable(windowFamily));
    QCOMPARE(form.palette().color(QPalette::Window), ColorOf(TColor::clBtnFace));
    QCOMPARE(form.ListBox1->palette().color(QPalette::Base), ColorOf(TColor::clMenu));
    QCOMPARE(form.Resource1Name->palette().color(QPalette::Base), ColorOf(TColor::clMenu));
    QCOMPARE(form.Log->palette().color(QPalette::Base), ColorOf(TColor::clMenu));
    QCOMPARE(form.Resource1Name->palette().color(QPalette::Text), ColorOf(TColor::clWindowText));
    QVERIFY(form.Log->isReadOnly());
    QCOMPARE(form.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!form.cbTranslit->isEditable());

    const QString translitHint = QStringLiteral("Транслитерация текста");
    const QHash<QWidget*, QString> hints = {
        {form.SpeedButton14, translitHint},
        {form.SpeedButton1, translitHint},
        {form.Button13, QStringLiteral("Запомнить отредактированный блок")},
        {form.Button12, QStringLiteral("Сохранить весь массив в открытый файл")},
    };
    for (QWidget* control : form.findChildren<QWidget*>()) {
        // For a control outside the table value() gives an empty string, so the loop also fails on
        // a hint that appears on any other child widget.
        QCOMPARE(control->toolTip(), hints.value(control));
    }
    for (QToolButton* speed : {form.SpeedButton14, form.Button13, form.Button12, form.SpeedButton1}) {
        // Buttons that take no focus leave the cursor and selection in the editor when clicked,
        // and they stay out of the Tab order that TabOrderAndFocus checks.
        QCOMPARE(speed->focusPolicy(), Qt::NoFocus);
        QVERIFY(!speed->isCheckable());
        // Captions such as "Rus -> Eng" must not contain an ampersand that Qt would turn into an
        // Alt shortcut.
        QVERIFY(QKeySequence::mnemonic(speed->text()).isEmpty());
    }

    const QIcon icon = form.windowIcon();
    QVERIFY(!icon.isNull());
    // With an empty icon value(0) gives an invalid size and the comparison fails, where indexing
    // an empty list would stop the program.
    QCOMPARE(icon.availableSizes().value(0), QSize(32, 32));
    // Equal cache keys mean that the application uses the very same icon, not just one that looks
    // alike.
    QCOMPARE(QApplication::windowIcon().cacheKey(), icon.cacheKey());
}

void MainWindowTest::DesignedLayoutWhenRestored() {
    // A platform without a window manager has no use for size hints and is never handed them.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("propagateSizeHints")));
    Window window;
    TForm1& form = window.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The form starts maximised, so its designed size shows only after it is restored. The new
    // size arrives with later events, hence the QTRY check.
    form.showNormal();
    QTRY_COMPARE(form.size(), QSize(643, 477));
    QCOMPARE(form.pos(), QPoint(282, 133));
    // The window manager learns that the border may only be dragged in steps too large to take.
    QCOMPARE(form.baseSize(), QSize(643, 477));
    // Sizes go in steps from the base size, so the next width after 643 would be 10643.
    QCOMPARE(form.sizeIncrement(), QSize(10000, 10000));
    // Only under xcb are the hints also read back from the native window; elsewhere the check ends
    // at the widget.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QCOMPARE(form.windowHandle()->baseSize(), QSize(643, 477));
        QCOMPARE(form.windowHandle()->sizeIncrement(), QSize(10000, 10000));
    }

    // Positions count from the inside of the parent's frame. The parts must add up to the form:
    // 200 + 338 + 105 = 643 across and 52 + 336 + 89 = 477 down, where 52 is the top panel's 49
    // plus the bevel's 3. If one size changes, its neighbours have to change with it.
    const QList<std::pair<QWidget*, QRect>> designed = {
        {form.Panel1, {0, 0, 643, 49}},
        {form.Button2, {4, 4, 200, 41}},
        {form.FixBox, {228, 4, 193, 15}},
        {form.cbTranslit, {228, 21, 189, 21}},
        {form.Bevel1, {0, 49, 643, 3}},
        {form.ListBox1, {0, 52, 200, 336}},
        {form.Resource1Name, {200, 52, 338, 336}},
        {form.Panel4, {538, 52, 105, 336}},
        {form.Log, {0, 388, 643, 89}},
        {form.SpeedButton14, {3, 5, 95, 25}},
        {form.Button13, {3, 31, 95, 25}},
        {form.Button12, {3, 57, 95, 25}},
        {form.SpeedButton1, {3, 225, 95, 25}},
        {form.Label2, {3, 251, 95, 13}},
        {form.Resource1Size, {3, 264, 95, 24}},
        {form.Label1, {2, 291, 95, 13}},
        {form.Resource1MaxSize, {3, 304, 95, 24}},
    };
    for (const auto& [control, rect] : designed) {
        QVERIFY2(ClientGeometry(control) == rect, qPrintable(control->objectName()));
    }
    // Panel4 is 105 by 336 outside, so its frame takes 4 pixels in each direction. The places of
    // the controls in it rest on that.
    QCOMPARE(form.Panel4->contentsRect().size(), QSize(101, 332));
}

void MainWindowTest::MaximisedToolPanelKeepsBottomGroupAtBottom() {
    Window window;
    TForm1& form = window.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Being exposed does not mean being maximised yet, so the size is polled until the window
    // fills the available screen.
    QTRY_COMPARE(form.frameGeometry().size(), form.screen()->availableGeometry().size());

    const int clientHeight = form.Panel4->contentsRect().height();
    // 52 is the height of what stands above the panel and 89 that of the log below it; the editor
    // gets the width that the list's 200 and the panel's 105 leave.
    QCOMPARE(form.Panel4->height(), form.height() - 52 - 89);
    QCOMPARE(form.Log->y(), form.height() - 89);
    QCOMPARE(form.Panel4->x(), form.width() - 105);
    QCOMPARE(form.Resource1Name->width(), form.width() - 200 - 105);
    // The distance from each control's lower edge to the panel's inner bottom, as in the designed
    // layout. SpeedButton1 ends at 225 + 25 = 250 of 332 there, which leaves 82. The gaps must
    // stay the same at any height.
    const QList<std::pair<QWidget*, int>> bottomGaps = {
        {form.SpeedButton1, 82}, {form.Label2, 68},          {form.Resource1Size, 44},
        {form.Label1, 28},       {form.Resource1MaxSize, 4},
    };
    for (const auto& [control, gap] : bottomGaps) {
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height, so
        // 1 is added to get the edge.
        QVERIFY2(clientHeight - (ClientGeometry(control).bottom() + 1) == gap,
                 qPrintable(control->objectName()));
    }
    // The upper group stays where it was designed, so the extra height goes between the two
    // groups.
    QCOMPARE(ClientGeometry(form.SpeedButton14), QRect(3, 5, 95, 25));
    QCOMPARE(ClientGeometry(form.Button12), QRect(3, 57, 95, 25));
}

void MainWindowTest::TabOrderAndFocus() {
    Window window;
    TForm1& form = window.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Button2);
    // The order ends where it began, so the loop also shows that Tab wraps round. The log and the
    // tool buttons are not in it.
    const QList<QWidget*> order = {form.FixBox, form.cbTranslit, form.ListBox1, form.Resource1Name,
                                   form.Button2};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Enter and Space press the focused connection button.
    QTest::keyClick(form.Button2, Qt::Key_Return);
    QTest::keyClick(form.Button2, Qt::Key_Space);
    // No answers were prepared, so both dialogs are cancelled, the form stays disconnected, and
    // each key press opens one more.
    QCOMPARE(window.Prompts.Asked.size(), 2);
}

void MainWindowTest::ConnectLoadsTheEdition_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("title");
    QTest::newRow("A.EXE") << "A.EXE" << int(GameEdition::EditionA) << "TES: Arena. {A.EXE} Glyphary";
    QTest::newRow("ACD.EXE") << "ACD.EXE" << int(GameEdition::EditionAcd) << "TES: Arena. {ACD.EXE} Glyphary";
    // The edition is recognised whatever the case of the file name, and the title shows the name
    // in capitals all the same.
    QTest::newRow("acd.exe") << "acd.exe" << int(GameEdition::EditionAcd) << "TES: Arena. {ACD.EXE} Glyphary";
}

void MainWindowTest::ConnectLoadsTheEdition() {
    QFETCH(QString, fileName);
    QFETCH(int, edition);
    QFETCH(QString, title);
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, fileName, static_cast<GameEdition>(edition));
    Window window;
    TForm1& form = window.Form;
    // Both spies exist before the connection, because the counts checked at the end are about what
    // happens during it.
    QSignalSpy listClicks(form.ListBox1, &TListBox::Click);
    QSignalSpy editorChanges(form.Resource1Name, &TMemo::Change);
    window.Prompts.Answers = {path};

    Click(form.Button2);

    QCOMPARE(window.Prompts.Asked.size(), 1);
    const OpenDialogSettings& asked = window.Prompts.Asked.constFirst();
    QCOMPARE(asked.Filter, QStringLiteral("TES: Arena EXE files|*.EXE"));
    QCOMPARE(asked.DefaultExt, QStringLiteral("EXE"));
    // On the first connection the dialog proposes these fixed values;
    // DisconnectKeepsTitleAndLengths checks what it proposes after a file has been open.
    QCOMPARE(asked.FileName, QStringLiteral("A"));
    QCOMPARE(asked.InitialDir, QStringLiteral("."));
    // Connecting makes the file's folder the current one. Both paths are made canonical because
    // the temporary folder may be reached through a symbolic link.
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());

    QCOMPARE(LogLines(form), ConnectLines());
    QCOMPARE(form.windowTitle(), title);
    QCOMPARE(Ru(Application()->Title()), title);
    QCOMPARE(form.Button2->text(), DisconnectCaption);
    QCOMPARE(form.Button2->Tag, 1);

    QCOMPARE(form.ListBox1->count(), 156);
    // A long text is cut and ends in dots, while the short one of the look-alike row is shown
    // whole.
    QCOMPARE(form.ListBox1->item(0)->text(), QStringLiteral("Запись №0 [R0 aaaaaaaaaaaaaaaaa...]"));
    QCOMPARE(form.ListBox1->item(LookAlikeRow)->text(), QStringLiteral("Запись №2 [A*B<0x0D>C]"));
    // The first 17 characters are "Запись №155 " with 12, the bracket, and "R155" with 4, so the
    // check does not depend on how the text goes on.
    QCOMPARE(form.ListBox1->item(155)->text().left(17), QStringLiteral("Запись №155 [R155"));
    QCOMPARE(form.ListBox1->ItemIndex(), 0);
    QVERIFY(form.ListBox1->item(0)->isSelected());
    // The form was never shown, so there is no application-wide focus to ask for; the form itself
    // still knows which child would have it.
    QCOMPARE(form.focusWidget(), form.ListBox1);

    QCOMPARE(EditorText(form), ShownText(0));
    QCOMPARE(form.Resource1MaxSize->text(), QString::number(BlockTable[0].Size - 1));
    // The text of record 0 fills its block up to the last byte, so the length equals the maximum.
    // The meter must still be black then, as the limit is reached but not passed.
    QCOMPARE(form.Resource1Size->text(), QString::number(BlockTable[0].Size - 1));
    QCOMPARE(MeterColor(form), QColor(Qt::black));

    // Selecting record 0 from code ran no list event, and record 0 was shown once.
    QCOMPARE(listClicks.count(), 0);
    // A second change would mean that the editor was filled twice, for instance by a list event
    // running besides the connection's own code.
    QCOMPARE(editorChanges.count(), 1);
}

void MainWindowTest::CancelledDialogChangesNothing() {
    Window window;
    TForm1& form = window.Form;
    // A cancelled dialog must not change the current folder either, which a successful connection
    // does.
    const QString folder = QDir::currentPath();
    Click(form.Button2);
    QCOMPARE(window.Prompts.Asked.size(), 1);
    QVERIFY(form.Log->toPlainText().isEmpty());
    QCOMPARE(form.ListBox1->count(), 0);
    QCOMPARE(form.Button2->Tag, 0);
    QCOMPARE(form.Button2->text(), ConnectCaption);
    QCOMPARE(QDir::currentPath(), folder);
}

void MainWindowTest::FailedOpenStaysDisconnected() {
    QTemporaryDir dir;
    Window window;
    TForm1& form = window.Form;
    // No such file was written into the folder, so the dialog returns a name that cannot be
    // opened.
    window.Prompts.Answers = {dir.filePath(QStringLiteral("ACD.EXE"))};
    Click(form.Button2);

    const QStringList lines = LogLines(form);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], line::Connecting);
    const QString failure = QStringLiteral("Ошибка открытия файла: ");
    // The reason after the prefix depends on the system, so the test asks only that there is one.
    QVERIFY2(lines[1].startsWith(failure) && lines[1].size() > failure.size(), qPrintable(lines[1]));
    QCOMPARE(form.Button2->Tag, 0);
    QCOMPARE(form.Button2->text(), ConnectCaption);
    QCOMPARE(form.ListBox1->count(), 0);
    QVERIFY(form.Resource1Name->toPlainText().isEmpty());
    QCOMPARE(form.windowTitle(), Ru(TitleA));
    QCOMPARE(Application()->Title(), TitleA);

    // Saving and closing find no connection.
    Click(form.Button12);
    form.close();
    // Neither saving nor closing adds a line while there is no connection: closing must not report
    // a disconnection that did not happen.
    QCOMPARE(LogLines(form), lines);
}

void MainWindowTest::ShortFileReportsZeroFilledRecords() {
    QTemporaryDir dir;
    // Cut the file inside the fourth block from its end.
    QList<std::pair<qint64, std::size_t>> starts;
    // The blocks are sorted by their offset in the file, since the order of the table's rows is
    // not taken to be the order in the file.
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        starts.append({BlockOffset(row, GameEdition::EditionA), row});
    }
    std::sort(starts.begin(), starts.end());
    // Index size - 4 is the fourth block from the end. It keeps its first 10 bytes and the three
    // after it are lost whole, which gives the 4 records the log must report.
    const auto [cutStart, cutRow] = starts.at(starts.size() - 4);
    const qint64 length = cutStart + 10;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), GameEdition::EditionA, length);
    Window window;
    TForm1& form = window.Form;
    window.Prompts.Answers = {path};
    Click(form.Button2);

    QCOMPARE(LogLines(form), ConnectLines(4));

    // The cut record keeps the bytes that were there and shows zeros for the rest.
    form.ListBox1->SetItemIndex(static_cast<int>(cutRow) - 1);
    QTest::keyClick(form.ListBox1, Qt::Key_Down);
    const QString text = EditorText(form);
    QCOMPARE(text.left(10), ShownText(cutRow).left(10));
    // The editor shows one byte less than the block holds, and 10 of those are still from the
    // file. For a block of 60 bytes that is 59 - 10 = 49 zeros, shown as asterisks.
    QCOMPARE(text.mid(10), QString(static_cast<qsizetype>(BlockTable[cutRow].Size - 11), u'*'));
}

void MainWindowTest::DisconnectKeepsTitleAndLengths() {
    QTemporaryDir dir;
    const QString acd = WriteGameFile(dir, QStringLiteral("ACD.EXE"), GameEdition::EditionAcd);
    const QString a = WriteGameFile(dir, QStringLiteral("A.EXE"), GameEdition::EditionA);
    Window window;
    TForm1& form = window.Form;
    // The answers are used up in order: ACD.EXE for the first connection, A.EXE for the second.
    window.Prompts.Answers = {acd, a};
    Click(form.Button2);
    // Row 4 is set from code, which shows nothing yet; the key then moves to record 5 and loads
    // its lengths.
    form.ListBox1->SetItemIndex(4);
    QTest::keyClick(form.ListBox1, Qt::Key_Down);
    const QString size = form.Resource1Size->text();
    QCOMPARE(size, QString::number(BlockTable[5].Size - 1));

    Click(form.Button2);
    QCOMPARE(LogLines(form), ConnectLines() + DisconnectLines());
    QCOMPARE(form.Button2->text(), ConnectCaption);
    QCOMPARE(form.Button2->Tag, 0);
    QCOMPARE(form.ListBox1->count(), 0);
    QCOMPARE(form.ListBox1->ItemIndex(), -1);
    QVERIFY(form.Resource1Name->toPlainText().isEmpty());
    // The lengths still describe record 5 although list and editor are empty, and the title still
    // names the edition last open.
    QCOMPARE(form.Resource1Size->text(), size);
    QCOMPARE(form.Resource1MaxSize->text(), size);
    QCOMPARE(form.windowTitle(), QStringLiteral("TES: Arena. {ACD.EXE} Glyphary"));

    // The next dialog proposes the last file; the other edition then loads its own column.
    Click(form.Button2);
    QCOMPARE(window.Prompts.Asked.size(), 2);
    // The last file is proposed with its full path, in place of the plain "A" of the first dialog.
    QCOMPARE(window.Prompts.Asked[1].FileName, QFileInfo(acd).absoluteFilePath());
    QCOMPARE(form.windowTitle(), Ru(TitleA));
    QCOMPARE(EditorText(form), ShownText(0));
}

void MainWindowTest::ClosingWhileConnectedDisconnectsWithoutSaving() {
    QTemporaryDir dir;
    const QString path = WriteGameFile(dir, QStringLiteral("A.EXE"), GameEdition::EditionA);
    Window window;
    TForm1& form = window.Form;
    window.Prompts.Answers = {path};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Click(form.Button2);
    ClearEditor(form);
    TypeText(form.Resource1Name, QStringLiteral("lost"));
    // Storing changes only the record held in memory; the file is written by Button12, which this
    // test does not press.
    Click(form.Button13);

    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QCOMPARE(LogLines(form), ConnectLines() + DisconnectLines());
    QCOMPARE(form.Button2->Tag, 0);
    // The file must be byte for byte what was written at the start, so closing drops a stored text
    // without saving it.
    QCOMPARE(ReadWholeFile(path), GameFileBytes(GameEdition::EditionA));
}

void MainWindowTest::ClosingWhileDisconnectedLogsNothing() {
    Window window;
    TForm1& form = window.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    // The counterpart of the test above: with no connection to end, closing leaves the log empty.
    QVERIFY(form.Log->toPlainText().isEmpty());
}

void MainWindowTest::ErrorInsideHandlerShowsBoxAndWindowGoesOn_data() {
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("message");
    QTest::newRow("standard exception") << true << QStringLiteral("the dialog broke down");
    QTest::newRow("anything else thrown") << false << QStringLiteral("Неизвестная ошибка.");
}

void MainWindowTest::ErrorInsideHandlerShowsBoxAndWindowGoesOn() {
    QFETCH(bool, standard);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString acd = WriteGameFile(dir, QStringLiteral("ACD.EXE"), GameEdition::EditionAcd);
    Window window;
    TForm1& form = window.Form;
    window.Prompts.Answers = {acd};
    Click(form.Button2);
    // The second click disconnects again but leaves ACD.EXE in the title. The error box must take
    // its caption from there, and the title of a fresh start would not show that.
    Click(form.Button2);
    const QStringList lines = LogLines(form);

    // The hook runs while the button's handler is waiting for the dialog, so the exception comes
    // up in the middle of that handler.
    window.Prompts.BeforeAnswer = [standard] {
        if (standard) {
            throw std::runtime_error("the dialog broke down");
        }
        throw 42;  // what a handler might meet from code that throws no std::exception
    };
    Click(form.Button2);
    QCOMPARE(window.Prompts.Errors.size(), 1);
    QCOMPARE(window.Prompts.Errors[0].Caption, QStringLiteral("TES: Arena. {ACD.EXE} Glyphary"));
    QCOMPARE(window.Prompts.Errors[0].Message, message);
    // The handler stopped before it logged anything or changed the state, so the form is simply
    // still disconnected.
    QCOMPARE(LogLines(form), lines);
    QCOMPARE(form.Button2->Tag, 0);

    // The hook has to go, or the next click would throw again. The connection that follows shows
    // that the form still works, and the count of errors stays at 1.
    window.Prompts.BeforeAnswer = nullptr;
    window.Prompts.Answers = {acd};
    Click(form.Button2);
    QCOMPARE(form.Button2->Tag, 1);
    QCOMPARE(form.ListBox1->count(), 156);
    QCOMPARE(window.Prompts.Errors.size(), 1);
}

void MainWindowTest::DoubleClickSelectsWholeText() {
    Window window;
    TForm1& form = window.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TypeText(form.Resource1Name, QStringLiteral("one two\nthree"));
    // The point lies on the first word. Qt's usual double click would select only "one", so the
    // result shows that the editor handles it in its own way.
    QTest::mouseDClick(form.Resource1Name->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    // QTextCursor::selectedText gives the paragraph separator U+2029 where the text has a line
    // break.
    QCOMPARE(form.Resource1Name->textCursor().selectedText(), QStringLiteral("one two\u2029three"));

    ClearEditor(form);
    // With no text there is nothing to select, and the double click must pass without effect.
    QTest::mouseDClick(form.Resource1Name->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(form.Resource1Name->textCursor().selectedText().isEmpty());
}

GLYPHARY_UI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
