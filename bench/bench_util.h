#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QThread>

#include <functional>

namespace varnoke::bench {

// Waits for a future while letting queued events run (continuations, announcements).
template <class T> T await(QFuture<T> f) {
    while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if constexpr (std::is_void_v<T>) f.waitForFinished();
    else return f.result();
}

inline void spinUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

} // namespace varnoke::bench
