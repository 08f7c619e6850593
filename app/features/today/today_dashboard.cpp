/*
 * Draws the cards of one day on the tab: the constructor of the dashboard makes a CardPlace for
 * each card and binds it to a provider, and each new state is rendered by a free function that
 * builds a whole new card from it. The hour card has a second trigger, the chart or table switch,
 * which renders it again through the same function. Amounts travel as whole cents and become text
 * or chart values only at the edge. The pure helpers at the top hold the rounding, the choice of
 * hours and the bar sizes, and need no widget.
 */
#include "features/today/today_dashboard.h"

#include "data/repos/local_day.h"
#include "domain/money.h"
#include "features/record_pages.h"
#include "features/today/today_tables.h"
#include "features/today/today_widgets.h"
#include "kolv_ui/kolv_chart.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "theme/varnoke_theme.h"
#include "widgets/page_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace varnoke {

namespace {
// Starts as false, so the hour card opens as a chart. The button in salesByHourCard flips it, and
// the listener in the TodayDashboard constructor answers the change.
const StateProvider<bool> showHourTableProvider("_showHourTableProvider", [](Ref&) { return false; });
} // namespace

// ---- pure helpers

QString hourLabel(int hour, bool shortForm) {
    // The remainder in C++ keeps the sign of a negative number, so 24 is added and the remainder
    // taken again: -1 becomes 23, and 24 becomes 0.
    const int h = ((hour % 24) + 24) % 24;
    // A twelve-hour clock has no 0: hour 0 reads 12 am and hour 12 reads 12 pm, while 13 reads 1
    // pm.
    const int n = h % 12 == 0 ? 12 : h % 12;
    const QString suffix = h < 12 ? QStringLiteral("am") : QStringLiteral("pm");
    return QString::number(n) + (shortForm ? QString() : QStringLiteral(" ")) + suffix;
}

// The short form starts at 1,000 whole units (100000 cents), tested on the unrounded size. So
// 99950 cents still takes the plain path and rounds up to "1000", while 100000 cents reads "1.0k".
QString compactMoney(qint64 cents, const QString& symbol) {
    const qint64 size = cents < 0 ? -cents : cents;
    if (size >= 100000) {
        // For 149950 cents this gives 15 tenths, printed as "1.5k". The sign is taken off before
        // the split into whole and tenth, because -5 / 10 is 0 and would lose the minus.
        const qint64 tenths = roundHalfAway(cents, 10000);  // tenths of a thousand
        const qint64 t = tenths < 0 ? -tenths : tenths;
        return symbol + u' ' + (tenths < 0 ? QStringLiteral("-") : QString()) + QString::number(t / 10) + u'.' +
               QString::number(t % 10) + u'k';
    }
    return symbol + u' ' + QString::number(roundHalfAway(cents, 100));
}

double hourNiceStep(double x) { return kolvNiceStep(x, 4); }

// An hour counts with either sign of activity: a total other than zero, negative included, or at
// least one bill even when the total comes to nothing.
bool hourActive(const HourBucket& b) { return b.totalCents != 0 || b.billCount > 0; }

// The span starts at 8 to 20 and can only widen: activity at 6 and 22 gives 6 to 22, activity at
// 10 alone leaves 8 to 20. With no active hour it also stays 8 to 20, so callers ask busiestHour
// whether there is anything to show.
HourSpan visibleHours(const std::vector<HourBucket>& hours) {
    HourSpan span;
    for (const HourBucket& b : hours) {
        if (!hourActive(b)) continue;
        span.first = std::min(span.first, b.hour);
        span.last = std::max(span.last, b.hour);
    }
    return span;
}

int busiestHour(const std::vector<HourBucket>& hours) {
    int best = -1;
    qint64 bestTotal = 0;
    for (const HourBucket& b : hours) {
        if (!hourActive(b)) continue;
        // The first active hour is taken whatever its total, so a day of only negative totals
        // still has a busiest hour. The strict comparison keeps the earlier of two equal hours.
        if (best < 0 || b.totalCents > bestTotal) {
            best = b.hour;
            bestTotal = b.totalCents;
        }
    }
    return best;
}

double hourBarWidth(double width, int n) {
    // Returns the smallest width here, before the division below could meet a zero.
    if (n <= 0) return 4;
    // With 24 bars in 400 px this is 0.6 * 352 / 24 = 8.8 px. With 13 bars in 700 px it would be
    // about 30 and is held to 24.
    return std::clamp(0.6 * (width - 48) / n, 4.0, 24.0);
}

// In slots narrower than 34 px only every second label is drawn, starting with the first bar.
bool hourLabelShown(int index, double slot) { return slot >= 34 || index % 2 == 0; }

MoneyShares moneyInShares(qint64 cash, qint64 card, qint64 bank) {
    const qint64 total = cash + card + bank;
    MoneyShares s;
    // With nothing taken in, or a total below zero, there is no whole to share, and all three stay
    // 0.
    if (total <= 0) return s;
    s.cash = roundHalfAway(cash * 100, total);
    s.bank = roundHalfAway(bank * 100, total);
    // Card takes what the other two leave, so the three add up to 100 by construction: equal
    // thirds give cash 33, bank 33, card 34. With cash 1, bank 7 and no card, 12.5 and 87.5 round
    // to 13 and 88, leaving -1, and the step below brings bank to 87.
    s.card = 100 - s.cash - s.bank;
    // Two halves rounded up can make the rest -1 where no card money came in at all; the excess
    // comes off the larger share, so a small one is not rounded away.
    if (card == 0 && s.card != 0) {
        (s.cash >= s.bank ? s.cash : s.bank) += s.card;
        s.card = 0;
    }
    return s;
}

namespace {

QString money(qint64 cents, const QString& symbol) { return Money(cents).format(symbol); }

QString bills(const S& s, qint64 n) {
    return fillText(n == 1 ? s.todayBillOne() : s.todayBillMany(), {{"n", QString::number(n)}});
}

// A place on the tab that shows one provider's state, re-rendered on every change. While an
// invalidation reloads, the shown figures stay.
class CardPlace : public QWidget {
public:
    CardPlace(const QString& name, QWidget* parent) : QWidget(parent) {
        setObjectName(name);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // The scope is looked up at once, so the place must already sit under a parent that leads to
    // one. Without a scope nothing is bound and the place stays empty.
    template <class P, class Render> void bind(const P& provider, Render render) {
        ProviderScope* scope = ProviderScope::of(this);
        if (!scope) return;
        // The subscription is stored in the place because its callback works on this very widget
        // and its layout.
        sub_ = scope->listenNow(provider, [this, render](const typename P::Value& v) {
            // The count lets the first delivery through even when it arrives in the middle of a
            // reload, as there would otherwise be nothing on show.
            if (v.isRefreshing() && layout()->count() > 0) return;
            replaceContent(this, render(v));
        });
    }

private:
    ProviderSubscription sub_;
};

// Takes over the page: it goes to the stack around the widget, or is deleted when there is no
// stack. A null page is ignored.
void openPage(QWidget* from, QWidget* page) {
    if (!page) return;
    if (PageStack* stack = PageStack::of(from)) stack->push(page);
    else delete page;
}

// On failure the title stays and the message goes beneath it, unlike the three tiles below, where
// the message takes the place of the whole tile.
QWidget* hero(QWidget* parent, const QDate& day, const QString& symbol, const AsyncValue<DayComparison>& v) {
    if (v.isLoading()) return loadingCard(120, parent);
    const S& s = S::of(parent);
    // The clock is read at render time, so whether the day counts as today is settled anew with
    // each render and not between them.
    const QDateTime now = ProviderScope::of(parent)->read(clockProvider)();
    const bool today = isTodayDate(day, now);
    auto* card = new TodayCard(parent);
    auto* title = new QLabel(today ? s.todaySalesToday() : s.todaySalesThatDay(), card);
    title->setObjectName(QStringLiteral("heroTitle"));
    setTextStyle(title, kolv::TextStyle::titleMedium);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::quiet.name()));
    card->column()->addWidget(title);
    if (v.hasError()) {
        card->column()->addSpacing(8);
        card->column()->addWidget(failureLabel(loadFailureText(parent, v.error()), card));
        return card;
    }
    const PeriodSummary& cur = v.value().current;
    const PeriodSummary& prev = v.value().previous;
    auto* figure = new FitText(56, 800, 1.1, card);
    figure->setObjectName(QStringLiteral("heroValue"));
    figure->setText(money(cur.netSalesCents, symbol));
    card->column()->addWidget(figure);
    auto* delta = new DeltaLine(percentChange(cur.netSalesCents, prev.netSalesCents),
                                today ? s.todayYesterdayAtThisTime() : s.todayTheDayBefore(), card);
    delta->setObjectName(QStringLiteral("heroDelta"));
    card->column()->addWidget(delta);
    QStringList parts{bills(s, cur.billCount)};
    // The average needs at least one bill, which also keeps the division from a zero count: 10000
    // cents over 3 bills gives 3333.
    if (cur.billCount > 0)
        parts << fillText(s.todayAverage(), {{"money", money(roundHalfAway(cur.netSalesCents, cur.billCount), symbol)}});
    if (cur.payLaterCents > 0) parts << fillText(s.todayOnCredit(), {{"money", money(cur.payLaterCents, symbol)}});
    auto* detail = new QLabel(parts.join(QStringLiteral(" · ")), card);
    detail->setObjectName(QStringLiteral("heroDetail"));
    detail->setWordWrap(true);
    setTextStyle(detail, kolv::TextStyle::bodyMedium);
    card->column()->addSpacing(6);
    card->column()->addWidget(detail);
    return card;
}

QWidget* profitTile(QWidget* parent, const QDate& day, const QString& symbol, const AsyncValue<DayComparison>& v) {
    if (v.isLoading()) return loadingCard(110, parent);
    if (v.hasError()) return failureLabel(loadFailureText(parent, v.error()), parent);
    const S& s = S::of(parent);
    const bool today = isTodayDate(day, ProviderScope::of(parent)->read(clockProvider)());
    const PeriodSummary& cur = v.value().current;
    // Bills were made but not one line has a known cost, so a profit cannot be told and a dash
    // stands in for it, with no change line either. A day without bills still shows its amount.
    const bool noFigure = cur.billCount >= 1 && cur.linesWithCost == 0;
    const QString value = noFigure ? QStringLiteral("—") : money(cur.profitCents, symbol);
    DeltaLine* delta = noFigure ? nullptr
                                : new DeltaLine(percentChange(cur.profitCents, v.value().previous.profitCents),
                                                today ? s.todayYesterday() : s.todayTheDayBefore(), parent);
    QString foot;
    // This note depends only on the lines lacking a cost, so it can stand under a real figure as
    // well as under the dash.
    if (cur.linesWithoutCost >= 1)
        foot = fillText(cur.linesWithoutCost == 1 ? s.todayNoCostOne() : s.todayNoCostMany(),
                        {{"count", QString::number(cur.linesWithoutCost)}});
    return new TodayTile(s.todayProfit(), glyph::trendingUp, value, delta, foot, QColor(), {}, parent);
}

QWidget* moneyInTile(QWidget* parent, const QString& symbol, const AsyncValue<DayComparison>& v) {
    if (v.isLoading()) return loadingCard(110, parent);
    if (v.hasError()) return failureLabel(loadFailureText(parent, v.error()), parent);
    const S& s = S::of(parent);
    const PeriodSummary& cur = v.value().current;
    const qint64 total = cur.cashInCents + cur.cardInCents + cur.bankInCents;
    QString foot;
    // The shares are left out when the total is zero or less, where moneyInShares would give three
    // zeros.
    if (total > 0) {
        const MoneyShares m = moneyInShares(cur.cashInCents, cur.cardInCents, cur.bankInCents);
        // The choice rests on the rounded share, not on the amount: bank money of 1 in 1000 rounds
        // to 0 percent and the text for two shares is used.
        foot = fillText(m.bank != 0 ? s.todaySharesThree() : s.todaySharesTwo(),
                        {{"cash", QString::number(m.cash)}, {"card", QString::number(m.card)},
                         {"bank", QString::number(m.bank)}});
    }
    return new TodayTile(s.todayMoneyIn(), glyph::wallet, money(total, symbol), nullptr, foot, QColor(), {}, parent);
}

QWidget* owedTile(QWidget* parent, const QString& symbol, const AsyncValue<OwedSummary>& v) {
    if (v.isLoading()) return loadingCard(110, parent);
    if (v.hasError()) return failureLabel(loadFailureText(parent, v.error()), parent);
    const S& s = S::of(parent);
    const OwedSummary& o = v.value();
    QString foot;
    // The line below the figure follows the number of customers, while the colour and the tap
    // further down follow the total owed.
    if (o.customersOwingCount != 0) {
        foot = fillText(o.customersOwingCount == 1 ? s.todayCustomerOne() : s.todayCustomerMany(),
                        {{"n", QString::number(o.customersOwingCount)}});
        if (o.overdueCents >= 1) {
            QString amount = money(o.overdueCents, symbol);
            // No-break spaces keep the currency symbol and its number on one line when the text
            // wraps.
            amount.replace(u' ', QChar(0x00A0));
            foot += QStringLiteral(" · ") + fillText(s.todayOverdueAmount(), {{"money", amount}});
        }
    } else {
        foot = s.todayNobodyOwesAnything();
    }
    const bool owed = o.totalOwedCents >= 1;
    std::function<void()> tap;
    // The tap runs long after this render, so the widget is held by a guarded pointer and checked
    // again at that time.
    QPointer<QWidget> from = parent;
    if (owed)
        tap = [from] {
            if (from) openPage(from, RecordPages::owedListPage());
        };
    // The theme's error container: a deep red under the light error colour.
    const QColor colour = owed ? QColor::fromRgba(0xFF5C1F1F) : QColor();
    auto* tile = new TodayTile(s.todayOwedToYou(), glyph::receipt, money(o.totalOwedCents, symbol), nullptr, foot,
                               colour, tap, parent);
    tile->setObjectName(QStringLiteral("owedTileCard"));
    return tile;
}

// The panel and its heading are built in every state and only the body changes, so the heading
// stays up during loading and after a failure.
QWidget* topSellersCard(QWidget* parent, const QDate& day, const AsyncValue<std::vector<TopSeller>>& v) {
    const S& s = S::of(parent);
    const bool today = isTodayDate(day, ProviderScope::of(parent)->read(clockProvider)());
    QWidget* body;
    if (v.isLoading()) {
        body = loadingBox(120);
    } else if (v.hasError()) {
        body = failureLabel(loadFailureText(parent, v.error()));
    } else if (v.value().empty()) {
        body = new QLabel(s.todayNothingSoldYet());
        static_cast<QLabel*>(body)->setAlignment(Qt::AlignCenter);
        body->setFixedHeight(80);
        body->setObjectName(QStringLiteral("topSellersEmpty"));
    } else {
        body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        // Bars are measured against the best seller: with 40 and 10 units the fractions are 1.0
        // and 0.25. If no item has units above zero this stays 0, and the test below avoids
        // dividing by it.
        qint64 most = 0;
        for (const TopSeller& t : v.value()) most = std::max(most, t.units);
        const QColor bar = varnokeColorsOf(parent).sales;
        QColor track = bar;
        track.setAlphaF(0.18f);
        for (const TopSeller& t : v.value())
            col->addWidget(barRow(bar, t.name, track, QString::number(t.units),
                                  most > 0 ? double(t.units) / double(most) : 0.0, nullptr, body));
    }
    return new TodayPanel(today ? s.todayTopSellersToday() : s.todayTopSellers(), s.todayByItemsSold(), nullptr, body,
                          parent);
}

// As with the top sellers, the panel stands in every state. The button is made apart from the
// body, since it depends on the total and not on which body was chosen.
QWidget* runningLowCard(QWidget* parent, const AsyncValue<RunningLow>& v) {
    const S& s = S::of(parent);
    QWidget* body;
    QPushButton* seeAll = nullptr;
    if (v.isLoading()) {
        body = loadingBox(120);
    } else if (v.hasError()) {
        body = failureLabel(loadFailureText(parent, v.error()));
    } else if (v.value().items.empty()) {
        body = new QWidget;
        body->setObjectName(QStringLiteral("wellStocked"));
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(glyphLabel(glyph::checkCircle, varnokeColorsOf(parent).success, 20, body));
        row->addWidget(new QLabel(s.todayWellStocked(), body), 1);
    } else {
        const RunningLow& r = v.value();
        body = new QWidget;
        auto* outer = new QVBoxLayout(body);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto* col = new QVBoxLayout;
        col->setSpacing(12);
        outer->addLayout(col);
        for (const LowStockItem& item : r.items) {
            // Stock of zero or below counts as sold out, which changes the colour, the text and
            // the glyph together.
            const bool some = item.stockQty > 0;
            const QColor colour = QColor::fromRgba(some ? 0xFFFAB219 : 0xFFD03B3B);
            QColor track = colour;
            track.setAlphaF(0.22f);
            // The bar shows stock as a part of the item's own threshold: 3 left against 12 fills a
            // quarter. A threshold of zero gives an empty bar instead of a division by zero.
            const double fraction =
                item.lowStockThreshold > 0 ? double(item.stockQty) / double(item.lowStockThreshold) : 0.0;
            col->addWidget(barRow(colour, item.name, track,
                                  some ? fillText(s.todayLeft(), {{"n", QString::number(item.stockQty)}}) : s.todaySoldOut(),
                                  fraction, glyphLabel(some ? glyph::warning : glyph::errorCircle, colour, 18), body));
        }
        // The list can be shorter than the total: 25 low items with 8 listed leave 17 for this
        // line. The size is unsigned, so it is cast before the signed comparison and subtraction.
        if (r.total > qint64(r.items.size())) {
            outer->addSpacing(10);
            auto* more = new QLabel(fillText(s.todayAndMore(), {{"n", QString::number(r.total - qint64(r.items.size()))}}), body);
            more->setObjectName(QStringLiteral("runningLowMore"));
            setTextStyle(more, kolv::TextStyle::bodySmall);
            more->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::quiet.name()));
            outer->addWidget(more);
        }
    }
    // The value is touched only after hasValue, so a first load or a plain failure gets no button.
    if (v.hasValue() && v.value().total >= 1) {
        seeAll = new QPushButton(s.todaySeeAll());
        seeAll->setObjectName(QStringLiteral("runningLowSeeAll"));
        QPointer<QWidget> from = parent;
        QObject::connect(seeAll, &QPushButton::clicked, seeAll, [from] {
            if (from) openPage(from, RecordPages::productsPage(true));
        });
    }
    return new TodayPanel(s.todayRunningLow(), s.todayOrderTheseSoon(), seeAll, body, parent);
}

// Meant for a day with at least one active hour; salesByHourCard settles that before calling.
QWidget* hourChart(QWidget* parent, const std::vector<HourBucket>& hours, const QString& symbol) {
    const S& s = S::of(parent);
    const HourSpan span = visibleHours(hours);
    const int busiest = busiestHour(hours);
    // Both start at 0, so zero lies within the range handed to the axis whether the totals are all
    // positive or all negative.
    qint64 maxC = 0, minC = 0;
    std::vector<KolvChart::Bar> bars;
    QStringList labels;
    const VarnokeColors colours = varnokeColorsOf(parent);
    for (int h = span.first; h <= span.last; ++h) {
        // The hour itself is the index, so the list must hold hour h at position h, up to 20 at
        // the least because the span never ends earlier.
        const HourBucket& b = hours[size_t(h)];
        maxC = std::max(maxC, b.totalCents);
        minC = std::min(minC, b.totalCents);
        bars.push_back({b.totalCents / 100.0, h == busiest ? kolv::gold : colours.sales});
        labels << hourLabel(h, true);
    }
    // The larger reach above or below zero sets the step: 1200 up and 300 down are stepped by
    // 1200.
    const double step = hourNiceStep(std::max(maxC / 100.0, -minC / 100.0));
    auto* chart = new KolvChart(KolvChart::Kind::bars, parent);
    chart->setObjectName(QStringLiteral("hourChart"));
    chart->setFixedHeight(220);
    chart->setAccessibleName(fillText(s.todayHourChartLabel(), {{"hour", hourLabel(busiest)}}));
    chart->setGridColour(colours.gridLine);
    chart->setAxis(kolvAxisFor(maxC / 100.0, minC / 100.0, step));
    // The axis works in whole units and compactMoney in cents. Rounding, rather than cutting off,
    // keeps a product such as 28.999999 from losing a cent.
    chart->setLeftLabels([symbol](double v) { return compactMoney(std::llround(v * 100), symbol); });
    chart->setBottomLabels(labels, [](int i, double slot) { return hourLabelShown(i, slot); }, 24);
    chart->setBars(bars, [](double w, int n) { return hourBarWidth(w, n); });
    const S* texts = &s;
    // The hours are copied into the callback because it runs after this function has returned. The
    // texts are held by pointer, so that object must outlive the chart.
    chart->setTooltipText([hours, span, symbol, texts](int, int index) {
        // The index counts bars from the left, so the first hour is added back: in a span starting
        // at 6, bar 3 is hour 9.
        const HourBucket& b = hours[size_t(span.first + index)];
        QString second = money(b.totalCents, symbol);
        if (b.billCount > 0) second += QStringLiteral(" · ") + bills(*texts, b.billCount);
        return hourLabel(b.hour) + u'\n' + second;
    });
    return chart;
}

// Called on two paths, from the binding of hourly sales and from the listener on the table switch,
// so it reads the switch itself instead of being handed it.
QWidget* salesByHourCard(QWidget* parent, const QDate& day, const QString& symbol,
                         const AsyncValue<std::vector<HourBucket>>& v) {
    if (v.isLoading()) return loadingCard(240, parent);
    if (v.hasError()) return failureLabel(loadFailureText(parent, v.error()), parent);
    const S& s = S::of(parent);
    ProviderScope* scope = ProviderScope::of(parent);
    const std::vector<HourBucket>& hours = v.value();
    const int busiest = busiestHour(hours);
    const bool table = scope->read(showHourTableProvider);
    QString subtitle;
    QPushButton* action = nullptr;
    QWidget* body;
    // No active hour means no subtitle, no button and no chart. The test also protects the
    // indexing by busiest in the other branch.
    if (busiest < 0) {
        auto* l = new QLabel(isTodayDate(day, scope->read(clockProvider)()) ? s.todayNoSalesYetToday()
                                                                             : s.todayNoSalesOnThisDay());
        l->setObjectName(QStringLiteral("hourEmpty"));
        l->setAlignment(Qt::AlignCenter);
        l->setFixedHeight(120);
        body = l;
    } else {
        subtitle = fillText(s.todayBusiest(), {{"hour", hourLabel(busiest)}, {"money", money(hours[size_t(busiest)].totalCents, symbol)}});
        action = new QPushButton(table ? s.todayShowAsChart() : s.todayShowAsTable());
        action->setObjectName(QStringLiteral("hourToggle"));
        QPointer<ProviderScope> sc = scope;
        QObject::connect(action, &QPushButton::clicked, action, [sc] {
            // Only flips the stored choice. The card is not touched here; the dashboard's listener
            // builds it anew in the other form.
            if (sc) sc->set(showHourTableProvider, !sc->read(showHourTableProvider));
        });
        if (table) {
            std::vector<QStringList> rows;
            for (const HourBucket& b : hours)
                if (hourActive(b)) rows.push_back({hourLabel(b.hour), QString::number(b.billCount), tableMoney(b.totalCents, symbol)});
            auto* t = figuresTable({s.todayHour(), s.todayBills(), s.todaySales()}, rows, {false, true, true});
            t->setObjectName(QStringLiteral("hourTable"));
            body = t;
        } else {
            body = hourChart(parent, hours, symbol);
        }
    }
    auto* panel = new TodayPanel(s.todaySalesByHour(), subtitle, action, body, parent);
    panel->setObjectName(QStringLiteral("salesByHourPanel"));
    return panel;
}

} // namespace

// ---- the day cards

TodayDashboard::TodayDashboard(const QDate& day, const QString& symbol, QWidget* parent) : WidthArranged(parent), day_(day) {
    setObjectName(QStringLiteral("todayDashboard"));
    // The places are made as children of the dashboard, so that bind can find the scope through
    // them.
    auto* heroPlace = new CardPlace(QStringLiteral("dashboardHero"), this);
    auto* profitPlace = new CardPlace(QStringLiteral("profitTile"), this);
    auto* moneyInPlace = new CardPlace(QStringLiteral("moneyInTile"), this);
    auto* owedPlace = new CardPlace(QStringLiteral("owedTile"), this);
    auto* hoursPlace = new CardPlace(QStringLiteral("salesByHourCard"), this);
    auto* topPlace = new CardPlace(QStringLiteral("topSellersCard"), this);
    auto* lowPlace = new CardPlace(QStringLiteral("runningLowCard"), this);
    hero_ = heroPlace;
    profit_ = profitPlace;
    moneyIn_ = moneyInPlace;
    owed_ = owedPlace;
    hours_ = hoursPlace;
    topSellers_ = topPlace;
    runningLow_ = lowPlace;
    // Comes after the seven members are set, because layOut puts exactly those pointers into the
    // layout.
    arrange(true);

    // The hero, profit and money-in cards share this one comparison, so their figures come from
    // the same reading of the day.
    const auto& comparison = dashboardComparisonProvider(day);
    heroPlace->bind(comparison, [heroPlace, day, symbol](const AsyncValue<DayComparison>& v) { return hero(heroPlace, day, symbol, v); });
    profitPlace->bind(comparison,
                      [profitPlace, day, symbol](const AsyncValue<DayComparison>& v) { return profitTile(profitPlace, day, symbol, v); });
    moneyInPlace->bind(comparison,
                       [moneyInPlace, symbol](const AsyncValue<DayComparison>& v) { return moneyInTile(moneyInPlace, symbol, v); });
    owedPlace->bind(dashboardOwedProvider, [owedPlace, symbol](const AsyncValue<OwedSummary>& v) { return owedTile(owedPlace, symbol, v); });
    hoursPlace->bind(hourlySalesProvider(day), [hoursPlace, day, symbol](const AsyncValue<std::vector<HourBucket>>& v) {
        return salesByHourCard(hoursPlace, day, symbol, v);
    });
    topPlace->bind(topSellersProvider(day),
                   [topPlace, day](const AsyncValue<std::vector<TopSeller>>& v) { return topSellersCard(topPlace, day, v); });
    lowPlace->bind(runningLowProvider, [lowPlace](const AsyncValue<RunningLow>& v) { return runningLowCard(lowPlace, v); });

    // The table switch applies to every day and survives the tab: re-render the hour card.
    if (ProviderScope* scope = ProviderScope::of(this)) {
        // The place is guarded, since the callback may run when the card is already gone.
        QPointer<CardPlace> place = hoursPlace;
        // The new value is ignored because salesByHourCard reads it from the scope. Plain listen
        // is enough here, as the bind above looks after the first drawing.
        tableSub_ = scope->listen(showHourTableProvider, [place, day, symbol, scope](const bool&) {
            if (!place) return;
            // Uses the state the provider holds now, so the switch changes the form of the card
            // and does not ask for a new reading.
            replaceContent(place, salesByHourCard(place, day, symbol, scope->read(hourlySalesProvider(day))));
        });
    }
}

// Both arrangements place the same seven widgets, and a card added to the class must be placed in
// each branch.
void TodayDashboard::layOut(QVBoxLayout* col, bool wide) {
    col->addWidget(hero_);
    col->addSpacing(12);
    if (wide) {
        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(12);
        // Equal stretch factors give the three tiles equal shares of the row.
        tiles->addWidget(profit_, 1);
        tiles->addWidget(moneyIn_, 1);
        tiles->addWidget(owed_, 1);
        col->addLayout(tiles);
        col->addSpacing(16);
        col->addWidget(hours_);
        col->addSpacing(16);
        auto* pair = new QHBoxLayout;
        pair->setSpacing(16);
        pair->addWidget(topSellers_, 1);
        pair->addWidget(runningLow_, 1);
        col->addLayout(pair);
    } else {
        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(12);
        // Top alignment lets each tile keep its own height instead of stretching to that of its
        // neighbour.
        tiles->addWidget(profit_, 1, Qt::AlignTop);
        tiles->addWidget(moneyIn_, 1, Qt::AlignTop);
        col->addLayout(tiles);
        col->addSpacing(12);
        // In the narrow form the owed tile gets a row of its own under the other two, and the
        // lists follow one below the other.
        col->addWidget(owed_);
        col->addSpacing(16);
        col->addWidget(hours_);
        col->addSpacing(16);
        col->addWidget(topSellers_);
        col->addSpacing(16);
        col->addWidget(runningLow_);
    }
}

} // namespace varnoke
