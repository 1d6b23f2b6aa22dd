// What the window tests share: prompts answered in code, synthetic game files, a fresh window.
#include "test_support.h"

#include <algorithm>

#include <QDir>
#include <QFile>

namespace glyphary::testing {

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
    return !YesNoAnswers.isEmpty() && YesNoAnswers.takeFirst();
}

Window::Window() {
    Application()->SetPrompts(&Prompts);
}

Window::~Window() {
    Application()->SetPrompts(nullptr);
    // A confirmed file choice moved the current folder, maybe into a folder about to be removed.
    QDir::setCurrent(QDir::tempPath());
}

QByteArray RecordBytes(std::size_t row) {
    const auto size = static_cast<qsizetype>(BlockTable[row].Size);
    QByteArray bytes(size, '\0');
    QByteArray text;
    if (row == LookAlikeRow) {
        text = "A*B<0x0D>C";
    } else if (row == GameCodeRow) {
        text = "Ghbdtn IAfSP I[f,.";
    } else {
        text = "R" + QByteArray::number(static_cast<int>(row)) + " ";
        text += QByteArray(size, static_cast<char>('a' + row % 26));
    }
    std::copy_n(text.constData(), std::min(text.size(), size - 1), bytes.data());
    return bytes;
}

QString ShownText(std::size_t row) {
    const QByteArray bytes = RecordBytes(row);
    return QString::fromLatin1(bytes.left(bytes.size() - 1)).replace(QChar(u'\0'), u'*');
}

qint64 GameFileLength(GameEdition edition) {
    qint64 end = 0;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        end = std::max<qint64>(end, BlockOffset(row, edition) + BlockTable[row].Size);
    }
    return end + 64;
}

QByteArray GameFileBytes(GameEdition edition) {
    QByteArray file(GameFileLength(edition), Sentinel);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const QByteArray record = RecordBytes(row);
        file.replace(BlockOffset(row, edition), record.size(), record);
    }
    return file;
}

QString WriteGameFile(const QTemporaryDir& dir, const QString& name, GameEdition edition, qint64 length) {
    QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    const QByteArray bytes = GameFileBytes(edition);
    file.write(length < 0 ? bytes : bytes.left(length));
    return path;
}

QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QStringList LogLines(const TForm1& form) {
    const QString text = form.Log->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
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

}  // namespace glyphary::testing
