#pragma once

#include "data/db/executor.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

namespace varnoke {

template <class T> class Watched;

// One SQLite connection on a worker thread of its own. Every statement runs there; callers get a
// QFuture and never wait on SQL. The connection is opened lazily by the first task (see
// openConnection). Announcements of writes reach watched queries on the thread that owns this
// object, through tablesUpdated.
//
// Tasks wait in three lanes. The ordinary lane runs in the order sent, before anything else; the
// search lane (reads the person may give up on, as a live search each key replaces) after it; the
// behind lane (long reads cut into steps, as the figures read behind the first screen) only when
// nothing else waits and nothing but such steps ran for kQuietMs, so a scan never waits behind more
// than the one step running, nor shares the processor with the next while its line is drawn. A
// step waits kMostHeldMs at most, so steady work elsewhere slows those reads but never stops them.
// A copy of the whole file goes in steps too (copyInSteps), after every other behind step.
class Database : public QObject {
    Q_OBJECT
public:
    enum class Lane { ordinary, search, behind };
    static constexpr int kQuietMs = 60;
    static constexpr int kMostHeldMs = 500;
    static constexpr int kCopyStepPages = 64;

    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    // Runs f(Executor&) on the worker. Exceptions reach the future.
    template <class F>
    auto run(F&& f, Lane lane = Lane::ordinary) -> QFuture<std::invoke_result_t<F&, Executor&>>;
    // Writes a consistent copy of the database into `file` (which must not exist) with SQLite's
    // online backup, kCopyStepPages pages a step after the behind lane's steps (one at least
    // every kMostHeldMs while they go on), so a scan waits for one step at most. Writes through
    // this connection meanwhile reach the copy as well; a write of another connection begins it
    // again.
    QFuture<void> copyInSteps(const QString& file);
    // Runs `step` in the behind lane again and again until it answers true or fails (the future
    // ends then) or the database closes (the future ends as well). Each next step waits in its
    // lane on the worker itself, as a first one would, without a trip through any other thread.
    QFuture<void> runSteps(std::function<bool(Executor&)> step);
    // The same, inside one transaction.
    template <class F> auto transaction(F&& f) -> QFuture<std::invoke_result_t<F&, Executor&>> {
        return run([f = std::forward<F>(f)](Executor& ex) mutable { return ex.transaction(f); });
    }

    QFuture<ResultSet> customSelect(const QString& sql, const SqlParams& params = {});
    QFuture<int> customStatement(const QString& sql, const SqlParams& params = {});
    template <class C> QFuture<qint64> insert(C companion) {
        return run([c = std::move(companion)](Executor& ex) { return ex.insert(c); });
    }

    // A query that runs again whenever a write announces one of `tables`.
    template <class T> Watched<T> watch(QSet<QString> tables, std::function<T(Executor&)> query);

    // Finishes the queued statements, closes the connection and ends the worker.
    QFuture<void> close();
    bool isClosing() const { return closing_; }

signals:
    void tablesUpdated(const QSet<QString>& tables);
    // The first close() has been asked for (on this object's thread): work beside the worker stops.
    void closeBegan();

protected:
    // Opens the SQLite connection; runs on the worker, once, before the first statement.
    // A failure fails that statement; the next one tries again.
    virtual sqlite3* openConnection() = 0;
    // Runs on the worker right after opening (the migration).
    virtual void afterOpen(Executor&) {}
    // Subclasses must call this from their destructor so the worker stops while they still exist.
    void shutDown();

private:
    static void shutDownAll();
    // A task answers true when it is to run again: it goes back to the head of its lane.
    void post(std::function<bool()> task, Lane lane);
    // The same into lane `lane` of the queue, which has one more behind the behind lane.
    void postTo(std::function<bool()> task, size_t lane);
    // On the worker: runs what waits, lane by lane, until nothing may run now.
    void drain();
    struct Queue;
    // On the worker, before a copy's step: true once the pages it reads next are read from disk
    // (or cannot be, or the close waits); false when another task came first or the wait ran long.
    bool waitForPages(struct ReadAhead& ahead, qint64 copiedPages, qint64 pageSize);
    Executor& executor();
    void publish();

    QThread* thread_ = nullptr;
    QObject* worker_ = nullptr;
    std::unique_ptr<Queue> queue_;
    std::unique_ptr<Executor> ex_;  // touched on the worker only
    bool workerClosed_ = false;     // the worker's own record of the close
    bool closing_ = false;
    bool closed_ = false;
    QFuture<void> closeFuture_;
};

template <class F>
auto Database::run(F&& f, Lane lane) -> QFuture<std::invoke_result_t<F&, Executor&>> {
    using R = std::invoke_result_t<F&, Executor&>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    if (closing_) {
        promise->setException(std::make_exception_ptr(DatabaseClosedException()));
        promise->finish();
        return future;
    }
    post([this, promise, f = std::forward<F>(f)]() mutable {
        try {
            Executor& ex = executor();
            if constexpr (std::is_void_v<R>) {
                f(ex);
            } else {
                promise->addResult(f(ex));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        publish();
        promise->finish();
        return false;
    }, lane);
    return future;
}

namespace detail {

// Calls `done(future)` once on `context`'s thread when the future has finished; never when the
// context goes first. A watcher owned by the context carries it: it hears of the end once, whether
// the future finished before the watch or while it was being set up (Qt 6.4's own continuations
// can run twice then), and Qt 6.4 aborts when a continuation's context dies before its future ends.
template <class T, class Done> void onFinished(QObject* context, QFuture<T> future, Done done) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)]() mutable {
        QObject::disconnect(watcher, nullptr, nullptr, nullptr);
        QFuture<T> f = watcher->future();
        watcher->deleteLater();
        done(f);
    });
    watcher->setFuture(std::move(future));
}

// The failure a finished future carries, if any.
template <class T> std::exception_ptr failureOf(QFuture<T>& f) {
    try {
        f.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

template <class T> struct Unwrapped {
    using type = T;
};
template <class T> struct Unwrapped<QFuture<T>> {
    using type = T;
};

template <class T, class F> auto callWith(F& fn, const QFuture<T>& f) {
    if constexpr (std::is_void_v<T>) return fn();
    else return fn(f.result());
}

// What a continuation with `F` after a future of `T` gives: fn's result, or the value of the
// future it returns.
template <class T, class F>
using ContinuedWith =
    typename Unwrapped<decltype(callWith<T>(std::declval<F&>(), std::declval<const QFuture<T>&>()))>::type;

template <class T> void cancel(QPromise<T>& promise) {
    promise.future().cancel();
    promise.finish();
}

// Settles `promise` with what `make` gives: a value, nothing, or a future it waits for.
template <class Out, class Make>
void settle(QObject* context, const std::shared_ptr<QPromise<Out>>& promise, Make&& make) {
    using R = std::invoke_result_t<Make&>;
    try {
        if constexpr (std::is_same_v<R, QFuture<Out>>) {
            QFuture<Out> inner = make();
            onFinished(context, std::move(inner), [promise](QFuture<Out> f) {
                if (std::exception_ptr e = failureOf(f)) promise->setException(e);
                else if (f.isCanceled()) return cancel(*promise);
                else if constexpr (!std::is_void_v<Out>) promise->addResult(f.result());
                promise->finish();
            });
            return;
        } else if constexpr (std::is_void_v<Out>) {
            make();
        } else {
            promise->addResult(make());
        }
    } catch (...) {
        promise->setException(std::current_exception());
    }
    promise->finish();
}

} // namespace detail

// Continues on `context`'s thread with the value or the failure of a future; dropped when the
// context is gone. Carried by a watcher owned by the context (detail::onFinished). A future that
// ended cancelled (a continueOn whose context went first: the database at a restart) holds no
// value: the error branch hears DatabaseClosedException, so a screen waiting on it still ends.
template <class T, class OnValue, class OnError>
void whenDone(QFuture<T> future, QObject* context, OnValue onValue, OnError onError) {
    if (!context) return;
    detail::onFinished(context, std::move(future),
                       [onValue = std::move(onValue), onError = std::move(onError)](QFuture<T> f) mutable {
                           try {
                               f.waitForFinished();
                               if (f.isCanceled()) throw DatabaseClosedException();
                               if constexpr (std::is_void_v<T>) {
                                   onValue();
                               } else {
                                   onValue(f.result());
                               }
                           } catch (...) {
                               onError(std::current_exception());
                           }
                       });
}

// The future of `fn` run with the future's value (nothing for a void one) on `context`'s thread,
// once the future has finished; called on that thread. A future that `fn` gives is waited for.
// A failure, of the future or thrown by `fn`, passes on, unless `onError` (given the failure,
// giving what `fn` would) takes the future's. When the future is cancelled, or the context goes
// first, the answer ends cancelled and neither runs.
template <class T, class F, class E>
auto continueOn(QObject* context, QFuture<T> future, F fn, E onError) -> QFuture<detail::ContinuedWith<T, F>> {
    using Out = detail::ContinuedWith<T, F>;
    auto promise = std::make_shared<QPromise<Out>>();
    promise->start();
    QFuture<Out> answer = promise->future();
    if (!context) {
        detail::cancel(*promise);
        return answer;
    }
    QPointer<QObject> where = context;
    detail::onFinished(context, std::move(future),
                       [where, promise, fn = std::move(fn), onError = std::move(onError)](QFuture<T> f) mutable {
                           if (std::exception_ptr e = detail::failureOf(f)) {
                               if constexpr (std::is_same_v<E, std::nullptr_t>) {
                                   promise->setException(e);
                                   promise->finish();
                               } else {
                                   detail::settle(where.data(), promise, [&] { return onError(e); });
                               }
                               return;
                           }
                           if (f.isCanceled()) return detail::cancel(*promise);
                           detail::settle(where.data(), promise, [&] { return detail::callWith<T>(fn, f); });
                       });
    return answer;
}

template <class T, class F> auto continueOn(QObject* context, QFuture<T> future, F fn) {
    return continueOn(context, std::move(future), std::move(fn), nullptr);
}

// Ends on `context`'s thread once every one of the futures has (at once when there are none),
// with the first failure among them, in the order they failed; cancelled when the context goes
// first.
template <class T> QFuture<void> whenAllDone(QObject* context, const QList<QFuture<T>>& futures) {
    struct All {
        QPromise<void> done;
        qsizetype left = 0;
        std::exception_ptr failure;
    };
    auto all = std::make_shared<All>();
    all->done.start();
    QFuture<void> answer = all->done.future();
    all->left = futures.size();
    if (!context) {
        detail::cancel(all->done);
        return answer;
    }
    auto end = [all] {
        if (all->failure) all->done.setException(all->failure);
        all->done.finish();
    };
    if (futures.isEmpty()) {
        end();
        return answer;
    }
    for (const QFuture<T>& f : futures) {
        detail::onFinished(context, f, [all, end](QFuture<T> one) {
            if (std::exception_ptr e = detail::failureOf(one); e && !all->failure) all->failure = e;
            if (--all->left == 0) end();
        });
    }
    return answer;
}

// Runs `step` on `db`'s worker in the behind lane, again each time it answers false; done once it
// answers true or fails, or when the database is gone (Database::runSteps).
QFuture<void> runInSteps(Database& db, std::function<bool(Executor&)> step);

// A live query result. Listeners get the latest value at once when there is one, then every new
// result. The query runs while at least one Subscription lives.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<void> token) : token_(std::move(token)) {}
    void cancel() { token_.reset(); }
    bool active() const { return bool(token_); }

private:
    std::shared_ptr<void> token_;
};

template <class T>
class Watched {
public:
    using OnData = std::function<void(const T&)>;
    using OnError = std::function<void(std::exception_ptr)>;

    Watched() = default;
    Watched(Database* db, QSet<QString> tables, std::function<T(Executor&)> query)
        : s_(std::make_shared<State>()) {
        s_->db = db;
        s_->tables = std::move(tables);
        s_->query = std::move(query);
    }

    Subscription listen(OnData onData, OnError onError = {}) const {
        auto listener = std::make_shared<Listener>(Listener{std::move(onData), std::move(onError)});
        s_->listeners.append(listener);
        if (s_->latest) listener->onData(*s_->latest);
        if (!s_->connected) s_->start();
        // The subscription keeps the query alive: dropping the Watched handle does not stop it.
        std::shared_ptr<State> state = s_;
        return Subscription(std::shared_ptr<void>(nullptr, [state, listener](void*) { state->remove(listener); }));
    }
    const std::optional<T>& latest() const { return s_->latest; }
    const QSet<QString>& tables() const { return s_->tables; }
    // Runs the query again now, for a change the tables do not tell (another connection's write).
    void refresh() const {
        if (s_ && s_->connected) s_->rerun();
    }

    // Also runs the query again after the wait `msUntilNext` gives, asked after every run, while
    // anyone listens: for results that depend on the time as well as on the tables (a count of
    // what is due today follows the day past midnight). The wait is capped at an hour, so a
    // computer that slept through the moment catches up soon after it wakes.
    Watched& refreshAfter(std::function<qint64()> msUntilNext) {
        s_->refreshAfter = std::move(msUntilNext);
        return *this;
    }

private:
    struct Listener {
        OnData onData;
        OnError onError;
    };
    struct State : std::enable_shared_from_this<State> {
        QPointer<Database> db;
        QSet<QString> tables;
        std::function<T(Executor&)> query;
        std::optional<T> latest;
        QList<std::shared_ptr<Listener>> listeners;
        QMetaObject::Connection connection;
        std::function<qint64()> refreshAfter;
        std::unique_ptr<QTimer> timer;
        bool connected = false;
        bool running = false;
        bool dirty = false;

        void start() {
            if (!db) return;
            connected = true;
            std::weak_ptr<State> weak = this->shared_from_this();
            connection = QObject::connect(db, &Database::tablesUpdated, db, [weak](const QSet<QString>& changed) {
                if (auto s = weak.lock(); s && s->tables.intersects(changed)) s->rerun();
            });
            rerun();
        }
        void stop() {
            QObject::disconnect(connection);
            connected = false;
            if (timer) timer->stop();
        }
        void scheduleRefresh() {
            if (!refreshAfter || !connected || !db) return;
            if (!timer) {
                timer = std::make_unique<QTimer>();
                timer->setSingleShot(true);
                timer->setTimerType(Qt::PreciseTimer);
                std::weak_ptr<State> weak = this->shared_from_this();
                QObject::connect(timer.get(), &QTimer::timeout, db, [weak] {
                    if (auto s = weak.lock(); s && s->connected) s->rerun();
                });
            }
            constexpr qint64 hourMs = 3600 * 1000;
            timer->start(int(std::clamp<qint64>(refreshAfter(), 0, hourMs)));
        }
        void remove(const std::shared_ptr<Listener>& l) {
            listeners.removeAll(l);
            if (listeners.isEmpty()) stop();
        }
        void rerun() {
            if (!db || db->isClosing()) return;
            if (running) {
                dirty = true;
                return;
            }
            running = true;
            std::weak_ptr<State> weak = this->shared_from_this();
            whenDone(
                db->run(query), db,
                [weak](const T& value) {
                    auto s = weak.lock();
                    if (!s) return;
                    s->latest = value;
                    s->finished();
                    const auto listeners = s->listeners;
                    for (const auto& l : listeners)
                        if (s->listeners.contains(l)) l->onData(value);
                },
                [weak](std::exception_ptr e) {
                    auto s = weak.lock();
                    if (!s) return;
                    s->finished();
                    const auto listeners = s->listeners;
                    for (const auto& l : listeners)
                        if (l->onError && s->listeners.contains(l)) l->onError(e);
                });
        }
        void finished() {
            running = false;
            if (dirty && connected) {
                dirty = false;
                rerun();
                return;
            }
            scheduleRefresh();
        }
    };
    std::shared_ptr<State> s_;
};

template <class T>
Watched<T> Database::watch(QSet<QString> tables, std::function<T(Executor&)> query) {
    return Watched<T>(this, std::move(tables), std::move(query));
}

} // namespace varnoke
