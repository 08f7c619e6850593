/*
 * Drives the Today tab and the owed list inside the whole app and compares what is visible with
 * sums worked out from known bills. Each test builds a TodayApp at a fixed time, fills the shop in
 * cents, presses the real controls and waits for the figures, which arrive after the page itself.
 * The tab has no live query behind its day figures: a new sale shows after F5, a pull or a return
 * to the tab, and several tests depend on that. TodayApp finds widgets by object name among those
 * shown, so a null result can itself be the thing expected.
 */
#include "today_fixture.h"

#include "features/record_pages.h"
#include "features/settings/settings_screen.h"
#include "l10n/strings.h"
#include "widgets/shared_controls.h"
#include "features/today/owed_list_screen.h"
#include "features/today/today_charts.h"
#include "features/today/today_dashboard.h"
#include "kolv_ui/kolv_chart.h"
#include "kolv_ui/kolv_choice.h"
#include "l10n/date_format.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace varnoke {
namespace {

using test::TodayApp;
using test::waitUntil;
using test::BillSpec;
using test::LineSpec;

// Wednesday 13 March 2024, 15:00 local.
const QDate kToday(2024, 3, 13);
// With no zone given the time is local, the same as the one TodayApp's clock hands out, so hours
// in the bills and on the chart agree.
QDateTime at(const QDate& d, int h, int m = 0) { return QDateTime(d, QTime(h, m)); }

// A failed ASSERT leaves only this helper, not the test: a missing widget is reported and the
// click skipped, and the caller runs on. ASSERT also needs a void function, so there is no result
// to test.
void press(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

QPushButton* button(TodayApp& app, const QString& name) { return app.find<QPushButton>(name); }

// Known sums: yesterday 1,000.00 before three o'clock (and 500.00 after), today two bills of
// 1,150.00 together; a past day of cash 10.00 and bank 1,990.00; a day of custom items only.
void knownSums(TodayApp& app) {
    app.sql([&](Executor& ex) {
        const qint64 tea = test::addProduct(ex, QStringLiteral("Tea"), 700);
        const qint64 bag = test::addProduct(ex, QStringLiteral("Bag"), 225);
        auto bill = [&](const BillSpec& b, const std::vector<LineSpec>& lines) {
            const qint64 id = test::addBill(ex, app.owner, b);
            for (const auto& l : lines) test::addLine(ex, id, l);
        };
        // The fourth value of a line is its cost and the last its product: 1,000.00 sold at a cost
        // of 800.00 leaves 200.00 profit.
        bill({.at = at(kToday.addDays(-1), 10), .total = 100000}, {{QStringLiteral("Tea"), 1, 100000, 80000, tea}});
        bill({.at = at(kToday.addDays(-1), 16), .total = 50000}, {{QStringLiteral("Tea"), 1, 50000, 10000, tea}});
        bill({.at = at(kToday, 9), .total = 70000}, {{QStringLiteral("Tea"), 1, 70000, 40000, tea}});
        // The bags carry no cost, so they add 450.00 to sales and nothing to profit, and are the
        // two items the profit tile's footnote counts.
        bill({.at = at(kToday, 11), .total = 45000, .method = QStringLiteral("card")},
             {{QStringLiteral("Bag"), 1, 22500, std::nullopt, bag}, {QStringLiteral("Bag"), 1, 22500, std::nullopt, bag}});
        bill({.at = at(kToday.addDays(-2), 10), .total = 1000}, {});
        bill({.at = at(kToday.addDays(-2), 11), .total = 199000, .method = QStringLiteral("bank")}, {});
        bill({.at = at(kToday.addDays(-4), 12), .total = 5000}, {{QStringLiteral("Repair"), 1, 5000}});
    });
}

// The clock stands at 15:00, so yesterday counts only up to then: 1,150.00 against 1,000.00 is up
// 15%, while its whole 1,500.00 would have given a fall.
TEST(TodayScreen, HeroAndTilesShowTheDayAgainstTheDayBefore) {
    TodayApp app(at(kToday, 15), knownSums);
    EXPECT_EQ(app.text("todayTitle"), "Today");
    EXPECT_FALSE(button(app, "todayNextDay")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return app.figure("dashboardHero") == "Rs 1,150.00"; }));
    EXPECT_EQ(app.text("deltaText", app.place("dashboardHero")), "up 15% on yesterday at this time");
    EXPECT_EQ(app.text("heroDetail"), "2 bills · average Rs 575.00");
    // Profit is 700.00 less 400.00; the bags' 450.00 is left out, as their cost is unknown.
    EXPECT_EQ(app.figure("profitTile"), "Rs 300.00");
    // Yesterday's profit up to now was 200.00.
    EXPECT_EQ(app.text("deltaText", app.place("profitTile")), "up 50% on yesterday");
    EXPECT_EQ(app.text("tileFootnote", app.place("profitTile")), "2 items have no cost price");
    EXPECT_EQ(app.figure("moneyInTile"), "Rs 1,150.00");
    // 700.00 of 1,150.00 is 60.9% and 450.00 is 39.1%; Bank is not named on a day without bank
    // money.
    EXPECT_EQ(app.text("tileFootnote", app.place("moneyInTile")), "Cash 61% · Card 39%");
    // What is owed is read apart from the day's figures, and may come after them.
    EXPECT_TRUE(waitUntil([&] { return app.figure("owedTile") == "Rs 0.00"; }));
    EXPECT_EQ(app.text("tileFootnote", app.place("owedTile")), "Nobody owes you anything");
    auto* owed = app.in<TodayTile>("owedTile");
    ASSERT_TRUE(owed);
    EXPECT_FALSE(owed->tappable());

    // Two days back: no card money and two halves rounded up; the shares still add up to 100.
    press(button(app, "todayPreviousDay"));
    press(button(app, "todayPreviousDay"));
    // The title and date change within the press and are read at once; the figures of the new day
    // come from the database and need the wait below.
    EXPECT_EQ(app.text("todayTitle"), "Monday, 11 Mar");
    EXPECT_EQ(app.text("todayDayLabel"), "11 March 2024");
    ASSERT_TRUE(waitUntil([&] { return app.figure("moneyInTile") == "Rs 2,000.00"; }));
    // 0.5% and 99.5% round to 1 and 100, one too many; the larger share gives it up, hence 99.
    EXPECT_EQ(app.text("tileFootnote", app.place("moneyInTile")), "Cash 1% · Card 0% · Bank 99%");
    EXPECT_EQ(app.text("heroTitle"), "Sales that day");
    EXPECT_EQ(app.text("deltaText", app.place("dashboardHero")), "<none>");  // nothing the day before
    // A day of custom items alone has no profit figure.
    press(button(app, "todayPreviousDay"));
    press(button(app, "todayPreviousDay"));
    ASSERT_TRUE(waitUntil([&] { return app.figure("profitTile") == "—"; }));
    EXPECT_EQ(app.text("deltaText", app.place("profitTile")), "<none>");
    EXPECT_EQ(app.text("tileFootnote", app.place("profitTile")), "<none>");
    EXPECT_EQ(app.text("heroDetail"), "1 bill · average Rs 50.00");
}

// A page pushed by the tab: the registered one when its family has landed, else a marked stand-in
// of the test's own.
QString lastProductsFlag;
void registerTestPages() {
    if (!RecordPages::hasCustomerPage())
        RecordPages::setCustomerPage([](qint64 id) {
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("testCustomerPage-%1").arg(id));
            return w;
        });
    if (!RecordPages::hasProductsPage())
        RecordPages::setProductsPage([](bool startFiltered) {
            lastProductsFlag = startFiltered ? QStringLiteral("filtered") : QStringLiteral("all");
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("testProductsPage"));
            return w;
        });
}

// The bill of 1,200.00 with 200.00 paid at the till leaves 1,000.00 owed, due two days before the
// clock's date and so overdue in full. Paying it shows the difference between the two pages: the
// owed list follows the database, Today keeps its figure until it is refreshed.
TEST(TodayScreen, OwedTileOpensTheListAndTodayKeepsItsFiguresUntilARefresh) {
    registerTestPages();
    qint64 nimal = 0, billId = 0;
    TodayApp app(at(kToday, 15), [&](TodayApp& a) {
        a.sql([&](Executor& ex) {
            nimal = test::addCustomer(ex, QStringLiteral("Nimal"), QStringLiteral("+94771234567"));
            test::addCustomer(ex, QStringLiteral("Sunil"), QStringLiteral("+94712223333"));
            billId = test::addBill(ex, a.owner, {.at = at(kToday.addDays(-5), 10), .total = 120000, .tillPaid = 20000,
                                                 .pending = true, .customerId = nimal, .due = at(kToday.addDays(-2), 0)});
        });
    });
    ASSERT_TRUE(waitUntil([&] { return app.figure("owedTile") == "Rs 1,000.00"; }));
    // The amount is written with a no-break space, which an ordinary space in the expected text
    // would not match.
    EXPECT_EQ(app.text("tileFootnote", app.place("owedTile")), QString::fromUtf8("1 customer · Rs\u00a01,000.00 overdue"));
    auto* tile = app.in<TodayTile>("owedTile");
    ASSERT_TRUE(tile->tappable());
    const int depth = app.pages()->depth();
    press(tile);
    ASSERT_TRUE(waitUntil([&] { return app.find<OwedListScreen>() != nullptr; }));
    auto* owed = app.find<OwedListScreen>();
    EXPECT_EQ(app.pages()->depth(), depth + 1);
    // The page is up before its rows; without the wait the index below could be invalid.
    ASSERT_TRUE(waitUntil([&] { return owed->model()->rowCount() == 1; }));
    const QModelIndex row = owed->model()->index(0);
    EXPECT_EQ(row.data(OwedListModel::nameRole).toString(), "Nimal");
    EXPECT_TRUE(row.data(OwedListModel::overdueRole).toBool());
    // The row opens the customer's page.
    QTest::mouseClick(owed->list()->viewport(), Qt::LeftButton, {}, owed->list()->visualRect(row).center());
    ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == depth + 2; }));
    // The whole debt is paid there; the list follows at once, Today only after a refresh.
    test::await(app.scope().read(saleRepoProvider)->recordPayment(std::nullopt, nimal, QStringLiteral("cash"), {billId}, app.owner));
    app.pages()->pop();
    ASSERT_TRUE(app.waitText("owedMessage", "Nobody owes you money right now."));
    press(app.find<QPushButton>("owedBack"));
    ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == depth; }));
    // Gives an unwanted live update time to appear; without the pause the unchanged figure would
    // prove little.
    test::pump(100);
    EXPECT_EQ(app.figure("owedTile"), "Rs 1,000.00");
    QTest::keyClick(app.screen(), Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return app.figure("owedTile") == "Rs 0.00"; }));
    EXPECT_EQ(app.text("tileFootnote", app.place("owedTile")), "Nobody owes you anything");
    EXPECT_FALSE(app.in<TodayTile>("owedTile")->tappable());
}

// Stock runs from -1 to 5 against a low mark of 5, so all seven count as low, the last exactly at
// the mark. Five rows are shown, leaving "and 2 more"; Plenty with 50 and the product whose stock
// is not tracked stay out.
TEST(TodayScreen, SevenLowProductsGiveFiveRowsAndSeeAllOpensTheFilteredList) {
    registerTestPages();
    TodayApp app(at(kToday, 15), [](TodayApp& a) {
        a.sql([](Executor& ex) {
            for (int i = 0; i < 7; ++i) test::addProduct(ex, QStringLiteral("Item %1").arg(i), 100, true, i - 1, 5);
            test::addProduct(ex, QStringLiteral("Plenty"), 100, true, 50, 5);
            test::addProduct(ex, QStringLiteral("Untracked"), 100, false, 0, 5);
        });
    });
    QWidget* card = app.place("runningLowCard");
    ASSERT_TRUE(app.waitText("runningLowMore", "and 2 more", card));
    QStringList names, values;
    for (QWidget* row : card->findChildren<QWidget*>("barRow")) {
        if (!row->isVisible()) continue;
        names << row->findChild<QLabel*>("barName")->property("fullText").toString();
        values << row->findChild<QLabel*>("barValue")->text();
    }
    EXPECT_EQ(names, (QStringList{"Item 0", "Item 1", "Item 2", "Item 3", "Item 4"}));
    EXPECT_EQ(values, (QStringList{"Sold out", "Sold out", "1 left", "2 left", "3 left"}));
    const int depth = app.pages()->depth();
    lastProductsFlag.clear();
    press(app.find<QPushButton>("runningLowSeeAll"));
    ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == depth + 1; }));
    if (app.pages()->top()->objectName() == "testProductsPage") {
        EXPECT_EQ(lastProductsFlag, "filtered");
    }
}

// Each block builds an app of its own, gone before the next one starts. The labels are compared
// without waiting, since the date moves within the key press or click.
TEST(TodayScreen, DayPickerSteppsByCalendarDates) {
    // Back across a leap day.
    {
        TodayApp app(at(QDate(2024, 3, 1), 9));
        press(button(app, "todayPreviousDay"));
        EXPECT_EQ(app.text("todayTitle"), "Thursday, 29 Feb");
        EXPECT_EQ(app.text("todayDayLabel"), "29 February 2024");
        EXPECT_TRUE(button(app, "todayNextDay")->isEnabled());
    }
    // Forward across a year end up to today, never past it.
    {
        TodayApp app(at(QDate(2024, 1, 1), 9));
        press(button(app, "todayPreviousDay"));
        EXPECT_EQ(app.text("todayDayLabel"), "31 December 2023");
        press(button(app, "todayNextDay"));
        EXPECT_EQ(app.text("todayTitle"), "Today");
        EXPECT_EQ(app.text("todayDayLabel"), "1 January 2024");
        EXPECT_FALSE(button(app, "todayNextDay")->isEnabled());
    }
    // Left open across midnight: a Today nobody moved from follows the calendar to the new day.
    {
        // One minute before midnight; the clock is then put two minutes on, and the key press
        // makes the tab look at it again.
        TodayApp app(at(QDate(2024, 3, 1), 23, 59));
        EXPECT_EQ(app.text("todayTitle"), "Today");
        *app.now = at(QDate(2024, 3, 2), 0, 1);
        QTest::keyClick(app.screen(), Qt::Key_F5);
        EXPECT_EQ(app.text("todayTitle"), "Today");
        EXPECT_EQ(app.text("todayDayLabel"), "2 March 2024");
        EXPECT_FALSE(button(app, "todayNextDay")->isEnabled());
    }
}

// Leaves the tab on 9 March with the hour table and the month chosen, adds 25.00 to that day's
// 50.00 and comes back. The choices must be as they were, while the hero reads 75.00, the sum read
// anew.
TEST(TodayScreen, ChoicesSurviveLeavingTheTabAndFiguresAreReadAgain) {
    TodayApp app(at(kToday, 15), knownSums);
    for (int i = 0; i < 4; ++i) press(button(app, "todayPreviousDay"));
    ASSERT_TRUE(waitUntil([&] { return app.find<QPushButton>("hourToggle") != nullptr; }));  // the 9th has sales
    press(app.find<QPushButton>("hourToggle"));
    ASSERT_TRUE(waitUntil([&] { return app.find<QTableWidget>("hourTable") != nullptr; }));
    press(app.find<QPushButton>("trendPeriod-1"));
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>("trendChart") || app.find<QWidget>("trendTable"); }));
    // Another sale on the shown day while the tab is away.
    app.scope().set(shellTabProvider, 1);
    ASSERT_TRUE(waitUntil([&] { return app.screen() == nullptr; }));
    app.sql([&](Executor& ex) { test::addBill(ex, app.owner, {.at = at(kToday.addDays(-4), 13), .total = 2500}); });
    app.scope().set(shellTabProvider, 0);
    ASSERT_TRUE(waitUntil([&] { return app.screen() != nullptr && app.text("todayDayLabel") != "<none>"; }));
    EXPECT_EQ(app.text("todayDayLabel"), "9 March 2024");
    ASSERT_TRUE(waitUntil([&] { return app.figure("dashboardHero") == "Rs 75.00"; }));
    EXPECT_TRUE(waitUntil([&] { return app.find<QTableWidget>("hourTable") != nullptr; }));
    EXPECT_EQ(app.find<KolvChoiceChips>("trendPeriod")->currentIndex(), 1);
}

// Bills at 10:05 and 11:50 fall in hours 10 and 11, inside the least span drawn, 8 to 20, hence 13
// bars. The bill of 0 at 11:55 adds nothing to the sum but counts as a bill, so the hour reads 2
// bills.
TEST(TodayScreen, HourChartSpansTheDayAndNamesTheBusiestHour) {
    TodayApp app(at(kToday, 23), [](TodayApp& a) {
        a.sql([&](Executor& ex) {
            test::addBill(ex, a.owner, {.at = at(kToday, 10, 5), .total = 40000});
            test::addBill(ex, a.owner, {.at = at(kToday, 11, 50), .total = 123400});
            test::addBill(ex, a.owner, {.at = at(kToday, 11, 55), .total = 0});
        });
    });
    ASSERT_TRUE(waitUntil([&] { return app.find<KolvChart>("hourChart") != nullptr; }));
    auto* chart = app.find<KolvChart>("hourChart");
    EXPECT_EQ(chart->count(), 13);
    // The axis is in rupees: 1,234 over 4 is 308.5, raised to a step of 400, and four steps reach
    // 1,600.
    EXPECT_EQ(chart->axis(), (KolvAxis{0, 1600, 400}));
    EXPECT_EQ(app.text("panelSubtitle", app.place("salesByHourCard")), "Busiest: 11 am · Rs 1,234.00");
    EXPECT_EQ(chart->accessibleName(), "Sales by hour. Busiest hour 11 am.");
    test::pump(300);  // the bars grow in
    chart->hoverAt(chart->barRect(3).center());
    EXPECT_EQ(chart->tooltip(), "11 am\nRs 1,234.00 · 2 bills");
    chart->hoverAt(chart->barRect(2).center() + QPointF(0, -1));
    EXPECT_EQ(chart->tooltip(), "10 am\nRs 400.00 · 1 bill");
    // A narrow chart labels every second hour from the first.
    chart->setFixedWidth(48 + 13 * 30);
    // Each hour gets 30 pixels here, under the 34 that a label for each hour needs.
    EXPECT_EQ(chart->shownBottomLabels(), (QStringList{"8am", "10am", "12pm", "2pm", "4pm", "6pm", "8pm"}));
    press(app.find<QPushButton>("hourToggle"));
    ASSERT_TRUE(waitUntil([&] { return app.find<QTableWidget>("hourTable") != nullptr; }));
    auto* table = app.find<QTableWidget>("hourTable");
    // The table lists only the hours with bills: row 0 is 10 am and row 1 is 11 am, with the bill
    // count and the sum in the next columns.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 0)->text(), "11 am");
    EXPECT_EQ(table->item(1, 1)->text(), "2");
    EXPECT_EQ(table->item(1, 2)->text(), "Rs 1,234.00");
    EXPECT_TRUE(table->item(1, 2)->textAlignment() & Qt::AlignRight);
    EXPECT_EQ(app.find<QPushButton>("hourToggle")->text(), "Show as chart");
    // A past day without sales.
    press(button(app, "todayPreviousDay"));
    ASSERT_TRUE(app.waitText("hourEmpty", "No sales on this day."));
    EXPECT_EQ(app.find<QPushButton>("hourToggle"), nullptr);
}

// Every left-axis label fits the column it is drawn in, up to sales of Rs 99,999,999, on the
// hour chart and the trend, in both languages.
void expectAxisLabelsFit(KolvChart* chart, double plotLeft, const std::string& name) {
    ASSERT_TRUE(chart) << name;
    // Measured with the chart's own axis font on the chart's device, so the widths are those the
    // labels are drawn with. An ASSERT here ends this helper only, and the caller goes on to its
    // next chart.
    const QFontMetricsF metrics(KolvChart::axisFont(), chart);
    const auto labels = chart->leftAxisLabels();
    // An empty list would let the loop pass without checking anything.
    ASSERT_FALSE(labels.empty()) << name;
    for (const auto& label : labels) {
        EXPECT_LE(metrics.horizontalAdvance(label.text), label.rect.width()) << name << ": " << label.text.toStdString();
        EXPECT_GE(label.rect.left(), 0) << name;
        EXPECT_LT(label.rect.right(), plotLeft) << name;
    }
}

// Bills are in cents and the axis in rupees: 9999999900 is Rs 99,999,999.00, so the wait asks for
// a top of at least 99999999. Going back a day brings a smaller sum and so another set of labels
// to measure.
TEST(TodayScreen, ChartAxesMakeRoomForTheirWidestLabels) {
    for (const char* language : {"en", "si"}) {
        // Today's busiest hour Rs 99,999,999.00; the two days before Rs 16,000,000.00 and Rs 800,000.00.
        TodayApp app(at(kToday, 15), [language](TodayApp& a) {
            a.sql([&](Executor& ex) {
                test::addBill(ex, a.owner, {.at = at(kToday, 10), .total = 9999999900});
                test::addBill(ex, a.owner, {.at = at(kToday.addDays(-1), 10), .total = 1600000000});
                test::addBill(ex, a.owner, {.at = at(kToday.addDays(-2), 10), .total = 80000000});
            });
            // The language is saved while the shop is filled, before the login; the wait below
            // makes sure the screen has taken it up before any label is measured.
            test::await(SettingsRepo(*a.db()).setAppLanguage(QString::fromUtf8(language)));
        });
        const bool sinhala = std::string(language) == "si";
        ASSERT_TRUE(waitUntil([&] { return app.screen() && S::of(app.screen()).isSinhala() == sinhala; })) << language;
        for (int day = 0; day < 3; ++day) {
            const std::string name = std::string(language) + " hours, day -" + std::to_string(day);
            if (day > 0) press(button(app, "todayPreviousDay"));
            ASSERT_TRUE(waitUntil([&] {
                auto* chart = app.find<KolvChart>("hourChart");
                return chart && chart->axis().top >= (day == 0 ? 99999999 : day == 1 ? 16000000 : 800000);
            })) << name;
            auto* chart = app.find<KolvChart>("hourChart");
            expectAxisLabelsFit(chart, chart->barRect(0).left(), name);
        }
        // The week has 7 points and the year 12; waiting for the count makes sure the chart is
        // that of the period just chosen.
        for (int period : {0, 2}) {
            const std::string name = std::string(language) + " trend " + std::to_string(period);
            press(app.find<QPushButton>(QStringLiteral("trendPeriod-%1").arg(period)));
            ASSERT_TRUE(waitUntil([&] {
                auto* chart = app.find<KolvChart>("trendChart");
                return chart && chart->count() == (period == 0 ? 7 : 12);
            })) << name;
            auto* chart = app.find<KolvChart>("trendChart");
            expectAxisLabelsFit(chart, chart->pointAt(0, 0).x() - 4.5, name);
        }
    }
}

TEST(TodayScreen, OneFailingCardLeavesTheOthersShown) {
    TodayApp app(at(kToday, 15), [](TodayApp& a) {
        // The sums go in first, as adding products needs the table under its old name.
        knownSums(a);
        // The products table is gone behind the program's back: the stock and top-seller reads fail.
        a.sql([](Executor& ex) { ex.execute(QStringLiteral("ALTER TABLE products RENAME TO products_gone")); });
    });
    ASSERT_TRUE(waitUntil([&] { return app.figure("dashboardHero") == "Rs 1,150.00"; }));
    ASSERT_TRUE(waitUntil([&] { return app.text("todayFailure", app.place("runningLowCard")).startsWith("Could not load this: "); }));
    EXPECT_TRUE(app.text("todayFailure", app.place("topSellersCard")).startsWith("Could not load this: "));
    EXPECT_EQ(app.text("panelTitle", app.place("runningLowCard")), "Running low");
    EXPECT_EQ(app.figure("moneyInTile"), "Rs 1,150.00");
    EXPECT_TRUE(waitUntil([&] { return app.find<KolvChart>("hourChart") != nullptr; }));
}

// A bill made while the tab is away shows when the tab comes back, however quickly: the figures
// the page that was left still held are not taken over (their release waits for the event loop,
// which does not run between leaving and coming back here).
TEST(TodayScreen, AQuickReturnToTheTabShowsWhatWasWrittenMeanwhile) {
    TodayApp app(at(kToday, 15), knownSums);
    ASSERT_TRUE(waitUntil([&] { return app.figure("dashboardHero") == "Rs 1,150.00"; }));
    ASSERT_TRUE(waitUntil([&] { return app.figure("moneyInTile") == "Rs 1,150.00"; }));
    app.sql([&](Executor& ex) { test::addBill(ex, app.owner, {.at = at(kToday, 14), .total = 10000}); });
    EXPECT_EQ(app.figure("dashboardHero"), "Rs 1,150.00");  // no live query behind it
    app.scope().set(shellTabProvider, 1);
    // Checked without a wait: waitUntil could run the event loop and release the old page's
    // figures, and the case this test is about would not occur.
    ASSERT_EQ(app.screen(), nullptr);
    app.scope().set(shellTabProvider, 0);
    ASSERT_NE(app.screen(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return app.figure("dashboardHero") == "Rs 1,250.00"; })) << app.figure("dashboardHero").toStdString();
    EXPECT_TRUE(waitUntil([&] { return app.figure("moneyInTile") == "Rs 1,250.00"; })) << app.figure("moneyInTile").toStdString();
}

TEST(TodayScreen, ARefreshKeepsTheShownFiguresUntilTheFreshOnesArrive) {
    TodayApp app(at(kToday, 15), knownSums);
    ASSERT_TRUE(waitUntil([&] { return app.figure("dashboardHero") == "Rs 1,150.00"; }));
    app.sql([&](Executor& ex) { test::addBill(ex, app.owner, {.at = at(kToday, 14), .total = 10000}); });
    test::pump(50);
    EXPECT_EQ(app.figure("dashboardHero"), "Rs 1,150.00");  // no live query behind it
    // Pull the page down past its top.
    QWidget* viewport = app.find<QScrollArea>("todayScroll")->viewport();
    // Starts 40 pixels below the top edge, in the middle, and drags down 240 in steps of 12; the
    // short waits let the page handle the pull as it grows.
    const QPoint start(viewport->width() / 2, 40);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    for (int y = 0; y <= 240; y += 12) {
        // A move event names no button as its cause but lists the left one as held, which is how
        // Qt tells a drag from a hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, y)), viewport->mapToGlobal(QPointF(start + QPoint(0, y))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::qWait(15);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, 240));
    ASSERT_TRUE(waitUntil([&] { return app.screen()->pullIndicatorShown(); }, 3000));
    // The hero never went back to a spinner.
    EXPECT_EQ(app.place("dashboardHero")->findChild<QWidget*>("todayLoading"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return app.figure("dashboardHero") == "Rs 1,250.00"; }));
}

// Wednesday with the week: seven labels, lines up to today; the month and year views; the
// payment shares.
TEST(TodayScreen, TrendCardsCoverTheCurrentPeriod) {
    TodayApp app(at(kToday, 15), [](TodayApp& a) {
        knownSums(a);
        a.sql([&](Executor& ex) {
            // A refund outweighing the 1st's sales, and a January sale.
            const qint64 jan = test::addBill(ex, a.owner, {.at = at(QDate(2024, 1, 20), 10), .total = 30000});
            // The 80.00 is refunded on 1 March for a January bill. It counts on the day it is paid
            // back, so 1 March goes to -80.00 while January keeps its 300.00.
            test::addRefund(ex, jan, a.owner, 8000, QStringLiteral("cash"), at(QDate(2024, 3, 1), 10), {});
        });
    });
    ASSERT_TRUE(waitUntil([&] { return app.find<KolvChart>("trendChart") != nullptr; }));
    auto* chart = app.find<KolvChart>("trendChart");
    EXPECT_EQ(chart->count(), 7);
    EXPECT_EQ(chart->shownBottomLabels(), (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    test::pump(300);
    // The chart shown now: a refresh may have put a new one in the place of the first, and until its
    // layout has run it has a widget's first small size, where the two lines' points touch.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    chart = app.find<KolvChart>("trendChart");
    ASSERT_NE(chart, nullptr);
    // Wednesday carries a point; Thursday, in the future, none.
    chart->hoverAt(chart->pointAt(0, 2));
    // Series 0 is sales, and index 2 the third day of a week that starts on Monday.
    EXPECT_EQ(chart->tooltip(), "Wed\nSales Rs 1,150.00");
    chart->hoverAt(chart->pointAt(0, 3));
    // Days after the clock's date have no point, so hovering there gives no tooltip.
    EXPECT_EQ(chart->tooltip(), "");
    // Monday's 2,000.00, Tuesday's 1,500.00 and Wednesday's 1,150.00 make 4,650.00; the bill of
    // the 9th belongs to the week before. Profit is Tuesday's 200.00 and 400.00 with Wednesday's
    // 300.00.
    EXPECT_EQ(app.text("trendTotals"), "This week: Sales Rs 4,650.00 · Profit Rs 900.00");
    // Cash, card, bank (there is bank money) and pay later, each with its share.
    QStringList shares;
    for (QLabel* l : app.place("howCustomersPaidCard")->findChildren<QLabel*>("paymentValue"))
        if (l->isVisible()) shares << l->text();
    // Cash is 10.00 + 1,500.00 + 700.00 = 2,210.00, or 47.5% of 4,650.00. Each share is rounded on
    // its own here, so 48, 10 and 43 make 101, unlike the money-in tile, which holds its shares to
    // 100.
    EXPECT_EQ(shares, (QStringList{"Rs 2,210.00 · 48%", "Rs 450.00 · 10%", "Rs 1,990.00 · 43%", "Rs 0.00 · 0%"}));

    press(app.find<QPushButton>("trendPeriod-1"));
    ASSERT_TRUE(waitUntil([&] { return app.find<KolvChart>("trendChart") && app.find<KolvChart>("trendChart")->count() == 31; }));
    chart = app.find<KolvChart>("trendChart");
    QStringList expected;
    // March has 31 days and every third one is labelled: 1, 4, 7 and so on to 31, eleven labels.
    for (int d = 1; d <= 31; d += 3) expected << QString::number(d);
    EXPECT_EQ(chart->shownBottomLabels(), expected);
    // The refund on the 1st takes the axis below 0 by whole steps.
    EXPECT_LT(chart->axis().bottom, 0);
    // The bottom must lie a whole number of steps below 0, or 0 would not fall on a grid line.
    EXPECT_DOUBLE_EQ(std::fmod(-chart->axis().bottom, chart->axis().step), 0.0);

    press(app.find<QPushButton>("trendPeriod-2"));
    ASSERT_TRUE(waitUntil([&] { return app.find<KolvChart>("trendChart") && app.find<KolvChart>("trendChart")->count() == 12; }));
    press(app.find<QPushButton>("trendToggle"));
    ASSERT_TRUE(waitUntil([&] { return app.find<QTableWidget>("trendTable") != nullptr; }));
    auto* table = app.find<QTableWidget>("trendTable");
    ASSERT_EQ(table->rowCount(), 12);
    EXPECT_EQ(table->item(0, 0)->text(), "Jan");
    EXPECT_EQ(table->item(0, 1)->text(), "Rs 300.00");
    EXPECT_EQ(table->item(11, 1)->text(), "Rs 0.00");
    EXPECT_EQ(app.find<QPushButton>("trendToggle")->text(), "Show chart");
    // Past its last column the header is the card, as its clear sections are.
    test::pump(50);
    QHeaderView* header = table->horizontalHeader();
    // Column 2 is the last, so this is where the columns end; the check after it makes sure there
    // is bare header left to sample.
    const int end = header->sectionViewportPosition(2) + header->sectionSize(2);
    ASSERT_LT(end + 8, header->width());
    QWidget* card = table->parentWidget();
    // The card is grabbed as a whole, so the parts of the header that paint nothing show what lies
    // behind them. Both samples are taken at the same height, one inside the first column, one 4
    // pixels from the right end.
    const QImage shot = card->grab().toImage();
    const int y = header->mapTo(card, QPoint(0, header->height() / 2)).y();
    const QColor inside = shot.pixelColor(header->mapTo(card, QPoint(2, 0)).x(), y);
    const QColor past = shot.pixelColor(header->mapTo(card, QPoint(header->width() - 4, 0)).x(), y);
    EXPECT_EQ(past.name(), inside.name());
}

TEST(TodayScreen, TrendLabelsFollowALanguageChangeMadeInSettingsWithoutAPull) {
    TodayApp app(at(kToday, 15), knownSums);
    ASSERT_TRUE(waitUntil([&] { return app.find<KolvChart>("trendChart") != nullptr; }));
    EXPECT_EQ(app.find<KolvChart>("trendChart")->shownBottomLabels().front(), "Mon");
    auto* settings = new SettingsScreen;
    app.pages()->push(settings);
    ASSERT_TRUE(waitUntil([&] { return app.find<LanguageDropdown>("appLanguageDropdown") != nullptr; }));
    auto* combo = app.find<LanguageDropdown>("appLanguageDropdown")->combo();
    const int si = combo->findData(QStringLiteral("si"));
    combo->setCurrentIndex(si);
    // setCurrentIndex() emits no activated(); Qt sends that signal only for a choice made by the
    // user, so the test sends it itself.
    emit combo->activated(si);
    ASSERT_TRUE(waitUntil([&] { return S::of(settings).isSinhala(); }));
    app.pages()->pop();
    QStringList sinhala;
    // The clock's date is a Wednesday, so i - 2 runs from Monday to Sunday.
    for (int i = 0; i < 7; ++i)
        sinhala << formatDate(kToday.addDays(i - 2), QStringLiteral("E"), QStringLiteral("si"));
    ASSERT_TRUE(waitUntil([&] {
        auto* chart = app.find<KolvChart>("trendChart");
        return chart && chart->shownBottomLabels() == sinhala;
    }));
    // If the Sinhala names came out as the English ones, the wait above would have passed without
    // a change.
    EXPECT_NE(sinhala.front(), "Mon");
    EXPECT_EQ(app.text("todayTitle"), S::sinhala().todayTitle());
}

// Each due date makes one bill of 100.00. The list marks a customer from the start of the due day,
// so "today" is marked there, while the tile does not yet count that bill: its 200.00 is the bill
// due yesterday and the one due four days ago.
TEST(OwedList, MarksABillFromTheStartOfItsDueDayAndSearchesLikeTheCustomersList) {
    TodayApp app(at(kToday, 15), [](TodayApp& a) {
        a.sql([&](Executor& ex) {
            auto owes = [&](const QString& name, const QString& mobile, std::vector<std::optional<QDate>> dues) {
                const qint64 c = test::addCustomer(ex, name, mobile);
                for (const auto& due : dues)
                    test::addBill(ex, a.owner, {.at = at(kToday.addDays(-9), 10), .total = 10000, .tillPaid = 0, .pending = true,
                                                .customerId = c, .due = due ? std::optional<QDateTime>(at(*due, 0)) : std::nullopt});
                return c;
            };
            owes("Yesterday", "+94770000001", {kToday.addDays(-1)});
            owes("today", "+94770000002", {kToday});
            owes("Tomorrow", "+94770000003", {kToday.addDays(1)});
            owes("No day", "+94770000004", {std::nullopt});
            owes("Two bills", "+94770000005", {kToday.addDays(3), kToday.addDays(-4)});
            // Bought something but owes nothing: not in the list, and not to be found by its
            // search.
            const qint64 paid = test::addCustomer(ex, QStringLiteral("Paid up"), QStringLiteral("+94770000006"));
            test::addBill(ex, a.owner, {.at = at(kToday, 9), .total = 500, .customerId = paid});
        });
    });
    // The tile counts a bill as overdue only from the day after its due day.
    ASSERT_TRUE(waitUntil([&] { return app.figure("owedTile") == "Rs 600.00"; }));
    EXPECT_EQ(app.text("tileFootnote", app.place("owedTile")), QString::fromUtf8("5 customers · Rs\u00a0200.00 overdue"));
    press(app.in<TodayTile>("owedTile"));
    ASSERT_TRUE(waitUntil([&] { return app.find<OwedListScreen>() && app.find<OwedListScreen>()->model()->rowCount() == 5; }));
    auto* owed = app.find<OwedListScreen>();
    QStringList rows;
    for (int i = 0; i < owed->model()->rowCount(); ++i) {
        const QModelIndex r = owed->model()->index(i);
        rows << r.data(OwedListModel::nameRole).toString() + " " + r.data(OwedListModel::amountRole).toString() +
                    (r.data(OwedListModel::overdueRole).toBool() ? " overdue" : "");
    }
    // Names sort without regard to case; otherwise "today" would come after "Yesterday". "Two
    // bills" adds up both bills and is marked because one of them is due.
    EXPECT_EQ(rows, (QStringList{"No day Rs 100.00", "today Rs 100.00 overdue", "Tomorrow Rs 100.00",
                                 "Two bills Rs 200.00 overdue", "Yesterday Rs 100.00 overdue"}));
    EXPECT_EQ(owed->model()->index(0).data(OwedListModel::mobileRole).toString(), "+94 77 000 0004");
    auto* search = app.find<QLineEdit>("owedSearch");
    // The typed digits run on where the shown number has a space, and must match all the same.
    QTest::keyClicks(search, "0000005");
    ASSERT_TRUE(waitUntil([&] { return owed->model()->rowCount() == 1; }));
    EXPECT_EQ(owed->model()->index(0).data(OwedListModel::nameRole).toString(), "Two bills");
    search->setText("Paid up");
    ASSERT_TRUE(app.waitText("owedMessage", "Nothing found. Check the spelling or the number."));
    // Blanks alone are no search; with nobody owing the list says so.
    app.sql([&](Executor& ex) { ex.execute(QStringLiteral("UPDATE sales SET payment_status = 'paid'")); });
    search->setText("   ");
    ASSERT_TRUE(app.waitText("owedMessage", "Nobody owes you money right now."));
    // Opened again, the search starts empty.
    press(app.find<QPushButton>("owedBack"));
    ASSERT_TRUE(waitUntil([&] { return app.screen() != nullptr; }));
    press(app.in<TodayTile>("owedTile"));
    ASSERT_TRUE(waitUntil([&] { return app.find<QLineEdit>("owedSearch") != nullptr; }));
    EXPECT_EQ(app.find<QLineEdit>("owedSearch")->text(), "");
    EXPECT_TRUE(waitUntil([&] { return app.find<OwedListScreen>()->model()->rowCount() == 0; }));
}

} // namespace
} // namespace varnoke
