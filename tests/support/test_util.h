#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <functional>

namespace varnoke::test {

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

// The shown widget of that type (and name) under `root`: screens and dialogs that went away may
// still wait for deletion, hidden.
template <class W = QWidget> W* shownIn(const QObject* root, const QString& name = {}) {
    if (!root) return nullptr;
    for (W* w : root->findChildren<W*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}
// Waits until such a widget is shown, as a person waits for what appears after a step that runs
// on a worker; null when the time is up, which the caller checks before using it.
template <class W = QWidget> W* waitShown(const QObject* root, const QString& name = {}, int timeoutMs = 5000) {
    W* found = nullptr;
    waitUntil([&] { return (found = shownIn<W>(root, name)) != nullptr; }, timeoutMs);
    return found;
}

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
