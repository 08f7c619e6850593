/*
 * Shows sales and profit over a period as a chart or a table, and how customers paid in the same
 * period. The period is the shared state: the chips write trendPeriodProvider, both data providers
 * watch it and fetch again, and the subscriptions made in the TodayCharts constructor put a newly
 * built card in place of the old one. Cards keep no state of their own, so the choice between
 * chart and table lives in a provider and outlasts each rebuild.
 */
#include "features/today/today_charts.h"

#include "data/repos/local_day.h"
#include "domain/money.h"
#include "features/today/today_dashboard.h"
#include "features/today/today_tables.h"
#include "features/today/today_widgets.h"
#include "kolv_ui/kolv_chart.h"
#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "theme/varnoke_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace varnoke {

const StateProvider<TrendPeriod> trendPeriodProvider("trendPeriodProvider", [](Ref&) { return TrendPeriod::week; });

const FutureProvider<std::vector<TrendBucket>> trendBucketsProvider(
    "trendBucketsProvider",
    [](Ref& ref) {
        // The period is watched but the clock is only read, so a new period fetches again while
        // the mere passing of time does not.
        const TrendPeriod period = ref.watch(trendPeriodProvider);
        return ref.watch(reportRepoProvider)->salesTrend(period, ref.read(clockProvider)());
    },
    true, FutureProvider<std::vector<TrendBucket>>::OnInvalidate::keepValue);

const FutureProvider<PeriodSummary> paymentSplitProvider(
    "paymentSplitProvider",
    [](Ref& ref) {
        // Watches the same period as the buckets, so one press on a chip renews both cards.
        const TrendPeriod period = ref.watch(trendPeriodProvider);
        return ref.watch(reportRepoProvider)->periodSummaryForTrend(period, ref.read(clockProvider)());
    },
    true, FutureProvider<PeriodSummary>::OnInvalidate::keepValue);

namespace {
const StateProvider<bool> showTrendTableProvider("_showTrendTableProvider", [](Ref&) { return false; });
// fromRgba takes the alpha from the top byte; FF there makes the colour opaque.
const QColor kPageColour = QColor::fromRgba(0xFF16171C);
const QColor kPaymentTrack = QColor::fromRgba(0xFF1E2027);
} // namespace

double niceAxisStep(double x) { return kolvNiceStep(x, 5); }

// Adding 11 before the integer division rounds up: 7 buckets give 18 / 12 = 1, so each is
// labelled, and 31 give 42 / 12 = 3, so labels stand at 0, 3, 6 and on to 30. Zero or less returns
// 1, because the result is used as a divisor and std::clamp must not get an upper bound below its
// lower one.
int trendLabelInterval(int n) {
    if (n <= 0) return 1;
    return std::clamp((n + 11) / 12, 1, n);
}

namespace {

QString money(qint64 cents, const QString& symbol) { return Money(cents).format(symbol); }

// The year leaves the switch for the last return, which also answers for a value outside the enum.
QString periodLabel(const S& s, TrendPeriod p) {
    switch (p) {
    case TrendPeriod::week: return s.todayThisWeek();
    case TrendPeriod::month: return s.todayThisMonth();
    case TrendPeriod::year: break;
    }
    return s.todayThisYear();
}

QString noSalesYet(const S& s, TrendPeriod p) {
    // English puts the period in lower case after the words; Sinhala puts it first, as it is.
    const QString label = periodLabel(s, p);
    return fillText(s.todayNoSalesYetPeriod(), {{"period", s.isSinhala() ? label : label.toLower()}});
}

// Rs is used both without a scope and while the settings have no value, so a card can be built
// before they arrive.
QString symbolOf(ProviderScope* scope) {
    if (!scope) return QStringLiteral("Rs");
    const auto row = scope->read(settingsStreamProvider);
    return row.hasValue() ? row.value().currencySymbol : QStringLiteral("Rs");
}

QLabel* emptyLine(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("trendEmpty"));
    l->setWordWrap(true);
    l->setContentsMargins(0, 24, 0, 24);
    return l;
}

class Dot : public QWidget {
public:
    Dot(const QColor& c, QWidget* parent) : QWidget(parent), c_(c) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c_);
        p.drawEllipse(rect());
    }

private:
    QColor c_;
};

QWidget* trendChart(QWidget* parent, const std::vector<TrendBucket>& buckets, const QString& symbol, const QDate& today) {
    const S& s = S::of(parent);
    const VarnokeColors colours = varnokeColorsOf(parent);
    const int n = int(buckets.size());
    // Both start at zero, so the range given to the axis includes zero even when all figures lie
    // on one side of it.
    qint64 maxC = 0, minC = 0;
    KolvChart::Line sales{colours.sales, {}}, profit{colours.profit, {}};
    QStringList labels;
    for (const TrendBucket& b : buckets) {
        maxC = std::max({maxC, b.salesCents, b.profitCents});
        minC = std::min({minC, b.salesCents, b.profitCents});
        // Days are compared in local time. A bucket after today gets no value, since a zero would
        // read as a day without sales; its label is still added, so the axis covers the whole
        // period.
        const bool future = b.date.toLocalTime().date() > today;
        sales.values.push_back(future ? std::nullopt : std::optional<double>(b.salesCents / 100.0));
        profit.values.push_back(future ? std::nullopt : std::optional<double>(b.profitCents / 100.0));
        labels << b.label;
    }
    const int every = trendLabelInterval(n);
    auto* chart = new KolvChart(KolvChart::Kind::lines, parent);
    chart->setObjectName(QStringLiteral("trendChart"));
    chart->setFixedHeight(260);
    chart->setGridColour(colours.gridLine);
    // The step comes from whichever end lies farther from zero. With a highest value of 120000
    // cents and a lowest of -30000 it is worked out from max(1200, 300) = 1200. The chart is built
    // only when some bucket has sales, so this number is above zero.
    chart->setAxis(kolvAxisFor(maxC / 100.0, minC / 100.0, niceAxisStep(std::max(maxC / 100.0, -minC / 100.0))));
    // The axis works in whole units and the formatter in cents. Rounding is needed because a
    // product such as 0.29 * 100 falls just below 29 in a double and would be cut to 28.
    chart->setLeftLabels([symbol](double v) { return compactMoney(std::llround(v * 100), symbol); });
    chart->setBottomLabels(labels, [every](int i, double) { return i % every == 0; }, 22);
    chart->setLines({sales, profit}, n <= 12, kPageColour);
    const S* texts = &s;
    chart->setTooltipText([buckets, symbol, texts](int line, int index) {
        const TrendBucket& b = buckets[size_t(index)];
        if (line == 0) return b.label + u'\n' + fillText(texts->todayTipSales(), {{"money", money(b.salesCents, symbol)}});
        return fillText(texts->todayTipProfit(), {{"money", money(b.profitCents, symbol)}});
    });
    return chart;
}

QWidget* salesAndProfitCard(QWidget* parent, const AsyncValue<std::vector<TrendBucket>>& v) {
    ProviderScope* scope = ProviderScope::of(parent);
    const S& s = S::of(parent);
    auto* card = new TodayCard(parent);
    card->setObjectName(QStringLiteral("salesAndProfitPanel"));
    // Loading and failure return early, because v.value() below needs a state that holds a value.
    if (v.isLoading()) {
        card->column()->addWidget(loadingBox(220, card));
        return card;
    }
    if (v.hasError()) {
        card->column()->addWidget(failureLabel(loadFailureText(parent, v.error()), card));
        return card;
    }
    const std::vector<TrendBucket>& buckets = v.value();
    const TrendPeriod period = scope->read(trendPeriodProvider);
    const bool table = scope->read(showTrendTableProvider);
    const QString symbol = symbolOf(scope);
    // Tests each bucket for a figure other than zero, not the total for a positive one. Buckets of
    // 500 and -500 add up to nothing but still have something to show.
    const bool hasSales = std::any_of(buckets.begin(), buckets.end(), [](const TrendBucket& b) { return b.salesCents != 0; });
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(s.todaySalesAndProfit(), card);
    setTextStyle(title, kolv::TextStyle::titleMedium);
    head->addWidget(title, 1);
    if (hasSales) {
        auto* toggle = new QPushButton(table ? s.todayShowChart() : s.todayShowAsTable(), card);
        toggle->setObjectName(QStringLiteral("trendToggle"));
        setButtonKind(toggle, kolv::ButtonKind::text);
        QPointer<ProviderScope> sc = scope;
        // The press only flips the stored choice. The listener in the TodayCharts constructor then
        // builds the card again, with the other view and the other button text.
        QObject::connect(toggle, &QPushButton::clicked, toggle, [sc] {
            if (sc) sc->set(showTrendTableProvider, !sc->read(showTrendTableProvider));
        });
        head->addWidget(toggle);
    }
    card->column()->addLayout(head);
    if (!hasSales) {
        card->column()->addWidget(emptyLine(noSalesYet(s, period), card));
        return card;
    }
    qint64 salesSum = 0, profitSum = 0;
    for (const TrendBucket& b : buckets) {
        salesSum += b.salesCents;
        profitSum += b.profitCents;
    }
    auto* totals = new QLabel(fillText(s.todayTrendTotals(), {{"period", periodLabel(s, period)},
                                                                {"sales", money(salesSum, symbol)},
                                                                {"profit", money(profitSum, symbol)}}),
                              card);
    totals->setObjectName(QStringLiteral("trendTotals"));
    totals->setWordWrap(true);
    setTextStyle(totals, kolv::TextStyle::bodySmall);
    card->column()->addWidget(totals);
    card->column()->addSpacing(8);
    const VarnokeColors colours = varnokeColorsOf(parent);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(0);
    legend->addWidget(new Dot(colours.sales, card));
    legend->addSpacing(6);
    legend->addWidget(new QLabel(s.todaySales(), card));
    legend->addSpacing(16);
    legend->addWidget(new Dot(colours.profit, card));
    legend->addSpacing(6);
    legend->addWidget(new QLabel(s.todayProfit(), card));
    legend->addStretch(1);
    card->column()->addLayout(legend);
    card->column()->addSpacing(12);
    if (table) {
        std::vector<QStringList> rows;
        // All buckets are listed, those after today included, unlike in the chart.
        for (const TrendBucket& b : buckets)
            rows.push_back({b.label, tableMoney(b.salesCents, symbol), tableMoney(b.profitCents, symbol)});
        auto* t = figuresTable({QString(), s.todaySales(), s.todayProfit()}, rows, {false, true, true}, card);
        t->setObjectName(QStringLiteral("trendTable"));
        card->column()->addWidget(t);
    } else {
        // The local date, to match the local date that trendChart takes from each bucket.
        const QDate today = scope->read(clockProvider)().toLocalTime().date();
        card->column()->addWidget(trendChart(card, buckets, symbol, today));
    }
    return card;
}

// One way of paying: its name, its amount with the percentage of net sales, and a bar for the same
// share. The percentage is shown as it comes, while the bar is held between empty and full: 12000
// of 10000 reads 120% with a full bar, and -1000 of 10000 reads -10% with an empty one.
QWidget* paymentRow(QWidget* parent, const QString& label, qint64 amount, qint64 net, const QString& symbol) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("paymentRow"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* row = new QHBoxLayout;
    auto* name = new QLabel(label, w);
    row->addWidget(name);
    const double share = net != 0 ? double(amount) / double(net) : 0.0;
    // The sign of net moves to the numerator, so the divisor passed on is positive. An amount of
    // 2500 of 10000 gives 250000 / 10000 = 25, and -2500 of -10000 gives the same. A net of zero
    // gives 0 instead of a division by zero.
    const qint64 percent = net != 0 ? roundHalfAway(amount * 100 * (net < 0 ? -1 : 1), net < 0 ? -net : net) : 0;
    auto* value = new QLabel(money(amount, symbol) + QStringLiteral(" · ") + QString::number(percent) + u'%', w);
    value->setObjectName(QStringLiteral("paymentValue"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With its width hint ignored, a long amount can't force the card wider; the label takes
    // whatever the name leaves.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(value, 1);
    col->addLayout(row);
    class Track : public QWidget {
    public:
        Track(double share, QWidget* p) : QWidget(p), share_(std::clamp(share, 0.0, 1.0)) { setFixedHeight(10); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.fillRect(rect(), kPaymentTrack);
            p.fillRect(QRectF(0, 0, width() * share_, height()), kolv::gold);
        }

    private:
        double share_;
    };
    col->addWidget(new Track(share, w));
    return w;
}

QWidget* howCustomersPaidCard(QWidget* parent, const AsyncValue<PeriodSummary>& v) {
    ProviderScope* scope = ProviderScope::of(parent);
    const S& s = S::of(parent);
    auto* card = new TodayCard(parent);
    card->setObjectName(QStringLiteral("howCustomersPaidPanel"));
    if (v.isLoading()) {
        card->column()->addWidget(loadingBox(120, card));
        return card;
    }
    if (v.hasError()) {
        card->column()->addWidget(failureLabel(loadFailureText(parent, v.error()), card));
        return card;
    }
    const PeriodSummary& p = v.value();
    const QString symbol = symbolOf(scope);
    auto* title = new QLabel(s.todayHowCustomersPaid(), card);
    setTextStyle(title, kolv::TextStyle::titleMedium);
    card->column()->addWidget(title);
    // Net sales are the divisor for each share, so with zero there is nothing to divide up and the
    // empty line is shown.
    if (p.netSalesCents == 0) {
        card->column()->addWidget(emptyLine(noSalesYet(s, scope->read(trendPeriodProvider)), card));
        return card;
    }
    card->column()->addSpacing(12);
    card->column()->addWidget(paymentRow(card, s.todayCash(), p.viaCashCents, p.netSalesCents, symbol));
    card->column()->addSpacing(8);
    card->column()->addWidget(paymentRow(card, s.todayCard(), p.viaCardCents, p.netSalesCents, symbol));
    // The bank row appears only when it has an amount; cash, card and pay later are listed even at
    // zero.
    if (p.viaBankCents != 0) {
        card->column()->addSpacing(8);
        card->column()->addWidget(paymentRow(card, s.todayBank(), p.viaBankCents, p.netSalesCents, symbol));
    }
    card->column()->addSpacing(8);
    card->column()->addWidget(paymentRow(card, s.todayPayLater(), p.payLaterCents, p.netSalesCents, symbol));
    return card;
}

// A place showing one provider's state; a refresh keeps what is shown until the fresh value.
class TrendPlace : public QWidget {
public:
    // Begins with an empty layout, whose item count later tells the listeners whether a card has
    // been put in.
    TrendPlace(const QString& name, QWidget* parent) : QWidget(parent) {
        setObjectName(name);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
    }
};

} // namespace

TodayCharts::TodayCharts(QWidget* parent) : WidthArranged(parent) {
    setObjectName(QStringLiteral("todayCharts"));
    const S& s = S::of(parent);
    // The chips must stand in the order of TrendPeriod's values, because an index is cast to the
    // enum and back without a lookup.
    chips_ = new KolvChoiceChips({s.todayThisWeek(), s.todayThisMonth(), s.todayThisYear()}, this);
    chips_->setObjectName(QStringLiteral("trendPeriod"));
    trend_ = new TrendPlace(QStringLiteral("salesAndProfitCard"), this);
    payments_ = new TrendPlace(QStringLiteral("howCustomersPaidCard"), this);
    // Comes after the chips and both places are made, since layOut adds all three.
    arrange(true);
    ProviderScope* scope = ProviderScope::of(this);
    // Without a scope the widget stays as it is: chips that change nothing and two empty places.
    if (!scope) return;
    // Set before the connection below, so showing the stored period can't be taken for a press.
    chips_->setCurrentIndex(int(scope->read(trendPeriodProvider)));
    QPointer<ProviderScope> sc = scope;
    connect(chips_, &KolvChoiceRow::changed, this, [sc](int i) {
        if (sc) sc->set(trendPeriodProvider, TrendPeriod(i));
    });
    QWidget* trend = trend_;
    QWidget* payments = payments_;
    subs_.push_back(scope->listenNow(trendBucketsProvider, [trend](const AsyncValue<std::vector<TrendBucket>>& v) {
        // While fresh figures are on their way the present card stays, which avoids a flash of the
        // loading box. An empty place is filled whatever the state.
        if (v.isRefreshing() && trend->layout()->count() > 0) return;
        replaceContent(trend, salesAndProfitCard(trend, v));
    }));
    // Switching between chart and table builds the card from the buckets' present state. It uses
    // listen, not listenNow, because the subscription above already takes care of the first card.
    subs_.push_back(scope->listen(showTrendTableProvider, [trend, scope](const bool&) {
        replaceContent(trend, salesAndProfitCard(trend, scope->read(trendBucketsProvider)));
    }));
    subs_.push_back(scope->listenNow(paymentSplitProvider, [payments](const AsyncValue<PeriodSummary>& v) {
        if (v.isRefreshing() && payments->layout()->count() > 0) return;
        replaceContent(payments, howCustomersPaidCard(payments, v));
    }));
    // Other code can set the period through the public provider, so the chips follow it as well as
    // write it.
    subs_.push_back(scope->listen(trendPeriodProvider, [this](const TrendPeriod& p) { chips_->setCurrentIndex(int(p)); }));
}

// Side by side, the trend card gets two parts of the width and the payments card one: 916 pixels
// less the gap of 16 make 600 and 300. Top alignment lets each card keep its own height instead of
// stretching to the taller one. When narrow they stack in the same order.
void TodayCharts::layOut(QVBoxLayout* col, bool wide) {
    col->addWidget(chips_);
    col->addSpacing(16);
    if (wide) {
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(trend_, 2, Qt::AlignTop);
        row->addWidget(payments_, 1, Qt::AlignTop);
        col->addLayout(row);
    } else {
        col->addWidget(trend_);
        col->addSpacing(16);
        col->addWidget(payments_);
    }
}

} // namespace varnoke
