#pragma once

#include "data/repos/report_repo.h"
#include "features/today/today_widgets.h"
#include "providers/provider_scope.h"

#include <vector>

class QTableWidget;

namespace varnoke {

class KolvChoiceChips;

// The period of the trend cards, kept for the run; at first the week.
extern const StateProvider<TrendPeriod> trendPeriodProvider;
// The current period's buckets and its payment figures, around the present moment. Public so
// that other screens can invalidate them.
extern const FutureProvider<std::vector<TrendBucket>> trendBucketsProvider;
extern const FutureProvider<PeriodSummary> paymentSplitProvider;

// The trend chart's gridline step (the largest value split in about five).
double niceAxisStep(double x);
// Every L-th bucket carries its label: the ceiling of n / 12, held to 1..n.
int trendLabelInterval(int n);

// The trend cards under "Trends": the period chips, sales and profit, how customers paid.
class TodayCharts : public WidthArranged {
    Q_OBJECT
public:
    explicit TodayCharts(QWidget* parent = nullptr);

private:
    void layOut(QVBoxLayout* column, bool wide) override;

    KolvChoiceChips* chips_;
    QWidget* trend_;
    QWidget* payments_;
    std::vector<ProviderSubscription> subs_;
};

} // namespace varnoke
