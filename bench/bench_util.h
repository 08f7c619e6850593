#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>

#include <functional>

namespace varnoke::bench {

// Waits for a future while letting queued events run (continuations, announcements). The thread
// sleeps meanwhile, as the program's window thread does between events: a wait that spun would
// take half of one core from the work it waits for.
template <class T> T await(QFuture<T> f) {
    if (!f.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(f);
        loop.exec();
    }
    if constexpr (std::is_void_v<T>) f.waitForFinished();
    else return f.result();
}

// Runs events until `done`, sleeping between them; looked at again at least every millisecond.
inline void spinUntil(const std::function<bool()>& done) {
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The same with a time-out in ms: false when the time ran out first.
inline bool spinFor(int ms, const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    bool timedOut = false;
    spinUntil([&] { return done() || (timedOut = t.elapsed() > ms); });
    return !timedOut;
}

// Runs events for `ms`, sleeping between them.
inline void pumpFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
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
