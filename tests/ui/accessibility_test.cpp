// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader learns of the window: the role, name and description of every control, and
// the numbers of the length boxes as their text.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QSet>

#include "test_support.h"

using namespace glyphary;
using namespace glyphary::testing;

namespace {

// Drives the real form and reads it back through Qt's accessibility interfaces, the way assistive
// software would, instead of asking the widgets directly. Spoken fetches the interface of one
// object, and the other helpers build on it to walk the tree or read text. Each test makes its own
// window and temporary folder. To connect, a test first queues a game file's path in
// Prompts.Answers and then clicks Button2, which takes the answer; the checks after that read the
// state of the connected form.
QAccessibleInterface* Spoken(QObject* control) {
    return QAccessible::queryAccessibleInterface(control);
}

// Every object the window's accessible tree reaches from the window itself.
void CollectTree(QAccessibleInterface* node, QSet<QObject*>& reached) {
    // Nodes with no QObject behind them, as list items can be, add a null pointer; that does no
    // harm, since only real widgets are looked up in the set.
    reached.insert(node->object());
    for (int i = 0; i < node->childCount(); ++i) {
        CollectTree(node->child(i), reached);
    }
}

// The whole text that a screen reader reads off a control's text interface.
QString SpokenText(QObject* control) {
    QAccessibleTextInterface* text = Spoken(control)->textInterface();
    // The marker text keeps a missing interface apart from an empty box, which a test below
    // expects to read as an empty string.
    return text != nullptr ? text->text(0, text->characterCount()) : QStringLiteral("<no text interface>");
}

}  // namespace

// Qt Test runs the private slots as test functions in the order declared. Because Q_OBJECT stands
// in a source file, the .moc file has to be included after the class.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void WindowIsAFrameNamedByItsTitle();
    void EveryControlHasRoleNameAndDescription();
    void LengthBoxesReadTheirNumbersAsText();
};

void AccessibilityTest::WindowIsAFrameNamedByItsTitle() {
    QTemporaryDir dir;
    Window window;
    TForm1& form = window.Form;
    // Fetched once and asked again after connecting, so the test also shows that the name is
    // worked out anew and not kept from the first query.
    QAccessibleInterface* frame = Spoken(&form);
    QCOMPARE(frame->role(), QAccessible::Window);
    QCOMPARE(frame->text(QAccessible::Name), QStringLiteral("TES: Arena. {A.EXE} Glyphary"));

    // The answer has to be queued before the click, because the click is what asks for a path.
    window.Prompts.Answers = {WriteGameFile(dir, QStringLiteral("ACD.EXE"), GameEdition::EditionAcd)};
    Click(form.Button2);
    QCOMPARE(frame->text(QAccessible::Name), QStringLiteral("TES: Arena. {ACD.EXE} Glyphary"));
}

void AccessibilityTest::EveryControlHasRoleNameAndDescription() {
    QTemporaryDir dir;
    Window window;
    TForm1& form = window.Form;
    form.show();
    // A failed QVERIFY leaves the test function, so nothing below runs on a window that never
    // appeared.
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QString translitHint = QStringLiteral("Транслитерация текста");
#ifdef Q_OS_UNIX
    const QString layoutName = QStringLiteral("Новая раскладка");
#else
    const QString layoutName = QStringLiteral("Раскладка");
#endif
    struct Expected {
        QWidget* Control;
        QAccessible::Role Role;
        QString Name;
        QString Description;
    };
    // An empty description is an expectation too: the control must have none. The two length boxes
    // are expected under the captions of Label1 and Label2, not under their own contents.
    const QList<Expected> controls = {
        {form.Panel1, QAccessible::Pane, QStringLiteral("Панель подключения"), {}},
        {form.Button2, QAccessible::Button, QStringLiteral("Подключиться к EXE-файлу"), {}},
        {form.FixBox, QAccessible::CheckBox, QStringLiteral("показывать в русской раскладке"), {}},
        {form.cbTranslit, QAccessible::ComboBox, layoutName, {}},
        {form.Bevel1, QAccessible::Separator, QStringLiteral("Разделитель"), {}},
        {form.Log, QAccessible::EditableText, QStringLiteral("Журнал"), {}},
        {form.ListBox1, QAccessible::List, QStringLiteral("Записи"), {}},
        {form.Panel4, QAccessible::Pane, QStringLiteral("Панель инструментов"), {}},
        {form.SpeedButton14, QAccessible::Button, QStringLiteral("Rus -> Eng"), translitHint},
        {form.Button13, QAccessible::Button, QStringLiteral("Store block..."),
         QStringLiteral("Запомнить отредактированный блок")},
        {form.Button12, QAccessible::Button, QStringLiteral("Save all..."),
         QStringLiteral("Сохранить весь массив в открытый файл")},
        {form.Label1, QAccessible::StaticText, QStringLiteral("макс. длина"), {}},
        {form.Label2, QAccessible::StaticText, QStringLiteral("длина блока"), {}},
        {form.Resource1MaxSize, QAccessible::StaticText, QStringLiteral("макс. длина"), {}},
        {form.Resource1Size, QAccessible::StaticText, QStringLiteral("длина блока"), {}},
        {form.Resource1Name, QAccessible::EditableText, QStringLiteral("Текст записи"), {}},
        {form.SpeedButton1, QAccessible::Button, QStringLiteral("OldRus -> OldEng"), translitHint},
    };

    QSet<QObject*> reached;
    CollectTree(Spoken(&form), reached);
    for (const Expected& expected : controls) {
        // Kept in a variable because constData points into it; it puts the control's name in the
        // QVERIFY2 messages.
        const QByteArray which = expected.Control->objectName().toLatin1();
        // An interface can be had for a widget directly, even if no walk from the window arrives
        // at it, so being reachable is checked on its own.
        QVERIFY2(reached.contains(expected.Control), which.constData());
        QAccessibleInterface* control = Spoken(expected.Control);
        QVERIFY2(control->role() == expected.Role, which.constData());
        QCOMPARE(control->text(QAccessible::Name), expected.Name);
        QCOMPARE(control->text(QAccessible::Description), expected.Description);
    }
    // A panel groups the controls it holds.
    QCOMPARE(Spoken(form.Panel4)->childCount(), 8);
    // The tree is checked upwards as well, from a child to the panel that holds it.
    QCOMPARE(Spoken(form.Button2)->parent()->object(), form.Panel1);

    // Captions that change are read as they now stand, and each record is read by its label.
    window.Prompts.Answers = {WriteGameFile(dir, QStringLiteral("A.EXE"), GameEdition::EditionA)};
    Click(form.Button2);
    // The same button now offers to disconnect, so its new caption proves that the connection was
    // made.
    QCOMPARE(Spoken(form.Button2)->text(QAccessible::Name), QStringLiteral("Отключиться от EXE-файла"));
    Click(form.SpeedButton14);
    QCOMPARE(Spoken(form.SpeedButton14)->text(QAccessible::Name), QStringLiteral("Eng -> Rus"));
    QAccessibleInterface* records = Spoken(form.ListBox1);
    QCOMPARE(records->childCount(), 156);
    // Rows count from 0, so 155 is the last of the 156; its spoken name is compared with the text
    // the list itself shows.
    QCOMPARE(records->child(155)->role(), QAccessible::ListItem);
    QCOMPARE(records->child(155)->text(QAccessible::Name), form.ListBox1->item(155)->text());
    QVERIFY(records->child(0)->state().selected);
}

void AccessibilityTest::LengthBoxesReadTheirNumbersAsText() {
    QTemporaryDir dir;
    Window window;
    TForm1& form = window.Form;
    QCOMPARE(SpokenText(form.Resource1Size), QString());
    // The labels point a screen reader at the box they name.
    const auto labels = Spoken(form.Resource1MaxSize)->relations(QAccessible::Label);
    // Must come before constFirst, which needs a list that is not empty. Each entry pairs an
    // interface with its relation, so first is the label.
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.constFirst().first->object(), form.Label1);

    window.Prompts.Answers = {WriteGameFile(dir, QStringLiteral("A.EXE"), GameEdition::EditionA)};
    Click(form.Button2);
    // One byte of the block is kept for the terminator. A block just read from the file counts in
    // full, trailing zeros included, so both boxes start at this number.
    const QString limit = QString::number(BlockTable[0].Size - 1);
    QCOMPARE(SpokenText(form.Resource1MaxSize), limit);
    QCOMPARE(Spoken(form.Resource1MaxSize)->text(QAccessible::Value), limit);
    QCOMPARE(SpokenText(form.Resource1Size), limit);

    // Each keystroke's new count is read under the same name.
    form.Resource1Name->setFocus();
    // Moves to the very end so that the letter is simply appended. Typed inside a spelled code
    // such as <0xFB=12>, which stands for two bytes, it could change the count by more than one.
    QTest::keyClick(form.Resource1Name, Qt::Key_End, Qt::ControlModifier);
    TypeText(form.Resource1Name, QStringLiteral("x"));
    // Limit plus one equals the whole block size: the editor accepts text over the limit, and the
    // box reports it.
    QCOMPARE(SpokenText(form.Resource1Size), QString::number(BlockTable[0].Size));
    QCOMPARE(Spoken(form.Resource1Size)->text(QAccessible::Name), QStringLiteral("длина блока"));
}

GLYPHARY_UI_TEST_MAIN(AccessibilityTest)

#include "accessibility_test.moc"
