// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialog as the window runs it, and the file dialog, the error box and the question box that
// the running program shows.
#include "prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStyle>
#include <QWidget>

namespace glyphary {

namespace {

// "description|pattern" as the file dialog writes its filters: "description (pattern)".
QString DialogFilter(const QString& filter) {
    const qsizetype bar = filter.indexOf(u'|');
    if (bar < 0) {
        return filter;
    }
    return filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + u')';
}

}  // namespace

int TitleBarWidth(const QWidget& window) {
    QString title = window.windowTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    if (!name.isEmpty() && !title.endsWith(name)) {
        title += (title.isEmpty() ? QString() : QStringLiteral(" — ")) + name;
    }
    QFont font = window.font();
    font.setBold(true);
    // An icon and the buttons to minimise, maximise and close, each about a title bar's height wide,
    // and one more for the space around them.
    const int button = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    constexpr int Buttons = 4;
    return QFontMetrics(font).horizontalAdvance(title) + (Buttons + 1) * button;
}

bool TOpenDialog::Execute() {
    const std::optional<QString> chosen = Asker.ChooseGameFile(Settings);
    if (!chosen) {
        return false;
    }
    Choose(*chosen);
    return true;
}

void TOpenDialog::Choose(const QString& path) {
    const QFileInfo file(path);
    Settings.FileName = file.absoluteFilePath();
    // The next dialog starts where this one ended.
    QDir::setCurrent(file.absolutePath());
}

std::optional<QString> DialogPrompts::ChooseGameFile(const OpenDialogSettings& settings) {
    QFileDialog dialog(QApplication::activeWindow());
    // Qt's own dialog matches the pattern in any letter case, so "*.EXE" also lists "acd.exe".
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(DialogFilter(settings.Filter));
    dialog.setDefaultSuffix(settings.DefaultExt);
    dialog.setSizeGripEnabled(true);

    const QFileInfo proposed(settings.FileName);
    if (proposed.isAbsolute()) {
        dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    } else {
        dialog.setDirectory(QDir(settings.InitialDir).absolutePath());
        dialog.selectFile(settings.FileName);
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void DialogPrompts::ShowError(const QString& caption, const QString& message) {
    QMessageBox::critical(QApplication::activeWindow(), caption, message, QMessageBox::Ok);
}

bool DialogPrompts::AskYesNo(const QString& caption, const QString& question) {
    return QMessageBox::question(QApplication::activeWindow(), caption, question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace glyphary
