// SPDX-License-Identifier: GPL-3.0-or-later
// Controls that show and group: the panel, the bevel and the label.
#pragma once

#include <string>

#include <QLabel>
#include <QWidget>

#include "look.h"

namespace glyphary {

// A panel: optional sunken frame, optional raised bevel inside it, optional centred caption.
class TPanel : public QLabel {
public:
    enum class Border { bsNone, bsSingle };
    enum class Bevel { bvNone, bvRaised };

    TPanel(QWidget* parent, Border border, Bevel inner);

    void SetCaption(const std::string& text);
    void SetFontColor(TColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel Inner;
};

// A sunken line along the control's bottom edge.
class TBevel : public QWidget {
public:
    explicit TBevel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A fixed-size caption, centred.
class TLabel : public QLabel {
public:
    TLabel(QWidget* parent, const std::string& caption);
};

}  // namespace glyphary
