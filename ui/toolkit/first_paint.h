// SPDX-License-Identifier: GPL-3.0-or-later
// The moment a window's first frame is painted, for measuring start-up from outside the process.
#pragma once

#include <cstdint>
#include <functional>

class QWidget;

namespace glyphary {

// When this environment variable is set to anything but empty, the program writes the line
// "first paint <nanoseconds>" to standard error once its window's first frame is painted, the time
// read from the monotonic clock that every process of the machine shares. Nothing else changes.
inline constexpr const char* FirstPaintVariable = "GLYPHARY_FIRST_PAINT";

// Calls `report` once, with the monotonic clock in nanoseconds, after the first paint of `window` or
// of any control in it has been handled, which is when the frame has reached the screen.
void WatchFirstPaint(QWidget& window, std::function<void(std::int64_t)> report);

// WatchFirstPaint with the line on standard error, when FirstPaintVariable asks for it.
void ReportFirstPaintWhenAsked(QWidget& window);

}  // namespace glyphary
