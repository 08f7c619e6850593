/*
 * Checks the bills tab, its quotations view and the period arithmetic behind it by driving the
 * real widgets against a database. The tests write their rows through a worker call that is waited
 * for, open the tab, then type or click and poll until the list holds the expected row keys. The
 * clock is fixed at noon on Wednesday 18 March 2026 before the app starts, so periods, days left
 * and dates in the rows come out the same on any day. Money is written in hundredths, so 1000
 * reads as Rs 10.00. One group fills thousands of bills beforehand and holds back the search
 * index, to compare answers given with and without it.
 */
#include "features/bills/bills_screen.h"

#include "data/repos/local_day.h"
#include "data/repos/shop_rows.h"
#include "data/repos/zoned_fixture.h"
#include "domain/typed_text.h"
#include "features/bills/quotations_list.h"
#include "features/lists/list_fixture.h"
#include "kolv_ui/kolv_choice.h"
#include "data/repos/search_index.h"
#include "l10n/strings.h"
#include "support/keys_at_pace.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Builds a date and time in the local zone, so what it gives follows whatever zone is in force
// when it is called.
QDateTime at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// The week's start has to be found by calendar days and not by taking off 24-hour blocks. From
// midnight on Saturday 28 March, five such blocks back cross the lost hour and land on Sunday 22
// March at 23:00, one hour short of Monday's midnight.
TEST(BillPeriodStart, WeeksStartAtMondaysMidnightAcrossAClockChange) {
    // Clocks went forward on Friday 27 March 2026 at 02:00 in Jerusalem.
    ZoneGuard zone("Asia/Jerusalem");
    // Saturday and Sunday both come after the change on Friday, while the Monday they count from
    // lies before it. Sunday also shows that it closes the week and does not open a new one.
    for (int day : {28, 29}) {
        const QDateTime now = at(2026, 3, day, 10);
        SCOPED_TRACE(day);
        EXPECT_EQ(billPeriodStart(BillPeriod::thisWeek, now), localMidnight(QDate(2026, 3, 23)));
        EXPECT_EQ(billPeriodStart(BillPeriod::today, now), localMidnight(QDate(2026, 3, day)));
        EXPECT_EQ(billPeriodStart(BillPeriod::thisMonth, now), localMidnight(QDate(2026, 3, 1)));
    }
    // On a Monday the week and the day begin at the same moment, so the step back is zero days.
    EXPECT_EQ(billPeriodStart(BillPeriod::thisWeek, at(2026, 3, 23, 9)), billPeriodStart(BillPeriod::today, at(2026, 3, 23, 9)));
    // No start at all stands for no lower limit, which differs from some very early date.
    EXPECT_EQ(billPeriodStart(BillPeriod::all, at(2026, 3, 23, 9)), std::nullopt);
}

// The tests store their rows through on() first and call open() after, so the first read of the
// list already finds them. The lookups go through the widget tree afresh on each call, because the
// screen does not exist before open().
struct BillsTest : ::testing::Test {
    ListFixture app;
    // With this clock today starts on 18 March, the week on Monday 16 March and the month on 1
    // March. The tests place their bills on either side of those edges.
    void SetUp() override { app.now = at(2026, 3, 18, 12); }  // a Wednesday

    BillsScreen* screen() { return app.find<BillsScreen>(QStringLiteral("billsScreen")); }
    // Null until the screen is there, so a wait that may run before that has to test it first.
    KolvListView* list() { return screen() ? screen()->list() : nullptr; }
    KolvChoiceChips* chips() { return app.find<KolvChoiceChips>(QStringLiteral("billPeriod")); }
    // Hands the function to the database and waits for its result, so rows are stored by the time
    // the next line of the test runs.
    template <class F> auto on(F f) { return await(app.db().run(std::move(f))); }
    QString key(qint64 id) { return QStringLiteral("billRow-%1").arg(id); }
    // Returns nothing because ASSERT_TRUE can only be used in a function that returns void.
    void open() {
        app.start();
        app.openTab(MenuTab::bills);
        ASSERT_TRUE(waitUntil([&] { return screen() && screen()->isVisible(); }));
    }
};

// One bill for each status the row can show, five minutes or more apart, so that the order by time
// is also settled.
TEST_F(BillsTest, RowsShowStatusAmountAndWhoSold) {
    qint64 paid = 0, returned = 0, cancelled = 0, partPaid = 0, owed = 0;
    on([&](Executor& ex) {
        const qint64 customer = addCustomer(ex, QStringLiteral("Sunil Perera"), QStringLiteral("+94771234567"));
        paid = addBill(ex, 1, {.at = at(2026, 3, 18, 9, 5), .total = 1000, .receiptNo = 1001});
        returned = addBill(ex, 1, {.at = at(2026, 3, 18, 9, 10), .total = 1000, .customerId = customer, .receiptNo = 1002});
        // The line is stored before the refund because the refund names it by its id.
        const qint64 line = addLine(ex, returned, {.name = QStringLiteral("Soap"), .qty = 1, .price = 1000});
        // 300 of the 1000 goes back, so the row is expected to show what is left, Rs 7.00, and not
        // the first total.
        addRefund(ex, returned, 1, 300, QStringLiteral("cash"), at(2026, 3, 18, 10), {{.saleItemId = line, .amount = 300}});
        // Unpaid and cancelled at once: the row must say Cancelled, not Owed.
        cancelled = addBill(ex, 1, {.at = at(2026, 3, 18, 9, 20), .total = 500, .tillPaid = 0, .pending = true,
                                    .customerId = customer, .voided = true, .receiptNo = 1003});
        // It has no receipt number, so its heading falls back on the bill's own id. With 200 of
        // 800 paid it is neither Paid nor Owed.
        partPaid = addBill(ex, 1, {.at = at(2026, 3, 18, 9, 30), .total = 800, .tillPaid = 200, .pending = true,
                                   .customerId = customer});
        owed = addBill(ex, 1, {.at = at(2026, 3, 18, 9, 40), .total = 800, .tillPaid = 0, .pending = true,
                               .customerId = customer, .receiptNo = 1005});
    });
    open();
    // The keys and texts below are read at once without waiting, so the rows have to be there
    // first.
    ASSERT_TRUE(app.hasRow(list(), key(paid)));
    app.shot(app.root.get(), QStringLiteral("bills_1280"));
    // Newest first, the reverse of the order in which the bills were stored.
    EXPECT_EQ(app.keys(list()), (QStringList{key(owed), key(partPaid), key(cancelled), key(returned), key(paid)}));
    // A row's text is its title, details, amount and status, each on its own line, which is why
    // the checks below can test the status by the text's end.
    EXPECT_EQ(app.rowText(list(), key(paid)), QStringLiteral("Bill #1001\n18 Mar, 9:05 AM · Sold by ") + isolated(QStringLiteral("Nimal")) + QStringLiteral("\nRs 10.00\nPaid"));
    EXPECT_EQ(app.rowText(list(), key(returned)),
              QStringLiteral("Bill #1002\n18 Mar, 9:10 AM · ") + isolated(QStringLiteral("Sunil Perera")) + QStringLiteral(" · Sold by ") +
                  isolated(QStringLiteral("Nimal")) + QStringLiteral("\nRs 7.00\nReturned"));
    EXPECT_TRUE(app.rowText(list(), key(cancelled)).endsWith(QStringLiteral("\nCancelled")));
    EXPECT_TRUE(app.rowText(list(), key(partPaid)).startsWith(QStringLiteral("Bill #%1\n").arg(partPaid)));
    EXPECT_TRUE(app.rowText(list(), key(partPaid)).endsWith(QStringLiteral("\nPart paid")));
    EXPECT_TRUE(app.rowText(list(), key(owed)).endsWith(QStringLiteral("Rs 8.00\nOwed")));
}

// The chosen period limits the list only while the search is empty. The two bills the search finds
// are from 2025 and 2024, outside any of the limited periods, so finding them proves that the
// limit was lifted.
TEST_F(BillsTest, ThePeriodIsKeptAcrossTabsAndASearchCoversEveryBill) {
    qint64 today = 0, lastMonth = 0, byMobile = 0, byReceipt = 0;
    on([&](Executor& ex) {
        const qint64 customer = addCustomer(ex, QStringLiteral("Kamala"), QStringLiteral("+94771234567"));
        today = addBill(ex, 1, {.at = at(2026, 3, 18, 8), .total = 100, .receiptNo = 2001});
        // Ten minutes past midnight on Monday: inside this week by a hair, but not today's.
        addBill(ex, 1, {.at = at(2026, 3, 16, 0, 10), .total = 100, .receiptNo = 2002});
        // In February, so it is in none of today, this week and this month. It raises the counts
        // below if a period reaches too far back.
        lastMonth = addBill(ex, 1, {.at = at(2026, 2, 20, 8), .total = 100, .receiptNo = 2003});
        // The stored number +94771234567 is 0771234567 as dialled at home, which begins with the
        // text searched for.
        byMobile = addBill(ex, 1, {.at = at(2025, 1, 2, 8), .total = 100, .customerId = customer, .receiptNo = 2004});
        // The receipt number 10771 holds 0771 from its second digit on, so the same text finds it
        // without any customer.
        byReceipt = addBill(ex, 1, {.at = at(2024, 5, 2, 8), .total = 100, .receiptNo = 10771});
    });
    open();
    ASSERT_TRUE(app.hasRow(list(), key(today)));
    EXPECT_EQ(app.keys(list()).size(), 1);
    EXPECT_EQ(chips()->currentIndex(), 0);
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("billPeriod-1")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()).size() == 2; }));
    EXPECT_EQ(screen()->periodStart(), localMidnight(QDate(2026, 3, 16)));
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("billPeriod-2")), Qt::LeftButton);
    // Week and month both hold two bills here, so the count alone would already be true before the
    // click took effect. The period's start tells them apart.
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()).size() == 2 && screen()->periodStart() == localMidnight(QDate(2026, 3, 1)); }));

    auto* search = app.find<QLineEdit>(QStringLiteral("billSearch"));
    QTest::keyClicks(search, QStringLiteral("0771"));
    // Both kinds of match come in one list, still newest first: 2025 before 2024.
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()) == (QStringList{key(byMobile), key(byReceipt)}); }));
    EXPECT_FALSE(chips()->isEnabled());
    // Index 3 is the chip for all bills. The chips move there and are switched off during a
    // search, since the period then has no say.
    EXPECT_EQ(chips()->currentIndex(), 3);
    // Blanks alone count as no search, so the chips come back on with the month that was chosen
    // before.
    search->setText(QStringLiteral("   "));
    ASSERT_TRUE(waitUntil([&] { return chips()->isEnabled() && app.keys(list()).size() == 2; }));
    EXPECT_EQ(chips()->currentIndex(), 2);
    // This text is left in the box on purpose, so that the check after the change of tab can show
    // it is dropped while the period is kept.
    search->setText(QStringLiteral("zzzz"));
    ASSERT_TRUE(waitUntil([&] {
        return app.find<QLabel>(QStringLiteral("billListMessage"))->text() == QStringLiteral("Nothing found. Check the spelling or the number.");
    }));

    app.openTab(MenuTab::customers);
    app.openTab(MenuTab::bills);
    ASSERT_TRUE(waitUntil([&] { return screen() && app.keys(list()).size() == 2; }));
    EXPECT_EQ(chips()->currentIndex(), 2);
    EXPECT_TRUE(app.find<QLineEdit>(QStringLiteral("billSearch"))->text().isEmpty());
    EXPECT_EQ(app.find<KolvSegmented>(QStringLiteral("billsView"))->currentIndex(), 0);
    Q_UNUSED(lastMonth);
}

// Scrolling must bring in each later window without a gap or a repeat, also where a window ends
// between two bills of the same minute.
TEST_F(BillsTest, TheListIsReadInWindowsAndHoldsEveryBillWhenScrolledToItsEnd) {
    // One full first window, one full next window and 50 more, so the end is reached only with a
    // third read that comes back partly filled.
    const int count = BillsScreen::kFirstWindow + BillsScreen::kNextWindow + 50;
    on([&](Executor& ex) {
        // Two bills share each minute, so the order also rests on the id.
        for (int i = 0; i < count; ++i) addBill(ex, 1, {.at = at(2026, 3, 18, 6).addSecs(60 * (i / 2)), .total = 100 + i});
    });
    open();
    // Exactly the first window: a larger count would mean that more was read than the screen asked
    // for at the start.
    ASSERT_TRUE(waitUntil([&] { return list() && list()->rows()->recordCount() == BillsScreen::kFirstWindow; }));
    EXPECT_TRUE(screen()->hasMore());
    // Each window waited for as it comes: on a loaded core the rows' layout, which the scroll bar
    // waits for before it reaches the end, can take seconds over the three windows.
    ASSERT_TRUE(app.scrollToEnd(list(), count)) << list()->rows()->recordCount() << " rows";
    // The repository's own answer in one read is the measure, so the windows joined together must
    // give the same ids in the same order.
    QList<qint64> expected;
    for (const BillSummary& b : on([](Executor& ex) { return SaleRepo::bills(ex, localMidnight(QDate(2026, 3, 18)), std::nullopt); }))
        expected << b.id;
    QList<qint64> shown;
    for (const BillSummary& b : screen()->shownBills()) shown << b.id;
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(screen()->hasMore());
    // A new bill re-reads what is shown.
    const qint64 fresh = on([](Executor& ex) { return addBill(ex, 1, {.at = at(2026, 3, 18, 11, 59), .total = 5}); });
    // The whole scrolled length stays and the new bill is added to it. Falling back to the first
    // window would give a far smaller count.
    ASSERT_TRUE(waitUntil([&] { return list()->rows()->recordCount() == count + 1; }));
    EXPECT_EQ(screen()->shownBills().first().id, fresh);
}

// Another till on the same shop writes each time this one reads a piece of the bill index, so the
// reading starts over at its next piece: the index stays unread for as long as the till is here.
class OtherTill {
public:
    // The trace is set inside a database call because it belongs to the connection that runs the
    // reads. The second connection waits up to 5000 ms for a lock, so its small write does not
    // give up as soon as the file is busy.
    OtherTill(AppDatabase& db, const QString& folder) : db_(db) {
        sqlite3_open(QDir(folder).filePath(QStringLiteral("varnoke.sqlite")).toUtf8().constData(), &other_);
        sqlite3_busy_timeout(other_, 5000);
        await(db_.run([this](Executor& ex) { sqlite3_trace_v2(ex.handle(), SQLITE_TRACE_STMT, &OtherTill::onStatement, this); }));
    }
    // The trace comes off first, and is waited for, because its callback uses both this object and
    // the second connection. Closing the connection before that would leave the callback with a
    // dead handle.
    ~OtherTill() {
        await(db_.run([](Executor& ex) { sqlite3_trace_v2(ex.handle(), 0, nullptr, nullptr); }));
        sqlite3_close(other_);
    }

private:
    // SQLite calls this as a traced statement begins to run, on the thread that runs it, and the
    // third argument is the statement. The write is therefore done before the read goes on.
    static int onStatement(unsigned, void* self, void* stmt, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        // sqlite3_sql gives the text as prepared, with its question marks in place of the bound
        // values, so the fragment can be matched as it stands.
        if (sql && std::strstr(sql, "WHERE id > ? ORDER BY id LIMIT ?"))
            sqlite3_exec(static_cast<OtherTill*>(self)->other_, "UPDATE users SET created_at = created_at + 1", nullptr, nullptr, nullptr);
        return 0;
    }
    // A reference, so the database has to outlive this object: the destructor still runs a call on
    // it.
    AppDatabase& db_;
    sqlite3* other_ = nullptr;
};

// A few thousand bills over two months, the ones the texts find among the oldest, far behind the
// newest bills a first look goes through.
struct ColdSearchTest : ::testing::Test {
    // These stand before app because members are built in the order they are declared. fill()
    // stores into them through the function handed to app, so they must exist, with their starting
    // values set, by the time app is built.
    qint64 owner = 0;
    QList<qint64> byReceipt, byCustomer, byLine;
    ListFixture app{{1280, 800}, [this](const QString& folder) { fill(folder); }};

    // Uses a database object of its own on the folder and closes it before returning, so nothing
    // of it is still open when the app's database is used.
    void fill(const QString& folder) {
        AppDatabase db(folder);
        owner = setUpShop(db);
        await(db.run([this](Executor& ex) {
            // One transaction for the thousands of bills and their lines, so they are committed
            // once and not row by row.
            ex.transaction([this](Executor& t) {
                QList<qint64> regulars;
                for (int i = 0; i < 30; ++i)
                    regulars << addCustomer(t, QStringLiteral("Regular %1").arg(i), QStringLiteral("+9477000%1").arg(1000 + i));
                const qint64 kumari = addCustomer(t, QStringLiteral("Kumari Jayasinghe"), QStringLiteral("+94715550123"));
                const char* const names[] = {"Soap", "Tea 100g", "Rice 5kg", "Sugar 1kg", "Dhal 500g"};
                // Bills are 20 minutes apart, from 15 January to about 11 March. The ones searched
                // for have i between 100 and 900, so more than 3000 newer bills lie in front of
                // them.
                for (int i = 0; i < 4000; ++i) {
                    BillSpec b{.at = at(2026, 1, 15, 8).addSecs(qint64(i) * 1200), .total = 500 + i, .receiptNo = 10000 + i};
                    if (i % 4 == 0) b.customerId = regulars[i % 30];
                    // 100, 400 and 700 are also multiples of 4, so this has to come after the line
                    // above to replace the regular customer set there.
                    if (i == 100 || i == 400 || i == 700) b.customerId = kumari;
                    // The other receipt numbers run from 10000 to 13999, so the text 154321 can
                    // match this bill alone.
                    if (i == 500) b.receiptNo = 154321;
                    const qint64 bill = addBill(t, owner, b);
                    // Each bill gets four of the five names in turn: bill 0 has the first four,
                    // bill 1 the last four. No common line holds the word padlock.
                    for (int l = 0; l < 4; ++l) addLine(t, bill, {.name = QString::fromUtf8(names[(i + l) % 5]), .price = 100});
                    if (i == 250 || i == 900) addLine(t, bill, {.name = QStringLiteral("Brass padlock"), .price = 900});
                    // Put in front each time, so the lists end up newest first, as the screen
                    // shows its rows.
                    if (i == 500) byReceipt.prepend(bill);
                    if (b.customerId == kumari) byCustomer.prepend(bill);
                    if (i == 250 || i == 900) byLine.prepend(bill);
                }
            });
        }));
        await(db.close());
    }
    BillsScreen* screen() { return app.find<BillsScreen>(QStringLiteral("billsScreen")); }
    QStringList keysOf(const QList<qint64>& ids) {
        QStringList out;
        for (qint64 id : ids) out << QStringLiteral("billRow-%1").arg(id);
        return out;
    }
    // Types `text` over the search at a person's pace and gives what the screen shows for it: the
    // rows' keys, or its message. The window thread waits from the last key until the worker has
    // nothing left to do before the work behind (so the last key's request has ended), and the
    // worker takes nothing more from then on: what the screen shows came from that one request.
    QStringList search(const QString& text, const QStringList& expected, bool* indexRead) {
        auto* box = app.find<QLineEdit>(QStringLiteral("billSearch"));
        box->clear();
        QTest::mouseClick(box, Qt::LeftButton);
        typeAtPace(app.root->windowHandle(), text, 120, false);
        EXPECT_EQ(QApplication::focusWidget(), box);
        *indexRead = app.db().run([](Executor& ex) { return SaleSearchIndex::of(ex).isBuilt(); }, Database::Lane::behind).result();
        // Shared between this function and the job on the worker, so the semaphore lives until the
        // later of the two is done with it.
        auto held = std::make_shared<QSemaphore>();
        app.db().run([held](Executor&) { held->acquire(); });
        // Gives an empty list while loading. The expected lists each hold at least one entry, so a
        // screen still loading can't be taken for an answer.
        auto shown = [&] {
            ListArea* area = app.find<ListArea>(QStringLiteral("billListArea"));
            if (area->loading()) return QStringList();
            if (area->currentWidget() != screen()->list()) return QStringList{area->message()->text()};
            return app.keys(screen()->list());
        };
        // The result of the wait is not tested here. On a timeout the caller's comparison fails
        // and prints what was on the screen.
        waitUntil([&] { return shown() == expected; }, 2000);
        const QStringList out = shown();
        // Let go only after the rows were taken down, so nothing the worker does next can improve
        // the answer. Without the release the worker would stay blocked and later database calls
        // would never finish.
        held->release();
        return out;
    }
};

// A receipt number, a customer, a line's name and a text that finds nothing, typed while the bill
// index is still unread: each shows the same bills, or "Nothing found", as once the index is read,
// whole from the one request of its last key.
TEST_F(ColdSearchTest, ARareTextBeforeTheIndexIsReadIsAnsweredWholeAtOnce) {
    const QString nothing = QStringLiteral("Nothing found. Check the spelling or the number.");
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"154321", keysOf(byReceipt)},
        {"Kumari", keysOf(byCustomer)},
        {"padlock", keysOf(byLine)},
        {"zqxv", {nothing}},
    };
    // Before the reading behind the first screen takes its first step.
    auto other = std::make_unique<OtherTill>(app.db(), app.dir.path());
    app.logInAs(owner);
    app.openTab(MenuTab::bills);
    ASSERT_TRUE(waitUntil([&] { return screen() && screen()->isVisible(); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The answer must be whole either way. Almost always the index is still unread here; a
        // quick moment can read this small one in a single step, and then the case shows no more.
        bool indexRead = true;
        EXPECT_EQ(search(QString::fromUtf8(c.text), c.expected, &indexRead), c.expected);
    }
    // With the other till gone nothing restarts the reading any more, so the wait below can end.
    other.reset();
    ASSERT_TRUE(waitUntil([&] {
        return await(app.db().run([](Executor& ex) { return SaleSearchIndex::of(ex).isBuilt(); }, Database::Lane::behind));
    }));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with the index read");
        // Starts false here and true in the first round: the check below can then pass only if
        // search() really set it.
        bool indexRead = false;
        EXPECT_EQ(search(QString::fromUtf8(c.text), c.expected, &indexRead), c.expected);
        EXPECT_TRUE(indexRead);
    }
}

// Takes the app, the clock and open() from BillsTest and adds rows for the second view of the same
// tab.
struct QuotationsTest : BillsTest {
    // Stores a quotation of Rs 15.00 and gives its id. A sale id marks it as billed, and a
    // cancelled one gets its cancelling time a minute after its creation.
    qint64 quotation(qint64 no, const QDateTime& validUntil, std::optional<qint64> saleId = std::nullopt,
                     bool cancelled = false, const QDateTime& created = at(2026, 3, 10, 9)) {
        return on([=](Executor& ex) {
            auto c = QuotationsCompanion::insert(1, no, 1500, validUntil);
            c.createdAt = created;
            c.saleId = saleId;
            if (cancelled) c.cancelledAt = std::optional<QDateTime>(created.addSecs(60));
            return ex.insert(c);
        });
    }
    QuotationsList* quotations() { return app.find<QuotationsList>(QStringLiteral("quotationsList")); }
    QString qkey(qint64 id) { return QStringLiteral("quotationRow-%1").arg(id); }
};

// Validity is counted in whole days against noon on 18 March. A quotation valid until the 18th
// still stands on its last day though that midnight has passed, and 1 April is 14 days off: 13 to
// the end of March and one more. The creation times rise by an hour each, which fixes the order.
TEST_F(QuotationsTest, DaysLeftOpenAndAllAndSearch) {
    const qint64 lastDay = quotation(1010, localMidnight(QDate(2026, 3, 18)));
    const qint64 tomorrow = quotation(1011, localMidnight(QDate(2026, 3, 19)), std::nullopt, false, at(2026, 3, 10, 10));
    const qint64 fortnight = quotation(12, localMidnight(QDate(2026, 4, 1)), std::nullopt, false, at(2026, 3, 10, 11));
    const qint64 ranOut = quotation(1013, localMidnight(QDate(2026, 3, 17)), std::nullopt, false, at(2026, 3, 10, 12));
    const qint64 sale = on([](Executor& ex) { return addBill(ex, 1, {.at = at(2026, 3, 12, 9), .total = 1500}); });
    // Still in date until 30 March, so it is the bill, not the date, that keeps it out of the open
    // ones.
    const qint64 billed = quotation(1014, localMidnight(QDate(2026, 3, 30)), sale, false, at(2026, 3, 10, 13));
    // Its date has passed as well, and the row must still say Cancelled and not Ran out.
    const qint64 cancelled = quotation(1015, localMidnight(QDate(2026, 3, 1)), std::nullopt, true, at(2026, 3, 10, 14));
    open();
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("billsView-1")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return quotations() && app.hasRow(quotations()->list(), qkey(lastDay)); }));
    app.shot(app.root.get(), QStringLiteral("quotations_1280"));
    EXPECT_EQ(app.keys(quotations()->list()), (QStringList{qkey(fortnight), qkey(tomorrow), qkey(lastDay)}));
    EXPECT_EQ(app.rowText(quotations()->list(), qkey(lastDay)),
              QStringLiteral("Quotation Q-1010\n10 Mar, 9:00 AM · Valid until 18 Mar 2026 · last day\nRs 15.00\nOpen"));
    EXPECT_TRUE(app.rowText(quotations()->list(), qkey(tomorrow)).contains(QStringLiteral("· 1 day left\n")));
    EXPECT_TRUE(app.rowText(quotations()->list(), qkey(fortnight)).contains(QStringLiteral("· 14 days left\n")));
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("quotationFilter-1")), Qt::LeftButton);
    // The three open ones plus the one that ran out, the billed one and the cancelled one.
    ASSERT_TRUE(waitUntil([&] { return app.keys(quotations()->list()).size() == 6; }));
    EXPECT_TRUE(app.rowText(quotations()->list(), qkey(ranOut)).endsWith(QStringLiteral("Valid until 17 Mar 2026\nRs 15.00\nRan out")));
    EXPECT_TRUE(app.rowText(quotations()->list(), qkey(billed)).endsWith(QStringLiteral("\nBilled")));
    EXPECT_TRUE(app.rowText(quotations()->list(), qkey(cancelled)).endsWith(QStringLiteral("\nCancelled")));

    // Open again; a search looks through all of them with the chips resting on "All".
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("quotationFilter-0")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app.keys(quotations()->list()).size() == 3; }));
    QTest::keyClicks(app.find<QLineEdit>(QStringLiteral("quotationSearch")), QStringLiteral("Q-12"));
    ASSERT_TRUE(waitUntil([&] { return app.keys(quotations()->list()).contains(qkey(fortnight)); }));
    EXPECT_FALSE(quotations()->openOnlyShown());
    EXPECT_FALSE(app.find<KolvChoiceChips>(QStringLiteral("quotationFilter"))->isEnabled());
    // The choice is kept across tabs.
    app.openTab(MenuTab::customers);
    app.openTab(MenuTab::bills);
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("billsView-1")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return quotations() && app.keys(quotations()->list()).size() == 3; }));
    // The search had only set the open filter aside, so the earlier choice is back although the
    // chips last showed all.
    EXPECT_TRUE(quotations()->openOnlyShown());
}

} // namespace

namespace {

// Every list in Sinhala and at the three widths the shop's screens come in.
TEST(ListsInSinhala, EveryTabSpeaksTheProgramLanguageAtEveryWidth) {
    ListFixture app;
    app.now = at(2026, 3, 18, 12);
    app.start();
    await(app.db().run([](Executor& ex) {
        const qint64 c = addCustomer(ex, QString::fromUtf8("සුනිල් පෙරේරා"), QStringLiteral("+94771234567"));
        // Part paid, and with its job due the day before the fixed clock, so the jobs and the
        // bills tab both have an unfinished entry to show.
        const qint64 bill = addBill(ex, 1, {.at = at(2026, 3, 18, 9), .total = 125000, .tillPaid = 25000, .pending = true,
                                            .customerId = c, .receiptNo = 1001, .job = JobStatus::inProgress,
                                            .jobDue = localMidnight(QDate(2026, 3, 17))});
        addLine(ex, bill, {.name = QString::fromUtf8("දුරකථන තිරය"), .price = 125000});
        addProduct(ex, QString::fromUtf8("සබන්"), 15000, true, 3, 5);
        auto q = QuotationsCompanion::insert(1, 1001, 50000, localMidnight(QDate(2026, 3, 25)));
        q.createdAt = at(2026, 3, 11, 10);
        q.customerId = c;
        ex.insert(q);
    }));
    await(SettingsRepo(app.db()).setJobsOn(true));
    await(SettingsRepo(app.db()).setAppLanguage(QStringLiteral("si")));
    // The language change reaches the pages some time after it is stored, so the pictures must
    // wait for it.
    ASSERT_TRUE(waitUntil([&] { return S::of(app.pages()).isSinhala(); }));
    for (int width : {1280, 900, 700}) {
        app.root->resize(width, 800);
        for (MenuTab tab : {MenuTab::jobs, MenuTab::bills, MenuTab::customers, MenuTab::products}) {
            app.openTab(tab);
            // Gives the tab time to load and lay itself out before its picture is taken.
            pump(150);
            app.shot(app.root.get(), QStringLiteral("si_%1_%2").arg(menuTabName(tab)).arg(width));
        }
        auto* title = app.find<QLabel>(QStringLiteral("pageTitle"));
        ASSERT_NE(title, nullptr);
        // Products is the last tab of the inner loop, so its title is the one left standing at
        // each width.
        EXPECT_EQ(title->text(), S::sinhala().productsTitle());
    }
    app.openTab(MenuTab::bills);
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("billsView-1")), Qt::LeftButton);
    pump(150);
    app.shot(app.root.get(), QStringLiteral("si_quotations_700"));
    ASSERT_TRUE(waitUntil([&] {
        auto* q = app.find<QuotationsList>(QStringLiteral("quotationsList"));
        return q && q->list()->rows()->recordCount() == 1;
    }));
    // The only quotation in a new database, hence row 1. From 18 to 25 March makes the 7 days in
    // the text.
    EXPECT_TRUE(app.rowText(app.find<QuotationsList>(QStringLiteral("quotationsList"))->list(), QStringLiteral("quotationRow-1"))
                    .contains(QString::fromUtf8("දින 7ක් ඉතිරියි")));
}

} // namespace
