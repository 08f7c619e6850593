#include "features/jobs/jobs_screen.h"

#include "data/repos/local_day.h"
#include "data/repos/shop_rows.h"
#include "features/lists/list_fixture.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

QDateTime at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

struct JobsTest : ::testing::Test {
    ListFixture app;
    void SetUp() override { app.now = at(2026, 3, 18, 12); }

    JobsScreen* screen() { return app.find<JobsScreen>(QStringLiteral("jobsScreen")); }
    KolvListView* list() { return screen() ? screen()->list() : nullptr; }
    template <class F> auto on(F f) { return await(app.db().run(std::move(f))); }
    QString key(qint64 id) { return QStringLiteral("jobRow-%1").arg(id); }
    void open() {
        app.start();
        await(SettingsRepo(app.db()).setJobsOn(true));
        ASSERT_TRUE(waitUntil([&] { return app.root->findChild<AppShell*>()->tabs().contains(MenuTab::jobs); }));
        app.openTab(MenuTab::jobs);
        ASSERT_TRUE(waitUntil([&] { return screen() && screen()->isVisible(); }));
    }
    const KolvRow& row(const QString& k) { return list()->rows()->rowAt(list()->rows()->findKey(k)); }
};

TEST_F(JobsTest, LateMarksOrderItemsAndFilters) {
    qint64 lateJob = 0, readySameDay = 0, dueToday = 0, noDay = 0, delivered1 = 0, delivered2 = 0;
    on([&](Executor& ex) {
        const qint64 c = addCustomer(ex, QStringLiteral("Ruwan"), QStringLiteral("+94771234567"));
        const QDateTime yesterday = localMidnight(QDate(2026, 3, 17));
        lateJob = addBill(ex, 1, {.at = at(2026, 3, 10, 9), .total = 5000, .tillPaid = 1000, .pending = true,
                                  .customerId = c, .receiptNo = 1001, .job = JobStatus::pending, .jobDue = yesterday});
        for (const char* name : {"Phone screen", "Glue", "Cover"}) addLine(ex, lateJob, {.name = QString::fromUtf8(name), .price = 100});
        readySameDay = addBill(ex, 1, {.at = at(2026, 3, 10, 10), .total = 100, .customerId = c, .receiptNo = 1002,
                                       .job = JobStatus::ready, .jobDue = yesterday});
        dueToday = addBill(ex, 1, {.at = at(2026, 3, 11, 9), .total = 100, .customerId = c, .receiptNo = 1003,
                                   .job = JobStatus::inProgress, .jobDue = localMidnight(QDate(2026, 3, 18))});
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
    EXPECT_FALSE(app.rowText(list(), key(readySameDay)).contains(QStringLiteral("Late")));
    EXPECT_EQ(row(key(readySameDay)).bar, QColor::fromRgba(0xFF4CAF7D));
    EXPECT_FALSE(app.rowText(list(), key(dueToday)).contains(QStringLiteral("Late")));
    // No customer: the bill line is the title; no ready-by line.
    EXPECT_EQ(app.rowText(list(), key(noDay)), QStringLiteral("Bill #1004 · Fan repair\n\nRs 1.00\nPending"));

    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("jobFilter-delivered")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()) == (QStringList{key(delivered2), key(delivered1)}); }));
    EXPECT_FALSE(row(key(delivered2)).bar.isValid());
    EXPECT_FALSE(row(key(delivered2)).tint.isValid());
    EXPECT_TRUE(row(key(delivered2)).muted);
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("jobFilter-ready")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()) == QStringList{key(readySameDay)}; }));
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("jobFilter-all")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()).size() == 6; }));
    // The search narrows within the filter.
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("jobFilter-pending")), Qt::LeftButton);
    QTest::keyClicks(app.find<QLineEdit>(QStringLiteral("jobSearch")), QStringLiteral("fan"));
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()) == QStringList{key(noDay)}; }));
    app.find<QLineEdit>(QStringLiteral("jobSearch"))->setText(QStringLiteral("nothing like it"));
    ASSERT_TRUE(waitUntil([&] {
        return app.find<QLabel>(QStringLiteral("jobListMessage"))->text() == QStringLiteral("Nothing found. Check the spelling or the number.");
    }));
    // Leaving the tab resets filter and search.
    app.openTab(MenuTab::bills);
    app.openTab(MenuTab::jobs);
    ASSERT_TRUE(waitUntil([&] { return screen() && app.keys(list()).size() == 4; }));
    EXPECT_TRUE(app.find<QLineEdit>(QStringLiteral("jobSearch"))->text().isEmpty());
}

TEST_F(JobsTest, TheTabGoesWithJobsOff) {
    open();
    await(SettingsRepo(app.db()).setJobsOn(false));
    ASSERT_TRUE(waitUntil([&] { return !app.root->findChild<AppShell*>()->tabs().contains(MenuTab::jobs); }));
    await(SettingsRepo(app.db()).setJobsOn(true));
    ASSERT_TRUE(waitUntil([&] { return app.root->findChild<AppShell*>()->tabs().contains(MenuTab::jobs); }));
    app.openTab(MenuTab::jobs);
    ASSERT_TRUE(waitUntil([&] {
        auto* m = app.find<QLabel>(QStringLiteral("jobListMessage"));
        return m && m->isVisible() && m->text() == QStringLiteral("No open jobs. Tick This is a job on Sell to add one.");
    }));
}

} // namespace
