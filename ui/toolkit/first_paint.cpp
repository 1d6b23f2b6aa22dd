// SPDX-License-Identifier: GPL-3.0-or-later
// The moment a window's first frame is painted, for measuring start-up from outside the process.
#include "first_paint.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace glyphary {

namespace {

// Watches every paint of the application, since a window whose controls cover it all may get no paint
// of its own; the first one inside the window queues the report behind the rest of that frame.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget& window, std::function<void(std::int64_t)> report)
        : QObject(&window), Window(&window), Report(std::move(report)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !Seen) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->window() == Window) {
                Seen = true;
                QCoreApplication::instance()->removeEventFilter(this);
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        const auto now = std::chrono::steady_clock::now().time_since_epoch();
                        Report(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    QPointer<QWidget> Window;
    std::function<void(std::int64_t)> Report;
    bool Seen = false;
};

}  // namespace

void WatchFirstPaint(QWidget& window, std::function<void(std::int64_t)> report) {
    new FirstPaintWatch(window, std::move(report));  // owned by the window
}

void ReportFirstPaintWhenAsked(QWidget& window) {
    if (qEnvironmentVariableIsEmpty(FirstPaintVariable)) {
        return;
    }
    WatchFirstPaint(window, [](std::int64_t nanoseconds) {
        std::fprintf(stderr, "first paint %lld\n", static_cast<long long>(nanoseconds));
        std::fflush(stderr);
    });
}

}  // namespace glyphary
