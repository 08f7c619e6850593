// The Today screen's reads on the large generated shop: each should stay under 50 ms, all of
// them together under 150 ms.
#include "bench_util.h"
#include "shop_generator.h"

#include "data/app_database.h"
#include "data/repos/local_day.h"
#include "data/repos/report_repo.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace varnoke;

namespace {

// One open shop for all report benchmarks. "Now" is the shop's last bill, so a cached shop made
// days ago still has a full today.
struct Shop {
    std::unique_ptr<AppDatabase> db;
    QDateTime now;
    std::unique_ptr<ReportRepo> repo;

    static Shop& get() {
        static Shop shop = [] {
            Shop s;
            s.db = std::make_unique<AppDatabase>(bench::cachedLargeShopFolder());
            const qint64 last = bench::await(s.db->run([](Executor& ex) {
                return ex.selectValue(QStringLiteral("SELECT MAX(created_at) FROM sales")).toInt();
            }));
            s.now = QDateTime::fromSecsSinceEpoch(last);
            const QDateTime now = s.now;
            s.repo = std::make_unique<ReportRepo>(*s.db, [now] { return now; });
            return s;
        }();
        return shop;
    }
};

template <class F> void run(benchmark::State& state, F read) {
    Shop& shop = Shop::get();
    bench::await(read(shop));  // warm the cache of pages and statements once
    for (auto _ : state) benchmark::DoNotOptimize(bench::await(read(shop)));
}

void BM_PeriodSummaryToday(benchmark::State& state) {
    run(state, [](Shop& s) { return s.repo->periodSummary(startOfLocalDay(s.now), startOfNextLocalDay(s.now)); });
}
void BM_PeriodSummaryMonth(benchmark::State& state) {
    run(state, [](Shop& s) { return s.repo->periodSummaryForTrend(TrendPeriod::month, s.now); });
}
void BM_CompareWithPreviousDay(benchmark::State& state) {
    run(state, [](Shop& s) { return s.repo->compareWithPreviousDay(s.now); });
}
void BM_SalesByHour(benchmark::State& state) {
    run(state, [](Shop& s) { return s.repo->salesByHour(s.now); });
}
void BM_TopSellers(benchmark::State& state) {
    run(state, [](Shop& s) { return s.repo->topSellers(s.now); });
}
void BM_OwedSummary(benchmark::State& state) {
    run(state, [](Shop& s) { return s.repo->owedSummary(); });
}
void BM_LowStock(benchmark::State& state) {
    run(state, [](Shop& s) { return s.repo->lowStockProducts(); });
}
// Arg: 0 week, 1 month, 2 year.
void BM_SalesTrend(benchmark::State& state) {
    const auto period = TrendPeriod(state.range(0));
    run(state, [period](Shop& s) { return s.repo->salesTrend(period, s.now); });
}
void BM_PeriodSummaryYear(benchmark::State& state) {
    run(state, [](Shop& s) { return s.repo->periodSummaryForTrend(TrendPeriod::year, s.now); });
}

// Everything the Today screen asks for when it is shown, sent at once as the screen does, with
// the trend and its payment shares for the period of the argument (0 week, 1 month, 2 year).
void BM_TodayScreen(benchmark::State& state) {
    Shop& s = Shop::get();
    const auto period = TrendPeriod(state.range(0));
    auto all = [&] {
        auto a = s.repo->compareWithPreviousDay(s.now);
        auto b = s.repo->salesByHour(s.now);
        auto c = s.repo->topSellers(s.now);
        auto d = s.repo->owedSummary();
        auto e = s.repo->lowStockProducts();
        auto f = s.repo->lowStockCount();
        auto g = s.repo->salesTrend(period, s.now);
        auto h = s.repo->periodSummaryForTrend(period, s.now);
        bench::await(a);
        bench::await(b);
        bench::await(c);
        bench::await(d);
        bench::await(e);
        bench::await(f);
        bench::await(g);
        return bench::await(h);
    };
    all();
    for (auto _ : state) benchmark::DoNotOptimize(all());
}

} // namespace

BENCHMARK(BM_PeriodSummaryToday)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeriodSummaryMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeriodSummaryYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareWithPreviousDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesByHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopSellers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwedSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowStock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesTrend)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TodayScreen)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
