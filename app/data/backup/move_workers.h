#pragma once

#include "data/backup/worker.h"

#include <QCoreApplication>
#include <QFuture>
#include <QThread>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace varnoke {

// The workers of moving a shop out, clearing this computer and bringing a shop in. A task there
// waits on the shop database, on the backup workers and on the application's thread, so it never
// takes a backup worker's place. finishMoveWork waits for them.
QThreadPool& moveWorkers();

// Waits until no move work runs. On the application's thread the calls the work makes back to
// it fail meanwhile instead of waiting: this thread cannot answer them while it waits, and at
// the end of the program its event loop is gone.
void finishMoveWork();

// A call from move work to the application's thread that could not be answered.
class AppThreadWaiting : public std::runtime_error {
public:
    AppThreadWaiting() : std::runtime_error("The program is closing.") {}
};

namespace detail {

// One wait of a move worker for the application's thread.
class AppWait {
public:
    // On the application's thread, before the work: false when the worker no longer waits.
    bool begin();
    void done();
    // On the worker: true once done, false when the application's thread waits for move work.
    bool wait();

private:
    bool done_ = false;
    bool abandoned_ = false;
};

} // namespace detail

template <class F> auto runOnMoveWorker(F fn) -> QFuture<std::invoke_result_t<F>> {
    return runOnPool(moveWorkers(), std::move(fn));
}

// Runs `fn` on the application's thread and gives its result to the waiting move worker;
// AppThreadWaiting when that thread is waiting for the move work.
template <class F> auto onAppThread(F fn) -> std::invoke_result_t<F> {
    using T = std::invoke_result_t<F>;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return fn();
    struct Call {
        detail::AppWait wait;
        std::optional<T> result;
        std::exception_ptr failure;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        app,
        [call, fn = std::move(fn)]() mutable {
            // A worker that gave up no longer holds what `fn` refers to.
            if (!call->wait.begin()) return;
            try {
                call->result.emplace(fn());
            } catch (...) {
                call->failure = std::current_exception();
            }
            call->wait.done();
        },
        Qt::QueuedConnection);
    if (!call->wait.wait()) throw AppThreadWaiting();
    if (call->failure) std::rethrow_exception(call->failure);
    return std::move(*call->result);
}

// Waits on a move worker for work that goes on on the application's thread (a walk of
// continuations there); AppThreadWaiting when that thread is waiting for the move work.
template <class T> T awaitAppWork(QFuture<T> f) {
    auto wait = std::make_shared<detail::AppWait>();
    f.then([wait](const QFuture<T>&) { wait->done(); });
    if (!wait->wait()) throw AppThreadWaiting();
    f.waitForFinished();
    if constexpr (!std::is_void_v<T>) return f.result();
}

} // namespace varnoke
