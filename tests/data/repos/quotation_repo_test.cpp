/*
 * Tests creating, loading, listing, cancelling and re-dating quotations against a fresh database
 * for each test. Most rows are made through the repository; states it is not asked to produce
 * here, such as being billed, are written straight into the tables with sql(). Results are then
 * read back as the stored row, the loaded quotation or the watched list. The fixture's `now` feeds
 * the clock the repository was built with, so moving it changes a quotation's state without any
 * write. That makes the order of clock changes and calls part of each test.
 */
#include "data/repos/quotation_repo.h"
#include "domain/rule_error.h"
#include "shop_rows.h"
#include "zoned_fixture.h"

using namespace varnoke;
using varnoke::test::await;

namespace {

// Product and name are both optional because a line may be a product, a typed item or a product
// under another name; with neither it must be refused.
QuotedItem item(std::optional<qint64> productId, std::optional<QString> name, qint64 qty, qint64 price) {
    return QuotedItem{productId, std::move(name), qty, price};
}

// Days are local: the fixture's today is the day before New York moves its clocks forward.
class QuotationRepoTest : public test::ZonedRepoTest {
protected:
    // The following day has only 23 hours in New York, so code that adds 24-hour days instead of
    // stepping dates misses midnight from there on.
    const QDate today{2024, 3, 9};
    QuotationRepo repo{*db, clock};
    qint64 owner = await(db->ensureDefaultOwner());

    void SetUp() override { now = at(today, 10, 30); }

    QuotationRepo::CreateArgs args(std::vector<QuotedItem> items) {
        QuotationRepo::CreateArgs a;
        a.items = std::move(items);
        a.userId = owner;
        // The chosen day is today, so a quotation from create() is open for the rest of today and
        // runs out at the next local midnight. Several tests below rely on that.
        a.validUntil = now;
        return a;
    }
    qint64 create(std::vector<QuotedItem> items) { return await(repo.create(args(std::move(items)))); }
    // Reads the table directly, so what was stored can be checked apart from what load() derives
    // from it.
    Quotation row(qint64 id) {
        return sql([id](Executor& ex) { return ex.selectSingle<QuotationsTable>(QStringLiteral("id = ?"), {id}); });
    }
    // Sorted by id, so that index i is the i-th item handed to create().
    std::vector<QuotationItem> lines(qint64 id) {
        return sql([id](Executor& ex) {
            return ex.selectRows<QuotationItemsTable>(QStringLiteral("quotation_id = ?"), {id}, QStringLiteral("id"));
        });
    }
    QuotationData load(qint64 id) {
        auto d = await(repo.load(id));
        // An ASSERT cannot be used in a function that returns a value, so a missing quotation is
        // reported here and an empty one is returned instead of reading an empty optional.
        EXPECT_TRUE(d.has_value());
        return d.value_or(QuotationData{});
    }
    // Each call subscribes anew, so the result reflects the present `now`; the subscription ends
    // with the recorder when the function returns.
    std::vector<QuotationSummary> list(bool onlyOpen, const QString& search) {
        test::Recorder<std::vector<QuotationSummary>> rec(repo.watchAll(onlyOpen, search));
        EXPECT_TRUE(rec.waitFor(1));
        return rec.values.empty() ? std::vector<QuotationSummary>{} : rec.values.back();
    }
};

std::vector<qint64> idsOf(const std::vector<QuotationSummary>& list) {
    std::vector<qint64> ids;
    for (const auto& q : list) ids.push_back(q.id);
    return ids;
}

} // namespace

// Drawing a receipt number between two quotations must leave no gap in their numbers, as a shared
// counter would.
TEST_P(QuotationRepoTest, NumbersComeFromTheirOwnCounter) {
    const qint64 a = create({item(std::nullopt, QStringLiteral("Cable"), 1, 100)});
    sql([](Executor& ex) { return AppDatabase::nextReceiptNumber(ex); });  // a bill in between
    const qint64 b = create({item(std::nullopt, QStringLiteral("Cable"), 1, 100)});
    EXPECT_EQ(load(a).number(), QStringLiteral("Q-1001"));
    EXPECT_EQ(load(b).number(), QStringLiteral("Q-1002"));
}

TEST_P(QuotationRepoTest, LastValidDayIsTheChosenDateOrTodayPlusTheValidity) {
    // Both offsets are days from today.
    struct Case {
        int chosenOffset;
        int validDays;
        int storedOffset;
    };
    // Today or a later day is kept as chosen, whatever the validity. An earlier day is replaced by
    // today plus validDays, and a validity below 1 counts as 1: chosen −30 with −3 days gives
    // tomorrow.
    for (const Case& c : {Case{-1, 14, 14}, Case{-1, 0, 1}, Case{-30, -3, 1}, Case{0, 14, 0}, Case{5, 14, 5},
                          Case{1, 0, 1}}) {
        auto a = args({item(std::nullopt, QStringLiteral("Cable"), 1, 100)});
        a.validDays = c.validDays;
        a.validUntil = at(today.addDays(c.chosenOffset), 23, 45);  // only the date counts
        const Quotation q = row(await(repo.create(a)));
        // Offsets 5 and 14 lie beyond New York's clock change. Midnight today plus 5 × 24 hours
        // would be 01:00 there, not the midnight expected here.
        EXPECT_EQ(q.validUntil, at(today.addDays(c.storedOffset), 0)) << c.chosenOffset << " " << c.validDays;
    }
}

TEST_P(QuotationRepoTest, TotalsClampTheDiscountAndKeepPricesAsOffered) {
    struct Case {
        qint64 discount;
        std::optional<double> percent;
        qint64 total, storedDiscount;
        std::optional<double> storedPercent;
    };
    // Lines: 2 × 300 + 1 × 0 + (−1) × 100 = 500; quantities and prices are not checked.
    for (const Case& c : {Case{50, 10.0, 450, 50, 10.0}, Case{900, 100.0, 0, 500, 100.0},
                          Case{-40, 5.0, 500, 0, std::nullopt}, Case{0, 0.0, 500, 0, std::nullopt}}) {
        auto a = args({item(std::nullopt, QStringLiteral("A"), 2, 300), item(std::nullopt, QStringLiteral("B"), 1, 0),
                       item(std::nullopt, QStringLiteral("C"), -1, 100)});
        // The amount in cents decides, not the percentage: −40 with 5 percent gives no discount at
        // all. The amount is held between 0 and the 500 subtotal, so 900 is stored as 500 and the
        // total is 0. When nothing is left of the discount, its percentage is dropped too.
        a.discountCents = c.discount;
        a.discountPercent = c.percent;
        const Quotation q = row(await(repo.create(a)));
        EXPECT_EQ(q.totalCents, c.total) << c.discount;
        EXPECT_EQ(q.discountCents, c.storedDiscount) << c.discount;
        EXPECT_EQ(q.discountPercent, c.storedPercent) << c.discount;
    }
}

TEST_P(QuotationRepoTest, LineNamesComeFromTheTypedNameOrTheProduct) {
    const qint64 tea = sql([](Executor& ex) { return test::addProduct(ex, QStringLiteral("Tea"), 100); });
    // One unit longer than the 150 that a stored name may have.
    const QString longName = QString(151, u'x');
    const QString cutPair = QString(149, u'y') + QStringLiteral("😀");  // 151 code units, the cut inside the pair
    auto a = args({item(tea, std::nullopt, 1, 90), item(tea, QStringLiteral("  Green tea "), 2, 95),
                   item(777, std::nullopt, 1, 10), item(std::nullopt, QStringLiteral("  Repair  "), 1, 500),
                   item(std::nullopt, longName, 1, 1), item(std::nullopt, cutPair, 1, 1)});
    a.note = QStringLiteral("  by Friday ");
    a.customerId = 5;
    const qint64 id = await(repo.create(a));
    // Renames the product after it was quoted, to tell the name kept on the line from the product
    // looked up at load time.
    sql([&](Executor& ex) {
        ProductsCompanion p;
        p.name = QStringLiteral("Black tea");
        ex.updateById(p, tea);
    });
    const auto stored = lines(id);
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[0].name, QStringLiteral("Tea"));
    EXPECT_EQ(stored[0].priceCents, 90);  // the offered price, not the product's
    EXPECT_EQ(stored[1].name, QStringLiteral("Green tea"));
    // No product 777 exists and no name was typed, so the line gets this fallback name, yet keeps
    // the product id it was given.
    EXPECT_EQ(stored[2].name, QStringLiteral("Item"));
    EXPECT_EQ(stored[2].productId, 777);
    EXPECT_EQ(stored[3].name, QStringLiteral("Repair"));
    EXPECT_EQ(stored[4].name, longName.left(150));
    // A cut at 150 would keep half of the surrogate pair, so the whole character goes and 149
    // units remain.
    EXPECT_EQ(stored[5].name, QString(149, u'y'));
    const QuotationData d = load(id);
    ASSERT_EQ(d.lines.size(), 6u);
    EXPECT_EQ(d.lines[0].name, QStringLiteral("Tea"));
    // The product is read when loading and shows the new name, while the line's own name above is
    // still the one it was quoted under.
    EXPECT_EQ(d.lines[0].product->name, QStringLiteral("Black tea"));
    EXPECT_FALSE(d.lines[2].product.has_value());
    EXPECT_FALSE(d.lines[3].product.has_value());
    EXPECT_EQ(d.receiptLines()[1], (ReceiptLine{QStringLiteral("Green tea"), 2, 95}));
    EXPECT_EQ(d.note, QStringLiteral("by Friday"));
    EXPECT_EQ(d.customerId, 5);
    EXPECT_EQ(d.customerName, std::nullopt);  // that customer is not there
    EXPECT_EQ(d.makerName, QStringLiteral("Owner"));
    // Quantity times offered price, without a discount: 1 × 90, 2 × 95, 10, 500 and 1 for each of
    // the two long names, 792 in all.
    EXPECT_EQ(d.totalCents, 90 + 190 + 10 + 500 + 2);
}

TEST_P(QuotationRepoTest, RefusedCreatesWriteNothing) {
    // An empty cart raises a different exception type from a nameless line, so a handler for
    // RuleError alone does not catch it.
    EXPECT_EQ(test::messageOf<std::invalid_argument>([&] { create({}); }), QStringLiteral("Cannot quote an empty cart"));
    EXPECT_EQ(test::messageOf<RuleError>([&] {
                  // The good line comes first, so the counts below also show that nothing of it
                  // stays behind when a later line is refused.
                  create({item(std::nullopt, QStringLiteral("Cable"), 1, 100), item(std::nullopt, QStringLiteral("  "), 1, 5)});
              }),
              QStringLiteral("Type a name for the custom item."));
    EXPECT_EQ(test::messageOf<RuleError>([&] { create({item(std::nullopt, std::nullopt, 1, 5)}); }),
              QStringLiteral("Type a name for the custom item."));
    sql([](Executor& ex) {
        EXPECT_EQ(ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM quotations")).toInt(), 0);
        EXPECT_EQ(ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM quotation_items")).toInt(), 0);
        // The counter still has its first value: a refused quotation uses up no number.
        EXPECT_EQ(AppDatabase::settingsRow(ex).nextQuotationNo, 1001);
    });
}

TEST_P(QuotationRepoTest, StateFollowsTheLocalDate) {
    const qint64 id = create({item(std::nullopt, QStringLiteral("Cable"), 1, 100)});  // valid until today
    const Quotation q = row(id);
    struct Case {
        QDateTime at;
        QuotationStatus status;
        int daysLeft;
    };
    const QDate tomorrow = today.addDays(1);
    // The last valid day is open through its final second, and the quotation runs out at the next
    // local midnight. Days left are counted between dates, not in hours, so they are 0 all through
    // today and −1 all through tomorrow.
    for (const Case& c : {Case{at(today, 0), QuotationStatus::open, 0}, Case{at(today, 23, 59, 59), QuotationStatus::open, 0},
                          Case{at(tomorrow, 0), QuotationStatus::ranOut, -1},
                          Case{at(tomorrow, 23, 59, 59), QuotationStatus::ranOut, -1},
                          Case{at(today.addDays(-3), 12), QuotationStatus::open, 3}}) {
        SCOPED_TRACE(c.at.toString(Qt::ISODate).toStdString());
        // Only the clock moves; the row stays as it was, and load() and the list must still agree
        // with the status worked out from it.
        now = c.at;
        EXPECT_EQ(quotationStatusOf(q, now), c.status);
        EXPECT_EQ(daysLeftUntil(q.validUntil, now), c.daysLeft);
        EXPECT_EQ(load(id).status, c.status);
        EXPECT_EQ(list(false, {}).at(0).status, c.status);
    }
    // Billed and cancelled outrank the date.
    Quotation billed = q;
    // This changes a copy in memory only. At this time the date alone would give ranOut.
    billed.saleId = 1;
    EXPECT_EQ(quotationStatusOf(billed, at(tomorrow, 1)), QuotationStatus::billed);
    // With both fields set, cancelled wins over billed as well.
    billed.cancelledAt = at(today, 1);
    EXPECT_EQ(quotationStatusOf(billed, at(today, 2)), QuotationStatus::cancelled);
}

TEST_P(QuotationRepoTest, CancellingAndMovingTheDate) {
    const qint64 id = create({item(std::nullopt, QStringLiteral("Cable"), 1, 100)});
    const qint64 billed = create({item(std::nullopt, QStringLiteral("Cable"), 1, 100)});
    // Makes the quotation billed by pointing it at a sale. The receipt number 1234 is on the sale,
    // and load() has to fetch it from there.
    sql([&](Executor& ex) {
        const qint64 sale = test::addBill(ex, owner, {.at = now, .total = 100, .receiptNo = 1234});
        QuotationsCompanion c;
        c.saleId = sale;
        ex.updateById(c, billed);
    });
    EXPECT_EQ(load(billed).status, QuotationStatus::billed);
    EXPECT_EQ(load(billed).billReceiptNo, 1234);
    EXPECT_EQ(test::messageOf<RuleError>([&] { await(repo.cancel(billed)); }),
              QStringLiteral("This quotation was already made into a bill, so it cannot be cancelled."));
    EXPECT_EQ(test::messageOf<RuleError>([&] { await(repo.setValidUntil(billed, now.addDays(3))); }),
              QStringLiteral("This quotation is closed, so its date cannot be changed."));

    // Ran out, then open again on a later day.
    now = at(today.addDays(2), 9);
    EXPECT_EQ(load(id).status, QuotationStatus::ranOut);
    // The clock is now two days on, so this date is yesterday and is refused even at 23:00.
    EXPECT_EQ(test::messageOf<RuleError>([&] { await(repo.setValidUntil(id, at(today.addDays(1), 23))); }),
              QStringLiteral("Pick today or a later day."));
    // The current day is accepted, its time is dropped, and a quotation that had run out becomes
    // open again.
    await(repo.setValidUntil(id, at(today.addDays(2), 18)));
    EXPECT_EQ(row(id).validUntil, at(today.addDays(2), 0));
    EXPECT_EQ(load(id).status, QuotationStatus::open);

    await(repo.cancel(id));
    const auto cancelledAt = row(id).cancelledAt;
    EXPECT_EQ(cancelledAt, now);
    // Moving the clock makes a second stamp visible, should the repeated cancel write one.
    now = now.addSecs(3600);
    await(repo.cancel(id));  // again: nothing changes
    EXPECT_EQ(row(id).cancelledAt, cancelledAt);
    const QuotationData d = load(id);
    EXPECT_EQ(d.status, QuotationStatus::cancelled);
    EXPECT_TRUE(d.isCancelled());
    // The date itself would be acceptable, so this refusal comes from the cancelled state.
    EXPECT_EQ(test::messageOf<RuleError>([&] { await(repo.setValidUntil(id, now.addDays(3))); }),
              QStringLiteral("This quotation is closed, so its date cannot be changed."));

    // For an unknown id the two writing calls throw, whereas load() returns an empty optional.
    EXPECT_THROW(await(repo.cancel(999)), MissingRowException);
    EXPECT_THROW(await(repo.setValidUntil(999, now)), MissingRowException);
    EXPECT_EQ(await(repo.load(999)), std::nullopt);
}

TEST_P(QuotationRepoTest, BillOfAGoneSaleHasNoReceiptNumber) {
    const qint64 id = create({item(std::nullopt, QStringLiteral("Cable"), 1, 100)});
    sql([&](Executor& ex) {
        QuotationsCompanion c;
        // No sale has this id. Having a sale id is enough to count as billed; only the receipt
        // number needs the sale itself.
        c.saleId = qint64(4242);
        ex.updateById(c, id);
    });
    const QuotationData d = load(id);
    EXPECT_EQ(d.status, QuotationStatus::billed);
    EXPECT_EQ(d.billReceiptNo, std::nullopt);
}

TEST_P(QuotationRepoTest, ListSearchesNamesNumbersAndMobiles) {
    const auto [nimal, q10] = sql([](Executor& ex) {
        // The second customer's name contains "Q-10", so the same search text can match a name as
        // well as the digits of a number.
        return std::pair{test::addCustomer(ex, QStringLiteral("Nimal Perera"), QStringLiteral("+94771234567")),
                         test::addCustomer(ex, QStringLiteral("Shop Q-10 Ltd"), QStringLiteral("+94112223333"))};
    });
    auto make = [&](std::optional<qint64> customer, const QString& line) {
        auto a = args({item(std::nullopt, line, 1, 100)});
        a.customerId = customer;
        return await(repo.create(a));
    };
    const qint64 a = make(nimal, QStringLiteral("Phone cover"));  // Q-1001
    const qint64 b = make(q10, QStringLiteral("Cable"));          // Q-1002
    const qint64 c = make(std::nullopt, QStringLiteral("Q-10 CHARGER"));  // Q-1003
    // Older quotations first in time, so the list's newest-first order is c, b, a.
    sql([&](Executor& ex) {
        QuotationsCompanion qc;
        qc.createdAt = now.addSecs(-300);
        ex.updateById(qc, a);
        qc.createdAt = now.addSecs(-200);
        ex.updateById(qc, b);
        ex.updateById(qc, c);  // same second as b: the larger id first
    });
    struct Case {
        const char* search;
        std::vector<qint64> ids;
    };
    // Case does not matter, and a blank search lists all. For "Q-10", b matches by customer name
    // and c by line name, but a only because 1001 contains 10. A search without digits, such as
    // "zzz", must not match on its empty digits. "0" must still find all three, since each number
    // contains one.
    for (const Case& k : {Case{"", {c, b, a}}, Case{"  ", {c, b, a}}, Case{"nimal", {a}}, Case{"CABLE", {b}},
                          Case{"0771", {a}},           // mobile digits without the leading zero
                          Case{"1003", {c}},           // quotation number
                          Case{"Q-10", {c, b, a}},     // names, then "10" in every number
                          Case{"q-100", {c, b, a}},    // digits 100 in Q-1001..Q-1003
                          Case{"zzz", {}}, Case{"0", {c, b, a}}}) {
        SCOPED_TRACE(k.search);
        EXPECT_EQ(idsOf(list(false, QString::fromUtf8(k.search))), k.ids);
    }
}

TEST_P(QuotationRepoTest, OnlyOpenLeavesOutRanOutBilledAndCancelled) {
    const qint64 open = create({item(std::nullopt, QStringLiteral("A"), 1, 100)});
    auto a = args({item(std::nullopt, QStringLiteral("B"), 1, 100)});
    // Still valid after the clock moves to tomorrow below, unlike the first quotation.
    a.validUntil = at(today.addDays(3), 12);
    const qint64 later = await(repo.create(a));
    const qint64 cancelled = create({item(std::nullopt, QStringLiteral("C"), 1, 100)});
    await(repo.cancel(cancelled));
    const qint64 billed = create({item(std::nullopt, QStringLiteral("D"), 1, 100)});
    sql([&](Executor& ex) {
        QuotationsCompanion c;
        c.saleId = qint64(1);
        ex.updateById(c, billed);
    });
    // The newer quotation comes first.
    EXPECT_EQ(idsOf(list(true, {})), (std::vector<qint64>{later, open}));
    now = at(today.addDays(1), 0);  // the first one ran out at midnight
    const auto all = list(false, {});
    EXPECT_EQ(idsOf(list(true, {})), (std::vector<qint64>{later}));
    ASSERT_EQ(all.size(), 4u);
    // The unfiltered list runs from the last created to the first, and was read after the clock
    // moved, so the first quotation has run out.
    EXPECT_EQ(all[0].status, QuotationStatus::billed);
    EXPECT_EQ(all[1].status, QuotationStatus::cancelled);
    EXPECT_EQ(all[2].status, QuotationStatus::open);
    EXPECT_EQ(all[3].status, QuotationStatus::ranOut);
}

TEST_P(QuotationRepoTest, ListEmitsAgainOnChangesOfWhatItReads) {
    test::Recorder<std::vector<QuotationSummary>> rec(repo.watchAll(false, QStringLiteral("cable")));
    ASSERT_TRUE(rec.waitFor(1));
    // The search is already "cable", so the new quotation must both trigger an emission and pass
    // the filter.
    const qint64 id = create({item(std::nullopt, QStringLiteral("Cable"), 1, 100)});
    ASSERT_TRUE(rec.waitFor(2));
    EXPECT_EQ(idsOf(rec.values.back()), (std::vector<qint64>{id}));
    // Writes only to the items table: a watch that followed quotations alone would stay silent,
    // and the list would go on showing a line name that no longer matches.
    sql([&](Executor& ex) {
        QuotationItemsCompanion c;
        c.name = QStringLiteral("Charger");
        ex.update(c, QStringLiteral("quotation_id = ?"), {id});
    });
    ASSERT_TRUE(rec.waitFor(3));
    EXPECT_TRUE(rec.values.back().empty());
}

VK_ZONED_SUITE(QuotationRepoTest);
