#pragma once

#include "bench_util.h"

#include "data/app_database.h"
#include "data/repos/report_day_figures.h"
#include "data/repos/report_repo.h"
#include "data/repos/search_index.h"
#include "providers/provider_scope.h"
#include "providers/providers.h"

namespace varnoke::bench {

// Waits until the year's day figures and the bill search index behind the first screen are read,
// asking in the lane of those reads, so the asking does not hold them back.
inline void waitForReadsBehind(ProviderScope& scope) {
    AppDatabase* db = scope.read(appDatabaseProvider);
    ReportDayFigures& days = scope.read(reportRepoProvider)->dayFigures();
    spinUntil([&] {
        return await(db->run(
            [&days](Executor& ex) { return days.daysRead() >= 365 && SaleSearchIndex::of(ex).isBuilt(); },
            Database::Lane::behind));
    });
}

} // namespace varnoke::bench
