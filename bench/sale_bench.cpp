#include "shop_generator.h"

#include <benchmark/benchmark.h>

using namespace varnoke;

static void BM_GenerateShop(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bench::cachedLargeShopFolder());
}
BENCHMARK(BM_GenerateShop)->Iterations(1)->Unit(benchmark::kMillisecond);
