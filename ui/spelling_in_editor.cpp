// SPDX-License-Identifier: GPL-3.0-or-later
// Spelling in the editor: the underline of unknown words, the dictionary opened after the first
// paint, and the context menu's suggestions, skipping and personal word list.
#include "spelling_in_editor.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

#include "application.h"
#include "first_paint.h"
#include "text_crossing.h"

namespace glyphary {

namespace {

constexpr std::size_t MostSuggestions = 6;

// A line longer than any record can hold comes only from a paste; it is not checked, since every
// keystroke in it would look all of its words up again.
constexpr qsizetype LongestCheckedLine = 65536;

const QString ItemSkip = QStringLiteral("Пропустить");
const QString ItemAddToPersonal = QStringLiteral("Добавить в словарь");

const QString MenuOfUnknownWord = QStringLiteral("Слово «%1» не найдено в словаре");
const QString LineNoDictionary =
    QStringLiteral("Словарь русского языка не найден: %1; проверка орфографии выключена.");
const QString LineNotAdded = QStringLiteral("Слово «%1» не добавлено в словарь: %2.");
#ifdef _WIN32
const QString NoPersonalPlace =
    QStringLiteral("не задана папка данных пользователя для личного списка слов (APPDATA)");
#else
const QString NoPersonalPlace =
    QStringLiteral("не задана папка данных пользователя для личного списка слов (XDG_DATA_HOME или HOME)");
#endif
const QString PersonalNotWritten = QStringLiteral("не удалось записать личный список слов %1");

// A path as the log shows it: its UTF-8, whatever the platform's own form.
QString PathText(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(name.data()), static_cast<qsizetype>(name.size()));
}

// The library's problems are English texts that may hold paths in the file system's bytes.
std::string LogText(const QString& line) {
    return QStringToCp1251(line);
}

class DictionaryInEditor final : public EditorSpeller {
public:
    explicit DictionaryInEditor(std::unique_ptr<DictionarySpeller> dictionary)
        : Dictionary(std::move(dictionary)) {}

    bool Knows(std::string_view cp1251Word) const override { return Dictionary->Knows(cp1251Word); }
    std::vector<std::string> Suggestions(std::string_view cp1251Word, std::size_t most) const override {
        return Dictionary->Suggestions(cp1251Word, most);
    }
    void Skip(std::string_view cp1251Word) override { Dictionary->Skip(cp1251Word); }
    void ForgetSkipped() override { Dictionary->ForgetSkipped(); }
    bool AddToPersonal(std::string_view cp1251Word, std::string& problem) override {
        return Dictionary->AddToPersonal(cp1251Word, problem);
    }

private:
    std::unique_ptr<DictionarySpeller> Dictionary;
};

// The unknown word of `block` that holds `offset` (its end included, as the caret just after a
// typed word), as offsets into the block; {-1, -1} for none.
std::pair<int, int> UnknownWordAt(const Speller& speller, const QTextBlock& block, int offset) {
    const std::string text = QStringToCp1251(block.text());
    for (const WordSpan& word : UnknownWords(speller, text)) {
        const auto start = static_cast<int>(word.Offset);
        const auto end = static_cast<int>(word.Offset + word.Length);
        if (start <= offset && offset <= end) {
            return {start, end};
        }
    }
    return {-1, -1};
}

}  // namespace

std::unique_ptr<EditorSpeller> OpenRussianDictionary(std::string& problem,
                                                     std::optional<std::filesystem::path> dictionary) {
    if (!dictionary) {
        return OpenRussianDictionaryIn(problem, DictionaryPlaces());
    }
    std::unique_ptr<DictionarySpeller> opened = DictionarySpeller::Open(problem, std::move(dictionary));
    if (opened == nullptr) {
        return nullptr;
    }
    return std::make_unique<DictionaryInEditor>(std::move(opened));
}

std::unique_ptr<EditorSpeller> OpenRussianDictionaryIn(std::string& problem,
                                                       const std::vector<std::filesystem::path>& places) {
    std::unique_ptr<DictionarySpeller> opened = DictionarySpeller::OpenIn(problem, places);
    if (opened != nullptr) {
        return std::make_unique<DictionaryInEditor>(std::move(opened));
    }
    if (std::none_of(places.begin(), places.end(), HoldsRussianDictionary)) {
        QStringList folders;
        for (const std::filesystem::path& place : places) {
            folders << PathText(place);
        }
        QString text =
            QStringLiteral("нет файлов ru_RU.aff и ru_RU.dic в ") + folders.join(QStringLiteral(", "));
#ifndef _WIN32
        text += QStringLiteral("; установите пакет hunspell-ru");
#endif
        problem = text.toStdString();
    }
    return nullptr;
}

// The red wavy line under the words the speller does not know, block by block as Qt lays them out;
// the formats live in the layout, so the text and its undo history stay as they are.
class SpellingInEditor::Underline : public QSyntaxHighlighter {
public:
    Underline(QTextDocument* document, const SpellingInEditor& owner)
        : QSyntaxHighlighter(document), Owner(owner) {
        Unknown.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        Unknown.setUnderlineColor(Qt::red);
    }

protected:
    void highlightBlock(const QString& text) override {
        if (!Owner.Russian || Owner.Words == nullptr || text.size() > LongestCheckedLine) {
            return;
        }
        // One character of the editor is one byte of the code page, so the offsets carry over.
        for (const WordSpan& word : UnknownWords(*Owner.Words, QStringToCp1251(text))) {
            setFormat(static_cast<int>(word.Offset), static_cast<int>(word.Length), Unknown);
        }
    }

private:
    const SpellingInEditor& Owner;
    QTextCharFormat Unknown;
};

SpellingInEditor::SpellingInEditor(TMemo& editor, Hooks hooks)
    : QObject(&editor), Editor(editor), Calls(std::move(hooks)) {
    Marking = new Underline(Editor.document(), *this);
    Russian = Calls.ShowsRussian();
    // At once, in place of the pass that Qt would queue, whose change the editor would report.
    Relearn();
    Editor.installEventFilter(this);
    Editor.viewport()->installEventFilter(this);
    // Opening the dictionary takes longer than showing the whole window: it waits for the first
    // frame, and then runs beside the event loop.
    WatchFirstPaint(*Editor.window(), [this](std::int64_t /*nanoseconds*/) {
        QTimer::singleShot(0, this, [this] {
            Painted = true;
            StartOpening();
        });
    });
}

SpellingInEditor::~SpellingInEditor() {
    if (Opening != nullptr) {
        Opening->wait();
        delete Opening;
    }
}

void SpellingInEditor::StartOpening() {
    if (Asked || !Calls.OpenSpeller) {
        return;
    }
    Asked = true;
    Opening = QThread::create([this] { OpenedWords = Calls.OpenSpeller(OpenProblem); });
    connect(Opening, &QThread::finished, this, &SpellingInEditor::Opened);
    Opening->start();
}

void SpellingInEditor::OpenWith(std::function<std::unique_ptr<EditorSpeller>(std::string& problem)> open) {
    if (Asked) {
        return;
    }
    Calls.OpenSpeller = std::move(open);
    if (Painted) {
        StartOpening();
    }
}

void SpellingInEditor::Opened() {
    Opening->wait();
    delete Opening;
    Opening = nullptr;
    if (Words != nullptr) {
        return;  // a speller given meanwhile wins
    }
    if (OpenedWords == nullptr) {
        Calls.AddLogLine(LogText(LineNoDictionary.arg(QString::fromStdString(OpenProblem))));
        return;
    }
    Words = std::move(OpenedWords);
    Relearn();
    emit Ready();
}

void SpellingInEditor::UseSpeller(std::unique_ptr<EditorSpeller> speller) {
    Asked = true;
    Words = std::move(speller);
    Relearn();
    emit Ready();
}

void SpellingInEditor::ShownLettersChanged() {
    const bool russian = Calls.ShowsRussian();
    if (russian != Russian) {
        Russian = russian;
        Relearn();
    }
}

void SpellingInEditor::ForgetSkipped() {
    if (Words != nullptr) {
        Words->ForgetSkipped();
        Relearn();
    }
}

void SpellingInEditor::Relearn() {
    // Qt marks every block it formats anew as changed, and the editor would report that as an edit
    // of its text: the meter, the record marks and the undo of the user know nothing of the line.
    const QSignalBlocker quiet(Editor);
    Marking->rehighlight();
}

bool SpellingInEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &Editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (menuKey || shiftF10) {
            OpenMenuAtCaret();
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu && (watched == &Editor || watched == Editor.viewport())) {
        const auto* request = static_cast<const QContextMenuEvent*>(event);
        if (request->reason() == QContextMenuEvent::Mouse && watched == Editor.viewport()) {
            OpenMenuAt(Editor.cursorForPosition(request->pos()).position(), request->globalPos());
        } else {
            OpenMenuAtCaret();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void SpellingInEditor::OpenMenuAtCaret() {
    const QPoint below = Editor.viewport()->mapToGlobal(Editor.cursorRect().bottomLeft());
    OpenMenuAt(Editor.textCursor().position(), below);
    // From the keyboard the first item is ready for Enter, as the record list's menu has it.
    if (Popup != nullptr && !Popup->actions().isEmpty()) {
        Popup->setActiveAction(Popup->actions().constFirst());
    }
}

void SpellingInEditor::OpenMenuAt(int position, const QPoint& globalPosition) {
    // The menu key may reach the editor both as a key and as the system's context-menu request.
    if (Popup != nullptr && Popup->isVisible()) {
        return;
    }
    QMenu* menu = Editor.createStandardContextMenu();
    menu->setObjectName(QStringLiteral("EditorMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Popup = menu;

    const QTextBlock block = Editor.document()->findBlock(position);
    std::pair<int, int> word{-1, -1};
    if (Russian && Words != nullptr && block.isValid() && block.length() <= LongestCheckedLine) {
        word = UnknownWordAt(*Words, block, position - block.position());
    }
    if (word.first >= 0) {
        const int start = block.position() + word.first;
        const int end = block.position() + word.second;
        const std::string spelt = QStringToCp1251(block.text().mid(word.first, word.second - word.first));
        QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().constFirst();
        for (const std::string& suggestion : Words->Suggestions(spelt, MostSuggestions)) {
            const QString replacement = Cp1251ToQString(suggestion);
            auto* item = new QAction(QString(replacement).replace(u'&', QStringLiteral("&&")), menu);
            connect(item, &QAction::triggered, this, [this, start, end, replacement] {
                RunHandler([&] { ReplaceWord(start, end, replacement); });
            });
            menu->insertAction(first, item);
        }
        auto* skip = new QAction(ItemSkip, menu);
        connect(skip, &QAction::triggered, this, [this, spelt] {
            RunHandler([&] {
                if (Words != nullptr) {
                    Words->Skip(spelt);
                    Relearn();
                }
            });
        });
        menu->insertAction(first, skip);
        auto* add = new QAction(ItemAddToPersonal, menu);
        connect(add, &QAction::triggered, this, [this, spelt] {
            RunHandler([&] {
                if (Words == nullptr) {
                    return;
                }
                std::string problem;
                if (!Words->AddToPersonal(spelt, problem)) {
                    // Said in the window's words: where the list should be, not the library's English.
                    const std::filesystem::path list = PersonalWordListPath();
                    const QString why =
                        list.empty() ? NoPersonalPlace
                                     : PersonalNotWritten.arg(QDir::toNativeSeparators(PathText(list)));
                    Calls.AddLogLine(LogText(LineNotAdded.arg(Cp1251ToQString(spelt), why)));
                }
                Relearn();
            });
        });
        menu->insertAction(first, add);
        menu->insertSeparator(first);
        // The wavy line is the layout's, which Qt does not tell a screen reader of; the menu says it.
        menu->setAccessibleName(MenuOfUnknownWord.arg(Cp1251ToQString(spelt)));
    }
    menu->popup(globalPosition);
}

void SpellingInEditor::ReplaceWord(int start, int end, const QString& replacement) {
    QTextCursor cursor(Editor.document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    Editor.setTextCursor(cursor);
}

}  // namespace glyphary
