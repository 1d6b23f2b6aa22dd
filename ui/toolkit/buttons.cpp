// SPDX-License-Identifier: GPL-3.0-or-later
// Controls that are pressed: the button, the mouse-only speed button and the check box.
#include "buttons.h"

#include "text_crossing.h"

namespace glyphary {

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    // Enter presses the focused button, as Space does.
    setAutoDefault(true);
}

void TButton::SetCaption(const std::string& text) {
    SetTextIfChanged(*this, Cp1251ToQString(text));
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setCheckable(false);
}

void TSpeedButton::SetCaption(const std::string& text) {
    // A single '&' would give the button a keyboard shortcut.
    QString caption = Cp1251ToQString(text);
    caption.replace(u'&', QStringLiteral("&&"));
    SetTextIfChanged(*this, caption);
}

void TSpeedButton::SetHint(const std::string& text) {
    setToolTip(Cp1251ToQString(text));
    setAccessibleDescription(toolTip());
}

TCheckBox::TCheckBox(QWidget* parent, const std::string& caption)
    : QCheckBox(Cp1251ToQString(caption), parent) {}

}  // namespace glyphary
