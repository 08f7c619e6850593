#pragma once

#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace varnoke {

// The short-lived workers of backups: key derivations, encryption and large file work. A failure
// reaches the future as the exception that was thrown (QtConcurrent would wrap unknown ones).
QThreadPool& backupPool();

// Runs `fn` on `pool`; its value or the exception it threw reaches the future.
template <class F> auto runOnPool(QThreadPool& pool, F fn) -> QFuture<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool.start([promise, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                fn();
            } else {
                promise->addResult(fn());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// While it lives, the calling thread runs at idle priority: seconds of work that go only when the
// till leaves the processor free. A pool thread's own priority ("inherit") comes back as normal.
class IdleWhileRunning {
public:
    IdleWhileRunning() : was_(QThread::currentThread()->priority()) {
        QThread::currentThread()->setPriority(QThread::IdlePriority);
    }
    ~IdleWhileRunning() {
        QThread::currentThread()->setPriority(was_ == QThread::InheritPriority ? QThread::NormalPriority : was_);
    }
    IdleWhileRunning(const IdleWhileRunning&) = delete;
    IdleWhileRunning& operator=(const IdleWhileRunning&) = delete;

private:
    const QThread::Priority was_;
};

template <class F> auto runOnWorker(F fn) -> QFuture<std::invoke_result_t<F>> {
    return runOnPool(backupPool(), std::move(fn));
}

} // namespace varnoke
