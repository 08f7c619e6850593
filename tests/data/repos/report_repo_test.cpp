/*
 * Checks the report queries against a small shop whose sums are worked out by hand. SetUp writes
 * the same bills, returns and payments for each test, and the tests ask the repository for figures
 * of chosen days, weeks, months and years. Sales, money received and debts are separate views of
 * these rows, so one payment may change one figure and must leave another alone. The clock's `now`
 * matters for the day comparison and for what is overdue; tests that need another time set it
 * before asking.
 */
#include "data/repos/report_repo.h"
#include "shop_rows.h"
#include "zoned_fixture.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <numeric>

using namespace varnoke;
using varnoke::test::await;
using test::BillSpec;
using test::LineSpec;

namespace {

// A small shop with known sums around D, a Sunday on which New York moves its clocks forward.
//
// D:      B1 09:15 cash 1000 (Tea 5 × 200, cost 120)
//         B2 10:05 card 1800 (Cake 4 × 500, no cost; discount 200)
//         R1 11:20 cash refund 200 of one Tea of B0 (cost 120)
//         P1 12:00 card payment 300 on B6;  P2 13:00 cash −50 (money given back)
//         B3 14:40 pay later 900, 200 in cash (Repair 1 × 1000, cost 500; discount 100), due D−1
//         B4 16:00 cash 5000, cancelled
//         B5 18:30 bank 300 ("  repair " 2 × 150, no cost)
// D−1:    B7 09:00 cash 600 (Tea 3 × 200, cost 120);  B8 11:00 cash 400 (Bag 1 × 400)
// D−2:    B9 pending 500, customer 2, due D;  D−3: B6 pending 1000, no due day
// D−7:    B0 12:00 cash 400 (Tea 2 × 200, cost 120)
// 15 Jan: BJ cash 1000 (Tea 5 × 200, cost 120);  29 Feb: R2 cash refund 200 of one Tea of BJ
class ReportRepoTest : public test::ZonedRepoTest {
protected:
    // This day has 23 hours in New York, so a range of 24 hours from its midnight would reach into
    // the next day.
    const QDate d{2024, 3, 10};
    ReportRepo repo{*db, clock};
    qint64 owner = await(db->ensureDefaultOwner());

    void SetUp() override {
        // The clock stands at 10:30 although the day's bills run until 18:30: the day's figures
        // include the later ones, while the day comparison uses this time as its cut.
        now = at(d, 10, 30);
        sql([&](Executor& ex) {
            const qint64 c1 = test::addCustomer(ex, QStringLiteral("Nimal"), QStringLiteral("+94771234567"));
            const qint64 c2 = test::addCustomer(ex, QStringLiteral("Kamala"), QStringLiteral("+94719998888"));
            const qint64 tea = test::addProduct(ex, QStringLiteral("Tea"), 200);
            const qint64 cake = test::addProduct(ex, QStringLiteral("Cake"), 500);
            // Returns the ids of the bill and its lines, because returns refer to a line and
            // payments to a bill.
            auto bill = [&](const BillSpec& b, const std::vector<LineSpec>& lines) {
                const qint64 id = test::addBill(ex, owner, b);
                std::vector<qint64> items;
                for (const auto& l : lines) items.push_back(test::addLine(ex, id, l));
                return std::pair{id, items};
            };
            // Each Tea earns 200 − 120 = 80, the unit behind most profit sums below.
            const LineSpec teaLine{QStringLiteral("Tea"), 1, 200, 120, tea};
            auto teas = [&](qint64 n) {
                LineSpec l = teaLine;
                l.qty = n;
                return l;
            };
            bill({.at = at(d, 9, 15), .total = 1000}, {teas(5)});
            // 4 × 500 less the discount of 200 is 1800. The line names a product but has no cost.
            bill({.at = at(d, 10, 5), .total = 1800, .discount = 200, .method = QStringLiteral("card")},
                 {{QStringLiteral("Cake"), 4, 500, std::nullopt, cake}});
            // 1000 less 100 is 900, of which 200 was paid at the till, so 700 stays owed. The due
            // day is already past.
            const auto [b3, b3Items] = bill({.at = at(d, 14, 40), .total = 900, .discount = 100, .tillPaid = 200,
                                             .pending = true, .customerId = c1, .due = at(d.addDays(-1), 0)},
                                            {{QStringLiteral("Repair"), 1, 1000, 500}});
            // If a query counted this bill, the day's sales would grow by 5000 and Tea by ten
            // pieces.
            bill({.at = at(d, 16), .total = 5000, .voided = true}, {teas(10)});
            bill({.at = at(d, 18, 30), .total = 300, .method = QStringLiteral("bank")},
                 {{QStringLiteral("  repair "), 2, 150}});
            bill({.at = at(d.addDays(-1), 9), .total = 600}, {teas(3)});
            bill({.at = at(d.addDays(-1), 11), .total = 400}, {{QStringLiteral("Bag"), 1, 400}});
            // This bill and B6 have no lines, so they add to sales and debts but nothing to
            // profit.
            bill({.at = at(d.addDays(-2), 12), .total = 500, .tillPaid = 0, .pending = true, .customerId = c2,
                  .due = at(d, 0)},
                 {});
            const auto [b6, b6Items] =
                bill({.at = at(d.addDays(-3), 12), .total = 1000, .tillPaid = 0, .pending = true, .customerId = c1}, {});
            const auto [b0, b0Items] = bill({.at = at(d.addDays(-7), 12), .total = 400}, {teas(2)});
            const auto [bj, bjItems] = bill({.at = at(QDate(2024, 1, 15), 12), .total = 1000}, {teas(5)});
            // The return is dated D although its bill is a week older, so it must lower the
            // figures of D and not those of the bill's day.
            test::addRefund(ex, b0, owner, 200, QStringLiteral("cash"), at(d, 11, 20), {{b0Items[0], 1, 200, 120}});
            test::addRefund(ex, bj, owner, 200, QStringLiteral("cash"), at(QDate(2024, 2, 29), 12), {{bjItems[0], 1, 200, 120}});
            // Assigned to B6, which lowers what is owed on it from 1000 to 700.
            test::addPayment(ex, owner, c1, 300, QStringLiteral("card"), at(d, 12), {{b6, 300}});
            // Assigned to no bill: it changes the cash received but no debt.
            test::addPayment(ex, owner, c1, -50, QStringLiteral("cash"), at(d, 13));
            (void)b3;
            (void)b3Items;
            (void)b6Items;
        });
    }

    // Both ends are local midnights, so a single day is asked for as (d, d + 1).
    PeriodSummary summary(const QDate& from, const QDate& to) {
        return await(repo.periodSummary(at(from, 0), at(to, 0)));
    }
};

// The start value must be a qint64, since accumulate keeps its running sum in that type and a
// plain 0 would narrow it to int.
qint64 sumSales(const std::vector<TrendBucket>& b) {
    return std::accumulate(b.begin(), b.end(), qint64(0), [](qint64 s, const TrendBucket& t) { return s + t.salesCents; });
}
qint64 sumProfit(const std::vector<TrendBucket>& b) {
    return std::accumulate(b.begin(), b.end(), qint64(0), [](qint64 s, const TrendBucket& t) { return s + t.profitCents; });
}

// Sets ICU's default locale for one test.
class IcuLocale {
public:
    // ICU's default is shared by the whole process, so the old one is saved before it is replaced.
    explicit IcuLocale(const char* name) : old_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    // Restoring in the destructor also covers a failed ASSERT, which leaves the test early.
    ~IcuLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(old_, status);
    }

private:
    icu::Locale old_;
};

} // namespace

// Without this check, the other tests could pass while both runs used the same zone. January
// avoids daylight saving time: New York is 5 hours behind UTC, the other zone 5 hours 30 minutes
// ahead.
TEST_P(ReportRepoTest, TheZoneIsTheOneAsked) {
    const int offset = at(QDate(2024, 1, 10), 12).offsetFromUtc();
    EXPECT_EQ(offset, QByteArray(GetParam()) == "America/New_York" ? -5 * 3600 : 5 * 3600 + 1800);
}

TEST_P(ReportRepoTest, DayFiguresCountPaymentsAndReturnsByTheirOwnTime) {
    const PeriodSummary s = summary(d, d.addDays(1));
    // 1000 + 1800 + 900 + 300 less the return of 200. The return is no bill, so the count stays at
    // the four that were not cancelled.
    EXPECT_EQ(s.netSalesCents, 3800);
    EXPECT_EQ(s.billCount, 4);
    // B1 earns 5 × 80, B3 earns 500 less its discount of 100, and the returned Tea takes off 80.
    // B2 has no cost and is left out altogether, its discount included.
    EXPECT_EQ(s.profitCents, 400 + 500 - 100 - 80);
    // Only Cake counts here. The "  repair " line has no cost either, but it belongs to no
    // product.
    EXPECT_EQ(s.linesWithoutCost, 1);
    EXPECT_EQ(s.linesWithCost, 2);
    // These four figures split net sales by how each bill was settled, so payments on older bills
    // stay out. Cash is B1 and the 200 of B3, less the return.
    EXPECT_EQ(s.viaCashCents, 1000 + 200 - 200);
    EXPECT_EQ(s.viaCardCents, 1800);
    EXPECT_EQ(s.viaBankCents, 300);
    EXPECT_EQ(s.payLaterCents, 700);
    EXPECT_EQ(s.viaCashCents + s.viaCardCents + s.viaBankCents + s.payLaterCents, s.netSalesCents);
    // Money received takes in P1 and P2 as well: 950 in cash here, and on card 300 more than the
    // day's card sales.
    EXPECT_EQ(s.cashInCents, 1000 + 200 - 50 - 200);
    EXPECT_EQ(s.cardInCents, 1800 + 300);
    EXPECT_EQ(s.bankInCents, 300);

    // The refunded bill's own day keeps its figures; the payment leaves the bill's day alone.
    const PeriodSummary b0Day = summary(d.addDays(-7), d.addDays(-6));
    EXPECT_EQ(b0Day.netSalesCents, 400);
    EXPECT_EQ(b0Day.profitCents, 160);
    EXPECT_EQ(b0Day.cashInCents, 400);
    const PeriodSummary b6Day = summary(d.addDays(-3), d.addDays(-2));
    EXPECT_EQ(b6Day.cardInCents, 0);
    // The bill still shows 1000 as pay later on its own day, although 300 was paid since.
    EXPECT_EQ(b6Day.payLaterCents, 1000);

    EXPECT_EQ(summary(d.addDays(5), d.addDays(6)), PeriodSummary{});
}

TEST_P(ReportRepoTest, TodayIsComparedWithTheDayBeforeUpToTheSameTime) {
    // The cut comes from the clock's 10:30, not from the 20:00 passed in, which would let B8
    // through.
    const DayComparison today = await(repo.compareWithPreviousDay(at(d, 20)));
    EXPECT_EQ(today.current.netSalesCents, 3800);
    EXPECT_EQ(today.previous.netSalesCents, 600);  // B7 at 09:00, not B8 at 11:00
    EXPECT_EQ(today.previous.billCount, 1);
    // A day other than the clock's is compared in full, so neither side is cut at the time passed
    // in.
    const DayComparison earlier = await(repo.compareWithPreviousDay(at(d.addDays(-1), 12)));
    EXPECT_EQ(earlier.current.netSalesCents, 1000);
    EXPECT_EQ(earlier.current.billCount, 2);
    EXPECT_EQ(earlier.previous.netSalesCents, 500);  // the whole day before
    now = at(d, 23, 59);
    // The time passed in is 01:00, but the clock is at 23:59, so B7 and B8 both count: 600 + 400.
    EXPECT_EQ(await(repo.compareWithPreviousDay(at(d, 1))).previous.netSalesCents, 1000);
}

TEST(PercentChange, RoundsHalvesAwayFromZero) {
    struct Case {
        qint64 a, b;
        std::optional<qint64> change;
    };
    // 1 against 8 is −87.5 and becomes −88; 9 against 8 is 12.5 and becomes 13. A base of zero or
    // less gives no percentage, while a negative current value is allowed: −50 against 100 is
    // −150.
    for (const Case& c : {Case{150, 100, 50}, Case{0, 100, -100}, Case{1, 3, -67}, Case{1, 8, -88}, Case{9, 8, 13},
                          Case{0, 0, std::nullopt}, Case{5, 0, std::nullopt}, Case{5, -1, std::nullopt}, Case{-50, 100, -150}})
        EXPECT_EQ(percentChange(c.a, c.b), c.change) << c.a << " " << c.b;
}

TEST_P(ReportRepoTest, SalesByHourHasEveryHour) {
    const auto hours = await(repo.salesByHour(at(d, 12)));
    ASSERT_EQ(hours.size(), 24u);
    std::vector<HourBucket> expected(24);
    // Hours without sales still appear, each under its own number.
    for (int h = 0; h < 24; ++h) expected[size_t(h)].hour = h;
    expected[9] = {9, 1000, 1};
    expected[10] = {10, 1800, 1};
    // The return counts in the hour it was given, without a bill. The payments at 12:00 and 13:00
    // and the cancelled bill at 16:00 leave their hours at zero.
    expected[11] = {11, -200, 0};
    expected[14] = {14, 900, 1};
    expected[18] = {18, 300, 1};
    EXPECT_EQ(hours, expected);
    const auto quiet = await(repo.salesByHour(at(d.addDays(3), 12)));
    ASSERT_EQ(quiet.size(), 24u);
    for (const HourBucket& h : quiet) EXPECT_EQ(h.totalCents + h.billCount, 0);
}

TEST_P(ReportRepoTest, TopSellersGroupItemsAndTakeOffReturns) {
    // Tea: 5 sold, 1 of last week's returned today; the cancelled bill's 10 do not count. Repair and
    // "  repair " are one item, named by the greatest of the names.
    const auto top = await(repo.topSellers(at(d, 12)));
    // Cake and Tea tie at 4 and are ordered by name. Repair is 1 + 2.
    EXPECT_EQ(top, (std::vector<TopSeller>{{QStringLiteral("Cake"), 4}, {QStringLiteral("Tea"), 4},
                                           {QStringLiteral("Repair"), 3}}));
    // A day whose only sales were all given back has no top sellers; six items give five.
    sql([&](Executor& ex) {
        const QDate q = d.addDays(2);
        const qint64 b = test::addBill(ex, owner, {.at = at(q, 10), .total = 300});
        const qint64 item = test::addLine(ex, b, {QStringLiteral("Pen"), 3, 100});
        // Gives back all three Pens, so the item nets to zero and must drop out instead of being
        // listed with 0.
        test::addRefund(ex, b, owner, 300, QStringLiteral("cash"), at(q, 11), {{item, 3, 300}});
        const qint64 many = test::addBill(ex, owner, {.at = at(q.addDays(1), 10), .total = 0});
        for (const char* n : {"f", "E", "d", "C", "b", "A"}) test::addLine(ex, many, {QString::fromLatin1(n), 1, 0});
    });
    EXPECT_TRUE(await(repo.topSellers(at(d.addDays(2), 12))).empty());
    const auto five = await(repo.topSellers(at(d.addDays(3), 12)));
    ASSERT_EQ(five.size(), 5u);
    // All six sold one piece, so the name decides, ignoring case: A, b, C, d, E, and f is cut off.
    // With capitals sorted first, the fifth would be d.
    EXPECT_EQ(five.front().name, QStringLiteral("A"));
    EXPECT_EQ(five.back().name, QStringLiteral("E"));
}

TEST_P(ReportRepoTest, OwedSummaryIsOfTheBillsStillPending) {
    // B3 owes 700 and was due yesterday; B6 owes 1000 − 300 with no due day; B9 owes 500, due today.
    EXPECT_EQ(await(repo.owedSummary()), (OwedSummary{1900, 2, 700}));
    // A bill becomes overdue once its due day has ended, so at this midnight B9 adds its 500 to
    // the 700. The second figure counts customers, not bills: B3 and B6 belong to the same one.
    now = at(d.addDays(1), 0);
    EXPECT_EQ(await(repo.owedSummary()), (OwedSummary{1900, 2, 1200}));
}

TEST_P(ReportRepoTest, LowStockIsAtOrBelowTheThreshold) {
    sql([](Executor& ex) {
        // Removes the products from SetUp, so only the ones added here can appear.
        ex.execute(QStringLiteral("DELETE FROM products"));
        test::addProduct(ex, QStringLiteral("Tea"), 1, true, 5, 5);
        test::addProduct(ex, QStringLiteral("Cake"), 1, true, -2, 0);
        test::addProduct(ex, QStringLiteral("Apple"), 1, true, 5, 5);
        test::addProduct(ex, QStringLiteral("Pen"), 1, true, 6, 5);
        test::addProduct(ex, QStringLiteral("Bag"), 1, false, 0, 5);
    });
    // The lowest stock comes first and equal stock goes by name. Pen has 6 against a threshold of
    // 5, and Bag is kept out by its false flag although 0 is below 5.
    EXPECT_EQ(await(repo.lowStockProducts()),
              (std::vector<LowStockItem>{{QStringLiteral("Cake"), -2, 0}, {QStringLiteral("Apple"), 5, 5},
                                         {QStringLiteral("Tea"), 5, 5}}));
    EXPECT_EQ(await(repo.lowStockCount()), 3);
}

TEST_P(ReportRepoTest, EmptyShopGivesZeros) {
    // Declared before the database, so the directory is removed only after the database is
    // destroyed.
    QTemporaryDir empty;
    AppDatabase other(empty.path());
    ReportRepo r(other, clock);
    EXPECT_EQ(await(r.periodSummary(at(d, 0), at(d.addDays(1), 0))), PeriodSummary{});
    EXPECT_EQ(await(r.owedSummary()), OwedSummary{});
    EXPECT_TRUE(await(r.topSellers(now)).empty());
    EXPECT_EQ(await(r.lowStockCount()), 0);
    // The buckets come from the calendar, not from the rows, so a year has twelve even without
    // sales.
    EXPECT_EQ(await(r.salesTrend(TrendPeriod::year, now)).size(), 12u);
}

TEST_P(ReportRepoTest, TrendBucketsOfWeekMonthAndYear) {
    // The expected labels are English, so ICU's default is fixed here instead of being left to the
    // machine.
    IcuLocale english("en");
    const auto week = await(repo.salesTrend(TrendPeriod::week, now));
    ASSERT_EQ(week.size(), 7u);
    const QStringList days{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
                           QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")};
    // Sales and profit from Monday to Sunday. Saturday's 240 is three Teas at 80, as the Bag has
    // no cost; Thursday and Friday hold the bills without lines.
    const std::vector<std::pair<qint64, qint64>> weekFigures{{0, 0}, {0, 0}, {0, 0}, {1000, 0}, {500, 0}, {1000, 240}, {3800, 720}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(week[i].label, days[qsizetype(i)]);
        EXPECT_EQ(week[i].date, at(QDate(2024, 3, 4).addDays(qint64(i)), 0));  // Sunday's week began on Monday
        EXPECT_EQ(std::pair(week[i].salesCents, week[i].profitCents), weekFigures[i]) << i;
    }

    const auto month = await(repo.salesTrend(TrendPeriod::month, now));
    ASSERT_EQ(month.size(), 31u);
    for (size_t i = 0; i < month.size(); ++i) {
        EXPECT_EQ(month[i].label, QString::number(i + 1));
        EXPECT_EQ(month[i].date, at(QDate(2024, 3, int(i) + 1), 0));
    }
    EXPECT_EQ(month[2].salesCents, 400);  // B0 on the 3rd
    EXPECT_EQ(month[20].salesCents, 0);
    const auto february = await(repo.salesTrend(TrendPeriod::month, at(QDate(2024, 2, 3), 8)));
    ASSERT_EQ(february.size(), 29u);
    EXPECT_EQ(february.back().label, QStringLiteral("29"));
    // A day with a return and no sale.
    EXPECT_EQ(std::pair(february.back().salesCents, february.back().profitCents), std::pair(qint64(-200), qint64(-80)));
    // Outside a leap year February has 28 buckets, against 29 above.
    EXPECT_EQ(await(repo.salesTrend(TrendPeriod::month, at(QDate(2023, 2, 28), 8))).size(), 28u);

    // Asked late on the last evening, which must still give 2024 and not the year after.
    const auto year = await(repo.salesTrend(TrendPeriod::year, at(QDate(2024, 12, 31), 23)));
    ASSERT_EQ(year.size(), 12u);
    EXPECT_EQ(year[0].label, QStringLiteral("Jan"));
    EXPECT_EQ(year[11].label, QStringLiteral("Dec"));
    EXPECT_EQ(year[4].date, at(QDate(2024, 5, 1), 0));
    EXPECT_EQ(std::pair(year[0].salesCents, year[0].profitCents), std::pair(qint64(1000), qint64(400)));
    // The Tea was sold in January, but its return lowers February.
    EXPECT_EQ(std::pair(year[1].salesCents, year[1].profitCents), std::pair(qint64(-200), qint64(-80)));
    // 3800 for D, 1000 for the day before, 500 for B9, 1000 for B6 and 400 for B0. Profit is 720 +
    // 240 + 160.
    EXPECT_EQ(std::pair(year[2].salesCents, year[2].profitCents), std::pair(qint64(6700), qint64(1120)));
    for (size_t m = 3; m < 12; ++m) EXPECT_EQ(year[m].salesCents + year[m].profitCents, 0);

    // The buckets add up to the period's own figures.
    for (TrendPeriod p : {TrendPeriod::week, TrendPeriod::month, TrendPeriod::year}) {
        // Bucket and period figures are computed by separate calls and must agree; for the year
        // both give sales of 7500 and a profit of 1440.
        const auto buckets = await(repo.salesTrend(p, now));
        const PeriodSummary s = await(repo.periodSummaryForTrend(p, now));
        EXPECT_EQ(sumSales(buckets), s.netSalesCents) << int(p);
        EXPECT_EQ(sumProfit(buckets), s.profitCents) << int(p);
    }
}

TEST_P(ReportRepoTest, TrendRangesStartOnMondayAndTheFirst) {
    struct Case {
        TrendPeriod period;
        QDate day, from, to;
    };
    // `to` is the first day after the period. A Sunday belongs to the week that began six days
    // earlier, so 10 March gives 4 to 11 March. 3 November is the Sunday on which New York moves
    // its clocks back, and December must end in the next year.
    for (const Case& c : {Case{TrendPeriod::week, QDate(2024, 3, 4), QDate(2024, 3, 4), QDate(2024, 3, 11)},
                          Case{TrendPeriod::week, QDate(2024, 3, 10), QDate(2024, 3, 4), QDate(2024, 3, 11)},
                          Case{TrendPeriod::week, QDate(2024, 11, 3), QDate(2024, 10, 28), QDate(2024, 11, 4)},
                          Case{TrendPeriod::month, QDate(2024, 12, 31), QDate(2024, 12, 1), QDate(2025, 1, 1)},
                          Case{TrendPeriod::year, QDate(2024, 7, 9), QDate(2024, 1, 1), QDate(2025, 1, 1)}}) {
        // One second past midnight, so a zone mistake that shifts the time back even slightly
        // would land on the previous day.
        const auto r = ReportRepo::rangeFor(c.period, at(c.day, 0, 0, 1));
        EXPECT_EQ(r.from, at(c.from, 0)) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(r.to, at(c.to, 0)) << c.day.toString(Qt::ISODate).toStdString();
    }
}

TEST_P(ReportRepoTest, SinhalaLabelsUseTheSamePatterns) {
    // The language given wins over ICU's process-wide default.
    IcuLocale english("en");
    const auto week = await(repo.salesTrend(TrendPeriod::week, now, QStringLiteral("si")));
    const auto year = await(repo.salesTrend(TrendPeriod::year, now, QStringLiteral("si")));
    // ICU's own Sinhala names: weekdays count from Sunday (1), months from January (0).
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale("si"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    int32_t n = 0;
    const icu::UnicodeString* weekdays = symbols.getWeekdays(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
    // The length is passed along because ICU's buffer need not end in a zero.
    auto q = [](const icu::UnicodeString& u) { return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length()); };
    ASSERT_EQ(week.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        // Index 0 gives 2, Monday in ICU's count, and index 6 gives 7 % 7 + 1 = 1, Sunday.
        const int weekday = int(i + 1) % 7 + 1;  // Monday first
        EXPECT_EQ(week[i].label, q(weekdays[weekday]));
        // Requires a letter from the Sinhala Unicode block. If ICU had no Sinhala data and fell
        // back to other names, both sides of the comparison above would still be equal.
        EXPECT_TRUE(std::any_of(week[i].label.begin(), week[i].label.end(),
                                [](QChar c) { return c.unicode() >= 0x0D80 && c.unicode() <= 0x0DFF; }))
            << week[i].label.toStdString();
    }
    const icu::UnicodeString* months = symbols.getShortMonths(n);
    ASSERT_EQ(year.size(), 12u);
    for (size_t m = 0; m < 12; ++m) EXPECT_EQ(year[m].label, q(months[m]));
    // Guards the month names against the same fallback.
    EXPECT_NE(year[0].label, QStringLiteral("Jan"));
}

VK_ZONED_SUITE(ReportRepoTest);
