#pragma once

#include <QSize>

#include <functional>

class QWidget;

namespace varnoke::runner {

// Shows `window` at `wanted` at most: no larger than its screen's free area less the frame the
// window manager puts round it, no smaller than what its layouts need (which wins over the
// screen), and moved inside that area when it would run off it. The frame is known only some
// moments after the window is shown: the size is fitted again then (or after a second without a
// frame, as without a window manager), and `placed` runs after that last fit.
void showWithinScreen(QWidget& window, QSize wanted, std::function<void()> placed = {});

} // namespace varnoke::runner
