#pragma once

// Waiting and failure helpers for every test; the widget ones are in test_util.h.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace varnoke::test {

// Before any application: a private runtime folder for Qt (else every test program warns), the
// offscreen platform unless one is given, and English (US) number and date forms.
void prepareTestProcess();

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
