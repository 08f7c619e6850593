#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QThread>
#include <QTimer>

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

// The longest pause between ticks of a 10 ms timer while `work` is awaited.
template <class T> double longestGapMs(QFuture<T> work) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    timer.start();
    await(work);
    return double(std::max(longest, clock.elapsed() - last));
}

// A field of this process's /proc status in MB: "VmRSS:" now, "VmHWM:" its peak since the last
// resetPeakResident(), "RssAnon:" the heap's part now.
inline double residentMb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}
inline void resetPeakResident() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

} // namespace varnoke::bench
