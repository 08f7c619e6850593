/*
 * Drives the jobs list through the running app: rows are written to the database, the tab is
 * opened, and the tests read back what the list shows. Jobs are added before open(), so the first
 * read already finds them, while later writes must reach the screen without the test asking for a
 * reload. The clock is fixed, which makes lateness and the day texts repeatable. Clicks and reads
 * are followed by waitUntil, since the list fills some time after the action that caused it.
 */
#include "features/jobs/jobs_screen.h"

#include "data/repos/local_day.h"
#include "data/repos/shop_rows.h"
#include "features/lists/list_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

QDateTime at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// The clock is set in SetUp, before open() starts the app, so the lists see noon on 18 March 2026
// from their first read.
struct JobsTest : ::testing::Test {
    ListFixture app;
    void SetUp() override { app.now = at(2026, 3, 18, 12); }

    JobsScreen* screen() { return app.find<JobsScreen>(QStringLiteral("jobsScreen")); }
    // Null until the screen exists, so waits that can run before that test list() first.
    KolvListView* list() { return screen() ? screen()->list() : nullptr; }
    // Runs `f` on the database and waits for its result, so ids that a lambda writes through a
    // reference are filled in when this returns.
    template <class F> auto on(F f) { return await(app.db().run(std::move(f))); }
    QString key(qint64 id) { return QStringLiteral("jobRow-%1").arg(id); }
    // The setting is switched on after start() and the tab awaited before openTab, because openTab
    // looks the tab up by its place among those the shell has now. A failed ASSERT here ends only
    // open(), not the test that called it.
    void open() {
        app.start();
        await(SettingsRepo(app.db()).setJobsOn(true));
        ASSERT_TRUE(waitUntil([&] { return app.root->findChild<AppShell*>()->tabs().contains(MenuTab::jobs); }));
        app.openTab(MenuTab::jobs);
        ASSERT_TRUE(waitUntil([&] { return screen() && screen()->isVisible(); }));
    }
    // The key must be in the list: findKey gives a negative row for one that is not.
    const KolvRow& row(const QString& k) { return list()->rows()->rowAt(list()->rows()->findKey(k)); }
};

// The four open jobs each pin one rule: overdue, overdue but ready, due today, and without a day.
// The two delivered ones stay out of the first list and show up under the Delivered and All chips.
TEST_F(JobsTest, LateMarksOrderItemsAndFilters) {
    qint64 lateJob = 0, readySameDay = 0, dueToday = 0, noDay = 0, delivered1 = 0, delivered2 = 0;
    on([&](Executor& ex) {
        const qint64 c = addCustomer(ex, QStringLiteral("Ruwan"), QStringLiteral("+94771234567"));
        const QDateTime yesterday = localMidnight(QDate(2026, 3, 17));
        // Money is in hundredths: 5000 with 1000 paid reads as Rs 50.00, owes Rs 40.00.
        lateJob = addBill(ex, 1, {.at = at(2026, 3, 10, 9), .total = 5000, .tillPaid = 1000, .pending = true,
                                  .customerId = c, .receiptNo = 1001, .job = JobStatus::pending, .jobDue = yesterday});
        // Three items make the row name the first and count the others: Phone screen +2.
        for (const char* name : {"Phone screen", "Glue", "Cover"}) addLine(ex, lateJob, {.name = QString::fromUtf8(name), .price = 100});
        readySameDay = addBill(ex, 1, {.at = at(2026, 3, 10, 10), .total = 100, .customerId = c, .receiptNo = 1002,
                                       .job = JobStatus::ready, .jobDue = yesterday});
        // Its due stamp, midnight on the 18th, is already twelve hours past at noon, yet the row
        // must not say Late: the day counts, not the hour.
        dueToday = addBill(ex, 1, {.at = at(2026, 3, 11, 9), .total = 100, .customerId = c, .receiptNo = 1003,
                                   .job = JobStatus::inProgress, .jobDue = localMidnight(QDate(2026, 3, 18))});
        // The earliest made of the open jobs, but expected last, because jobs without a day come
        // after those with one.
        noDay = addBill(ex, 1, {.at = at(2026, 3, 9, 9), .total = 100, .receiptNo = 1004, .job = JobStatus::pending});
        addLine(ex, noDay, {.name = QStringLiteral("Fan repair"), .price = 100});
        delivered1 = addBill(ex, 1, {.at = at(2026, 3, 1, 9), .total = 100, .customerId = c, .job = JobStatus::delivered,
                                     .jobStatusAt = at(2026, 3, 5, 9)});
        delivered2 = addBill(ex, 1, {.at = at(2026, 3, 2, 9), .total = 100, .customerId = c, .job = JobStatus::delivered,
                                     .jobStatusAt = at(2026, 3, 6, 9)});
    });
    open();
    ASSERT_TRUE(app.hasRow(list(), key(lateJob)));
    app.shot(app.root.get(), QStringLiteral("jobs_1280"));
    EXPECT_EQ(app.keys(list()), (QStringList{key(lateJob), key(readySameDay), key(dueToday), key(noDay)}));
    EXPECT_EQ(app.rowText(list(), key(lateJob)),
              QStringLiteral("Ruwan\nBill #1001 · Phone screen +2 · +94 77 123 4567\nReady by 17 Mar · Late\n"
                             "Rs 50.00 · owes Rs 40.00\nPending"));
    EXPECT_EQ(row(key(lateJob)).bar, QColor::fromRgba(0xFFFF6B6B));
    EXPECT_TRUE(row(key(lateJob)).lines[1].bold);
    // Due on the same past day as lateJob; being ready is what keeps it from counting as late.
    EXPECT_FALSE(app.rowText(list(), key(readySameDay)).contains(QStringLiteral("Late")));
    EXPECT_EQ(row(key(readySameDay)).bar, QColor::fromRgba(0xFF4CAF7D));
    EXPECT_FALSE(app.rowText(list(), key(dueToday)).contains(QStringLiteral("Late")));
    // No customer: the bill line is the title; no ready-by line.
    EXPECT_EQ(app.rowText(list(), key(noDay)), QStringLiteral("Bill #1004 · Fan repair\n\nRs 1.00\nPending"));

    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("jobFilter-delivered")), Qt::LeftButton);
    // Latest delivery first: delivered2 on 6 March, then delivered1 on 5 March.
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()) == (QStringList{key(delivered2), key(delivered1)}); }));
    EXPECT_FALSE(row(key(delivered2)).bar.isValid());
    EXPECT_FALSE(row(key(delivered2)).tint.isValid());
    EXPECT_TRUE(row(key(delivered2)).muted);
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("jobFilter-ready")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()) == QStringList{key(readySameDay)}; }));
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("jobFilter-all")), Qt::LeftButton);
    // Four open jobs and two delivered.
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()).size() == 6; }));
    // The search narrows within the filter.
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("jobFilter-pending")), Qt::LeftButton);
    // Two jobs are pending, lateJob and noDay; the lower-case search keeps the one with the Fan
    // repair line.
    QTest::keyClicks(app.find<QLineEdit>(QStringLiteral("jobSearch")), QStringLiteral("fan"));
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()) == QStringList{key(noDay)}; }));
    // setText replaces the earlier "fan"; typed keys would be added to it.
    app.find<QLineEdit>(QStringLiteral("jobSearch"))->setText(QStringLiteral("nothing like it"));
    ASSERT_TRUE(waitUntil([&] {
        return app.find<QLabel>(QStringLiteral("jobListMessage"))->text() == QStringLiteral("Nothing found. Check the spelling or the number.");
    }));
    // Leaving the tab resets filter and search.
    app.openTab(MenuTab::bills);
    app.openTab(MenuTab::jobs);
    // Four rows are the open jobs again. Had the Pending filter or the search stayed, the list
    // would hold fewer.
    ASSERT_TRUE(waitUntil([&] { return screen() && app.keys(list()).size() == 4; }));
    EXPECT_TRUE(app.find<QLineEdit>(QStringLiteral("jobSearch"))->text().isEmpty());
}

// The tab follows the setting while the app runs, with no restart. No job is added, so the
// reopened tab also shows the text for an empty list.
TEST_F(JobsTest, TheTabGoesWithJobsOff) {
    open();
    await(SettingsRepo(app.db()).setJobsOn(false));
    ASSERT_TRUE(waitUntil([&] { return !app.root->findChild<AppShell*>()->tabs().contains(MenuTab::jobs); }));
    await(SettingsRepo(app.db()).setJobsOn(true));
    ASSERT_TRUE(waitUntil([&] { return app.root->findChild<AppShell*>()->tabs().contains(MenuTab::jobs); }));
    app.openTab(MenuTab::jobs);
    ASSERT_TRUE(waitUntil([&] {
        auto* m = app.find<QLabel>(QStringLiteral("jobListMessage"));
        // find falls back to a hidden label, or null, so both are ruled out before the text
        // counts.
        return m && m->isVisible() && m->text() == QStringLiteral("No open jobs. Tick This is a job on Sell to add one.");
    }));
}

// Under Delivered and All with more jobs than a window: the first answer is one window, a change
// reads again only what is shown, and scrolling to the end brings every job once, in the list's order.
TEST_F(JobsTest, TheListIsReadInWindowsAndScrollingBringsEveryJobOnce) {
    // Even numbers become delivered and odd ones pending, 175 each, so both filters tested below
    // hold more than the first window.
    const int count = 350;
    std::vector<qint64> pending;
    on([&](Executor& ex) {
        const qint64 c = addCustomer(ex, QStringLiteral("Ruwan"), QStringLiteral("+94771234567"));
        for (int i = 0; i < count; ++i) {
            // Stamps and days shared by two or three jobs, so the order also rests on the id.
            const QDateTime made = at(2026, 1, 5, 9).addSecs(60 * (i / 3));
            BillSpec b{.at = made, .total = 100 + i, .customerId = c};
            if (i % 2 == 0) {
                b.job = JobStatus::delivered;
                // Spreads 175 jobs over 45 minutes out of insertion order: i = 2 gives 14 / 2, so
                // 09:07, and i = 92 gives the same minute.
                b.jobStatusAt = at(2026, 2, 1, 9).addSecs(60 * ((i * 7) % 90 / 2));
            } else {
                b.job = JobStatus::pending;
                // Every fifth pending job (1, 11, 21 and so on) has no day. For the others i = 3
                // gives 33 / 3 = 11, so 12 March; the latest is 14 March, before the clock's day.
                if (i % 5 != 1) b.jobDue = localMidnight(QDate(2026, 3, 1).addDays((i * 11) % 40 / 3));
            }
            const qint64 id = addBill(ex, 1, b);
            if (!b.jobStatusAt) pending.push_back(id);
        }
    });
    open();
    struct Case {
        const char* chip;
        JobFilter filter;
    };
    // The passes share one shop: the job marked in the first is already delivered in the second,
    // which therefore picks its own from the rows on show.
    for (const Case& c : {Case{"jobFilter-delivered", JobFilter::delivered}, Case{"jobFilter-all", JobFilter::all}}) {
        SCOPED_TRACE(c.chip);
        QTest::mouseClick(app.find<QPushButton>(QString::fromLatin1(c.chip)), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return list() && list()->rows()->recordCount() > 0 && !screen()->shownJobs().empty(); }));
        pump(100);
        EXPECT_EQ(int(screen()->shownJobs().size()), JobsScreen::kFirstWindow);
        EXPECT_TRUE(screen()->hasMore());

        // A job marked delivered: under Delivered it comes first, under All its row shows its
        // new stage where it was; either way the list still holds only what it showed.
        const auto& first = screen()->shownJobs();
        // The search starts at the second row, so the marked job has a neighbour above it. Under
        // Delivered nothing is pending and this is end().
        const auto waiting = std::find_if(first.begin() + 1, first.end(), [](const JobSummary& j) { return j.status == JobStatus::pending; });
        ASSERT_TRUE(c.filter == JobFilter::delivered || waiting != first.end());
        // Place and id are taken before the write, since the reread may replace the rows `waiting`
        // points into.
        const size_t place = size_t(waiting - first.begin());
        const qint64 marked = c.filter == JobFilter::delivered ? pending.back() : waiting->saleId;
        // The passes mark at 12:01 and 12:02 on 18 March, later than the seeded deliveries of 1
        // February, hence first under Delivered.
        app.now = app.now->addSecs(60);
        on([&](Executor& ex) { JobRepo::setStatus(ex, marked, JobStatus::delivered, *app.now); });
        ASSERT_TRUE(waitUntil([&] {
            const auto& shown = screen()->shownJobs();
            return c.filter == JobFilter::delivered ? !shown.empty() && shown.front().saleId == marked
                                                    : shown.size() > place && shown[place].saleId == marked &&
                                                          shown[place].status == JobStatus::delivered;
        }));
        EXPECT_TRUE(app.rowText(list(), key(marked)).endsWith(QStringLiteral("\nDelivered")));
        // Under Delivered one job came in at the top, so an unchanged size means the last one
        // shown dropped out.
        EXPECT_EQ(int(screen()->shownJobs().size()), JobsScreen::kFirstWindow);
        EXPECT_EQ(list()->rows()->recordCount(), JobsScreen::kFirstWindow);

        // The reference order is read straight from the repo after the change, with no search
        // text.
        std::vector<qint64> expected;
        for (const JobSummary& j : on([&](Executor& ex) { return JobRepo::jobs(ex, c.filter, QString()); }))
            expected.push_back(j.saleId);
        ASSERT_GT(int(expected.size()), JobsScreen::kFirstWindow);
        ASSERT_TRUE(waitUntil([&] {
            // Repeated on each try, because every window that arrives moves the scroll bar's
            // maximum further down.
            list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum());
            pump(10);
            return list()->rows()->recordCount() == int(expected.size()) && !screen()->hasMore();
        }, 10000));
        // Leaves time for a surplus window to arrive, so that repeated rows would show in the
        // comparison.
        pump(100);
        std::vector<qint64> shown;
        for (const JobSummary& j : screen()->shownJobs()) shown.push_back(j.saleId);
        // Comparing whole sequences catches a job that is missing, repeated or out of place at a
        // window's edge.
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(list()->rows()->recordCount(), int(expected.size()));
    }
}

} // namespace
