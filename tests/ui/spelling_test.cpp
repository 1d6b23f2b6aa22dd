// SPDX-License-Identifier: GPL-3.0-or-later
// Spelling in the editor: which words get the red wavy line, the context menu's suggestions,
// skipping and personal list, and the log line when there is no dictionary.
#include <map>
#include <set>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>

#include "spelling_in_editor.h"
#include "test_support.h"
#include "text_crossing.h"

using namespace glyphary;
using namespace glyphary::testing;

namespace {

const QString Skip = QStringLiteral("Пропустить");
const QString AddToPersonal = QStringLiteral("Добавить в словарь");

// Knows a fixed list of words; suggests from a fixed table; skipping and the personal list are kept
// in memory.
class FixedWords : public EditorSpeller {
public:
    explicit FixedWords(std::set<QString> known, std::map<QString, QStringList> suggestions = {})
        : Known(std::move(known)), Suggested(std::move(suggestions)) {}

    bool Knows(std::string_view cp1251Word) const override {
        const QString word = Cp1251ToQString(cp1251Word);
        return Known.contains(word) || Skipped.contains(word);
    }
    std::vector<std::string> Suggestions(std::string_view cp1251Word, std::size_t most) const override {
        std::vector<std::string> words;
        const auto found = Suggested.find(Cp1251ToQString(cp1251Word));
        if (found != Suggested.end()) {
            for (const QString& word : found->second) {
                if (words.size() < most) {
                    words.push_back(QStringToCp1251(word));
                }
            }
        }
        return words;
    }
    void Skip(std::string_view cp1251Word) override { Skipped.insert(Cp1251ToQString(cp1251Word)); }
    void ForgetSkipped() override { Skipped.clear(); }
    bool AddToPersonal(std::string_view cp1251Word, std::string& /*problem*/) override {
        Known.insert(Cp1251ToQString(cp1251Word));
        return true;
    }

private:
    std::set<QString> Known;
    std::map<QString, QStringList> Suggested;
    std::set<QString> Skipped;
};

// The words that the editor shows with the red wavy line, in order.
QStringList Underlined(const QPlainTextEdit& editor) {
    QStringList words;
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline &&
                range.format.underlineColor() == QColor(Qt::red)) {
                words << block.text().mid(range.start, range.length);
            }
        }
    }
    return words;
}

// A bare editor in a window of its own with spelling on it.
struct SpeltEditor {
    explicit SpeltEditor(SpellingInEditor::Hooks hooks = {}) {
        if (!hooks.ShowsRussian) {
            hooks.ShowsRussian = [this] { return Russian; };
        }
        if (!hooks.AddLogLine) {
            hooks.AddLogLine = [this](const std::string& line) { Log << Ru(line); };
        }
        Spelling = new SpellingInEditor(Editor, std::move(hooks));
    }

    bool Russian = true;
    QStringList Log;
    TMemo Editor{nullptr};
    SpellingInEditor* Spelling;
};

SpellingInEditor* SpellingOf(TForm1& form) {
    return form.Resource1Name->findChild<SpellingInEditor*>();
}

QStringList Items(const QMenu& menu) {
    QStringList items;
    for (const QAction* action : menu.actions()) {
        items << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return items;
}

// A connected window showing record 0 in Russian letters with the fixed word list given, and `text`
// typed in place of the record, the caret at its end.
struct RussianWindow {
    explicit RussianWindow(const QString& text, std::unique_ptr<EditorSpeller> speller) {
        SpellingOf(Form)->UseSpeller(std::move(speller));
        QTest::mouseClick(Form.FixBox, Qt::LeftButton, {}, QPoint(8, Form.FixBox->height() / 2));
        QVERIFY(Form.FixBox->Checked());
        RecordShown = EditorText(Form);
        Form.Resource1Name->setFocus();
        ClearEditor(Form);
        TypeText(Form.Resource1Name, text);
    }

    // Opens the editor's menu with Shift+F10 at the caret.
    QMenu* OpenMenu() {
        QTest::keyClick(Form.Resource1Name, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = SpellingOf(Form)->OpenMenu();
        return menu != nullptr && menu->isVisible() ? menu : nullptr;
    }

    void Pick(QMenu* menu, const QString& item) {
        for (QAction* action : menu->actions()) {
            if (action->text() == item) {
                action->trigger();
                menu->close();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no item %1 in %2").arg(item, Items(*menu).join(u'|'))));
    }

    ConnectedWindow Window;
    TForm1& Form = Window.Form;
    QString RecordShown;  // record 0 in Russian letters, before the typing
};

// Where the personal word list's folder is named: %APPDATA% on Windows, $XDG_DATA_HOME elsewhere.
#ifdef _WIN32
constexpr const char* DataHomeVariable = "APPDATA";
#else
constexpr const char* DataHomeVariable = "XDG_DATA_HOME";
#endif

// The personal word list's folder set to `folder` while it lives.
class DataHome {
public:
    explicit DataHome(const QString& folder)
        : WasSet(qEnvironmentVariableIsSet(DataHomeVariable)), Before(qgetenv(DataHomeVariable)) {
        qputenv(DataHomeVariable, QFile::encodeName(folder));
    }
    ~DataHome() {
        if (WasSet) {
            qputenv(DataHomeVariable, Before);
        } else {
            qunsetenv(DataHomeVariable);
        }
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    bool WasSet;
    QByteArray Before;
};

// A dictionary of a few words for Hunspell itself, in the code its files use.
QString WriteDictionary(const QTemporaryDir& dir) {
    QString stem = dir.filePath(QStringLiteral("ru_RU"));
    QFile aff(stem + QStringLiteral(".aff"));
    QFile dic(stem + QStringLiteral(".dic"));
    if (!aff.open(QIODevice::WriteOnly) || !dic.open(QIODevice::WriteOnly)) {
        return {};
    }
    aff.write("SET UTF-8\nTRY оаеи\n");
    dic.write(QStringLiteral("2\nмама\nмыла\n").toUtf8());
    return stem;
}

}  // namespace

class SpellingTest : public QObject {
    Q_OBJECT

private slots:
    void UnknownRussianWordsAreUnderlined_data();
    void UnknownRussianWordsAreUnderlined();
    void GameCodesAreNeverChecked();
    void MenuOffersSuggestionsThenSkipAndAddAboveTheEditorsOwn();
    void KnownWordGetsTheEditorsOwnMenu();
    void SuggestionReplacesTheWordAsTyping();
    void SkippedWordIsKnownUntilDisconnect();
    void StoreNamesTheWordsTheEditorUnderlines();
    void AddedWordGoesToThePersonalList_data();
    void AddedWordGoesToThePersonalList();
    void MissingDictionaryIsOneLogLineAfterTheFirstPaint();
    void MissingDictionaryLineSaysWhereAndWhatToInstall();
};

void SpellingTest::UnknownRussianWordsAreUnderlined_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("underlined");
    QTest::newRow("unknown among known") << QStringLiteral("мама мыла рмау") << QStringList{"рмау"};
    QTest::newRow("on a later line") << QStringLiteral("мама\r\nмыла ранму\r\nмама") << QStringList{"ранму"};
    QTest::newRow("hyphen joins") << QStringLiteral("мама-рмау мама") << QStringList{"мама-рмау"};
    QTest::newRow("markers") << QStringLiteral("<0xFB=12>йцук <0x0D>фыва") << QStringList{"йцук", "фыва"};
    QTest::newRow("directives") << QStringLiteral("%d%% мама %sфыва") << QStringList{"фыва"};
    QTest::newRow("latin letters") << QStringLiteral("HPйцук abcфыва мыла") << QStringList{};
    QTest::newRow("digits") << QStringLiteral("5йцук 12 фыва5") << QStringList{};
}

void SpellingTest::UnknownRussianWordsAreUnderlined() {
    QFETCH(QString, text);
    QFETCH(QStringList, underlined);
    SpeltEditor spelt;
    spelt.Spelling->UseSpeller(std::make_unique<FixedWords>(std::set<QString>{"мама", "мыла"}));
    spelt.Editor.SetText(QStringToCp1251(text));
    QTRY_COMPARE(Underlined(spelt.Editor), underlined);
}

// In the game's codes nothing is underlined, and a change of what the editor shows underlines anew
// without a change of its text.
void SpellingTest::GameCodesAreNeverChecked() {
    SpeltEditor spelt;
    QSignalSpy edits(&spelt.Editor, &TMemo::Change);
    spelt.Russian = false;
    spelt.Spelling->ShownLettersChanged();
    spelt.Spelling->UseSpeller(std::make_unique<FixedWords>(std::set<QString>{}));
    spelt.Editor.SetText(QStringToCp1251(QStringLiteral("йцук фыва")));
    QTest::qWait(0);
    QCOMPARE(Underlined(spelt.Editor), QStringList{});

    spelt.Russian = true;
    spelt.Spelling->ShownLettersChanged();
    QCOMPARE(Underlined(spelt.Editor), (QStringList{"йцук", "фыва"}));
    spelt.Russian = false;
    spelt.Spelling->ShownLettersChanged();
    QCOMPARE(Underlined(spelt.Editor), QStringList{});
    // Underlining anew is no edit of the text: the one change is the text set.
    QTest::qWait(0);
    QCOMPARE(edits.count(), 1);

    // The window: the display option shows Russian letters, and turning it off shows the codes.
    RussianWindow window(QStringLiteral("мама рмау"),
                         std::make_unique<FixedWords>(std::set<QString>{"мама"}));
    QTRY_COMPARE(Underlined(*window.Form.Resource1Name), QStringList{"рмау"});
    QTest::mouseClick(window.Form.FixBox, Qt::LeftButton, {}, QPoint(8, window.Form.FixBox->height() / 2));
    QVERIFY(!window.Form.FixBox->Checked());
    QCOMPARE(Underlined(*window.Form.Resource1Name), QStringList{});
    // "Rus -> Eng" and then "Eng -> Rus" bring the Russian letters back, and the line with them.
    Click(window.Form.SpeedButton14);
    Click(window.Form.SpeedButton14);
    QCOMPARE(window.Form.SpeedButton14->text(), QStringLiteral("Rus -> Eng"));
    QVERIFY(!Underlined(*window.Form.Resource1Name).isEmpty());
}

void SpellingTest::MenuOffersSuggestionsThenSkipAndAddAboveTheEditorsOwn() {
    const QStringList eight = {"рама", "мама", "рана", "рамы", "раму", "яма", "рамка", "рампа"};
    RussianWindow window(QStringLiteral("мама рмау"),
                         std::make_unique<FixedWords>(std::set<QString>{"мама"},
                                                      std::map<QString, QStringList>{{"рмау", eight}}));
    QTRY_COMPARE(Underlined(*window.Form.Resource1Name), QStringList{"рмау"});
    std::unique_ptr<QMenu> own(window.Form.Resource1Name->createStandardContextMenu());

    QMenu* menu = window.OpenMenu();
    QVERIFY(menu != nullptr);
    QCOMPARE(Items(*menu), eight.mid(0, 6) + (QStringList{Skip, AddToPersonal, "---"}) + Items(*own));
    QCOMPARE(menu->activeAction()->text(), eight.first());
    // A screen reader hears the wavy line nowhere else: Qt's text attributes of the editor come from
    // the document alone, and the underline lives in the layout.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(menu);
    QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("Слово «рмау» не найдено в словаре"));
    QCOMPARE(spoken->child(0)->text(QAccessible::Name), eight.first());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(SpellingOf(window.Form)->OpenMenu() == nullptr);

    // A right click on the word opens the same menu there; the caret does not move.
    const QTextBlock block = window.Form.Resource1Name->document()->begin();
    QTextCursor onWord(block);
    onWord.setPosition(7);
    const QPoint at = window.Form.Resource1Name->cursorRect(onWord).center();
    window.Form.Resource1Name->moveCursor(QTextCursor::Start);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at,
                            window.Form.Resource1Name->viewport()->mapToGlobal(at));
    QApplication::sendEvent(window.Form.Resource1Name->viewport(), &click);
    menu = SpellingOf(window.Form)->OpenMenu();
    QVERIFY(menu != nullptr && menu->isVisible());
    QCOMPARE(Items(*menu).mid(0, 7), eight.mid(0, 6) + QStringList{Skip});
    menu->close();
}

void SpellingTest::KnownWordGetsTheEditorsOwnMenu() {
    RussianWindow window(QStringLiteral("рмау мама"),
                         std::make_unique<FixedWords>(std::set<QString>{"мама"}));
    QTRY_COMPARE(Underlined(*window.Form.Resource1Name), QStringList{"рмау"});
    std::unique_ptr<QMenu> own(window.Form.Resource1Name->createStandardContextMenu());
    QMenu* menu = window.OpenMenu();
    QVERIFY(menu != nullptr);
    QCOMPARE(Items(*menu), Items(*own));
    menu->close();

    // With no suggestions the word still gets the two ways of teaching it.
    window.Form.Resource1Name->moveCursor(QTextCursor::Start);
    menu = window.OpenMenu();
    QVERIFY(menu != nullptr);
    QCOMPARE(Items(*menu).mid(0, 3), (QStringList{Skip, AddToPersonal, "---"}));
    menu->close();
}

// One undo step, the meter counts the new text, and the block is not stored.
void SpellingTest::SuggestionReplacesTheWordAsTyping() {
    RussianWindow window(QStringLiteral("мама рмау мыла"),
                         std::make_unique<FixedWords>(std::set<QString>{"мама", "мыла", "рамочку"},
                                                      std::map<QString, QStringList>{{"рмау", {"рамочку"}}}));
    TForm1& form = window.Form;
    QTextCursor onWord = form.Resource1Name->textCursor();
    onWord.setPosition(6);
    form.Resource1Name->setTextCursor(onWord);
    window.Pick(window.OpenMenu(), QStringLiteral("рамочку"));

    QCOMPARE(EditorText(form), QStringLiteral("мама рамочку мыла"));
    QCOMPARE(form.Resource1Name->textCursor().position(), 12);
    QCOMPARE(form.Resource1Size->text(), QStringLiteral("17"));
    QCOMPARE(Underlined(*form.Resource1Name), QStringList{});
    QTest::keyClick(form.Resource1Name, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(EditorText(form), QStringLiteral("мама рмау мыла"));
    QCOMPARE(form.Resource1Size->text(), QStringLiteral("14"));

    window.Pick(window.OpenMenu(), QStringLiteral("рамочку"));
    SelectRecord(form, 1);
    SelectRecord(form, 0);
    QCOMPARE(EditorText(form), window.RecordShown);
}

void SpellingTest::SkippedWordIsKnownUntilDisconnect() {
    RussianWindow window(QStringLiteral("рмау мама"),
                         std::make_unique<FixedWords>(std::set<QString>{"мама"}));
    TForm1& form = window.Form;
    form.Resource1Name->moveCursor(QTextCursor::Start);
    window.Pick(window.OpenMenu(), Skip);
    QCOMPARE(Underlined(*form.Resource1Name), QStringList{});
    TypeText(form.Resource1Name, QStringLiteral("рмау "));
    QCOMPARE(Underlined(*form.Resource1Name), QStringList{});

    Click(form.Button2);
    PressConnect(window.Window.Shown, window.Window.Path);
    form.Resource1Name->setFocus();
    ClearEditor(form);
    TypeText(form.Resource1Name, QStringLiteral("рмау мама"));
    QCOMPARE(Underlined(*form.Resource1Name), QStringList{"рмау"});
}

// The store asks the editor's speller, so what is underlined is what its findings name; a skipped
// word is neither.
void SpellingTest::StoreNamesTheWordsTheEditorUnderlines() {
    RussianWindow window(QStringLiteral("рмау мама ыфва"),
                         std::make_unique<FixedWords>(std::set<QString>{"мама"}));
    TForm1& form = window.Form;
    QCOMPARE(Underlined(*form.Resource1Name), (QStringList{"рмау", "ыфва"}));
    form.Resource1Name->moveCursor(QTextCursor::Start);
    window.Pick(window.OpenMenu(), Skip);
    const qsizetype logged = LogLines(form).size();
    Click(form.Button13);
    const QStringList lines = LogSince(form, logged);
    QVERIFY2(lines.contains(QStringLiteral("Запись №0: неизвестные слова: «ыфва» (всего 1).")),
             qPrintable(lines.join(u'|')));
}

void SpellingTest::AddedWordGoesToThePersonalList_data() {
    QTest::addColumn<bool>("writable");
    QTest::newRow("written") << true;
    QTest::newRow("cannot be written") << false;
}

// The real speller over a small dictionary, the personal list in a data folder of the test's own.
void SpellingTest::AddedWordGoesToThePersonalList() {
    QFETCH(bool, writable);
    QTemporaryDir dir;
    const QString stem = WriteDictionary(dir);
    QVERIFY(!stem.isEmpty());
    const QString data = dir.filePath(QStringLiteral("data"));
    if (!writable) {
        // A file where the data folder should be: no list can be made inside it.
        QFile blocker(data);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const DataHome home(data);
    std::string problem;
    std::unique_ptr<EditorSpeller> dictionary =
        OpenRussianDictionary(problem, std::filesystem::path(CorePath(stem)));
    QVERIFY2(dictionary != nullptr, problem.c_str());

    RussianWindow window(QStringLiteral("мама рмау"), std::move(dictionary));
    TForm1& form = window.Form;
    QTRY_COMPARE(Underlined(*form.Resource1Name), QStringList{"рмау"});
    const qsizetype logged = LogLines(form).size();
    window.Pick(window.OpenMenu(), AddToPersonal);
#ifdef _WIN32
    const QString list = data + QStringLiteral("/Glyphary/words.txt");
#else
    const QString list = data + QStringLiteral("/glyphary/words.txt");
#endif
    if (writable) {
        QCOMPARE(ReadWholeFile(list), QStringLiteral("рмау\n").toUtf8());
        QCOMPARE(LogSince(form, logged), QStringList{});
        QCOMPARE(Underlined(*form.Resource1Name), QStringList{});
    } else {
        QVERIFY(!QFile::exists(list));
        const QStringList lines = LogSince(form, logged);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first(), QStringLiteral("Слово «рмау» не добавлено в словарь: не удалось записать "
                                               "личный список слов %1.")
                                    .arg(QDir::toNativeSeparators(list)));
    }
}

// Nothing is opened before the window's first paint; a dictionary that is not there is one line in
// the log, and the editor goes on without the line under words.
void SpellingTest::MissingDictionaryIsOneLogLineAfterTheFirstPaint() {
    QTemporaryDir empty;
    int opened = 0;
    SpeltEditor spelt({.ShowsRussian = {}, .AddLogLine = {}, .OpenSpeller = [&](std::string& problem) {
                           ++opened;
                           return OpenRussianDictionary(problem,
                                                        CorePath(empty.filePath(QStringLiteral("ru_RU"))));
                       }});
    QSignalSpy ready(spelt.Spelling, &SpellingInEditor::Ready);
    spelt.Editor.SetText(QStringToCp1251(QStringLiteral("йцук")));
    QTest::qWait(20);
    QCOMPARE(opened, 0);

    spelt.Editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spelt.Editor));
    QTRY_COMPARE(spelt.Log.size(), 1);
    const QString line = spelt.Log.first();
    QVERIFY2(line.startsWith(QStringLiteral("Словарь русского языка не найден: ")) &&
                 line.endsWith(QStringLiteral("; проверка орфографии выключена.")) && line.contains(u"ru_RU"),
             qPrintable(line));
    QCOMPARE(opened, 1);
    QVERIFY(!spelt.Spelling->HasSpeller());
    QCOMPARE(ready.count(), 0);
    QCOMPARE(Underlined(spelt.Editor), QStringList{});
}

// Where the dictionary was looked for, in the window's words; putting it there, as installing the
// package does, makes the next window spell.
void SpellingTest::MissingDictionaryLineSaysWhereAndWhatToInstall() {
    QTemporaryDir place;
    QTemporaryDir source;
    const std::vector<std::filesystem::path> places{std::filesystem::path(CorePath(place.path()))};
    std::string problem;
    QVERIFY(OpenRussianDictionaryIn(problem, places) == nullptr);
    QString expected = QStringLiteral("нет файлов ru_RU.aff и ru_RU.dic в ") + place.path();
#ifndef _WIN32
    expected += QStringLiteral("; установите пакет hunspell-ru");
#endif
    QCOMPARE(QString::fromStdString(problem), expected);

    const QString stem = WriteDictionary(source);
    for (const char* extension : {".aff", ".dic"}) {
        QVERIFY(QFile::copy(stem + QLatin1String(extension),
                            place.filePath(QStringLiteral("ru_RU")) + QLatin1String(extension)));
    }
    const DataHome home(source.filePath(QStringLiteral("data")));
    problem.clear();
    const std::unique_ptr<EditorSpeller> opened = OpenRussianDictionaryIn(problem, places);
    QVERIFY2(opened != nullptr, problem.c_str());
    QVERIFY(opened->Knows(QStringToCp1251(QStringLiteral("мама"))));
}

GLYPHARY_UI_TEST_MAIN(SpellingTest)

#include "spelling_test.moc"
