// SPDX-License-Identifier: GPL-3.0-or-later
// The window: a top-level form with its show and close events.
#pragma once

#include <string>

#include <QWidget>

namespace glyphary {

enum class TWindowState { wsMaximized };
enum class TCloseAction { caNone, caHide };

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    void SetCaption(const std::string& text);
    void SetWindowState(TWindowState state);

signals:
    // The window goes from hidden to shown; not raised again when it is restored from an icon.
    void Show();
    // The user asks the window to close; an action of caNone keeps it open.
    void Close(glyphary::TCloseAction& action);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace glyphary
