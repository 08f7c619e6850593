/*
 * Opens a window in two steps, because the frame's size is unknown until the window manager has
 * drawn it. The size is fitted without a frame before the window shows, then a timer owned by the
 * window looks for the frame and fits again.
 */
#include "window_opening.h"

#include "window_place.h"

#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace varnoke::runner {

void showWithinScreen(QWidget& window, QSize wanted, std::function<void()> placed) {
    QWidget* w = &window;
    auto fit = [w, wanted](Size frame) {
        const QScreen* screen = w->screen();
        const QRect free = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), wanted);
        // The larger of the layouts' need and the minimum set by hand, each way.
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        const Size size = openingSize({wanted.width(), wanted.height()}, {free.width(), free.height()}, frame,
                                      {least.width(), least.height()});
        w->resize(size.width, size.height);
        return free;
    };
    fit({0, 0});
    window.show();
    auto* framed = new QTimer(w);
    framed->setInterval(50);
    QObject::connect(framed, &QTimer::timeout, w, [w, fit, framed, placed, tries = 0]() mutable {
        const QSize frame = w->frameGeometry().size() - w->geometry().size();
        // Looks every 50 ms; the first 19 looks without a frame return, and the 20th, after about
        // a second, goes on with a frame of zero.
        if (frame.isNull() && ++tries < 20) return;
        framed->stop();
        // Deleted later, not here, because this code runs inside the timer's own signal.
        framed->deleteLater();
        const QRect free = fit({frame.width(), frame.height()});
        if (!free.contains(w->frameGeometry())) w->move(free.topLeft());
        if (placed) placed();
    });
    framed->start();
}

} // namespace varnoke::runner
