#include "data/repos/local_day.h"
#include "data/repos/report_day_figures.h"
#include "data/repos/report_repo.h"
#include "data/repos/sale_repo.h"
#include "shop_rows.h"
#include "zoned_fixture.h"

#include <random>

using namespace varnoke;
using varnoke::test::await;

namespace {

// A generated shop over fourteen months up to "now": bills with costed, uncosted and custom
// lines, discounts, every method, bills on credit with later payments, returns and cancelled
// bills. The kept day figures must give what the plain queries give, after every kind of write.
class ReportDayFiguresTest : public test::ZonedRepoTest {
protected:
    // The till stamps a new bill with the database's own time, so the shop ends today, the day of
    // the fixture's clock, which runs on the computer's.
    QDate today;
    qint64 owner = await(db->ensureDefaultOwner());
    SaleRepo sales{*db, clock};
    ReportRepo repo{*db, clock};
    std::vector<qint64> products;
    qint64 customer = 0;
    std::vector<qint64> oldBills;

    void SetUp() override {
        now = QDateTime::currentDateTime();
        today = clock().date();
        sql([&](Executor& ex) {
            ex.transaction([&](Executor& tx) {
                std::mt19937 rng(7);
                auto pick = [&](int n) { return int(rng() % unsigned(n)); };
                customer = test::addCustomer(tx, QStringLiteral("Nimal"), QStringLiteral("+94771234567"));
                for (int p = 0; p < 6; ++p) products.push_back(test::addProduct(tx, QStringLiteral("P%1").arg(p), 100 + p * 50));
                const QStringList methods{QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("bank")};
                for (QDate d = today.addDays(-430); d <= today; d = d.addDays(1)) {
                    const int bills = pick(4);
                    for (int b = 0; b < bills; ++b) {
                        const int n = 1 + pick(3);
                        std::vector<test::LineSpec> lines;
                        qint64 total = 0;
                        for (int l = 0; l < n; ++l) {
                            const int kind = pick(3);
                            test::LineSpec line{QStringLiteral("Item"), 1 + pick(3), 100 + pick(900)};
                            if (kind < 2) line.productId = products[size_t(pick(6))];
                            if (kind == 0) line.cost = line.price / 2;
                            total += line.qty * line.price;
                            lines.push_back(line);
                        }
                        const qint64 discount = pick(4) == 0 ? total / 10 : 0;
                        const bool credit = pick(6) == 0;
                        const qint64 id = test::addBill(
                            tx, owner,
                            {.at = at(d, 8 + pick(14), pick(60)), .total = total - discount, .discount = discount,
                             .method = methods[pick(3)], .tillPaid = credit ? std::optional<qint64>(0) : std::nullopt,
                             .pending = credit, .customerId = credit ? std::optional<qint64>(customer) : std::nullopt,
                             .voided = pick(25) == 0});
                        std::vector<qint64> items;
                        for (const auto& l : lines) items.push_back(test::addLine(tx, id, l));
                        if (pick(15) == 0)
                            test::addRefund(tx, id, owner, lines[0].price, methods[pick(3)], at(d.addDays(pick(3)), 21),
                                            {{items[0], 1, lines[0].price, lines[0].cost}});
                        if (credit && pick(2) == 0)
                            test::addPayment(tx, owner, customer, (total - discount) / 2, methods[pick(3)],
                                             at(d.addDays(1 + pick(5)), 12), {{id, (total - discount) / 2}});
                        if (d < today.addDays(-40) && d > today.addDays(-80)) oldBills.push_back(id);
                    }
                }
            });
        });
    }

    // Every period for a range of days, kept figures against the plain queries.
    void expectSameAsPlain(const char* after) {
        for (const QDate d : {today, today.addDays(-1), today.addDays(-6), today.addDays(-40), today.addDays(-100),
                              today.addDays(-365), today.addDays(-400)}) {
            for (TrendPeriod p : {TrendPeriod::week, TrendPeriod::month, TrendPeriod::year}) {
                const QDateTime day = at(d, 12);
                const auto kept = await(repo.salesTrend(p, day, QStringLiteral("en")));
                const auto plain = sql([&](Executor& ex) { return ReportRepo::salesTrend(ex, p, day, QStringLiteral("en")); });
                ASSERT_EQ(kept, plain) << after << " " << d.toString(Qt::ISODate).toStdString() << " " << int(p);
                const ReportRepo::Range r = ReportRepo::rangeFor(p, day);
                const PeriodSummary plainSummary = sql([&](Executor& ex) { return ReportRepo::periodSummary(ex, r.from, r.to); });
                ASSERT_EQ(await(repo.periodSummaryForTrend(p, day)), plainSummary)
                    << after << " " << d.toString(Qt::ISODate).toStdString() << " " << int(p);
            }
        }
    }
    qint64 daysRead() const { return repo.dayFigures().daysRead(); }
};

TEST_P(ReportDayFiguresTest, KeptFiguresEqualThePlainQueriesAfterEveryKindOfWrite) {
    expectSameAsPlain("first read");
    const qint64 afterFirst = daysRead();
    // A second look reads no lines again.
    expectSameAsPlain("second read");
    EXPECT_EQ(daysRead(), afterFirst);

    // A checkout today reads today's lines again, and only those.
    const qint64 bill = await(sales.checkout({.userId = owner,
                                              .lines = {{products[0], std::nullopt, 2, 300, 120}, {std::nullopt, QStringLiteral("Fix"), 1, 500}},
                                              .paymentMethod = QStringLiteral("card")}));
    expectSameAsPlain("checkout");
    EXPECT_EQ(daysRead(), afterFirst + 1);

    // Cancelling a bill of an earlier month.
    const qint64 old = oldBills.front();
    await(sales.voidSale(old, owner));
    const qint64 beforeChange = daysRead();
    expectSameAsPlain("cancelled bill");
    EXPECT_EQ(daysRead(), beforeChange + 1);

    // A changed bill: other lines, costs and a discount, the same total.
    await(sales.updateSale({.saleId = bill, .userId = owner,
                            .lines = {{products[1], std::nullopt, 2, 300, 50}, {std::nullopt, QStringLiteral("Fix"), 1, 500}}}));
    expectSameAsPlain("changed bill");

    // A return, a payment on account, a changed till method and a changed payment method.
    const auto refundable = await(sales.loadRefundable(bill));
    ASSERT_FALSE(refundable.isEmpty());
    await(sales.refundItems({{refundable.front().saleItemId, 1}}, bill, owner));
    expectSameAsPlain("return");
    const qint64 owed = sql([](Executor& ex) {
        return ex.selectValue(QStringLiteral("SELECT id FROM sales WHERE payment_status = 'pending' AND voided_at IS NULL "
                                             "ORDER BY id DESC LIMIT 1")).toInt();
    });
    const qint64 payment = await(sales.recordPayment(100, customer, QStringLiteral("bank"), {owed}, owner));
    expectSameAsPlain("payment");
    await(sales.changeTillMethod(bill, owner, QStringLiteral("bank")));
    expectSameAsPlain("changed till method");
    await(sales.changePaymentMethod(payment, owner, QStringLiteral("cash")));
    expectSameAsPlain("changed payment method");

    // Written behind the program's back, without any announcement: still found by the bills.
    sql([&](Executor& ex) {
        ex.execute(QStringLiteral("UPDATE sales SET voided_at = created_at WHERE id = ?"), {oldBills.back()});
    });
    expectSameAsPlain("cancelled behind the program's back");
}

VK_ZONED_SUITE(ReportDayFiguresTest);

} // namespace
