#include "features/today/today_charts.h"
#include "features/today/today_dashboard.h"
#include "features/today/today_widgets.h"
#include "kolv_ui/kolv_chart.h"

#include <gtest/gtest.h>

namespace varnoke {
namespace {

TEST(TodayFigures, HourLabelsAndCompactMoney) {
    struct Hour {
        int hour;
        bool shortForm;
        const char* label;
    };
    for (const Hour& c : {Hour{0, false, "12 am"}, Hour{8, false, "8 am"}, Hour{11, false, "11 am"}, Hour{12, false, "12 pm"},
                          Hour{13, true, "1pm"}, Hour{23, false, "11 pm"}, Hour{0, true, "12am"}})
        EXPECT_EQ(hourLabel(c.hour, c.shortForm), QString::fromUtf8(c.label)) << c.hour;
    struct Amount {
        qint64 cents;
        const char* text;
    };
    for (const Amount& c : {Amount{99900, "Rs 999"}, Amount{150000, "Rs 1.5k"}, Amount{-200000, "Rs -2.0k"},
                            Amount{0, "Rs 0"}, Amount{50, "Rs 1"}, Amount{-50, "Rs -1"}, Amount{49, "Rs 0"},
                            // Halves away from zero in whole numbers: 1,250.00 is 1.25k, shown 1.3k.
                            Amount{125000, "Rs 1.3k"}, Amount{-125000, "Rs -1.3k"}, Amount{124999, "Rs 1.2k"},
                            Amount{123456789, "Rs 1234.6k"}})
        EXPECT_EQ(compactMoney(c.cents, QStringLiteral("Rs")), QString::fromUtf8(c.text)) << c.cents;
}

TEST(TodayFigures, GridStepsAndAxes) {
    struct Step {
        double x;
        double trend;  // x / 5
        double hour;   // x / 4
    };
    for (const Step& c : {Step{1000, 200, 400}, Step{1234, 400, 400}, Step{100, 20, 40}, Step{0, 10, 10}, Step{-5, 10, 10},
                          // r exactly a power of ten: q stays 1, not 10.
                          Step{5000, 1000, 2000}, Step{4000, 1000, 1000}, Step{0.5, 0.1, 0.2}, Step{3, 1, 1}})
    {
        EXPECT_DOUBLE_EQ(niceAxisStep(c.x), c.trend) << c.x;
        EXPECT_DOUBLE_EQ(hourNiceStep(c.x), c.hour) << c.x;
    }
    EXPECT_EQ(kolvAxisFor(1000, 0, 200), (KolvAxis{0, 1000, 200}));
    EXPECT_EQ(kolvAxisFor(1234, 0, 400), (KolvAxis{0, 1600, 400}));
    EXPECT_EQ(kolvAxisFor(100, 0, 40), (KolvAxis{0, 120, 40}));
    // Refunds below 0 extend the axis by whole steps; nothing above 0 still gives one step up.
    EXPECT_EQ(kolvAxisFor(0, -30, 10), (KolvAxis{-30, 10, 10}));
    EXPECT_EQ(kolvAxisFor(50, -31, 20), (KolvAxis{-40, 60, 20}));
}

TEST(TodayFigures, VisibleHoursBusiestAndBars) {
    auto day = [](std::vector<std::pair<int, qint64>> sales) {
        std::vector<HourBucket> h(24);
        for (int i = 0; i < 24; ++i) h[size_t(i)].hour = i;
        for (auto [hour, cents] : sales) {
            h[size_t(hour)].totalCents += cents;
            if (cents > 0) h[size_t(hour)].billCount += 1;
        }
        return h;
    };
    EXPECT_EQ(visibleHours(day({{10, 500}, {11, 900}})), (HourSpan{8, 20}));
    EXPECT_EQ(visibleHours(day({{10, 500}, {11, 900}})).count(), 13);
    EXPECT_EQ(visibleHours(day({{6, 500}, {22, 100}})), (HourSpan{6, 22}));
    EXPECT_EQ(visibleHours(day({{6, 500}, {22, 100}})).count(), 17);
    // Only a refund in an hour: it is active.
    EXPECT_EQ(visibleHours(day({{5, -300}})), (HourSpan{5, 20}));
    EXPECT_EQ(busiestHour(day({{9, 700}, {14, 700}, {12, 300}})), 9);
    EXPECT_EQ(busiestHour(day({{9, -700}})), 9);
    EXPECT_EQ(busiestHour(day({})), -1);
    EXPECT_DOUBLE_EQ(hourBarWidth(48 + 13 * 40, 13), 24);     // held at 24
    EXPECT_DOUBLE_EQ(hourBarWidth(48 + 13 * 20, 13), 12);
    EXPECT_DOUBLE_EQ(hourBarWidth(48 + 13 * 4, 13), 4);       // held at 4
    EXPECT_TRUE(hourLabelShown(1, 34));
    EXPECT_FALSE(hourLabelShown(1, 33.9));
    EXPECT_TRUE(hourLabelShown(0, 10));
    EXPECT_TRUE(hourLabelShown(2, 10));
    for (auto [n, l] : {std::pair{7, 1}, {31, 3}, {30, 3}, {28, 3}, {12, 1}, {13, 2}, {1, 1}, {0, 1}})
        EXPECT_EQ(trendLabelInterval(n), l) << n;
}

TEST(TodayFigures, MoneyInSharesAddUpToAHundred) {
    struct Case {
        qint64 cash, card, bank;
        MoneyShares shares;
    };
    for (const Case& c : {Case{6000, 4000, 0, {60, 40, 0}}, Case{1, 1, 1, {33, 34, 33}},
                          // Two halves rounded up with no card money: the card share stays 0 and
                          // the excess comes off the larger share, either way round.
                          Case{1000, 0, 199000, {1, 0, 99}}, Case{199000, 0, 1000, {99, 0, 1}},
                          Case{0, 0, 500, {0, 0, 100}}, Case{500, 0, 0, {100, 0, 0}}, Case{0, 0, 0, {0, 0, 0}},
                          // Card refunds can take the card share below 0; that is true and stays.
                          Case{6000, -1000, 5000, {60, -10, 50}}})
        EXPECT_EQ(moneyInShares(c.cash, c.card, c.bank), c.shares) << c.cash << " " << c.card << " " << c.bank;
    EXPECT_EQ(roundHalfAway(5, 10), 1);
    EXPECT_EQ(roundHalfAway(-5, 10), -1);
    EXPECT_EQ(roundHalfAway(4, 10), 0);
    EXPECT_EQ(roundHalfAway(115000, 2), 57500);
}

} // namespace
} // namespace varnoke
