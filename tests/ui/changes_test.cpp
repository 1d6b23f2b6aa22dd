// SPDX-License-Identifier: GPL-3.0-or-later
// What changed in a connection, as the window shows it: the record list's marks, taking a record back
// from the file or its backup through the list's context menu, and the stored edits a disconnect drops.
#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QMenu>

#include "layout.h"
#include "notation.h"
#include "test_support.h"
#include "text_block.h"

using namespace glyphary;
using namespace glyphary::testing;

namespace {

const QString FromFile = QStringLiteral("Вернуть текст из файла");
const QString FromBackup = QStringLiteral("Вернуть исходный текст из резервной копии");
const QString StoredMark = QStringLiteral("изменена: запомнена, но не сохранена в файл");
const QString SavedMark = QStringLiteral("изменена и сохранена в файл");

void StoreText(TForm1& form, int record, const QString& text) {
    SelectRecord(form, record);
    ClearEditor(form);
    TypeText(form.Resource1Name, text);
    Click(form.Button13);
}

// What the row of `record` tells: "stored", "saved" or "" by its font, and by the mark before its
// text and the description a screen reader reads out for it, which must say the same.
QString MarkOf(const TForm1& form, int record) {
    const QListWidgetItem* item = form.ListBox1->item(record);
    const QFont font = item->font();
    const QString shown = font.bold()     ? QStringLiteral("stored")
                          : font.italic() ? QStringLiteral("saved")
                                          : QString();
    if (item->icon().isNull() != shown.isEmpty()) {
        return QStringLiteral("shown %1, marked %2")
            .arg(shown)
            .arg(item->icon().isNull() ? QStringLiteral("no") : QStringLiteral("yes"));
    }
    const QString spoken = item->data(Qt::AccessibleDescriptionRole).toString();
    const QString expected = shown == QLatin1String("stored")  ? StoredMark
                             : shown == QLatin1String("saved") ? SavedMark
                                                               : QString();
    return spoken == expected ? shown : QStringLiteral("shown %1, spoken '%2'").arg(shown, spoken);
}

// Every row's mark but the plain ones, as "3 stored, 7 saved".
QString Marks(const TForm1& form) {
    QStringList marks;
    for (int record = 0; record < form.ListBox1->count(); ++record) {
        if (const QString mark = MarkOf(form, record); !mark.isEmpty()) {
            marks << QStringLiteral("%1 %2").arg(record).arg(mark);
        }
    }
    return marks.join(QStringLiteral(", "));
}

// How many of the mark's pixels stand out against the row's background: drawn in `color`, opaque.
int PixelsOf(const QIcon& icon, QIcon::Mode mode, const QColor& color) {
    const QImage image = icon.pixmap(QSize(9, 9), mode).toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += pixel.alpha() > 200 && pixel.rgb() == color.rgb() ? 1 : 0;
        }
    }
    return count;
}

QMenu* ListMenu(const TForm1& form) {
    return form.ListBox1->findChild<QMenu*>(QStringLiteral("ListBox1Menu"));
}

QStringList MenuItems(const TForm1& form) {
    QStringList items;
    for (const QAction* action : ListMenu(form)->actions()) {
        items << action->text();
    }
    return items;
}

// Opens the list's context menu from the keyboard, as the user would on the selected row.
void OpenMenu(TForm1& form) {
    form.ListBox1->setFocus();
    QTest::keyClick(form.ListBox1, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(ListMenu(form)->isVisible());
}

// Picks `item` of the open menu, which then closes.
void Pick(TForm1& form, const QString& item) {
    for (QAction* action : ListMenu(form)->actions()) {
        if (action->text() == item) {
            action->trigger();
        }
    }
    ListMenu(form)->hide();
}

void Choose(TForm1& form, const QString& item) {
    OpenMenu(form);
    Pick(form, item);
}

// What the editor shows for `bytes` as `record`'s block, as selecting the record shows it.
QString Shown(const QByteArray& bytes) {
    const BlockBuffer block(ToBytes(bytes));
    return Ru(DecodeBlock(block));
}

}  // namespace

class ChangesTest : public QObject {
    Q_OBJECT
private slots:
    void MarksFollowStoreSaveDisconnectAndReconnect();
    void TheSelectedRowShowsItsMark();
    void DisconnectNamesTheDroppedStoredEdits_data();
    void DisconnectNamesTheDroppedStoredEdits();
    void MenuOpensFromKeysAndMouse_data();
    void MenuOpensFromKeysAndMouse();
    void RecordIsTakenBackFromTheFileAsItIsNow();
    void TakenBackTextIsShownInRussianWithTheOption();
    void RecordIsTakenBackFromTheBackup();
    void ShortOrMissingBackupLeavesTheEditorAlone();
};

void ChangesTest::MarksFollowStoreSaveDisconnectAndReconnect() {
    ConnectedWindow window;
    TForm1& form = window.Form;
    QStringList labels;
    for (int record = 0; record < 156; ++record) {
        labels << form.ListBox1->item(record)->text();
    }
    QCOMPARE(Marks(form), QString());

    StoreText(form, 3, QStringLiteral("New text"));
    StoreText(form, 7, QStringLiteral("Other"));
    QCOMPARE(Marks(form), QStringLiteral("3 stored, 7 stored"));
    // The screen reader reads the row by its label and hears the mark as its description.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(form.ListBox1)->child(3);
    QCOMPARE(row->text(QAccessible::Name), labels[3]);
    QCOMPARE(row->text(QAccessible::Description), StoredMark);
    QCOMPARE(QAccessible::queryAccessibleInterface(form.ListBox1)->child(4)->text(QAccessible::Description),
             QString());
    // The selected row keeps its mark in its font, under the highlight.
    SelectRecord(form, 7);
    QCOMPARE(MarkOf(form, 7), QStringLiteral("stored"));

    // Stored as it was shown: the bytes are the file's, so nothing is marked.
    SelectRecord(form, 9);
    Click(form.Button13);
    QCOMPARE(Marks(form), QStringLiteral("3 stored, 7 stored"));

    Click(form.Button12);
    QCOMPARE(Marks(form), QStringLiteral("3 saved, 7 saved"));
    QCOMPARE(row->text(QAccessible::Description), SavedMark);

    // Back to the text it was connected with: the file holds the saved text, so a save is due.
    StoreText(form, 3, ShownText(3));
    StoreText(form, 7, QStringLiteral("Third"));
    QCOMPARE(Marks(form), QStringLiteral("3 stored, 7 stored"));
    Click(form.Button12);
    QCOMPARE(Marks(form), QStringLiteral("7 saved"));

    for (int record = 0; record < 156; ++record) {
        QCOMPARE(form.ListBox1->item(record)->text(), labels[record]);
    }

    // A new connection starts from the file as it is now.
    Click(form.Button2);
    PressConnect(window.Shown, window.Path);
    QCOMPARE(form.ListBox1->count(), 156);
    QCOMPARE(Marks(form), QString());
    StoreText(form, 7, QStringLiteral("Other"));
    QCOMPARE(Marks(form), QStringLiteral("7 stored"));
}

// The highlight takes the text's colour and hides a font's difference from some eyes: the mark
// before the text is drawn in the highlighted text's colour on the selected row, and its shape
// tells a stored record from a saved one.
void ChangesTest::TheSelectedRowShowsItsMark() {
    ConnectedWindow window;
    TForm1& form = window.Form;
    StoreText(form, 3, QStringLiteral("New text"));
    Click(form.Button12);
    StoreText(form, 7, QStringLiteral("Other"));
    QCOMPARE(Marks(form), QStringLiteral("3 saved, 7 stored"));
    const QPalette palette = form.ListBox1->palette();
    const QIcon saved = form.ListBox1->item(3)->icon();
    const QIcon stored = form.ListBox1->item(7)->icon();
    for (const QIcon& mark : {saved, stored}) {
        QVERIFY(PixelsOf(mark, QIcon::Selected, palette.color(QPalette::HighlightedText)) >= 8);
        QCOMPARE(PixelsOf(mark, QIcon::Selected, palette.color(QPalette::Highlight)), 0);
    }
    QVERIFY(saved.pixmap(QSize(9, 9), QIcon::Selected).toImage() !=
            stored.pixmap(QSize(9, 9), QIcon::Selected).toImage());
    // The mark fits the row.
    QVERIFY(form.ListBox1->iconSize().height() <=
            form.ListBox1->visualItemRect(form.ListBox1->item(3)).height());
}

void ChangesTest::DisconnectNamesTheDroppedStoredEdits_data() {
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("lines");
    const QStringList none = DisconnectLines();
    QTest::newRow("nothing stored") << QList<int>{} << false << none;
    QTest::newRow("one record") << QList<int>{3} << false
                                << QStringList{
                                       line::Disconnecting,
                                       QStringLiteral("Запомненные правки записи №3 отброшены: они не "
                                                      "были сохранены в файл."),
                                       line::Disconnected};
    QTest::newRow("records apart and in a run")
        << QList<int>{12, 3, 4, 5, 155} << false
        << QStringList{line::Disconnecting,
                       QStringLiteral("Запомненные правки записей №3-5, №12, №155 отброшены: они не были "
                                      "сохранены в файл."),
                       line::Disconnected};
    QTest::newRow("stored and saved") << QList<int>{3, 7} << true << none;
}

void ChangesTest::DisconnectNamesTheDroppedStoredEdits() {
    QFETCH(QList<int>, stored);
    QFETCH(bool, saved);
    QFETCH(QStringList, lines);
    ConnectedWindow window;
    TForm1& form = window.Form;
    for (const int record : stored) {
        StoreText(form, record, QStringLiteral("Edit %1").arg(record));
    }
    if (saved) {
        Click(form.Button12);
    }
    const qsizetype mark = LogLines(form).size();
    Click(form.Button2);
    QCOMPARE(LogSince(form, mark), lines);
    QCOMPARE(form.Button2->Tag, 0);
    QCOMPARE(form.ListBox1->count(), 0);
}

void ChangesTest::MenuOpensFromKeysAndMouse_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Shift+F10") << QStringLiteral("shift-f10");
    QTest::newRow("context-menu key") << QStringLiteral("menu");
    QTest::newRow("right click") << QStringLiteral("right");
}

void ChangesTest::MenuOpensFromKeysAndMouse() {
    QFETCH(QString, how);
    ShownWindow window;
    TForm1& form = window.Form;
    QMenu* menu = ListMenu(form);
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->accessibleName(), QStringLiteral("Действия с записью"));

    // Before connecting there is no record to take back, and no menu.
    form.ListBox1->setFocus();
    QTest::keyClick(form.ListBox1, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(!menu->isVisible());

    QTemporaryDir dir;
    PressConnect(window, WriteGameFile(dir, QStringLiteral("A.EXE"), GameEdition::EditionA));
    SelectRecord(form, 4);
    if (how == QLatin1String("shift-f10")) {
        QTest::keyClick(form.ListBox1, Qt::Key_F10, Qt::ShiftModifier);
    } else if (how == QLatin1String("menu")) {
        QTest::keyClick(form.ListBox1, Qt::Key_Menu);
    } else {
        // A right click selects the row under it first, as a click does.
        QListWidgetItem* item = form.ListBox1->item(6);
        const QPoint at = form.ListBox1->visualItemRect(item).center();
        QTest::mouseClick(form.ListBox1->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, form.ListBox1->viewport()->mapToGlobal(at));
        QApplication::sendEvent(form.ListBox1->viewport(), &event);
    }
    QTRY_VERIFY(menu->isVisible());
    // Without a backup, only the file to take a record back from.
    QCOMPARE(MenuItems(form), QStringList{FromFile});
    QCOMPARE(menu->activeAction()->text(), FromFile);
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(form.ListBox1->ItemIndex(), how == QLatin1String("right") ? 6 : 4);
}

// The file as it is on disk now, neither the block in memory nor the file as connected: shown as
// selecting the record shows it, and the block in memory stays as it was until the user stores.
void ChangesTest::RecordIsTakenBackFromTheFileAsItIsNow() {
    ConnectedWindow window;
    TForm1& form = window.Form;
    StoreText(form, 5, QStringLiteral("<0xFB=12>Disk"));
    Click(form.Button12);
    StoreText(form, 5, QStringLiteral("Stored after the save"));
    const QByteArray onDisk = StoredBytes(5, QByteArrayLiteral("\xFB\x0C"
                                                               "Disk"));

    SelectRecord(form, 5);
    ClearEditor(form);
    TypeText(form.Resource1Name, QStringLiteral("unstored edit, long enough to be far over the limit of it"));
    const qsizetype mark = LogLines(form).size();
    OpenMenu(form);
    QTest::keyClick(ListMenu(form), Qt::Key_Return);
    QTRY_VERIFY(!ListMenu(form)->isVisible());

    QCOMPARE(EditorText(form), Shown(onDisk));
    QVERIFY(EditorText(form).startsWith(QStringLiteral("<0xFB=12>Disk*")));
    QCOMPARE(form.Resource1MaxSize->text(), QString::number(BlockTable[5].Size - 1));
    QCOMPARE(form.Resource1Size->text(), QString::number(BlockTable[5].Size - 1));
    QCOMPARE(MeterColor(form), QColor(Qt::black));
    QCOMPARE(LogSince(form, mark),
             QStringList{QStringLiteral("В редакторе текст записи №5 из файла; чтобы оставить его, нажмите "
                                        "«Store block...».")});
    QCOMPARE(form.ListBox1->ItemIndex(), 5);
    QCOMPARE(Marks(form), QStringLiteral("5 stored"));

    // Storing it is the user's step; the block then holds what the file holds.
    Click(form.Button13);
    QCOMPARE(form.ListBox1->ItemIndex(), 6);
    QCOMPARE(Marks(form), QStringLiteral("5 saved"));
    SelectRecord(form, 5);
    QCOMPARE(EditorText(form), Shown(onDisk));
}

void ChangesTest::TakenBackTextIsShownInRussianWithTheOption() {
    ConnectedWindow window;
    TForm1& form = window.Form;
    StoreText(form, 4, QStringLiteral("Ghbdtn"));
    Click(form.Button12);
    StoreText(form, 4, QStringLiteral("other"));
    QTest::mouseClick(form.FixBox, Qt::LeftButton, {}, QPoint(8, form.FixBox->height() / 2));
    QVERIFY(form.FixBox->isChecked());
    SelectRecord(form, 4);
    Choose(form, FromFile);
    const BlockBuffer block(ToBytes(StoredBytes(4, QByteArrayLiteral("Ghbdtn"))));
    QCOMPARE(EditorText(form), Ru(Transliterate(DecodeBlock(block), NewLayout, TranslitDirection::EngToRus)));
    QVERIFY(EditorText(form).startsWith(QStringLiteral("Привет*")));
    QCOMPARE(form.SpeedButton14->text(), QStringLiteral("Rus -> Eng"));
}

void ChangesTest::RecordIsTakenBackFromTheBackup() {
    ConnectedWindow window;
    TForm1& form = window.Form;
    StoreText(form, 4, QStringLiteral("Saved text"));
    Click(form.Button12);
    QVERIFY(QFile::exists(window.Path + ".bak"));

    SelectRecord(form, 4);
    QCOMPARE(EditorText(form).left(10), QStringLiteral("Saved text"));
    OpenMenu(form);
    QCOMPARE(MenuItems(form), (QStringList{FromFile, FromBackup}));
    ListMenu(form)->hide();

    // The file holds the saved text; the backup holds the text from before the first save.
    Choose(form, FromFile);
    QCOMPARE(EditorText(form).left(10), QStringLiteral("Saved text"));
    const qsizetype mark = LogLines(form).size();
    Choose(form, FromBackup);
    QCOMPARE(EditorText(form), ShownText(4));
    QCOMPARE(
        LogSince(form, mark),
        QStringList{QStringLiteral("В редакторе текст записи №4 из резервной копии %1.bak; чтобы оставить "
                                   "его, нажмите «Store block...».")
                        .arg(window.Path)});
    Click(form.Button13);
    QCOMPARE(Marks(form), QStringLiteral("4 stored"));
    Click(form.Button12);
    QCOMPARE(Marks(form), QString());
    QCOMPARE(ReadWholeFile(window.Path), GameFileBytes(GameEdition::EditionA));
}

void ChangesTest::ShortOrMissingBackupLeavesTheEditorAlone() {
    ConnectedWindow window;
    TForm1& form = window.Form;
    const QString backup = window.Path + ".bak";
    Click(form.Button12);
    QVERIFY(QFile::resize(backup, BlockTable[4].OffsetA + BlockTable[4].Size - 1));
    SelectRecord(form, 4);
    ClearEditor(form);
    TypeText(form.Resource1Name, QStringLiteral("kept"));

    qsizetype mark = LogLines(form).size();
    Choose(form, FromBackup);
    QCOMPARE(EditorText(form), QStringLiteral("kept"));
    QCOMPARE(LogSince(form, mark),
             QStringList{QStringLiteral("Ошибка чтения резервной копии %1: она короче конца "
                                        "записи №4; текст в редакторе не изменён.")
                             .arg(backup)});

    // Gone between the menu's opening and the choice.
    OpenMenu(form);
    QVERIFY(QFile::remove(backup));
    mark = LogLines(form).size();
    Pick(form, FromBackup);
    QCOMPARE(EditorText(form), QStringLiteral("kept"));
    // The system's reason, in its own words, between the window's.
    const QStringList lines = LogSince(form, mark);
    QCOMPARE(lines.size(), 1);
    const QString start = QStringLiteral("Ошибка чтения резервной копии %1: ").arg(backup);
    const QString end = QStringLiteral("; текст в редакторе не изменён.");
    QVERIFY2(
        lines[0].startsWith(start) && lines[0].endsWith(end) && lines[0].size() > start.size() + end.size(),
        qPrintable(lines[0]));
    OpenMenu(form);
    QCOMPARE(MenuItems(form), QStringList{FromFile});
    ListMenu(form)->hide();
}

GLYPHARY_UI_TEST_MAIN(ChangesTest)
#include "changes_test.moc"
