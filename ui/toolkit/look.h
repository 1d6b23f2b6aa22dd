// SPDX-License-Identifier: GPL-3.0-or-later
// The colours and fonts that the controls are drawn with.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace glyphary {

enum class TColor { clBtnFace, clMenu, clWindowText, clBlack, clRed };

QColor ColorOf(TColor color);

// "MS Sans Serif", 11 pixels high, or the nearest sans serif face the system has.
QFont WindowFont();

// "Courier New", bold, 13 pixels high, or the nearest fixed-pitch face.
QFont CourierBoldFont();

// Sets `role` of the widget's palette to `color`.
void SetBackground(QWidget* widget, QPalette::ColorRole role, TColor color);

}  // namespace glyphary
