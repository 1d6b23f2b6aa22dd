// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: prompts answered in code, synthetic game files, fresh and connected windows.
#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>

namespace glyphary::testing {

// Stands in for the user in window tests: it answers dialogs from queued lists, writes synthetic
// game files and drives the form with simulated mouse and key events. ScriptedPrompts takes
// answers from the front of its lists and records what it was asked. Window installs those prompts
// in the application for its own lifetime, ShownWindow puts the form on screen, and
// ConnectedWindow adds a file and a connect. An answer has to be queued before the click that
// opens its dialog, as PressConnect does.
std::optional<QString> ScriptedPrompts::ChooseGameFile(const OpenDialogSettings& settings) {
    Asked.append(settings);
    if (BeforeAnswer) {
        BeforeAnswer();
    }
    if (Answers.isEmpty()) {
        return std::nullopt;
    }
    return Answers.takeFirst();
}

void ScriptedPrompts::ShowError(const QString& caption, const QString& message) {
    Errors.append({caption, message});
}

bool ScriptedPrompts::AskYesNo(const QString& caption, const QString& question) {
    Questions.append({caption, question});
    // The emptiness test comes first because takeFirst() needs a non-empty list. With {true}
    // queued, the first question gets Yes and the second No.
    return !YesNoAnswers.isEmpty() && YesNoAnswers.takeFirst();
}

// Needs a running TApplication, since Application() gives nullptr otherwise. Windows that overlap
// in time must end in reverse order, because each one gives back the prompts it found.
Window::Window() : PromptsBefore(Application()->CurrentPrompts()) {
    Application()->SetPrompts(Prompts);
}

Window::~Window() {
    // Runs before the members are destroyed, so the application never keeps a reference to prompts
    // that are gone.
    Application()->SetPrompts(PromptsBefore);
    // A confirmed file choice moved the current folder, maybe into a folder about to be removed.
    QDir::setCurrent(QDir::tempPath());
}

ShownWindow::ShownWindow() {
    Form.show();
    if (!QTest::qWaitForWindowExposed(&Form)) {
        qFatal("the window was not shown");
    }
}

ConnectedWindow::ConnectedWindow() {
    // Dir is declared before Shown and so is destroyed after it: ~Window has already left the
    // folder when the folder is removed.
    Path = WriteGameFile(Dir, QStringLiteral("A.EXE"), GameEdition::EditionA);
    PressConnect(Shown, Path);
}

namespace line {

QString OpenFailed(int error) {
    return QStringLiteral("Ошибка открытия файла: ") + SystemReason(error);
}

QString SaveFailed(int error) {
    return QStringLiteral("Ошибка сохранения: ") + SystemReason(error);
}

QString SaveRecordFailed(int record, int error) {
    // The number is filled in before the reason is appended, so a percent sign in the system's
    // text can't be taken for a place marker.
    return QStringLiteral("Ошибка сохранения записи №%1: ").arg(record) + SystemReason(error);
}

QString ShortRecords(int count) {
    return QStringLiteral("Записей за концом файла (заполнены нулями): %1").arg(count);
}

QString BackupMade(const QString& path) {
    return QStringLiteral("Резервная копия: ") + path + QStringLiteral(".bak");
}

}  // namespace line

QString SystemReason(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("нет такого файла или папки");
        case EACCES:
            return QStringLiteral("доступ запрещён");
        case EROFS:
            return QStringLiteral("файловая система доступна только для чтения");
        case ENOSPC:
            return QStringLiteral("на диске нет места");
        case EFBIG:
            return QStringLiteral("файл слишком велик");
        // ETXTBSY is what writing to a running executable gives, so it reads the same as a busy
        // file.
        case EBUSY:
        case ETXTBSY:
            return QStringLiteral("файл занят");
        case EIO:
            return QStringLiteral("ошибка ввода-вывода");
        case ENOMEM:
            return QStringLiteral("недостаточно памяти");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

QStringList ConnectLines(int shortRecords) {
    QStringList lines = {line::Connecting, line::Reading, line::RecordsRead};
    // The extra line belongs between the record count and the final line: 0 gives four lines, 3
    // gives five.
    if (shortRecords > 0) {
        lines << line::ShortRecords(shortRecords);
    }
    lines << line::Connected;
    return lines;
}

QStringList DisconnectLines() {
    return {line::Disconnecting, line::Disconnected};
}

QByteArray ToByteArray(const testkit::Bytes& bytes) {
    // The explicit size keeps zero bytes inside the data; without it the copy would end at the
    // first one.
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

testkit::Bytes ToBytes(const QByteArray& bytes) {
    return {bytes.begin(), bytes.end()};
}

QByteArray RecordBytes(std::size_t row) {
    return ToByteArray(testkit::SyntheticBlock(row, testkit::BlockFill::Records));
}

QString ShownText(std::size_t row) {
    const QByteArray bytes = RecordBytes(row);
    // The last byte is cut before the replacement, or the terminator would show as a star too: the
    // bytes A, 0, B, 0 become "A*B".
    return QString::fromLatin1(bytes.left(bytes.size() - 1)).replace(QChar(u'\0'), u'*');
}

QByteArray StoredBytes(std::size_t row, const QByteArray& text) {
    QByteArray bytes(static_cast<qsizetype>(BlockTable[row].Size), '\0');
    // At most Size - 1 bytes are copied, so the last one stays zero. With Size 8, a text of 10
    // bytes is cut to 7, and one of 3 is followed by five zeros.
    std::copy_n(text.constData(), std::min(text.size(), bytes.size() - 1), bytes.data());
    return bytes;
}

QByteArray GameFileBytes(GameEdition edition) {
    return ToByteArray(testkit::SyntheticExe(edition, testkit::BlockFill::Records));
}

QString WriteGameFile(const QTemporaryDir& dir, const QString& name, GameEdition edition, qint64 length) {
    QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    const QByteArray bytes = GameFileBytes(edition);
    // A length past the end writes the whole image, and 0 leaves an empty file. The file is closed
    // on return, before the caller uses the path.
    file.write(length < 0 ? bytes : bytes.left(length));
    return path;
}

QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file looks the same to the caller as an empty one.
        return {};
    }
    return file.readAll();
}

QStringList LogLines(const TForm1& form) {
    const QString text = form.Log->toPlainText();
    // Splitting an empty string would give one empty line, so an empty log is handled apart to
    // count as none.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QStringList LogSince(const TForm1& form, qsizetype mark) {
    return LogLines(form).mid(mark);
}

QString EditorText(const TForm1& form) {
    return Cp1251ToQString(form.Resource1Name->Text());
}

QString Ru(const std::string& cp1251) {
    return Cp1251ToQString(cp1251);
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch == u'\n') {
            QTest::keyClick(widget, Qt::Key_Return);
        } else {
            // The character travels as the event's text with no key code of its own, which is how
            // Cyrillic gets through.
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
}

void ClearEditor(TForm1& form) {
    QTest::keyClick(form.Resource1Name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.Resource1Name, Qt::Key_Delete);
}

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

void PressConnect(ShownWindow& window, const QString& path) {
    // Assigning drops answers left from earlier, so this path is the next one taken.
    window.Prompts.Answers = {path};
    Click(window.Form.Button2);
}

void SelectRecord(TForm1& form, int record) {
    QListWidget* list = form.ListBox1;
    QListWidgetItem* item = list->item(record);
    // Scrolling comes first because visualItemRect() depends on the scroll position. Its result is
    // in viewport coordinates, so the click goes to the viewport.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

QColor MeterColor(const TForm1& form) {
    // WindowText is the role that TPanel::SetFontColor writes.
    return form.Resource1Size->palette().color(QPalette::WindowText);
}

}  // namespace glyphary::testing
