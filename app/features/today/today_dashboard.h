#pragma once

#include "data/repos/report_repo.h"
#include "features/dashboard_figures.h"
#include "features/today/today_widgets.h"
#include "providers/provider_scope.h"

#include <QDate>

#include <vector>

class QPushButton;

namespace varnoke {

class KolvChart;

// "8 am", "12 pm"; short: "8am".
QString hourLabel(int hour, bool shortForm = false);
// "Rs 950", "Rs 1.5k", "Rs -2.0k": halves away from zero, no thousands separators.
QString compactMoney(qint64 cents, const QString& symbol);
// The hour chart's gridline step (the largest value split in about four).
double hourNiceStep(double x);

// The hours the chart shows: from the earlier of the first active hour and 8 to the later of
// the last active hour and 20. Empty when no hour is active.
struct HourSpan {
    int first = 8;
    int last = 20;
    int count() const { return last - first + 1; }
    bool operator==(const HourSpan&) const = default;
};
HourSpan visibleHours(const std::vector<HourBucket>& hours);
bool hourActive(const HourBucket& b);
// The busiest active hour (earliest of equals), or -1.
int busiestHour(const std::vector<HourBucket>& hours);
// Bar width for a chart `width` wide with `n` bars: 0.6 of the slot, held to 4..24 px.
double hourBarWidth(double width, int n);
// Whether bar `index` carries its label for a slot width.
bool hourLabelShown(int index, double slot);

// The shares of money in: cash, card and bank in whole percent adding up to 100. With no card
// money the card share is 0 and any excess of the rounding comes off the larger share.
struct MoneyShares {
    qint64 cash = 0;
    qint64 card = 0;
    qint64 bank = 0;
    bool operator==(const MoneyShares&) const = default;
};
MoneyShares moneyInShares(qint64 cash, qint64 card, qint64 bank);

// The day cards of one day, arranged by width (700 px).
class TodayDashboard : public WidthArranged {
    Q_OBJECT
public:
    TodayDashboard(const QDate& day, const QString& currencySymbol, QWidget* parent = nullptr);
    QDate day() const { return day_; }

private:
    void layOut(QVBoxLayout* column, bool wide) override;

    QDate day_;
    QWidget* hero_;
    QWidget* profit_;
    QWidget* moneyIn_;
    QWidget* owed_;
    QWidget* hours_;
    QWidget* topSellers_;
    QWidget* runningLow_;
    ProviderSubscription tableSub_;
};

} // namespace varnoke
