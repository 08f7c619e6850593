/*
 * Tests bills that are also jobs: making and clearing a job, moving its stage and due day, the
 * filtered and searched list, lateness, and the live count of jobs due. Bills are written with
 * test::addBill and changed through JobRepo, whose clock follows the test's now, so moving now
 * moves the repository's time. The list helper reads the jobs whole and again window by window, so
 * each test that uses it also checks paging. Searches must give the same jobs before and after the
 * bill search index is built.
 */
#include "data/repos/job_repo.h"
#include "data/repos/search_index.h"
#include "domain/rule_error.h"
#include "shop_rows.h"
#include "zoned_fixture.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

using namespace varnoke;
using varnoke::test::await;
using test::BillSpec;

namespace {

class JobRepoTest : public test::ZonedRepoTest {
protected:
    const QDate today{2024, 3, 10};  // New York moves its clocks forward in the night
    JobRepo repo{*db, clock};
    qint64 owner = await(db->ensureDefaultOwner());
    qint64 customer = sql([](Executor& ex) {
        return test::addCustomer(ex, QStringLiteral("Nimal Perera"), QStringLiteral("+94771234567"));
    });

    void SetUp() override { now = at(today, 10, 30); }

    qint64 bill(BillSpec b) {
        // A bill without a time is dated an hour before now, so bills left at the default share
        // one time and their order falls to the id.
        if (!b.at.isValid()) b.at = now.addSecs(-3600);
        return sql([&](Executor& ex) { return test::addBill(ex, owner, b); });
    }
    Sale sale(qint64 id) {
        return sql([id](Executor& ex) { return ex.selectSingle<SalesTable>(QStringLiteral("id = ?"), {id}); });
    }
    // The whole list, which windows of two laid end to end hold as well.
    std::vector<JobSummary> list(JobFilter filter, const QString& search = {}) {
        const std::vector<JobSummary> whole = sql([&](Executor& ex) { return JobRepo::jobs(ex, filter, search); });
        std::vector<JobSummary> windows;
        // No cursor asks for the first window; after that each window's last value is the cursor
        // for the next. The loop ends when a window says there is no more.
        std::optional<JobCursor> after;
        for (bool more = true; more;) {
            const JobWindow w = await(repo.window(filter, search, after, 2));
            EXPECT_LE(w.rows.size(), 2u);
            windows.insert(windows.end(), w.rows.begin(), w.rows.end());
            after = w.last;
            more = w.more;
        }
        // Equal in rows and order, so no job is skipped or repeated where two windows meet.
        EXPECT_EQ(windows, whole);
        return whole;
    }
    int dueCount() {
        test::Recorder<int> rec(repo.watchDueCount());
        EXPECT_TRUE(rec.waitFor(1));
        // No count is -1, so a watch that delivers nothing cannot pass for a count of 0.
        return rec.values.empty() ? -1 : rec.values.back();
    }
};

std::vector<qint64> idsOf(const std::vector<JobSummary>& list) {
    std::vector<qint64> ids;
    for (const auto& j : list) ids.push_back(j.saleId);
    return ids;
}

} // namespace

TEST_P(JobRepoTest, MakingAJob) {
    const qint64 plain = bill({.total = 500, .customerId = customer});
    const qint64 noCustomer = bill({.total = 500});
    await(repo.makeJob(plain));
    Sale s = sale(plain);
    EXPECT_EQ(s.jobStatus, JobStatus::pending);
    EXPECT_EQ(s.jobDue, std::nullopt);
    EXPECT_EQ(s.jobStatusAt, now);
    EXPECT_EQ(s.editedAt, std::nullopt);

    const QDateTime stamped = now;
    now = now.addSecs(600);
    await(repo.makeJob(plain));  // already a job: nothing changes
    EXPECT_EQ(sale(plain).jobStatusAt, stamped);

    EXPECT_EQ(test::messageOf<RuleError>([&] { await(repo.makeJob(noCustomer)); }),
              QStringLiteral("A job needs a customer, so the shop can call them when it is ready."));
    EXPECT_EQ(sale(noCustomer).jobStatus, std::nullopt);
}

TEST_P(JobRepoTest, MissingAndCancelledBillsAreRefusedByEveryChange) {
    // The cancelled bill is already a pending job, so the refusals must come from the cancellation
    // and not from a missing job.
    const qint64 cancelled = bill({.total = 500, .customerId = customer, .voided = true, .job = JobStatus::pending});
    // One signature for the four changes lets the loop put a missing id and a cancelled bill
    // through each of them. The lambdas start the call; await brings out the error.
    const std::vector<std::function<QFuture<void>(qint64)>> changes{
        [&](qint64 id) { return repo.makeJob(id); },
        [&](qint64 id) { return repo.setStatus(id, JobStatus::ready); },
        [&](qint64 id) { return repo.setDue(id, now); },
        [&](qint64 id) { return repo.clearJob(id); },
    };
    for (const auto& change : changes) {
        EXPECT_EQ(test::messageOf<RuleError>([&] { await(change(4242)); }), QStringLiteral("That bill is not there any more."));
        EXPECT_EQ(test::messageOf<RuleError>([&] { await(change(cancelled)); }),
                  QStringLiteral("This bill was cancelled, so it cannot be changed."));
    }
    // Had setStatus, setDue or clearJob slipped through, the stage or due day would differ.
    const Sale s = sale(cancelled);
    EXPECT_EQ(s.jobStatus, JobStatus::pending);
    EXPECT_EQ(s.jobDue, std::nullopt);
}

TEST_P(JobRepoTest, StagesDueDaysAndClearing) {
    const qint64 job = bill({.total = 500, .customerId = customer, .job = JobStatus::delivered});
    const qint64 plain = bill({.total = 500, .customerId = customer});

    await(repo.setStatus(job, JobStatus::ready));  // backwards is fine
    EXPECT_EQ(sale(job).jobStatus, JobStatus::ready);
    EXPECT_EQ(sale(job).jobStatusAt, now);
    const QDateTime stamped = now;
    now = now.addSecs(60);
    // Setting the stage it already has keeps the old stamp, so the time tells when the stage was
    // reached.
    await(repo.setStatus(job, JobStatus::ready));
    EXPECT_EQ(sale(job).jobStatusAt, stamped);

    await(repo.setDue(job, at(today.addDays(-2), 17, 45)));  // a past day, only its date kept
    // 17:45 two days ago is stored as the start of that day, and the stage stamp is not touched.
    EXPECT_EQ(sale(job).jobDue, at(today.addDays(-2), 0));
    EXPECT_EQ(sale(job).jobStatusAt, stamped);
    await(repo.setDue(job, std::nullopt));
    EXPECT_EQ(sale(job).jobDue, std::nullopt);
    EXPECT_EQ(sale(job).jobStatus, JobStatus::ready);

    // On a plain bill a stage or due day is refused, while clearJob below passes quietly because
    // there is nothing to clear.
    for (const auto& change : {std::function<QFuture<void>()>([&] { return repo.setStatus(plain, JobStatus::ready); }),
                               std::function<QFuture<void>()>([&] { return repo.setDue(plain, now); })})
        EXPECT_EQ(test::messageOf<RuleError>([&] { await(change()); }), QStringLiteral("This bill is not a job."));

    await(repo.clearJob(plain));  // a plain bill stays as it was
    const Sale before = sale(job);
    // Gives the job a due day again, so that clearing has one to remove.
    await(repo.setDue(job, now));
    await(repo.clearJob(job));
    const Sale after = sale(job);
    EXPECT_EQ(after.jobStatus, std::nullopt);
    EXPECT_EQ(after.jobDue, std::nullopt);
    EXPECT_EQ(after.jobStatusAt, std::nullopt);
    EXPECT_EQ(after.totalCents, before.totalCents);
    EXPECT_EQ(after.editedAt, std::nullopt);
}

TEST_P(JobRepoTest, FiltersAndOrderOfTheList) {
    const QDateTime t = now.addDays(-5);
    // Made in this order; due days and stages vary.
    const qint64 pendingNoDue = bill({.at = t, .customerId = customer, .job = JobStatus::pending});
    const qint64 readyDueLater = bill({.at = t.addSecs(10), .customerId = customer, .job = JobStatus::ready,
                                       .jobDue = at(today.addDays(3), 0)});
    const qint64 progressDueSoon = bill({.at = t.addSecs(20), .customerId = customer, .job = JobStatus::inProgress,
                                         .jobDue = at(today.addDays(1), 0)});
    const qint64 pendingDueSoon = bill({.at = t.addSecs(30), .customerId = customer, .job = JobStatus::pending,
                                        .jobDue = at(today.addDays(1), 0)});
    const qint64 deliveredOld = bill({.at = t.addSecs(40), .customerId = customer, .job = JobStatus::delivered,
                                      .jobStatusAt = now.addSecs(-500)});
    const qint64 deliveredNew = bill({.at = t.addSecs(50), .customerId = customer, .job = JobStatus::delivered,
                                      .jobStatusAt = now.addSecs(-100)});
    bill({.at = t.addSecs(60), .customerId = customer, .voided = true, .job = JobStatus::pending});
    bill({.at = t.addSecs(70), .customerId = customer});  // not a job
    const qint64 readyNoDue = bill({.at = t.addSecs(80), .customerId = customer, .job = JobStatus::ready});

    struct Case {
        JobFilter filter;
        std::vector<qint64> ids;
    };
    // Jobs with a due day come first, the earliest day leading, and those without follow; equal
    // days keep the order the bills were made in, whatever the stage. Delivered goes by stage time
    // instead, newest first, which is why deliveredNew leads there but follows deliveredOld under
    // all.
    for (const Case& c : {
             Case{JobFilter::open, {progressDueSoon, pendingDueSoon, readyDueLater, pendingNoDue, readyNoDue}},
             Case{JobFilter::pending, {pendingDueSoon, pendingNoDue}},
             Case{JobFilter::inProgress, {progressDueSoon}},
             Case{JobFilter::ready, {readyDueLater, readyNoDue}},
             Case{JobFilter::delivered, {deliveredNew, deliveredOld}},
             Case{JobFilter::all,
                  {progressDueSoon, pendingDueSoon, readyDueLater, pendingNoDue, deliveredOld, deliveredNew, readyNoDue}},
         }) {
        SCOPED_TRACE(int(c.filter));
        EXPECT_EQ(idsOf(list(c.filter)), c.ids);
    }
}

TEST_P(JobRepoTest, RowsShowLinesMoneyAndMatchTheBillSearch) {
    const qint64 other = sql([](Executor& ex) { return test::addCustomer(ex, QStringLiteral("Kamala"), QStringLiteral("+94719998888")); });
    // 1000 less 200 at the till leaves 800 owed; the payment of 900 below would bring it to -100,
    // which is shown as 0.
    const qint64 three = bill({.total = 1000, .tillPaid = 200, .pending = true, .customerId = customer, .receiptNo = 1017,
                               .job = JobStatus::pending});
    const qint64 empty = bill({.total = 300, .customerId = other, .receiptNo = 1018, .job = JobStatus::ready});
    sql([&](Executor& ex) {
        test::addLine(ex, three, {QStringLiteral("Screen"), 1, 600});
        test::addLine(ex, three, {QStringLiteral("Battery"), 1, 300});
        test::addLine(ex, three, {QStringLiteral("Glass"), 1, 100});
        // Paid on a later day, more than the rest of the total.
        test::addPayment(ex, owner, customer, 900, QStringLiteral("card"), now, {{three, 900}});
    });
    const auto rows = list(JobFilter::all);
    ASSERT_EQ(rows.size(), 2u);
    const JobSummary& j = rows[0];
    EXPECT_EQ(j.saleId, three);
    EXPECT_EQ(j.receiptNo, 1017);
    EXPECT_EQ(j.firstItem, QStringLiteral("Screen"));
    EXPECT_EQ(j.moreItems, 2);
    EXPECT_EQ(j.totalCents, 1000);
    EXPECT_EQ(j.owedCents, 0);  // overpaid: never below 0
    EXPECT_EQ(j.customerName, QStringLiteral("Nimal Perera"));
    EXPECT_EQ(j.customerMobile, QStringLiteral("+94771234567"));
    EXPECT_EQ(rows[1].firstItem, QString());
    EXPECT_EQ(rows[1].moreItems, 0);
    // This bill is not marked pending, so its 300 is not owed.
    EXPECT_EQ(rows[1].owedCents, 0);

    struct Case {
        const char* search;
        std::vector<qint64> ids;
    };
    // BATTERY is found through the second line though the row shows Screen, and 0719 through the
    // number stored as +94719998888. Blanks count as no search.
    for (const Case& c : {Case{"nimal", {three}}, Case{"BATTERY", {three}}, Case{"1018", {empty}}, Case{"0719", {empty}},
                          Case{"  ", {three, empty}}, Case{"nothing like it", {}}}) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(idsOf(list(JobFilter::all, QString::fromUtf8(c.search))), c.ids);
    }
}

TEST_P(JobRepoTest, ASearchBeforeTheBillIndexIsReadFindsTheSameJobsWithoutReadingItWhole) {
    // More jobs than a window under Delivered and All, and more than a step of the search's SQL
    // tests, every other one delivered, with plain bills beside them that the same texts find.
    const qint64 silva = sql([](Executor& ex) { return test::addCustomer(ex, QStringLiteral("Kamala Silva"), QStringLiteral("+94719998888")); });
    sql([&](Executor& ex) {
        ex.transaction([&](Executor& tx) {
            const QDateTime t = now.addDays(-40);
            // Of 1200 bills, the 110 whose i is a multiple of 11 stay plain, leaving 1090 jobs,
            // 545 of them delivered. Two in three belong to silva, and every fourth has a battery.
            for (int i = 0; i < 1200; ++i) {
                BillSpec b{.at = t.addSecs(i * 120), .customerId = i % 3 ? silva : customer, .receiptNo = 5000 + i};
                if (i % 11) {
                    b.job = i % 2 ? JobStatus::delivered : JobStatus::pending;
                    // Shared stamps and days, so the order rests on the later keys too.
                    b.jobStatusAt = now.addSecs(-(i % 7) * 60);
                    if (i % 5) b.jobDue = at(today.addDays(i % 4), 0);
                }
                const qint64 id = test::addBill(tx, owner, b);
                test::addLine(tx, id, {i % 4 ? QStringLiteral("Screen") : QStringLiteral("Battery pack"), 1, 500});
                if (i % 6 == 0) test::addLine(tx, id, {QStringLiteral("Glass"), 1, 100});
            }
        });
    });
    const auto index = [this](auto read) { return sql([read](Executor& ex) { return read(SaleSearchIndex::of(ex)); }); };
    // Windows as the screen reads them: a first of 100, then 200 at a time.
    const auto windows = [this](JobFilter filter, const QString& search) {
        std::vector<qint64> ids;
        std::optional<JobCursor> after;
        for (bool more = true; more;) {
            const JobWindow w = await(repo.window(filter, search, after, after ? 200 : 100));
            for (const JobSummary& j : w.rows) ids.push_back(j.saleId);
            after = w.last;
            more = w.more;
        }
        return ids;
    };
    struct Case {
        const char* search;
        // Lower bounds, below the true figures: silva has 800 bills, 73 of them plain, so 727 jobs
        // against the 600 asked for.
        size_t atLeast;  // under All
    };
    const std::vector<Case> cases{{"51", 10}, {"silva", 600}, {"battery", 200}, {"0771", 300}, {"nothing of the sort", 0}};
    const JobFilter filters[] = {JobFilter::delivered, JobFilter::all};
    // A search that keeps no job goes through every one of them in steps of the search lane: a
    // read sent after it into the same lane runs between them, before its end. (The worker is held
    // until both are sent, so that it cannot take all the steps before the read arrives.)
    std::atomic_bool sent = false;
    db->run([&sent](Executor&) {
        while (!sent) QThread::msleep(1);
    });
    const QFuture<JobWindow> searching = repo.window(JobFilter::all, QStringLiteral("nothing of the sort"), std::nullopt, 100);
    // The future is copied into the lambda, and copies share their state, so isFinished here tells
    // whether the search has ended at the moment this read runs.
    const QFuture<bool> between = db->run([searching](Executor&) { return searching.isFinished(); }, Database::Lane::search);
    sent = true;
    // False means the read ran while the search was still under way; a search that held the lane
    // to its end would give true.
    EXPECT_FALSE(await(between));
    EXPECT_TRUE(await(searching).rows.empty());
    // Results before the index exists, stored case by case and filter by filter; the loops below
    // must run in the same order, as k walks through them: five texts by two filters, ten lists.
    std::vector<std::vector<qint64>> cold;
    for (const Case& c : cases)
        for (JobFilter f : filters) cold.push_back(windows(f, QString::fromUtf8(c.search)));
    // The searches above must not have caused a build, or the cold lists would not have tested the
    // path without the index.
    EXPECT_FALSE(index([](SaleSearchIndex& i) { return i.isBuilt(); }));
    EXPECT_EQ(index([](SaleSearchIndex& i) { return i.fullBuilds(); }), 0);

    // Read as behind the till, in steps; from then on the searches go through it.
    ASSERT_TRUE(sql([](Executor& ex) {
        while (!SaleSearchIndex::of(ex).buildSome(ex, 1000)) {}
        return SaleSearchIndex::of(ex).answersNow(ex);
    }));
    size_t k = 0;
    for (const Case& c : cases) {
        for (JobFilter f : filters) {
            SCOPED_TRACE(testing::Message() << c.search << " " << int(f));
            const std::vector<qint64> read = windows(f, QString::fromUtf8(c.search));
            // Compared with order, so the path without the index must sort ties the same way too.
            EXPECT_EQ(cold[k++], read);
            if (f == JobFilter::all) {
                EXPECT_TRUE(c.atLeast ? read.size() >= c.atLeast : read.empty()) << read.size();
            }
        }
    }
    // The build in steps counts as one, and the searches after it started no other.
    EXPECT_EQ(index([](SaleSearchIndex& i) { return i.fullBuilds(); }), 1);
}

TEST_P(JobRepoTest, AVeryLongSearchFindsNothingWithoutFailing) {
    BillSpec job;
    job.job = JobStatus::pending;
    bill(job);
    EXPECT_TRUE(list(JobFilter::all, QString(60000, u'a')).empty());
    // The same job is there without a search, so the empty list above came from the text.
    EXPECT_EQ(list(JobFilter::all).size(), 1u);
}

TEST_P(JobRepoTest, LatenessAndTheDueCountFollowTheLocalDay) {
    struct Case {
        JobStatus status;
        int dueOffset;
        bool late;
        // A job due today is counted but not late; one past its day is both, if it is pending or
        // in progress. Ready and delivered jobs are neither. That makes four counted here.
        bool counted;
    };
    const std::vector<Case> cases{
        {JobStatus::pending, -1, true, true},     {JobStatus::inProgress, -4, true, true},
        {JobStatus::ready, -1, false, false},     {JobStatus::delivered, -1, false, false},
        {JobStatus::pending, 0, false, true},     {JobStatus::inProgress, 0, false, true},
        {JobStatus::pending, 1, false, false},
    };
    int expectedCount = 0;
    for (const Case& c : cases) {
        bill({.customerId = customer, .job = c.status, .jobDue = at(today.addDays(c.dueOffset), 0)});
        expectedCount += c.counted;
    }
    bill({.customerId = customer, .job = JobStatus::pending});  // no due day: never counted nor late
    bill({.customerId = customer, .voided = true, .job = JobStatus::pending, .jobDue = at(today.addDays(-1), 0)});
    const auto rows = list(JobFilter::all);
    // Seven cases and the job without a due day; the cancelled one is not listed.
    ASSERT_EQ(rows.size(), cases.size() + 1);
    for (const JobSummary& j : rows) {
        // Stage and due day together are unique among the cases, so they identify a row's case. A
        // row that matches none is the one without a due day.
        const auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& k) {
            return j.jobDue && k.status == j.status && at(today.addDays(k.dueOffset), 0) == *j.jobDue;
        });
        if (c == cases.end()) {
            EXPECT_FALSE(j.isLate(now));
            continue;
        }
        EXPECT_EQ(j.isLate(now), c->late) << int(c->status) << " " << c->dueOffset;
        // Lateness goes by the day: 10:30, midnight and the last second of today give the same
        // answer.
        EXPECT_EQ(j.isLate(at(today, 0)), c->late);
        EXPECT_EQ(j.isLate(at(today, 23, 59, 59)), c->late);
    }
    EXPECT_EQ(dueCount(), expectedCount);
    // Seen from yesterday noon, the jobs of today are not due yet, which leaves the ones at -1 and
    // -4.
    EXPECT_EQ(sql([&](Executor& ex) { return JobRepo::dueCount(ex, at(today.addDays(-1), 12)); }), 2);
}

TEST_P(JobRepoTest, DueCountMovesOnAtMidnightWithoutBeingBuiltAgain) {
    // The repository's clock reads what the test sets: just before midnight until the first count
    // is in, then just after it, so the count's own timer alone must bring the new day's figure.
    // (Read on the database's worker, hence atomic.)
    const QDateTime before = at(today, 23, 59, 59).addMSecs(400);
    std::atomic<qint64> clockMs = before.toMSecsSinceEpoch();
    now = before;
    // Declared after clockMs, which its clock reads by reference, so it is destroyed first.
    JobRepo ticking(*db, [&] { return QDateTime::fromMSecsSinceEpoch(clockMs.load()); });
    // Written before the watch starts, so no change to the bills can cause the second count.
    bill({.customerId = customer, .job = JobStatus::pending, .jobDue = at(today.addDays(1), 0)});
    test::Recorder<int> rec(ticking.watchDueCount());
    ASSERT_TRUE(test::waitUntil([&] { return !rec.values.empty(); }));
    EXPECT_EQ(rec.values.front(), 0);
    clockMs = at(today.addDays(1), 0).addMSecs(1).toMSecsSinceEpoch();
    ASSERT_TRUE(test::waitUntil([&] { return !rec.values.empty() && rec.values.back() == 1; }, 5000));
}

TEST_P(JobRepoTest, DueCountEmitsAgainWhenBillsChange) {
    test::Recorder<int> rec(repo.watchDueCount());
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_EQ(rec.values.back(), 0);
    const qint64 id = bill({.customerId = customer});
    await(repo.makeJob(id));
    await(repo.setDue(id, now));
    // Waits for the figure, not for a number of values: the insert, makeJob and setDue may each
    // bring one.
    ASSERT_TRUE(test::waitUntil([&] { return rec.values.back() == 1; }));
    await(repo.setStatus(id, JobStatus::ready));
    ASSERT_TRUE(test::waitUntil([&] { return rec.values.back() == 0; }));
}

// GoogleTest runs TEST_P bodies just for the parameters a suite is instantiated with, so the tests
// above depend on this line.
VK_ZONED_SUITE(JobRepoTest);
