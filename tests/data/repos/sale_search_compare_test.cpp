#include "data/app_database.h"
#include "data/repos/bill_list_query.h"
#include "data/repos/job_repo.h"
#include "data/repos/search_index.h"
#include "shop_generator.h"
#include "support/core_util.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// The bill search written out as plain SQL: the customer's name or a line's name holds the text,
// or the receipt number holds its digits, or the mobile without its plus holds them with one
// leading zero dropped. Newest first.
std::vector<qint64> referenceSearch(Executor& ex, const QString& text, bool withUsers = false, bool jobsOnly = false,
                                    std::optional<qint64> since = {}) {
    const QString t = text.trimmed().toLower();
    QString digits;
    for (QChar c : t)
        if (c >= u'0' && c <= u'9') digits += c;
    QStringList conditions{QStringLiteral("LOWER(c.name) LIKE ?"),
                           QStringLiteral("EXISTS (SELECT 1 FROM sale_items si WHERE si.sale_id = s.id AND LOWER(si.name) LIKE ?)")};
    SqlParams params{u'%' + t + u'%', u'%' + t + u'%'};
    if (!digits.isEmpty()) {
        conditions << QStringLiteral("CAST(s.receipt_no AS TEXT) LIKE ?");
        params.emplace_back(u'%' + digits + u'%');
        const QString mobile = digits.startsWith(u'0') ? digits.mid(1) : digits;
        if (!mobile.isEmpty()) {
            conditions << QStringLiteral("REPLACE(c.mobile, '+', '') LIKE ?");
            params.emplace_back(u'%' + mobile + u'%');
        }
    }
    QString sql = QStringLiteral("SELECT s.id FROM sales s LEFT JOIN customers c ON c.id = s.customer_id ");
    if (withUsers) sql += QStringLiteral("JOIN users u ON u.id = s.user_id ");
    sql += QStringLiteral("WHERE (") + conditions.join(QStringLiteral(" OR ")) + u')';
    if (jobsOnly) sql += QStringLiteral(" AND s.job_status IS NOT NULL AND s.voided_at IS NULL");
    if (since) {
        sql += QStringLiteral(" AND s.created_at >= ?");
        params.emplace_back(*since);
    }
    sql += QStringLiteral(" ORDER BY s.created_at DESC, s.id DESC");
    std::vector<qint64> out;
    for (const ResultRow& r : ex.select(sql, params)) out.push_back(r.intOf(QStringLiteral("id")));
    return out;
}

const char* const kTexts[] = {
    "a", "A", "e", "ab", "ri", "silva", "SILVA", "tea", "%", "_", "%_", "50%", "tea_b", "100%", "1", "7", "07", "0", "00",
    "10", "0771", "077 100", "+94 77", "94771", "සබ", "ස", "නිමල්", "ත", "é", "É", "école", "ÉCOLE", "ü", "ä", "r_c",
    "r%e", "  ", "", " repair ", "Repair work 1", "x_y%z", "😀", "😀a", "q-12",
};

struct SearchCompareTest : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    // The reference runs over the whole generated shop: a sanitized build needs longer than the default.
    template <class F> auto sql(F&& f) { return await(db->run(std::forward<F>(f)), 60000); }

    void SetUp() override {
        bench::ShopSize size;
        size.bills = 2500;
        size.lines = 10000;
        size.products = 200;
        size.customers = 150;
        size.days = 60;
        bench::fillShop(dir.path(), size);
        db = std::make_unique<AppDatabase>(dir.path());
        // Names the generator does not make.
        sql([](Executor& ex) {
            const char* const customers[][2] = {{"නිමල් පෙරේරා", "+94771000111"}, {"ÉCOLE Silva", "+94770100222"},
                                                {"Ämal 50%_off", "+4915112345678"}, {"école r_c", "+94112345678"},
                                                {"Tea_b Shop", "+9477000000"},    {"😀 Smile", "+94770777077"}};
            for (const auto& c : customers)
                ex.execute(QStringLiteral("INSERT INTO customers (name, mobile, created_at) VALUES (?, ?, 0)"),
                           {QString::fromUtf8(c[0]), QString::fromUtf8(c[1])});
            const qint64 firstNew = ex.selectValue(QStringLiteral("SELECT MAX(id) FROM customers")).toInt() - 5;
            const char* const lines[] = {"සබන් 100%", "Tea_bag", "Élan bulb", "x_y%z", "ÜBER cable", "😀a sticker", "Q-12 part"};
            qint64 at = QDateTime::currentSecsSinceEpoch() - 3600;
            for (int i = 0; i < 14; ++i) {
                // Bills with a new customer, with none, and with one that is deleted later.
                SqlValue customer = i % 3 == 0 ? SqlValue() : SqlValue(qint64(firstNew + i % 6));
                if (i == 13) customer = SqlValue(qint64(99999));
                ex.execute(QStringLiteral("INSERT INTO sales (user_id, customer_id, receipt_no, total_cents, created_at, "
                                          "job_status) VALUES (1, ?, ?, 100, ?, ?)"),
                           {customer, i == 5 ? SqlValue() : SqlValue(qint64(770100 + i)), at + i,
                            i % 2 ? SqlValue(QStringLiteral("pending")) : SqlValue()});
                const qint64 sale = ex.lastInsertRowId();
                ex.execute(QStringLiteral("INSERT INTO sale_items (sale_id, name, qty, price_at_sale_cents) VALUES (?, ?, 1, 100)"),
                           {sale, QString::fromUtf8(lines[i % 7])});
            }
            // Receipt numbers the program does not write, as an older or outside file may hold them.
            const char* const receipts[] = {"'R-77'", "77.25", "7710000000", "-77", "x'3737'", "2147483647", "-2147483646", "1e20"};
            for (const char* r : receipts) {
                ex.execute(QStringLiteral("INSERT INTO sales (user_id, receipt_no, total_cents, created_at) VALUES (1, %1, 100, ?)")
                               .arg(QLatin1String(r)),
                           {--at});
                ex.execute(QStringLiteral("INSERT INTO sale_items (sale_id, name, qty, price_at_sale_cents) VALUES (?, 'Plain', 1, 100)"),
                           {ex.lastInsertRowId()});
            }
        });
    }
    // The list's windows laid end to end against the reference.
    // `stepMs` 0: before the index is read, each window looks at one slice of bills and stops;
    // `midway` is then run once the walk has passed it (as the index read behind the screen).
    static void expectListedAsReference(Executor& ex, const QString& text, std::optional<qint64> since = {}, int limit = 37,
                                        int stepMs = kSearchStepMs, const std::function<void()>& midway = {},
                                        qint64 sliceBills = kSearchSliceBills) {
        std::vector<qint64> listed;
        std::optional<BillCursor> after;
        const std::optional<QDateTime> from = since ? std::optional(QDateTime::fromSecsSinceEpoch(*since)) : std::nullopt;
        int stopped = 0;
        for (;;) {
            const BillWindow w = billWindow(ex, from, text, after, limit, stepMs, sliceBills);
            EXPECT_LE(w.rows.size(), limit);
            if (w.more && !w.searchedTo) {
                EXPECT_EQ(w.rows.size(), limit);
            }
            if (w.searchedTo) {
                EXPECT_TRUE(w.more);
                if (!w.rows.isEmpty()) {
                    // What was looked at lies behind every row of the window.
                    const BillCursor last = cursorOf(w.rows.last());
                    EXPECT_TRUE(w.searchedTo->createdAt < last.createdAt ||
                                (w.searchedTo->createdAt == last.createdAt && w.searchedTo->id <= last.id));
                }
                if (++stopped == 2 && midway) midway();
            }
            for (const BillSummary& b : w.rows) listed.push_back(b.id);
            if (!w.more) break;
            after = w.searchedTo ? *w.searchedTo : cursorOf(w.rows.last());
        }
        const std::vector<qint64> expectedListed = referenceSearch(ex, text, true, false, since);
        EXPECT_EQ(listed.size(), expectedListed.size());
        for (size_t i = 0; i < std::min(listed.size(), expectedListed.size()); ++i)
            if (listed[i] != expectedListed[i]) {
                ADD_FAILURE() << "first difference at " << i << ": " << listed[i] << " vs " << expectedListed[i];
                break;
            }
    }
    // Every text: the index's answer, the list's windows laid end to end and the jobs search
    // against the reference.
    void expectSameEverywhere(const char* when) {
        for (const char* raw : kTexts) {
            const QString text = QString::fromUtf8(raw);
            SCOPED_TRACE(std::string(when) + " [" + raw + "]");
            sql([&](Executor& ex) {
                const auto found = SaleSearchIndex::of(ex).matchingNewestFirst(ex, text, std::nullopt);
                if (text.trimmed().isEmpty()) {
                    EXPECT_FALSE(found.has_value());
                    return;
                }
                ASSERT_TRUE(found.has_value());
                EXPECT_EQ(*found, referenceSearch(ex, text));
                expectListedAsReference(ex, text);
                std::vector<qint64> jobs;
                for (const JobSummary& j : JobRepo::jobs(ex, JobFilter::all, text)) jobs.push_back(j.saleId);
                std::vector<qint64> expectedJobs = referenceSearch(ex, text, false, true);
                std::sort(jobs.begin(), jobs.end());
                std::sort(expectedJobs.begin(), expectedJobs.end());
                EXPECT_EQ(jobs, expectedJobs);
            });
        }
    }
};

TEST(SqlLike, FollowsSqlitesRules) {
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    const char* const values[] = {"Tea_bag", "tea%", "ÉCOLE", "école", "සබන් 100%", "a😀b", "", "abc", "ABC", "a_c"};
    const char* const patterns[] = {"%", "_", "%_%", "%tea\\_%", "tea_bag", "%é%", "%É%", "%ÉC%", "%ec%", "a_b",
                                    "%100%%", "___", "a%c", "%B%", "_%_", "a__b", "", "%a_c"};
    for (const char* v : values)
        for (const char* p : patterns) {
            const QString value = QString::fromUtf8(v), pattern = QString::fromUtf8(p);
            const bool expected =
                await(db.run([&](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT ? LIKE ?"), {value, pattern}).toInt() == 1; }));
            EXPECT_EQ(sqlLike(value, pattern), expected) << v << " LIKE " << p;
        }
}

TEST_F(SearchCompareTest, FindsTheSameBillsAsTheSql) {
    expectSameEverywhere("as generated");
    sql([](Executor& ex) { EXPECT_EQ(SaleSearchIndex::of(ex).fullBuilds(), 1); });
}

TEST_F(SearchCompareTest, FollowsNewChangedAndCancelledBillsAndRenamedCustomers) {
    expectSameEverywhere("before");
    sql([](Executor& ex) {
        // A new bill, through the access layer.
        SalesCompanion s = SalesCompanion::insert(1);
        s.customerId = std::optional<qint64>(3);
        s.receiptNo = std::optional<qint64>(990077);
        const qint64 sale = ex.insert(s);
        ex.insert(SaleItemsCompanion::insert(sale, QStringLiteral("Brand new ü thing"), 1, 500));
        // A changed bill: its lines replaced, another customer.
        const qint64 changed = ex.selectValue(QStringLiteral("SELECT id FROM sales WHERE receipt_no = 770101")).toInt();
        ex.deleteWhere<SaleItemsTable>(QStringLiteral("sale_id = ?"), {changed});
        ex.insert(SaleItemsCompanion::insert(changed, QStringLiteral("Replaced tea_b line"), 2, 50));
        SalesCompanion c;
        c.customerId = std::optional<qint64>(4);
        ex.updateById(c, changed);
        // A bill whose time moved, so it takes another place in the list.
        ex.execute(QStringLiteral("UPDATE sales SET created_at = created_at - 86400 * 40 WHERE receipt_no = 770103"));
        // A cancelled bill.
        SalesCompanion v;
        v.voidedAt = std::optional<QDateTime>(QDateTime::currentDateTime());
        ex.update(v, QStringLiteral("id = (SELECT MAX(id) FROM sales WHERE job_status IS NOT NULL)"));
        // A renamed customer and one deleted behind its bills.
        CustomersCompanion r;
        r.name = QStringLiteral("Renamed ÉCOLE person");
        r.mobile = QStringLiteral("+94770999888");
        ex.updateById(r, 7);
        ex.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        ex.execute(QStringLiteral("DELETE FROM customers WHERE id = 8"));
        ex.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        // Every line of one bill removed at once, and a whole bill deleted.
        ex.execute(QStringLiteral("DELETE FROM sale_items WHERE sale_id = (SELECT id FROM sales WHERE receipt_no = 770102)"));
        ex.execute(QStringLiteral("DELETE FROM sales WHERE receipt_no = 770104"));
        // Two bills whose lines were written in turn, and a line added to an old bill.
        const qint64 a = ex.insert(SalesCompanion::insert(1)), b = ex.insert(SalesCompanion::insert(1));
        for (int i = 0; i < 3; ++i) {
            ex.insert(SaleItemsCompanion::insert(a, QStringLiteral("Turn a%1 kw").arg(i), 1, 1));
            ex.insert(SaleItemsCompanion::insert(b, QStringLiteral("Turn b%1 kv").arg(i), 1, 1));
        }
        ex.insert(SaleItemsCompanion::insert(3, QStringLiteral("Late line kw"), 1, 1));
    });
    expectSameEverywhere("after changes");
    // Lines of bills among each other's, as followed and as read whole.
    auto expectInTurns = [&](const char* when) {
        SCOPED_TRACE(when);
        sql([](Executor& ex) {
            for (const char* text : {"kw", "kv", "a1 kw", "b2 kv", "Late line"}) {
                EXPECT_EQ(*SaleSearchIndex::of(ex).matchingNewestFirst(ex, QString::fromUtf8(text), std::nullopt),
                          referenceSearch(ex, QString::fromUtf8(text)))
                    << text;
            }
        });
    };
    expectInTurns("followed");
    // A change that is rolled back leaves no trace, though its line's id comes again on another bill.
    sql([](Executor& ex) {
        qint64 rolledBack = 0;
        try {
            ex.transaction([&rolledBack](Executor& t) {
                rolledBack = t.insert(SaleItemsCompanion::insert(12, QStringLiteral("Rolled back zq"), 1, 1));
                EXPECT_FALSE(SaleSearchIndex::of(t).matching(t, QStringLiteral("zq"))->empty());
                throw std::runtime_error("no");
            });
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(SaleSearchIndex::of(ex).matching(ex, QStringLiteral("zq"))->empty());
        EXPECT_EQ(ex.insert(SaleItemsCompanion::insert(13, QStringLiteral("Taken again kx"), 1, 1)), rolledBack);
        EXPECT_EQ(*SaleSearchIndex::of(ex).matching(ex, QStringLiteral("kx")), std::vector<qint64>{13});
    });
    // Another connection's write is seen as well.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(dir.path()).filePath(QStringLiteral("varnoke.sqlite")).toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE sale_items SET name = 'Elsewhere kq' WHERE id = 5; "
                                  "UPDATE customers SET name = 'Other window' WHERE id = 2", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    expectSameEverywhere("after another connection");
    expectInTurns("read whole");
    sql([](Executor& ex) {
        EXPECT_EQ(SaleSearchIndex::of(ex).matching(ex, QStringLiteral("kq"))->size(), 1u);
        EXPECT_EQ(SaleSearchIndex::of(ex).fullBuilds(), 2);
    });
    // Clearing the whole table (as a new shop does) is followed too.
    sql([](Executor& ex) {
        ex.deleteAll(RefundItemsTable::info());
        ex.deleteAll(SaleItemsTable::info());
    });
    expectSameEverywhere("after clearing the lines");
}

// Before the index is read a search is answered by its SQL, not by reading the index whole; read
// in steps, the index keeps up with this connection's writes and another's in between.
TEST_F(SearchCompareTest, BeforeTheIndexIsReadTheListSearchesBySqlAndTheStepsCatchUp) {
    for (const char* raw : kTexts) {
        SCOPED_TRACE(raw);
        sql([&](Executor& ex) { expectListedAsReference(ex, QString::fromUtf8(raw), {}, 37, std::numeric_limits<int>::max()); });
    }
    sql([](Executor& ex) { EXPECT_EQ(SaleSearchIndex::of(ex).fullBuilds(), 0); });

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(dir.path()).filePath(QStringLiteral("varnoke.sqlite")).toUtf8().constData(), &other), SQLITE_OK);
    int steps = 0;
    for (bool built = false; !built; ++steps) {
        built = sql([&](Executor& ex) {
            if (steps == 3) {
                // Behind the steps already taken and ahead of those to come.
                const qint64 sale = ex.insert(SalesCompanion::insert(1));
                ex.insert(SaleItemsCompanion::insert(sale, QStringLiteral("Stepped zq"), 1, 500));
                ex.execute(QStringLiteral("DELETE FROM sale_items WHERE id = 2"));
                ex.execute(QStringLiteral("UPDATE customers SET name = 'Renamed mid build' WHERE id = 1"));
            }
            return SaleSearchIndex::of(ex).buildSome(ex, 1000);
        });
        if (steps == 6) {
            ASSERT_EQ(sqlite3_exec(other, "UPDATE sale_items SET name = 'Elsewhere kq' WHERE id = 5", nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        ASSERT_LT(steps, 200);
    }
    sqlite3_close(other);
    EXPECT_GT(steps, 8);  // read in pieces, and once over after the other connection's write
    expectSameEverywhere("built in steps");
    sql([](Executor& ex) {
        SaleSearchIndex& index = SaleSearchIndex::of(ex);
        EXPECT_EQ(index.fullBuilds(), 1);
        EXPECT_EQ(index.matching(ex, QStringLiteral("zq"))->size(), 1u);
        EXPECT_EQ(index.matching(ex, QStringLiteral("kq"))->size(), 1u);
        EXPECT_TRUE(index.buildSome(ex, 1000));
        EXPECT_EQ(index.fullBuilds(), 1);
    });
}

// Once read, an index another connection has written behind is read again in steps behind the
// till: the list's search meanwhile answers by its SQL within one short task, never by reading the
// index whole in it.
TEST_F(SearchCompareTest, AnIndexLeftBehindByAnotherConnectionIsReadAgainInSteps) {
    await(SaleSearchIndex::buildInSteps(*db), 60000);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(dir.path()).filePath(QStringLiteral("varnoke.sqlite")).toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE sale_items SET name = 'Elsewhere kq' WHERE id = 5", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const qint64 bill = sql([](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT sale_id FROM sale_items WHERE id = 5")).toInt(); });
    sql([&](Executor& ex) {
        SaleSearchIndex& index = SaleSearchIndex::of(ex);
        const BillWindow w = billWindow(ex, std::nullopt, QStringLiteral("kq"), std::nullopt, 37, std::numeric_limits<int>::max());
        ASSERT_EQ(w.rows.size(), 1);
        EXPECT_EQ(w.rows.front().id, bill);
        EXPECT_EQ(index.fullBuilds(), 1);
        EXPECT_FALSE(index.answersNow(ex));
    });
    // The steps run once the worker has nothing else to do.
    EXPECT_TRUE(waitUntil([&] { return sql([](Executor& ex) { return SaleSearchIndex::of(ex).fullBuilds(); }) == 2; }, 60000));
    sql([](Executor& ex) { EXPECT_TRUE(SaleSearchIndex::of(ex).answersNow(ex)); });
    expectSameEverywhere("read again in steps");
}

// A window is the reference's run from its cursor, newest first, for any window size and period,
// whether the search's SQL answers (the index not read yet) or the index does; a bill without its
// user row is left out and the window still fills.
TEST_F(SearchCompareTest, EveryWindowOfTheListIsTheReferencesRunFromItsCursor) {
    const qint64 since = QDateTime::currentSecsSinceEpoch() - 20 * 86400;
    sql([](Executor& ex) {
        ex.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        ex.execute(QStringLiteral("UPDATE sales SET user_id = 999 WHERE id % 9 = 0"));
        ex.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    });
    // A window of one bill read by SQL alone goes through the list a bill at a time: thousands of
    // searches in one task, seconds on a loaded core. Its bound scales from the reference's own
    // searches timed here, in the same run, on the same worker.
    QElapsedTimer floor;
    floor.start();
    sql([](Executor& ex) {
        for (const char* raw : {"a", "silva", "0771", "1", "tea_b", "zzzz"})
            for (int i = 0; i < 5; ++i) referenceSearch(ex, QString::fromUtf8(raw), true, false, std::nullopt);
    });
    const int bound = int(std::max<qint64>(60000, floor.elapsed() * 2000));
    auto awaitScaled = [&](auto f) { return await(db->run(std::move(f)), bound); };
    for (const bool indexRead : {false, true}) {
        if (indexRead) sql([](Executor& ex) { SaleSearchIndex::of(ex).matching(ex, QStringLiteral("a")); });
        for (const char* raw : {"a", "silva", "0771", "1", "tea_b", "zzzz"})
            for (const std::optional<qint64> from : {std::optional<qint64>(), std::optional<qint64>(since)})
                for (const int limit : {1, 4, 100}) {
                    SCOPED_TRACE(std::string(raw) + (indexRead ? " by the index" : " by SQL") + (from ? " since" : "") +
                                 " window " + std::to_string(limit));
                    awaitScaled([&](Executor& ex) {
                        EXPECT_EQ(SaleSearchIndex::of(ex).isBuilt(), indexRead);
                        // By SQL alone: no time limit, so a slow machine does not read the index meanwhile.
                        expectListedAsReference(ex, QString::fromUtf8(raw), from, limit,
                                                indexRead ? kSearchStepMs : std::numeric_limits<int>::max());
                    });
                }
    }
}

// Before the index is read, a search that finds few bills stops after each slice of bills and
// goes on from where it stopped, by SQL, or by the index once that is read meanwhile: laid end to
// end, the windows are the reference's list, and none is left out or listed twice.
TEST_F(SearchCompareTest, ASearchThatStopsForTimeGoesOnWhereItStopped) {
    sql([](Executor& ex) {
        // Several slices of bills, several at the same second, and old bills put forward in time
        // (as an outside file may hold them), so that a slice's ids are no narrow run.
        ex.transaction([](Executor& t) {
            const qint64 at = QDateTime::currentSecsSinceEpoch() - 7200;
            for (int i = 0; i < 3000; ++i) {
                const qint64 sale = t.insert(SalesCompanion::insert(1));
                t.execute(QStringLiteral("UPDATE sales SET created_at = ? WHERE id = ?"), {at + i / 4, sale});
                t.insert(SaleItemsCompanion::insert(sale, i % 500 == 0 ? QStringLiteral("Rare kq") : QStringLiteral("Common"), 1, 1));
            }
            for (const qint64 old : {3, 40, 41})
                t.execute(QStringLiteral("UPDATE sales SET created_at = ? WHERE id = ?"), {at + 100, old});
            t.execute(QStringLiteral("UPDATE sale_items SET name = 'Moved kq' WHERE sale_id = 40"));
        });
    });
    const qint64 since = QDateTime::currentSecsSinceEpoch() - 20 * 86400;
    struct Case {
        qint64 slice;
        bool readMidway;
        const char* text;
        std::optional<qint64> since;
        int limit;
    };
    std::vector<Case> cases;
    for (const bool readMidway : {false, true})
        for (const char* raw : {"kq", "silva", "zzzz", "a"})
            for (const std::optional<qint64> from : {std::optional<qint64>(), std::optional<qint64>(since)})
                for (const int limit : {3, 100}) cases.push_back({700, readMidway, raw, from, limit});
    // Slices smaller than a second's bills: a slice is then that whole second.
    for (const char* raw : {"kq", "a"})
        for (const std::optional<qint64> from : {std::optional<qint64>(), std::optional<qint64>(since)})
            cases.push_back({3, false, raw, from, 3});
    for (const Case& c : cases) {
        const bool readMidway = c.readMidway;
        SCOPED_TRACE(std::string(c.text) + (readMidway ? " index read midway" : "") + (c.since ? " since" : "") +
                     " window " + std::to_string(c.limit) + " slice " + std::to_string(c.slice));
        sql([&](Executor& ex) {
            ASSERT_FALSE(SaleSearchIndex::of(ex).isBuilt());
            expectListedAsReference(ex, QString::fromUtf8(c.text), c.since, c.limit, 0, [&] {
                if (readMidway) SaleSearchIndex::of(ex).buildSome(ex, std::numeric_limits<qint64>::max());
            }, c.slice);
        });
        if (readMidway) {
            // The next case starts again with the index not read.
            await(db->close());
            db = std::make_unique<AppDatabase>(dir.path());
        }
    }
}

// More distinct line names than two bytes number: the lines' names are kept wider, read whole and
// followed, and every search still finds what the SQL finds.
TEST_F(SearchCompareTest, MoreLineNamesThanTwoBytesNumberAreKeptWider) {
    sql([](Executor& ex) { EXPECT_TRUE(SaleSearchIndex::of(ex).matching(ex, QStringLiteral("a")).has_value()); });
    for (const int round : {0, 1}) {
        sql([round](Executor& ex) {
            ex.transaction([round](Executor& t) {
                for (int i = 0; i < (round == 0 ? 66000 : 10); ++i)
                    t.insert(SaleItemsCompanion::insert(20 + i % 7, QStringLiteral("Many %1 r%2 kz").arg(i).arg(round), 1, 1));
            });
        });
        SCOPED_TRACE(round == 0 ? "read whole" : "followed");
        sql([](Executor& ex) {
            for (const char* text : {"kz", "Many 65999 r0", "Many 3 r1", "tea", "silva", "a"})
                EXPECT_EQ(*SaleSearchIndex::of(ex).matchingNewestFirst(ex, QString::fromUtf8(text), std::nullopt),
                          referenceSearch(ex, QString::fromUtf8(text)))
                    << text;
        });
    }
}

// A till sells all day without anyone searching bills: the rows it writes are read into the index
// as they come, a few hundred at a time, not kept until a search (nor, past many, read again whole).
TEST_F(SearchCompareTest, SellingWithoutASearchKeepsFewRowsWaiting) {
    sql([](Executor& ex) { EXPECT_TRUE(SaleSearchIndex::of(ex).matching(ex, QStringLiteral("a")).has_value()); });
    size_t most = 0;
    for (int i = 0; i < 800; ++i) {
        most = std::max(most, sql([i](Executor& ex) {
            ex.transaction([i](Executor& t) {
                const qint64 sale = t.insert(SalesCompanion::insert(1));
                t.insert(SaleItemsCompanion::insert(sale, QStringLiteral("Day zq %1").arg(i), 1, 500));
                t.insert(SaleItemsCompanion::insert(sale, QStringLiteral("Plain line"), 2, 100));
            });
            return SaleSearchIndex::of(ex).rowsToReadAgain();
        }));
    }
    EXPECT_LE(most, SaleSearchIndex::kCatchUpAbove + 3);
    expectSameEverywhere("after a day of selling");
    sql([](Executor& ex) {
        SaleSearchIndex& index = SaleSearchIndex::of(ex);
        EXPECT_EQ(index.matching(ex, QStringLiteral("day zq"))->size(), 800u);
        EXPECT_EQ(index.fullBuilds(), 1);
    });
}

// Its rows go one by one for the index, but a dropped table goes whole.
TEST_F(SearchCompareTest, ADroppedTableIsDroppedBesideTheIndex) {
    sql([](Executor& ex) {
        EXPECT_FALSE(SaleSearchIndex::of(ex).matching(ex, QStringLiteral("a"))->empty());
        ex.execute(QStringLiteral("DELETE FROM sale_items WHERE id = 1"));
        ex.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        ex.execute(QStringLiteral("DROP TABLE refund_items"));
        ex.execute(QStringLiteral("DROP TABLE sale_items"));
        ex.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        EXPECT_EQ(ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sale_items'")).toInt(), 0);
    });
}

TEST_F(SearchCompareTest, TheIndexEndsWithItsConnection) {
    sql([](Executor& ex) { EXPECT_TRUE(SaleSearchIndex::of(ex).matching(ex, QStringLiteral("a")).has_value()); });
    await(db->close());
    db = std::make_unique<AppDatabase>(dir.path());
    sql([](Executor& ex) {
        SaleSearchIndex& index = SaleSearchIndex::of(ex);
        EXPECT_EQ(index.fullBuilds(), 0);
        EXPECT_EQ(*index.matchingNewestFirst(ex, QStringLiteral("silva"), std::nullopt), referenceSearch(ex, QStringLiteral("silva")));
    });
}

} // namespace
