// SPDX-License-Identifier: GPL-3.0-or-later
// Controls that are pressed: the button, the mouse-only speed button and the check box.
#pragma once

#include <cstdint>
#include <string>

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>

namespace glyphary {

class TButton : public QPushButton {
public:
    explicit TButton(QWidget* parent);
    void SetCaption(const std::string& text);

    std::int32_t Tag = 0;
};

// Acts on the mouse only: it never takes the focus and has no keyboard shortcut.
class TSpeedButton : public QToolButton {
public:
    explicit TSpeedButton(QWidget* parent);
    void SetCaption(const std::string& text);
    void SetHint(const std::string& text);

    std::int32_t Tag = 0;
};

class TCheckBox : public QCheckBox {
public:
    TCheckBox(QWidget* parent, const std::string& caption);
    bool Checked() const { return isChecked(); }
};

}  // namespace glyphary
