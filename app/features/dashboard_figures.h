#pragma once

#include "data/repos/report_repo.h"
#include "providers/provider_scope.h"

#include <QDate>

#include <vector>

namespace varnoke {

// The day cards' figures. Each future is read once per day shown and dropped when no card
// watches it; an invalidation keeps the shown figures until the fresh ones arrive.
extern const Family<QDate, FutureProvider<DayComparison>> dashboardComparisonProvider;
extern const Family<QDate, FutureProvider<std::vector<HourBucket>>> hourlySalesProvider;
extern const Family<QDate, FutureProvider<std::vector<TopSeller>>> topSellersProvider;
extern const FutureProvider<OwedSummary> dashboardOwedProvider;

struct RunningLow {
    std::vector<LowStockItem> items;
    qint64 total = 0;
};
extern const FutureProvider<RunningLow> runningLowProvider;

// Reads the five day-card figures again (every day at once); returns at once, never fails.
// The trend figures are left alone.
void refreshDashboard(ProviderScope& scope);

} // namespace varnoke
