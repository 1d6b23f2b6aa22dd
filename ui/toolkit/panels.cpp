// SPDX-License-Identifier: GPL-3.0-or-later
// Controls that show and group: the panel, the bevel and the label.
#include "panels.h"

#include <QAccessible>
#include <QPainter>

#include "text_crossing.h"

namespace glyphary {

// The frame is drawn by the QLabel base; `Inner` is only stored here and takes effect in
// paintEvent.
TPanel::TPanel(QWidget* parent, Border border, Bevel inner) : QLabel(parent), Inner(inner) {
    setAlignment(Qt::AlignCenter);
    setFrameStyle(border == Border::bsSingle ? (QFrame::WinPanel | QFrame::Sunken) : QFrame::NoFrame);
}

// The old text is read before the change, since the comparison and the accessibility event below
// both need it. Setting the same caption again changes nothing and announces nothing.
void TPanel::SetCaption(const std::string& text) {
    const QString old = this->text();
    SetTextIfChanged(*this, Cp1251ToQString(text));
    // A named box keeps its name when its number changes: tell a screen reader that its text did.
    if (old != this->text() && !accessibleName().isEmpty()) {
        QAccessibleTextUpdateEvent event(this, 0, old, this->text());
        QAccessible::updateAccessibility(&event);
    }
}

// The colour is resolved once, at the call, and stored in the panel's own palette.
void TPanel::SetFontColor(TColor color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ColorOf(color));
    setPalette(palette);
}

void TPanel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (Inner != Bevel::bvRaised) {
        return;
    }
    // The base class has finished its own painting by now, as a widget takes one painter at a
    // time, and the bevel lands on top of the caption.
    QPainter painter(this);
    // contentsRect() leaves out the frame, so the bevel stays inside a sunken border.
    const QRect inside = contentsRect().adjusted(0, 0, -1, -1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(inside.topLeft(), inside.topRight());
    painter.drawLine(inside.topLeft(), inside.bottomLeft());
    // Drawn after the light lines, so the two corners they share, bottom left and top right, end
    // up dark.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(inside.bottomLeft(), inside.bottomRight());
    painter.drawLine(inside.topRight(), inside.bottomRight());
}

TBevel::TBevel(QWidget* parent) : QWidget(parent) {}

// Two one-pixel rows make the line: at a height of 10, dark at y = 8 and light at y = 9.
void TBevel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int bottom = height() - 1;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, bottom - 1, width() - 1, bottom - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, bottom, width() - 1, bottom);
}

TLabel::TLabel(QWidget* parent, const std::string& caption) : QLabel(Cp1251ToQString(caption), parent) {
    setAlignment(Qt::AlignCenter);
}

}  // namespace glyphary
