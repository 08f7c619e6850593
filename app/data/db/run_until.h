#pragma once

#include "data/db/database.h"
#include "data/db/errors.h"

#include <functional>
#include <memory>
#include <optional>

namespace varnoke {

// Runs `step` on `db`'s worker in `lane` again and again until it gives a value, which ends the
// future (a failure fails it, a close of the database too). The worker sends each next step to the
// back of its lane itself: the lanes before it and the tasks already waiting in it come in between,
// and no other thread is waited for.
template <class R>
QFuture<R> runUntil(Database& db, Database::Lane lane, std::function<std::optional<R>(Executor&)> step) {
    struct Run {
        Database* db = nullptr;
        Database::Lane lane = Database::Lane::ordinary;
        std::function<std::optional<R>(Executor&)> step;
        QPromise<R> promise;
        void fail(std::exception_ptr e) {
            promise.setException(std::move(e));
            promise.finish();
        }
        static void send(const std::shared_ptr<Run>& run, bool fromWorker) {
            const QFuture<void> sent = run->db->run([run](Executor& ex) {
                std::optional<R> value;
                try {
                    value = run->step(ex);
                } catch (...) {
                    run->fail(std::current_exception());
                    return;
                }
                if (!value) {
                    send(run, true);
                    return;
                }
                run->promise.addResult(std::move(*value));
                run->promise.finish();
            }, run->lane);
            // Sent from the worker, a task can have ended at once only when the database is closing.
            if (fromWorker && sent.isFinished()) run->fail(std::make_exception_ptr(DatabaseClosedException()));
        }
    };
    auto run = std::make_shared<Run>();
    run->db = &db;
    run->lane = lane;
    run->step = std::move(step);
    QFuture<R> future = run->promise.future();
    run->promise.start();
    if (db.isClosing()) run->fail(std::make_exception_ptr(DatabaseClosedException()));
    else Run::send(run, false);
    return future;
}

} // namespace varnoke
