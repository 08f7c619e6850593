/*
 * Exercises the shop database through futures, from opening and numbering to refused writes,
 * watching, closing, copying and statement caching. Each test makes a fresh database in a
 * temporary directory, sends it lambdas that work on an Executor, and waits with test::await,
 * which also passes on what a lambda threw. Watchers deliver later, so those tests run the event
 * loop before they compare. The copy tests depend on the order in which work is queued, and one of
 * them holds a disk read to fix the moment at which other work runs.
 */
#include "data/app_database.h"
#include "data/atomic_file.h"
#include "support/old_schema.h"
#include "support/core_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <tuple>

using namespace varnoke;

namespace {

// Member order matters: members are destroyed in reverse, so the database goes before the
// directory that holds its file.
struct Shop {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(dir.path());
    QString file() const { return QDir(dir.path()).filePath("varnoke.sqlite"); }
};

// Returns the new row's id; the tests use it to address the user later.
qint64 addUser(Executor& ex, const QString& name) {
    return ex.insert(UsersCompanion::insert(name, UserRole::cashier, "h"));
}

} // namespace

TEST(Opening, NewDatabaseHasTheSchemaAndDefaultRow) {
    Shop shop;
    const Setting s = test::await(shop.db->run([](Executor& ex) { return AppDatabase::settingsRow(ex); }));
    EXPECT_EQ(s.id, 1);
    EXPECT_EQ(s.shopName, "My Shop");
    EXPECT_EQ(s.currencySymbol, "Rs");
    EXPECT_EQ(s.receiptPaperSize, "80mm");
    EXPECT_EQ(s.nextReceiptNo, 1001);
    EXPECT_EQ(s.nextQuotationNo, 1001);
    EXPECT_EQ(s.quotationDays, 14);
    EXPECT_EQ(s.country, "LK");
    EXPECT_EQ(s.autoLockMinutes, 5);
    EXPECT_FALSE(s.setupDone);
    EXPECT_TRUE(s.showHelpTips);
    EXPECT_TRUE(s.a4Stamp);
    EXPECT_TRUE(s.autoUpdateCheck);
    EXPECT_FALSE(s.jobsOn);
    EXPECT_FALSE(s.phone.has_value());
    EXPECT_FALSE(s.logoPng.has_value());
    const auto counts = test::await(shop.db->run([](Executor& ex) {
        // The two thirteens measure different things: the schema version stored in the file, and
        // the number of tables without SQLite's own. A new table changes the second, a new schema
        // version the first.
        return std::make_pair(ex.selectValue("PRAGMA user_version").toInt(),
                              ex.selectValue("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'").toInt());
    }));
    EXPECT_EQ(counts.first, 13);
    EXPECT_EQ(counts.second, 13);
    // SQLite counts this in milliseconds: a connection that finds the file locked keeps trying for
    // up to five seconds before it gives up.
    EXPECT_EQ(test::await(shop.db->run([](Executor& ex) { return ex.selectValue("PRAGMA busy_timeout").toInt(); })), 5000);
    // A new SQLite file also reports user_version 0, yet it must not be treated as an old shop
    // that needs a copy before its update.
    EXPECT_FALSE(QFileInfo::exists(QDir(shop.dir.path()).filePath("varnoke.before-update-from-v0.sqlite")));
}

TEST(Opening, DefaultOwnerOnlyWhenThereAreNoUsers) {
    Shop shop;
    EXPECT_EQ(test::await(shop.db->ensureDefaultOwner()), 1);
    // The second call gives the same id and adds nothing, as the single row below confirms.
    EXPECT_EQ(test::await(shop.db->ensureDefaultOwner()), 1);
    const auto users = test::await(shop.db->run([](Executor& ex) { return ex.selectRows<UsersTable>(); }));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].name, "Owner");
    EXPECT_EQ(users[0].role, UserRole::owner);
    EXPECT_EQ(users[0].pinHash, "");
    EXPECT_TRUE(users[0].isActive);

    // Users 1 and 2 are added, both are switched off and user 1 is deleted. The inactive user 2
    // still counts as a user, so the call gives 2; a newly added owner would have had another id.
    Shop inactive;
    test::await(inactive.db->run([](Executor& ex) {
        addUser(ex, "A");
        const qint64 b = addUser(ex, "B");
        UsersCompanion off;
        off.isActive = false;
        ex.update(off, "1 = 1");
        ex.deleteWhere<UsersTable>("id = ?", {b - 1});
    }));
    EXPECT_EQ(test::await(inactive.db->ensureDefaultOwner()), 2);
}

TEST(Counters, ConsecutiveAndGivenBackOnRollback) {
    Shop shop;
    // Both numbers are taken in one transaction, so the second call has to see the first one's
    // uncommitted step.
    const auto two = test::await(shop.db->transaction([](Executor& ex) {
        const qint64 first = AppDatabase::nextReceiptNumber(ex);
        return std::make_pair(first, AppDatabase::nextReceiptNumber(ex));
    }));
    EXPECT_EQ(two.first, 1001);
    EXPECT_EQ(two.second, 1002);
    EXPECT_THROW(test::await(shop.db->transaction([](Executor& ex) {
                     AppDatabase::nextReceiptNumber(ex);
                     AppDatabase::nextQuotationNumber(ex);
                     throw std::runtime_error("no");
                 })),
                 std::runtime_error);
    // The failed transaction had taken receipt 1003 and quotation 1001. Both were given back, so
    // the same numbers come out here and the sequence has no gap.
    EXPECT_EQ(test::await(shop.db->nextReceiptNumber()), 1003);
    EXPECT_EQ(test::await(shop.db->nextQuotationNumber()), 1001);
    EXPECT_EQ(test::await(shop.db->nextQuotationNumber()), 1002);
    // The counters live in the settings row. Without it the call must fail, not invent a number.
    test::await(shop.db->run([](Executor& ex) { ex.deleteAll(SettingsTable::info()); }));
    EXPECT_THROW(test::await(shop.db->nextReceiptNumber()), std::runtime_error);
}

TEST(Writes, RefusedWritesWriteNothing) {
    Shop shop;
    // The first insert is valid on its own; the refusal of the second must undo it as well, which
    // the count of 0 below proves.
    EXPECT_THROW(test::await(shop.db->transaction([](Executor& ex) {
                     addUser(ex, "A");
                     ex.insert(UsersCompanion::insert(QString(), UserRole::owner, "h"));
                 })),
                 InvalidDataException);
    EXPECT_EQ(test::await(shop.db->run([](Executor& ex) { return ex.selectValue("SELECT COUNT(*) FROM users").toInt(); })), 0);

    // No role: the write check lets it pass and SQLite refuses it.
    UsersCompanion noRole;
    noRole.name = QStringLiteral("A");
    noRole.pinHash = QString();
    EXPECT_THROW(test::await(shop.db->insert(noRole)), SqliteException);

    // Unique keys.
    auto barcode = [](const char* code) {
        // The barcode is optional. Products without one don't clash, because SQLite treats NULLs
        // in a unique index as different; only the repeated "123" is refused.
        auto p = ProductsCompanion::insert("P");
        p.barcode = QString::fromLatin1(code);
        return p;
    };
    test::await(shop.db->insert(ProductsCompanion::insert("no code 1")));
    test::await(shop.db->insert(ProductsCompanion::insert("no code 2")));
    test::await(shop.db->insert(barcode("123")));
    try {
        test::await(shop.db->insert(barcode("123")));
        FAIL();
    } catch (const SqliteException& e) {
        EXPECT_TRUE(e.sqliteMessage().startsWith("UNIQUE constraint failed"));
    }
    test::await(shop.db->run([](Executor& ex) {
        // Uniqueness covers the pair of numbers, not either one: (1, 1), (1, 2), (1, 3) and (2, 1)
        // are accepted together, and only the second (1, 2) fails.
        for (int slot : {1, 2, 3}) ex.insert(HeldCartsCompanion::insert(1, slot, "[]"));
        ex.insert(HeldCartsCompanion::insert(2, 1, "[]"));
    }));
    EXPECT_THROW(test::await(shop.db->insert(HeldCartsCompanion::insert(1, 2, "[]"))), SqliteException);

    // Defaults of a bill that gives only its user.
    const Sale sale = test::await(shop.db->run([](Executor& ex) {
        const qint64 id = ex.insert(SalesCompanion::insert(3));
        return *ex.selectOne<SalesTable>("id = ?", {id});
    }));
    EXPECT_EQ(sale.totalCents, 0);
    EXPECT_EQ(sale.paymentMethod, "cash");
    EXPECT_EQ(sale.paymentStatus, PaymentStatus::paid);
    EXPECT_FALSE(sale.jobStatus.has_value());
    // Compared with a tolerance of five seconds either way, since the row was written a moment
    // before the clock is read here.
    EXPECT_LE(std::abs(sale.createdAt.secsTo(QDateTime::currentDateTime())), 5);

    // A present-and-empty field writes NULL; an absent one leaves the column alone.
    test::await(shop.db->run([](Executor& ex) {
        SalesCompanion due;
        due.dueDate = QDateTime::fromSecsSinceEpoch(1000);
        due.note = QStringLiteral("keep");
        ex.updateById(due, 1);
        SalesCompanion clear;
        // Assigning nullopt marks the field as present and empty, which differs from not touching
        // it. The note isn't assigned in this second update and so has to keep its text.
        clear.dueDate = std::nullopt;
        ex.updateById(clear, 1);
    }));
    const Sale after = test::await(shop.db->run([](Executor& ex) { return *ex.selectOne<SalesTable>("id = 1"); }));
    EXPECT_FALSE(after.dueDate.has_value());
    EXPECT_EQ(after.note, "keep");
    // A companion with no fields set has nothing to write: the result is 0 rows even though the
    // condition matches the bill.
    EXPECT_EQ(test::await(shop.db->run([](Executor& ex) { return ex.update(SalesCompanion(), "1 = 1"); })), 0);
}

TEST(Watching, AnnouncementsReachWatchersAfterTheTransaction) {
    Shop shop;
    test::await(shop.db->ensureDefaultOwner());
    // Query runs and deliveries are counted separately, so a query that ran again without
    // delivering would still be noticed.
    int productRuns = 0, saleRuns = 0;
    std::vector<qint64> counts;
    auto products = shop.db->watch<qint64>({"products"}, [&productRuns](Executor& ex) {
        ++productRuns;
        return ex.selectValue("SELECT COUNT(*) FROM products").toInt();
    });
    auto sales = shop.db->watch<qint64>({"sales", "sale_items"}, [&saleRuns](Executor& ex) {
        ++saleRuns;
        return ex.selectValue("SELECT COUNT(*) FROM sales").toInt();
    });
    auto subP = products.listen([&](const qint64& n) { counts.push_back(n); });
    auto subS = sales.listen([](const qint64&) {});
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 1; }));
    // Lets the first runs of both watchers settle, so that the number noted next is a steady
    // baseline.
    test::pump(30);
    const int salesBefore = saleRuns;

    // Inside a transaction the watcher stays quiet until it ends.
    std::atomic<bool> release{false};
    // Stays open between its two inserts until the test sets `release`, which leaves time to see
    // that the first insert isn't announced early.
    auto tx = shop.db->transaction([&](Executor& ex) {
        ex.insert(ProductsCompanion::insert("A"));
        while (!release) QThread::msleep(1);
        ex.insert(ProductsCompanion::insert("B"));
    });
    test::pump(60);
    EXPECT_EQ(counts.size(), 1u);
    release = true;
    test::await(tx);
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 2; }));
    // Two inserts lead to one delivery, and it already holds both products.
    EXPECT_EQ(counts.back(), 2);

    // A rollback passes its announcements on too; the watcher finds the data unchanged.
    EXPECT_THROW(test::await(shop.db->transaction([](Executor& ex) {
                     ex.insert(ProductsCompanion::insert("C"));
                     throw std::runtime_error("cancelled");
                 })),
                 std::runtime_error);
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 3; }));
    EXPECT_EQ(counts.back(), 2);

    // Held carts and an update that changes nothing announce nothing to these watchers.
    const int runs = productRuns;
    test::await(shop.db->run([](Executor& ex) {
        ex.insert(HeldCartsCompanion::insert(1, 1, "[]"));
        // The new cart is the first row of its table, so its id is 1.
        ex.deleteWhere<HeldCartsTable>("id = ?", {1});
        ProductsCompanion p;
        p.priceCents = 5;
        // No product has the id 999, so the update touches no row and has nothing to announce.
        ex.update(p, "id = ?", {999});
        // This does change both products, but raw SQL run through execute() isn't announced, so
        // the watcher must stay as it was.
        ex.execute("UPDATE products SET price_cents = 7");
    }));
    test::pump(60);
    EXPECT_EQ(productRuns, runs);
    // Compared with the baseline from the start: none of the product writes so far may have rerun
    // the query on sales.
    EXPECT_EQ(saleRuns, salesBefore);

    // Deleting a bill reaches a watcher of its lines through the cascade rule.
    auto lines = shop.db->watch<qint64>({"sale_items"}, [](Executor& ex) { return ex.selectValue("SELECT COUNT(*) FROM sale_items").toInt(); });
    int lineEmits = 0;
    auto subL = lines.listen([&](const qint64&) { ++lineEmits; });
    ASSERT_TRUE(test::waitUntil([&] { return lineEmits == 1; }));
    test::await(shop.db->run([](Executor& ex) {
        // The bill gets no lines, so no row of sale_items changes. The watcher is reached because
        // of the rule between the two tables, not because a line was deleted.
        const qint64 id = ex.insert(SalesCompanion::insert(1));
        ex.deleteWhere<SalesTable>("id = ?", {id});
    }));
    ASSERT_TRUE(test::waitUntil([&] { return lineEmits >= 2; }));

    // Without listeners the query stops.
    subP.cancel();
    const int stopped = productRuns;
    test::await(shop.db->insert(ProductsCompanion::insert("D")));
    test::pump(60);
    EXPECT_EQ(productRuns, stopped);
}

TEST(Closing, FinishesQueuedWorkAndRefusesMore) {
    Shop shop;
    // Queued but not awaited before close(), so its result shows whether closing lets earlier work
    // finish.
    auto owner = shop.db->ensureDefaultOwner();
    auto closed = shop.db->close();
    test::await(closed);
    EXPECT_EQ(test::await(owner), 1);
    EXPECT_THROW(test::await(shop.db->ensureDefaultOwner()), DatabaseClosedException);
    // The file is free again: another connection opens it and sees the owner.
    EXPECT_EQ(test::queryText(shop.file(), "SELECT name FROM users"), "Owner");
}

// The start-up copy of the shop comes after the reads behind the first screen instead of before
// them, and steps that go on and on still let a copy through.
TEST(Lanes, ACopyOfTheFileWaitsForTheBehindStepsButIsNotHeldForGood) {
    Shop shop;
    test::await(shop.db->ensureDefaultOwner());
    const QString first = QDir(shop.dir.path()).filePath("first.sqlite");
    // Queued before the steps below, and still expected to finish after them.
    QFuture<void> copy = shop.db->copyInSteps(first);
    auto copyDoneFirst = std::make_shared<bool>(false);
    // The lambda is called again until it returns true, here on the 20th call. The flag is shared
    // because the lambda is handed over to the database, while the test reads the result
    // afterwards.
    test::await(shop.db->runSteps([copy, copyDoneFirst, steps = 0](Executor&) mutable {
        if (copy.isFinished()) *copyDoneFirst = true;
        return ++steps == 20;
    }));
    EXPECT_FALSE(*copyDoneFirst);
    test::await(copy);
    EXPECT_EQ(test::queryText(first, "SELECT name FROM users"), "Owner");

    const QString second = QDir(shop.dir.path()).filePath("second.sqlite");
    QFuture<void> held = shop.db->copyInSteps(second);
    auto longSteps = std::make_shared<int>(0);
    test::await(shop.db->runSteps([held, longSteps](Executor&) {
        // Slow steps: 200 of them would take at least 4 seconds. The loop ends as soon as the copy
        // is done, so a count below 200 means that the copy got through while steps were still
        // coming.
        QThread::msleep(20);
        return held.isFinished() || ++*longSteps >= 200;
    }));
    EXPECT_TRUE(held.isFinished());
    EXPECT_LT(*longSteps, 200);
}

// A copy's pages are read from disk beside the worker before its steps need them: with the disk
// holding one of those reads (another program writing), a look-up and a bill sent meanwhile end
// while the read is still held, the copy waits for it, and the copy comes out whole.
TEST(Lanes, ACopyWaitsForItsPagesToBeReadWithoutHoldingTheWorker) {
    Shop shop;
    test::await(shop.db->run([](Executor& ex) {
        // Each name is 1000 random bytes written as 2000 hex digits, so 4000 products come to
        // about 8 MB and the copy needs many pages.
        ex.execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 4000) "
                   "INSERT INTO products (name, price_cents) SELECT hex(randomblob(1000)), x FROM n");
    }));
    std::atomic<int> reads = 0;
    std::atomic<bool> held = false, release = false;
    FileSeam::Fault busyDisk;
    busyDisk.pathContains = QStringLiteral("varnoke.sqlite");
    busyDisk.onReadAhead = [&](const QString&) {
        // Only the third read is held, when the copy is already under way; the others pass
        // straight through.
        if (++reads != 3) return;
        held = true;
        // The wait is bounded at 30000 sleeps of a millisecond, so a test that goes wrong can't
        // hang for good.
        for (int i = 0; i < 30000 && !release; ++i) QThread::msleep(1);
        held = false;
    };
    FileSeam::set(busyDisk);
    // Runs on every way out, including a failed ASSERT. The held read is released before the fault
    // is removed; otherwise it would go on waiting until its limit.
    struct Unset {
        std::atomic<bool>& release;
        ~Unset() {
            release = true;
            FileSeam::set(std::nullopt);
        }
    } unset{release};
    const QString target = QDir(shop.dir.path()).filePath("copy.sqlite");
    QFuture<void> copy = shop.db->copyInSteps(target);
    // The look-up and the bill are sent only once the read is known to be held; sent earlier, they
    // could end before the hold and prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return bool(held); }, 10000));
    std::optional<bool> lookUpInHold, billInHold, copyWaited;
    auto lookUp = shop.db->run([&](Executor& ex) {
        const qint64 n = ex.selectValue("SELECT COUNT(*) FROM products").toInt();
        // Read inside the step itself, so it tells whether the disk was held when the work ran,
        // not when the test came to look.
        lookUpInHold = held.load();
        return n;
    });
    auto bill = shop.db->run([&](Executor& ex) {
        const qint64 id = addUser(ex, "Nimal");
        billInHold = held.load();
        copyWaited = !copy.isFinished();
        return id;
    });
    EXPECT_EQ(test::await(lookUp), 4000);
    test::await(bill);
    // The optionals are empty if a step never got this far, and value_or(false) turns that into a
    // failure.
    EXPECT_TRUE(lookUpInHold.value_or(false));
    EXPECT_TRUE(billInHold.value_or(false));
    EXPECT_TRUE(copyWaited.value_or(false));
    release = true;
    test::await(copy, 30000);
    EXPECT_EQ(test::queryText(target, "SELECT COUNT(*) FROM products"), "4000");
    // This user was added while the copy was under way, and the finished copy has to include the
    // row.
    EXPECT_EQ(test::queryText(target, "SELECT name FROM users WHERE name = 'Nimal'"), "Nimal");
}

TEST(Watching, TheSubscriptionKeepsTheQueryAlive) {
    Shop shop;
    std::vector<qint64> counts;
    Subscription sub;
    {
        // This handle is gone at the end of the block; from then on only the subscription refers
        // to the query.
        auto watched = shop.db->watch<qint64>({"customers"}, [](Executor& ex) { return ex.selectValue("SELECT COUNT(*) FROM customers").toInt(); });
        sub = watched.listen([&](const qint64& n) { counts.push_back(n); });
    }
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 1; }));
    // Written after the handle is gone. The count moves from 0 to 1 only if the query still runs
    // again.
    test::await(shop.db->insert(CustomersCompanion::insert("A", "+94771234567")));
    ASSERT_TRUE(test::waitUntil([&] { return !counts.empty() && counts.back() == 1; }));
}

// A connection open all week keeps a bounded number of statements prepared however many distinct
// texts it runs, and a statement whose rows are still being read is never dropped under them.
TEST(Statements, DistinctTextsKeepABoundedNumberPrepared) {
    Shop shop;
    const auto [prepared, outerRows, innerSum] = test::await(shop.db->run([](Executor& ex) {
        // Walks SQLite's own list of prepared statements on this connection, so statements held
        // outside the cache are counted too.
        auto count = [&ex] {
            int n = 0;
            for (sqlite3_stmt* s = sqlite3_next_stmt(ex.handle(), nullptr); s; s = sqlite3_next_stmt(ex.handle(), s)) ++n;
            return n;
        };
        int most = 0;
        // Three times as many texts as the cache may keep. The number is part of the text, which
        // makes each a statement of its own, and the bound 1 gives i + 1 as a check on the result.
        for (int i = 0; i < 3 * int(Executor::kMostCached); ++i) {
            EXPECT_EQ(ex.selectValue(QStringLiteral("SELECT %1 + ?").arg(i), {qint64(1)}).toInt(), i + 1);
            // Measured after every text, so a peak in the middle isn't hidden by a lower number at
            // the end.
            most = std::max(most, count());
        }
        // Rows read while each handler runs many other texts: the outer statement stays whole.
        int rows = 0;
        qint64 sum = 0;
        ex.forEachRow(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5) SELECT x FROM n"),
                      {}, [&](const Executor::RowView& r) {
                          // Each of the five outer rows runs as many further texts as the cache
                          // may keep, which pushes older statements out while the outer one is
                          // still being read. Multiplying by a bound 0 keeps the sum at 0.
                          ++rows;
                          for (int i = 0; i < int(Executor::kMostCached); ++i)
                              sum += ex.selectValue(QStringLiteral("SELECT %1 * ?").arg(i + 1000 * r.integer(0)), {qint64(0)}).toInt();
                      });
        return std::tuple(most, rows, sum);
    }));
    // The margin of 8 is there because the count covers the whole connection, not just the cached
    // statements.
    EXPECT_LE(prepared, int(Executor::kMostCached) + 8);
    // Fewer than five rows would mean that the outer statement was lost partway.
    EXPECT_EQ(outerRows, 5);
    EXPECT_EQ(innerSum, 0);
}
