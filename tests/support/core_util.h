#pragma once

// Waiting and failure helpers for every test; the widget ones are in test_util.h.

#include "domain/clock.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QStringList>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <utility>

namespace varnoke::test {

// Before any application: a private runtime folder for Qt (else every test program warns), the
// offscreen platform unless one is given, and English (US) number and date forms.
void prepareTestProcess();

// A clock from midday of the run's day, running on with the computer's clock: a test that gives
// it to the program and names today's files from it holds across midnight. Programs a test starts
// inherit its origin, so they read the same time.
inline Clock middayClock() {
    static const std::pair<QDateTime, qint64> origin = [] {
        const QStringList parts = qEnvironmentVariable("VARNOKE_TEST_CLOCK").split(u',');
        QDate day = parts.size() == 2 ? QDate::fromString(parts[0], Qt::ISODate) : QDate();
        qint64 startMs = parts.size() == 2 ? parts[1].toLongLong() : 0;
        if (!day.isValid() || startMs <= 0) {
            startMs = QDateTime::currentMSecsSinceEpoch();
            day = QDateTime::fromMSecsSinceEpoch(startMs).date();
            qputenv("VARNOKE_TEST_CLOCK", (day.toString(Qt::ISODate) + u',' + QString::number(startMs)).toLatin1());
        }
        return std::pair(QDateTime(day, QTime(12, 0)), startMs);
    }();
    return [] { return origin.first.addMSecs(QDateTime::currentMSecsSinceEpoch() - origin.second); };
}

// Pumps the event loop until the future is done, then gives its value (or rethrows its failure).
template <class T> T await(QFuture<T> f, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!f.isFinished() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    if (!f.isFinished()) throw std::runtime_error("timed out waiting for a future");
    if constexpr (std::is_void_v<T>) f.waitForFinished();
    else return f.result();
}

// Pumps the event loop until the condition holds or the time is up; yields the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Lets queued events run for a while.
void pump(int ms = 50);

// Expects f to throw E and gives the message.
template <class E, class F> QString messageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no exception>");
}

} // namespace varnoke::test
