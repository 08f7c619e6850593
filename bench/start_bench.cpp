// Starting the app over the large generated shop: from building its window to the first screen
// (the PIN screen) shown and painted, which should stay under 300 ms. The year's day figures and
// the bill search index are read behind that screen and must not delay it; arg 1 also waits for
// those reads, to show how long they take.
#include "support/shop_root.h"
#include "bench_util.h"
#include "shop_generator.h"

#include "data/repos/report_day_figures.h"
#include "data/repos/search_index.h"
#include "providers/providers.h"
#include "app_root.h"
#include "widgets/restart_scope.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

using namespace varnoke;

namespace {

void BM_StartToFirstScreen(benchmark::State& state) {
    static QTemporaryDir dir;
    static const bool copied = (bench::copyLargeShopTo(dir.path()), true);
    benchmark::DoNotOptimize(copied);
    const QString folder = dir.path();
    for (auto _ : state) {
        auto root = test::shopRoot(folder, {1280, 800});
        bench::spinUntil([&] {
            auto* gate = root->findChild<StartupGate*>();
            return gate && gate->shows() == StartupGate::Shows::pin;
        });
        benchmark::DoNotOptimize(root->grab());
        if (state.range(0)) {
            AppDatabase* db = root->scope()->read(appDatabaseProvider);
            ReportDayFigures& days = root->scope()->read(reportRepoProvider)->dayFigures();
            bench::spinUntil([&] {
                return bench::await(db->run([&days](Executor& ex) {
                    return days.daysRead() >= 365 && SaleSearchIndex::of(ex).isBuilt();
                }));
            });
        }
        state.PauseTiming();
        root.reset();
        if (auto& pending = pendingDatabaseClose()) {
            bench::await(*pending);
            pending.reset();
        }
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_StartToFirstScreen)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
