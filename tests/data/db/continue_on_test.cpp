/*
 * Pins down how work is chained onto futures: a step attached with a context object runs once on a
 * value, is skipped on a failure or a cancellation, and its own value, exception or future decides
 * the outcome. A table-driven test gives each case a fresh context, lets the event loop run until
 * the answer is finished and compares what came out. A second test races a finishing thread
 * against the attach, and the last one deletes the context to see what a waiting listener is told.
 * The delayed helper futures take about 20 ms, so a context deleted straight after the attach is
 * gone first.
 */
#include "data/db/database.h"
#include "support/core_util.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace varnoke;

namespace {

// The exception is stored before the future is returned, so callers attach to something that has
// already finished.
QFuture<int> failed(const char* why) { return QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(std::runtime_error(why))); }

// A promise a worker finishes with `value` a little later.
QFuture<int> finishedLater(int value) {
    // Shared because QPromise can only be moved, while the pool takes a std::function, whose
    // callable must be copyable. The worker's copy also keeps the promise alive after this
    // function returns.
    auto p = std::make_shared<QPromise<int>>();
    p->start();
    QThreadPool::globalInstance()->start([p, value] {
        QThread::msleep(20);
        p->addResult(value);
        p->finish();
    });
    return p->future();
}

struct Outcome {
    std::optional<int> value;  // none when it failed or was cancelled
    QString failure;
    bool cancelled = false;
    int calls = 0;  // of the step and the error branch
};

Outcome outcomeOf(QFuture<int> f) {
    Outcome o;
    // On a timeout the outcome stays empty: no value, no failure, not cancelled. No case in the
    // table expects that combination, so a future that never finishes fails its case.
    if (!test::waitUntil([&] { return f.isFinished(); })) return o;
    try {
        // Rethrows a stored exception. It has to come before the isCanceled() check, because Qt
        // marks a future holding an exception as cancelled too, and a failure would then be
        // reported as a cancellation.
        f.waitForFinished();
        // A cancelled future may hold no result, so result() is asked for only in the other
        // branch.
        if (f.isCanceled()) o.cancelled = true;
        else o.value = f.result();
    } catch (const std::exception& e) {
        o.failure = QString::fromUtf8(e.what());
    }
    return o;
}

} // namespace

TEST(ContinueOn, GoesOnOnceWithTheValueTheFailureOrNothing) {
    struct Case {
        const char* name;
        // Gives the continued future; `calls` counts the runs of what it attached.
        std::function<QFuture<int>(QObject* context, int& calls)> start;
        std::optional<int> value;
        QString failure;
        bool cancelled = false;
        int calls = 1;
    };
    // Counts its run through the reference and doubles the value, so 4 gives 8 only if the step
    // ran, and a count of 2 would show a second run.
    auto twice = [](int& calls) {
        return [&calls](int v) {
            ++calls;
            return v * 2;
        };
    };
    const std::vector<Case> cases = {
        {"a finished value", [&](QObject* c, int& n) { return continueOn(c, QtFuture::makeReadyFuture(4), twice(n)); }, 8},
        {"a value finished later", [&](QObject* c, int& n) { return continueOn(c, finishedLater(5), twice(n)); }, 10},
        {"a failure passes on", [&](QObject* c, int& n) { return continueOn(c, failed("disk full"), twice(n)); }, {}, "disk full",
         false, 0},
        {"an error branch takes it",
         [&](QObject* c, int& n) {
             // Both branches raise the same counter: a count of 1 with the value -1 means that the
             // error branch ran and the doubling step did not.
             return continueOn(c, failed("disk full"), twice(n), [&n](std::exception_ptr) {
                 ++n;
                 return -1;
             });
         },
         -1},
        {"the step's own failure",
         [](QObject* c, int& n) {
             return continueOn(c, QtFuture::makeReadyFuture(1), [&n](int) -> int {
                 ++n;
                 throw std::runtime_error("no room");
             });
         },
         {}, "no room"},
        {"after a void future",
         [](QObject* c, int& n) {
             return continueOn(c, QtFuture::makeReadyFuture(), [&n] {
                 ++n;
                 return 3;
             });
         },
         3},
        {"a future the step gives is waited for",
         [](QObject* c, int& n) {
             // The step returns a future, not a number, and the answer is that future's value: 6
             // goes in, 6 + 1 finishes later, 7 comes out.
             return continueOn(c, QtFuture::makeReadyFuture(6), [&n](int v) {
                 ++n;
                 return finishedLater(v + 1);
             });
         },
         7},
        {"a failing future the step gives",
         [](QObject* c, int& n) {
             return continueOn(c, QtFuture::makeReadyFuture(6), [&n](int) {
                 ++n;
                 return failed("locked out");
             });
         },
         {}, "locked out"},
        {"a cancelled future",
         [&](QObject* c, int& n) {
             // Cancelled while running and then finished without a result, so the continuation is
             // attached to a future that has ended but has nothing to hand over.
             QPromise<int> p;
             p.start();
             QFuture<int> f = p.future();
             f.cancel();
             p.finish();
             return continueOn(c, f, twice(n));
         },
         {}, {}, true, 0},
        {"the context deleted first",
         [&](QObject* c, int& n) {
             QFuture<int> answer = continueOn(c, finishedLater(1), twice(n));
             // The value is still about 20 ms away, so the context goes before the step can run;
             // the answer must end as cancelled instead of staying open.
             delete c;
             return answer;
         },
         {}, {}, true, 0},
        {"all done",
         [](QObject* c, int&) {
             // This step leaves the counter alone, so the expected count is 0 although it does
             // run; the value 0 shows that it did.
             return continueOn(c, whenAllDone(c, QList<QFuture<int>>{QtFuture::makeReadyFuture(1), finishedLater(2)}), [] { return 0; });
         },
         0, {}, false, 0},
        {"all done with a failure among them",
         [](QObject* c, int&) {
             // The failure is there from the start while the first future is still running, and
             // its message must survive the joining.
             return continueOn(c, whenAllDone(c, QList<QFuture<int>>{finishedLater(1), failed("second"), QtFuture::makeReadyFuture(3)}),
                               [] { return 0; });
         },
         {}, "second", false, 0},
        {"all of none", [](QObject* c, int&) { return continueOn(c, whenAllDone(c, QList<QFuture<int>>{}), [] { return 0; }); }, 0,
         {}, false, 0},
        {"all done, the context deleted first",
         [](QObject* c, int&) {
             QObject* other = new QObject;
             // Only the object that the joining hangs on is deleted. The context of the outer step
             // stays alive, so the cancellation has to travel along the chain.
             QFuture<void> all = whenAllDone(other, QList<QFuture<int>>{finishedLater(1)});
             delete other;
             return continueOn(c, all, [] { return 0; });
         },
         {}, {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* context = new QObject;
        // A case may delete the context itself. The QPointer then turns null and the delete at the
        // end of the loop does nothing, instead of deleting twice.
        QPointer<QObject> alive = context;
        int calls = 0;
        const Outcome o = outcomeOf(c.start(context, calls));
        test::pump(30);  // nothing runs again later
        EXPECT_EQ(o.value, c.value);
        EXPECT_EQ(o.failure, c.failure);
        EXPECT_EQ(o.cancelled, c.cancelled);
        EXPECT_EQ(calls, c.calls);
        delete alive.data();
    }
}

// Each round lets a thread finish the promise at about the moment the step is attached. The finish
// may fall before, during or after the attach, and 2000 rounds give the narrow middle case many
// chances to occur.
TEST(ContinueOn, AFutureFinishedByAnotherThreadDuringTheAttachGoesOnOnceOnTheContextsThread) {
    QObject context;
    QThread* const mine = QThread::currentThread();
    int runs = 0;
    int elsewhere = 0;
    constexpr int kRounds = 2000;
    for (int round = 0; round < kRounds; ++round) {
        QPromise<int> p;
        p.start();
        std::atomic<bool> go = false;
        std::thread finisher([&] {
            // Spins instead of sleeping, so that the finish follows the flag as closely as
            // possible.
            while (!go) {
            }
            p.addResult(round);
            p.finish();
        });
        go = true;
        QFuture<int> answer = continueOn(&context, p.future(), [&](int v) {
            ++runs;
            if (QThread::currentThread() != mine) ++elsewhere;
            return v;
        });
        // The thread uses this round's promise and flag by reference, so it must end before they
        // go out of scope.
        finisher.join();
        // The round number is the value, so an answer left over from another round would be
        // noticed.
        ASSERT_EQ(test::await(answer), round);
    }
    test::pump(30);
    EXPECT_EQ(runs, kRounds);
    EXPECT_EQ(elsewhere, 0);
}

// A PIN check answered by a continueOn on the database, which a restart closes first: the screen
// waiting on it hears that the database closed, and is never handed a value that is not there.
TEST(WhenDone, ACancelledAnswerGoesToTheErrorBranchAsTheDatabaseClosed) {
    struct Heard {
        int values = 0;
        QStringList failures;
    };
    auto heard = std::make_shared<Heard>();
    QObject screen;
    auto* database = new QObject;
    // Both futures lose their context before the 20 ms are over, so they end cancelled, one with a
    // value type and one void.
    QFuture<int> pin = continueOn(database, finishedLater(7), [](int v) { return v; });
    QFuture<void> saved = continueOn(database, finishedLater(1), [](int) {});
    delete database;
    // An exception_ptr doesn't show its type; rethrowing lets the catch clauses tell a closed
    // database from any other failure.
    auto failed = [heard](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const DatabaseClosedException& x) {
            heard->failures << QString::fromUtf8(x.what());
        } catch (...) {
            heard->failures << QStringLiteral("other");
        }
    };
    // The screen is a different object from the deleted one and is still alive, so it can be told.
    whenDone(pin, &screen, [heard](int) { ++heard->values; }, failed);
    whenDone(saved, &screen, [heard] { ++heard->values; }, failed);
    ASSERT_TRUE(test::waitUntil([&] { return heard->failures.size() == 2; }));
    test::pump(30);
    EXPECT_EQ(heard->values, 0);
    // One message for each of the two futures, both with the text of DatabaseClosedException.
    EXPECT_EQ(heard->failures, QStringList(2, QString::fromUtf8(DatabaseClosedException().what())));
}
