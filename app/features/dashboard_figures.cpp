/*
 * Supplies the dashboard's figures as futures that read the report repository or the database.
 * Three of them are families keyed by day, which turn their QDate into that day's local midnight
 * before asking; the owed summary and the low stock have no day. refreshDashboard invalidates all
 * five, and the keepValue setting leaves the old figures in place until new ones come.
 */
#include "features/dashboard_figures.h"

#include "data/db/database.h"
#include "data/repos/local_day.h"
#include "providers/providers.h"

namespace varnoke {

namespace {
using Keep = FutureProvider<DayComparison>::OnInvalidate;
} // namespace

// The day is captured by value, since the reading function runs later than the call that creates
// the provider.
const Family<QDate, FutureProvider<DayComparison>> dashboardComparisonProvider([](const QDate& day) {
    return std::make_unique<FutureProvider<DayComparison>>(
        "dashboardComparisonProvider",
        [day](Ref& ref) { return ref.watch(reportRepoProvider)->compareWithPreviousDay(localMidnight(day)); }, true,
        Keep::keepValue);
});

const Family<QDate, FutureProvider<std::vector<HourBucket>>> hourlySalesProvider([](const QDate& day) {
    return std::make_unique<FutureProvider<std::vector<HourBucket>>>(
        "hourlySalesProvider", [day](Ref& ref) { return ref.watch(reportRepoProvider)->salesByHour(localMidnight(day)); },
        true, FutureProvider<std::vector<HourBucket>>::OnInvalidate::keepValue);
});

const Family<QDate, FutureProvider<std::vector<TopSeller>>> topSellersProvider([](const QDate& day) {
    return std::make_unique<FutureProvider<std::vector<TopSeller>>>(
        "topSellersProvider", [day](Ref& ref) { return ref.watch(reportRepoProvider)->topSellers(localMidnight(day)); },
        true, FutureProvider<std::vector<TopSeller>>::OnInvalidate::keepValue);
});

const FutureProvider<OwedSummary> dashboardOwedProvider(
    "dashboardOwedProvider", [](Ref& ref) { return ref.watch(reportRepoProvider)->owedSummary(); }, true,
    FutureProvider<OwedSummary>::OnInvalidate::keepValue);

const FutureProvider<RunningLow> runningLowProvider(
    "runningLowProvider",
    [](Ref& ref) {
        // The two reads one after the other, as one step of the worker.
        AppDatabase* db = ref.watch(appDatabaseProvider);
        // Both reads share one executor within a single run. The total comes from its own count
        // query, so it does not depend on how many items the first query returns.
        return db->run([](Executor& ex) {
            RunningLow r;
            r.items = ReportRepo::lowStockProducts(ex);
            r.total = ReportRepo::lowStockCount(ex);
            return r;
        });
    },
    true, FutureProvider<RunningLow>::OnInvalidate::keepValue);

void refreshDashboard(ProviderScope& scope) {
    // A refresh may be asked for after the scope has gone; it then does nothing.
    if (scope.disposed()) return;
    scope.invalidate(dashboardComparisonProvider);
    scope.invalidate(hourlySalesProvider);
    scope.invalidate(topSellersProvider);
    scope.invalidate(dashboardOwedProvider);
    scope.invalidate(runningLowProvider);
}

} // namespace varnoke
