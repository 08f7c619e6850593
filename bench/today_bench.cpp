// The Today tab on the large generated shop: from opening the tab to the last card painted with
// its figures, for each trend period (0 week, 1 month, 2 year). Aim: under 150 ms for every
// period on a later visit, after a checkout and after cancelling a bill of an earlier month; the
// first opening after the database opened must not be slower than the plain reads. The owed
// list's first emission: under 50 ms.
#include "bench_util.h"
#include "shop_generator.h"

#include "data/repos/local_day.h"
#include "features/today/owed_list_screen.h"
#include "features/today/today_charts.h"
#include "features/today/today_screen.h"
#include "providers/providers.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <memory>

using namespace varnoke;

namespace {

// Waits for a condition while the event loop runs, sleeping between events rather than spinning,
// so the process's CPU time is the work of the screen and the database worker.
void waitFor(const std::function<bool()>& done) {
    QTimer tick;
    tick.start(5);
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A private copy of the large shop, so the benchmarks may write to it.
struct TodayShop {
    QTemporaryDir dir;
    QDateTime now;
    std::vector<qint64> oldBills;  // bills of earlier months, to cancel one by one
    qint64 owner = 0;
    qint64 product = 0;

    static TodayShop& get() {
        static TodayShop shop = [] {
            TodayShop s;
            bench::copyLargeShopTo(s.dir.path());
            return s;
        }();
        return shop;
    }
};

// The app's providers over the shop, with "now" at its last bill, and a window for the tab.
struct Scope {
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> host;

    explicit Scope(TodayShop& shop) {
        const QString folder = shop.dir.path();
        auto now = std::make_shared<QDateTime>();
        scope = std::make_unique<ProviderScope>(QList<ProviderOverride>{
            appDatabaseProvider.overrideWith([folder](Ref& ref) { return openShopDatabase(ref, folder); }),
            dataDirectoryFutureProvider.overrideWith([folder](Ref&) { return QtFuture::makeReadyFuture(folder); }),
            clockProvider.overrideWith([now](Ref&) { return Clock([now] { return *now; }); }),
        });
        AppDatabase* db = scope->read(appDatabaseProvider);
        const qint64 last = bench::await(db->run([](Executor& ex) {
            return ex.selectValue(QStringLiteral("SELECT MAX(created_at) FROM sales")).toInt();
        }));
        *now = QDateTime::fromSecsSinceEpoch(last);
        shop.now = *now;
        if (shop.oldBills.empty()) {
            const QDateTime monthsAgo = startOfLocalDay(shop.now.addDays(-60));
            shop.oldBills = bench::await(db->run([monthsAgo](Executor& ex) {
                std::vector<qint64> ids;
                // Bills that may be cancelled: paid whole at the till, nothing returned or paid later.
                for (const ResultRow& r : ex.select(QStringLiteral("SELECT id FROM sales WHERE voided_at IS NULL AND "
                                                                   "created_at < ? AND payment_status = 'paid' AND "
                                                                   "till_paid_cents >= total_cents AND id NOT IN "
                                                                   "(SELECT sale_id FROM refunds) AND id NOT IN (SELECT "
                                                                   "sale_id FROM payment_sales) ORDER BY created_at DESC "
                                                                   "LIMIT 400"),
                                                    {monthsAgo}))
                    ids.push_back(r.at(0).toInt());
                return ids;
            }));
            shop.owner = bench::await(db->run([](Executor& ex) {
                return ex.selectValue(QStringLiteral("SELECT id FROM users WHERE role = 'owner' LIMIT 1")).toInt();
            }));
            shop.product = bench::await(db->run([](Executor& ex) {
                return ex.selectValue(QStringLiteral("SELECT id FROM products LIMIT 1")).toInt();
            }));
        }
        bench::await(db->run([](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(); }));
        bench::spinUntil([&] { return scope->read(settingsStreamProvider).hasValue(); });
        host = std::make_unique<QWidget>();
        scope->attachTo(host.get());
        host->resize(1280, 800);
        host->show();
    }
    ~Scope() {
        host.reset();
        scope->disposeAll();
        if (auto& pending = pendingDatabaseClose()) {
            bench::await(*pending);
            pending.reset();
        }
    }

    // Opens the tab and waits until every card shows its figures and is painted.
    void openTab() {
        auto* screen = new TodayScreen(host.get());
        screen->resize(host->size());
        screen->show();
        waitFor([&] {
            const auto loading = screen->findChildren<QWidget*>(QStringLiteral("todayLoading"));
            bool busy = false;
            for (QWidget* w : loading)
                if (w->isVisibleTo(screen)) busy = true;
            const bool charts = screen->findChild<QWidget*>(QStringLiteral("trendChart")) ||
                                screen->findChild<QWidget*>(QStringLiteral("trendEmpty"));
            return !busy && charts && screen->findChild<QWidget*>(QStringLiteral("hourChart"));
        });
        benchmark::DoNotOptimize(screen->grab());
        delete screen;
        QCoreApplication::processEvents();  // the auto-disposed figures go
    }
};

void BM_TodayLaterVisit(benchmark::State& state) {
    Scope s(TodayShop::get());
    s.scope->set(trendPeriodProvider, TrendPeriod(state.range(0)));
    s.openTab();
    for (auto _ : state) s.openTab();
}

void BM_TodayAfterCheckout(benchmark::State& state) {
    TodayShop& shop = TodayShop::get();
    Scope s(shop);
    s.scope->set(trendPeriodProvider, TrendPeriod(state.range(0)));
    s.openTab();
    auto sales = s.scope->read(saleRepoProvider);
    for (auto _ : state) {
        state.PauseTiming();
        bench::await(sales->checkout({.userId = shop.owner,
                                      .lines = {{shop.product, std::nullopt, 1, 1500, 900}},
                                      .paymentMethod = QStringLiteral("cash")}));
        state.ResumeTiming();
        s.openTab();
    }
}

void BM_TodayAfterCancellingAnOldBill(benchmark::State& state) {
    TodayShop& shop = TodayShop::get();
    Scope s(shop);
    s.scope->set(trendPeriodProvider, TrendPeriod(state.range(0)));
    s.openTab();
    auto sales = s.scope->read(saleRepoProvider);
    for (auto _ : state) {
        state.PauseTiming();
        if (shop.oldBills.empty()) {
            state.SkipWithError("no bills left to cancel");
            break;
        }
        bench::await(sales->voidSale(shop.oldBills.back(), shop.owner));
        shop.oldBills.pop_back();
        state.ResumeTiming();
        s.openTab();
    }
}

// The first opening after the database was opened; arg 1: 0 before anything was kept, 1 after
// the year read that the app starts behind its first screen (the PIN screen comes first).
void BM_TodayFirstOpening(benchmark::State& state) {
    TodayShop& shop = TodayShop::get();
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Scope>(shop);
        s->scope->set(trendPeriodProvider, TrendPeriod(state.range(0)));
        if (state.range(1)) bench::await(s->scope->read(reportRepoProvider)->keepThisYear());
        state.ResumeTiming();
        s->openTab();
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

// The reads the tab made before its day figures were kept: every card's plain query, for
// comparison in the same conditions.
void BM_TodayPlainReads(benchmark::State& state) {
    Scope s(TodayShop::get());
    AppDatabase* db = s.scope->read(appDatabaseProvider);
    const auto period = TrendPeriod(state.range(0));
    const QDateTime now = TodayShop::get().now;
    for (auto _ : state) {
        auto f = db->run([period, now](Executor& ex) {
            benchmark::DoNotOptimize(ReportRepo::compareWithPreviousDay(ex, now, now));
            benchmark::DoNotOptimize(ReportRepo::salesByHour(ex, now));
            benchmark::DoNotOptimize(ReportRepo::topSellers(ex, now));
            benchmark::DoNotOptimize(ReportRepo::owedSummary(ex, now));
            benchmark::DoNotOptimize(ReportRepo::lowStockProducts(ex));
            benchmark::DoNotOptimize(ReportRepo::lowStockCount(ex));
            benchmark::DoNotOptimize(ReportRepo::salesTrend(ex, period, now, QStringLiteral("en")));
            const ReportRepo::Range r = ReportRepo::rangeFor(period, now);
            return ReportRepo::periodSummary(ex, r.from, r.to);
        });
        f.waitForFinished();
        benchmark::DoNotOptimize(f.result());
    }
}

// The trend and payment reads alone through the kept day figures; arg 1: after a checkout.
void BM_TodayTrendReads(benchmark::State& state) {
    TodayShop& shop = TodayShop::get();
    Scope s(shop);
    auto repo = s.scope->read(reportRepoProvider);
    auto sales = s.scope->read(saleRepoProvider);
    const QDateTime now = shop.now;
    const auto period = TrendPeriod(state.range(0));
    auto read = [&] {
        auto a = repo->salesTrend(period, now, QStringLiteral("en"));
        auto b = repo->periodSummaryForTrend(period, now);
        a.waitForFinished();
        b.waitForFinished();
        benchmark::DoNotOptimize(b.result());
    };
    read();
    for (auto _ : state) {
        if (state.range(1)) {
            state.PauseTiming();
            bench::await(sales->checkout({.userId = shop.owner, .lines = {{shop.product, std::nullopt, 1, 1500, 900}}}));
            state.ResumeTiming();
        }
        read();
    }
}

void BM_OwedListFirstEmission(benchmark::State& state) {
    Scope s(TodayShop::get());
    AppDatabase* db = s.scope->read(appDatabaseProvider);
    for (auto _ : state) {
        auto f = db->run([](Executor& ex) { return owedCustomers(ex, QString()); });
        f.waitForFinished();
        const auto rows = f.result();
        benchmark::DoNotOptimize(rows);
        state.counters["customers"] = double(rows.size());
    }
}

} // namespace

// Wall time, and the process's CPU time (the screen and the worker), which a busy machine
// disturbs less.
#define VK_TODAY_BENCH(b, n) BENCHMARK(b)->Unit(benchmark::kMillisecond)->Iterations(n)->UseRealTime()->MeasureProcessCPUTime()
VK_TODAY_BENCH(BM_TodayPlainReads, 10)->DenseRange(0, 2);
VK_TODAY_BENCH(BM_TodayLaterVisit, 10)->DenseRange(0, 2);
VK_TODAY_BENCH(BM_TodayAfterCheckout, 10)->DenseRange(0, 2);
VK_TODAY_BENCH(BM_TodayAfterCancellingAnOldBill, 10)->DenseRange(0, 2);
VK_TODAY_BENCH(BM_TodayFirstOpening, 5)->ArgsProduct({{0, 1, 2}, {0, 1}});
VK_TODAY_BENCH(BM_OwedListFirstEmission, 10);
VK_TODAY_BENCH(BM_TodayTrendReads, 10)->ArgsProduct({{0, 2}, {0, 1}});
