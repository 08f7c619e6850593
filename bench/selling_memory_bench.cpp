// A day of selling on the large shop, as a cashier sells: the real Sell screen offscreen at
// 1280x800, a product put in the cart, "Complete sale", the new bill's page, "Back to billing",
// again and again. The resident size after the first 100 sales is the base; what the next ones
// add should stay under 5 MB for 1,000 sales (a till runs all day and all week).
//
// The peak resident size of the program over its first 15 s on the large shop, the reads behind
// the first screen included, is measured here too (run it alone: the figure is the process's).
#include "support/shop_root.h"
#include "bench_util.h"
#include "reads_behind.h"
#include "shop_generator.h"

#include "app_root.h"
#include "data/backup/backup_lock.h"
#include "features/cart.h"
#include "providers/providers.h"
#include "widgets/restart_scope.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace varnoke;

namespace {

using bench::spinFor;

void settle(int ms) { bench::pumpFor(ms); }

void BM_ResidentGrowthOverSales(benchmark::State& state) {
    const int sales = int(state.range(0));
    QTemporaryDir dir;
    bench::copyLargeShopTo(dir.path());
    auto root = test::shopRoot(dir.path(), {1280, 800});
    ProviderScope& scope = *root->scope();
    AppDatabase* db = scope.read(appDatabaseProvider);
    bench::await(db->run([](Executor& ex) { ex.execute(QStringLiteral("UPDATE users SET guide_seen = 1")); }));
    const std::vector<Product> products = bench::await(db->run([](Executor& ex) {
        return ex.selectRows<ProductsTable>(QStringLiteral("price_cents > 0 ORDER BY id LIMIT 2000"));
    }));
    test::logIn(scope, 1);
    bench::spinUntil([&] {
        auto* gate = root->findChild<StartupGate*>();
        return gate && gate->shows() == StartupGate::Shows::shell;
    });
    scope.set(shellTabProvider, 1);
    root->activateWindow();
    // The reads behind the first screen (the year's figures, the bill search index) are done
    // before the first sale: on one core at ten years they take longer than the first 100 sales,
    // and what they read would count as what the sales kept.
    bench::waitForReadsBehind(scope);
    settle(1000);
    auto shownBack = [&]() -> QAbstractButton* {
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>(QStringLiteral("backToBillingButton")))
            if (b->isVisible()) return b;
        return nullptr;
    };
    CartNotifier& cart = *scope.read(cartProvider);
    std::mt19937 rng(3);
    double base = 0, after = 0;
    // Threads are counted too: each keeps its stack's touched pages.
    auto threadCount = [] { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); };
    int threadsBase = 0;
    std::vector<double> marks;
    for (auto _ : state) {
        for (int i = 0; i < sales; ++i) {
            cart.clear();
            cart.addProduct(products[rng() % products.size()], 1 + int(rng() % 3));
            auto* complete = root->findChild<QPushButton*>(QStringLiteral("completeButton"));
            if (!complete || !spinFor(2000, [&] { return complete->isEnabled() && complete->isVisible(); })) {
                state.SkipWithError("no Complete sale button");
                return;
            }
            complete->click();
            QAbstractButton* back = nullptr;
            if (!spinFor(10000, [&] { return (back = shownBack()) != nullptr; })) {
                state.SkipWithError("the bill page did not open");
                return;
            }
            // The page is read and drawn before it is left, as a cashier would see it.
            settle(40);
            if (!spinFor(5000, [&] { return (back = shownBack()) != nullptr; })) {
                state.SkipWithError("the bill page has no Back to billing");
                return;
            }
            back->click();
            settle(10);
            if (i + 1 == 100) {
                settle(500);
                base = bench::residentMb("VmRSS:");
                threadsBase = threadCount();
            }
            if ((i + 1) % 100 == 0) marks.push_back(bench::residentMb("VmRSS:"));
        }
        settle(500);
        after = bench::residentMb("VmRSS:");
    }
    state.counters["threads_after_100"] = threadsBase;
    state.counters["threads_at_end"] = threadCount();
    state.counters["rss_after_100_mb"] = base;
    state.counters["rss_at_end_mb"] = after;
    state.counters["growth_mb"] = after - base;
    state.counters["growth_kb_per_sale"] = sales > 100 ? (after - base) * 1024 / (sales - 100) : 0;
    if (marks.size() >= 2) state.counters["growth_last_100_kb"] = (marks.back() - marks[marks.size() - 2]) * 1024;
    root.reset();
    if (auto& pending = pendingDatabaseClose()) {
        bench::await(*pending);
        pending.reset();
    }
}
BENCHMARK(BM_ResidentGrowthOverSales)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The process's peak resident size from opening the app over the shop until 15 s later, the
// reads behind the first screen included, with the owner logging in `arg` ms after opening and
// Sell shown; taken alone, it is the program's own. The owner's key is remembered, as in any shop
// whose owner has typed the PIN once: the start-up backup is locked and checked (/0 without the
// key, the floor: its backup stays plain).
void BM_PeakResidentFirst15s(benchmark::State& state) {
    const bool key = state.range(1) != 0;
    QTemporaryDir dir;
    bench::copyLargeShopTo(dir.path());
    if (key) bench::await(BackupLock::rememberOwnerPin(dir.path(), 1, QStringLiteral("1234")));
    double lockedMb = 0;
    double peak = 0, start = 0, loggedIn = 0;
    for (auto _ : state) {
        bench::resetPeakResident();
        start = bench::residentMb("VmRSS:");
        QElapsedTimer opened;
        opened.start();
        auto root = test::shopRoot(dir.path(), {1280, 800});
        ProviderScope& scope = *root->scope();
        // The first tour would stand before Sell.
        scope.read(appDatabaseProvider)->run([](Executor& ex) { ex.execute(QStringLiteral("UPDATE users SET guide_seen = 1")); });
        settle(int(std::max<qint64>(0, state.range(0) - opened.elapsed())));
        test::logIn(scope, 1);
        bench::spinUntil([&] {
            auto* gate = root->findChild<StartupGate*>();
            return gate && gate->shows() == StartupGate::Shows::shell;
        });
        scope.set(shellTabProvider, 1);
        loggedIn = double(opened.elapsed());
        settle(int(std::max<qint64>(0, 15000 - opened.elapsed())));
        peak = bench::residentMb("VmHWM:");
        // The start-up backup was locked (its size shows it was not skipped).
        for (const QFileInfo& f : QDir(QDir(dir.path()).filePath(QStringLiteral("Backups")))
                                      .entryInfoList({QStringLiteral("*.varnoke")}, QDir::Files))
            lockedMb = std::max(lockedMb, double(f.size()) / (1 << 20));
        root.reset();
        if (auto& pending = pendingDatabaseClose()) {
            bench::await(*pending);
            pending.reset();
        }
    }
    state.counters["peak_rss_mb"] = peak;
    state.counters["rss_before_mb"] = start;
    state.counters["sell_shown_ms"] = loggedIn;
    state.counters["locked_backup_mb"] = lockedMb;
    if (key && lockedMb <= 0) state.SkipWithError("no locked start-up backup within 15 s");
}
BENCHMARK(BM_PeakResidentFirst15s)->Args({500, 1})->Args({3000, 1})->Args({500, 0})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
