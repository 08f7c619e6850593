// Starting the app over the large generated shop: from building its window to the first screen
// (the PIN screen) shown and painted, which should stay under 300 ms. The year's day figures and
// the bill search index are read behind that screen and must not delay it; arg 1 also waits for
// those reads, to show how long they take.
// The reads behind the first screen alone, from the first screen until they are done, beside
// their floor: the same rows read at once by bare SQLite (the bill search's three tables whole,
// and the rows the year's day figures add up), which they should stay within twice of. Each
// start is set against the floor taken just before it. copy_began_ms: when the start-up backup's
// copy began, from the first screen (-1 when only after the reads).
// Scans behind the first screen: in its first second, from the moment it is drawn, a barcode
// look-up every 70 to 130 ms, from asking until its answer is back on the window's thread, while
// those reads and the start-up backup run.
#include "support/shop_root.h"
#include "bench_util.h"
#include "reads_behind.h"
#include "shop_generator.h"

#include "data/app_database.h"
#include "data/repos/report_repo.h"
#include "data/repos/product_repo.h"
#include "data/repos/report_day_figures.h"
#include "data/repos/search_index.h"
#include "providers/providers.h"
#include "app_root.h"
#include "widgets/restart_scope.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace varnoke;

namespace {

// The large shop, copied once for the benchmarks of this file.
QString largeShopFolder() {
    static QTemporaryDir dir;
    static const bool copied = (bench::copyLargeShopTo(dir.path()), true);
    benchmark::DoNotOptimize(copied);
    return dir.path();
}

// The app over `folder` until its first screen (the PIN screen) is shown and drawn.
std::unique_ptr<RestartScope> openToFirstScreen(const QString& folder) {
    auto root = test::shopRoot(folder, {1280, 800});
    bench::spinUntil([&] {
        auto* gate = root->findChild<StartupGate*>();
        return gate && gate->shows() == StartupGate::Shows::pin;
    });
    benchmark::DoNotOptimize(root->grab());
    return root;
}

// Closes the app and waits for its database, so the next start finds the file free.
void closeShop(std::unique_ptr<RestartScope>& root) {
    root.reset();
    if (auto& pending = pendingDatabaseClose()) {
        bench::await(*pending);
        pending.reset();
    }
}

void BM_StartToFirstScreen(benchmark::State& state) {
    const QString folder = largeShopFolder();
    for (auto _ : state) {
        auto root = openToFirstScreen(folder);
        if (state.range(0)) bench::waitForReadsBehind(*root->scope());
        state.PauseTiming();
        closeShop(root);
        state.ResumeTiming();
    }
}

// Steps through every row of `sql` on a bare connection, reading each column as the index does.
qint64 readAll(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return -1;
    qint64 sum = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) sum += sqlite3_column_bytes(stmt, c);
            else sum += sqlite3_column_int64(stmt, c);
        }
    sqlite3_finalize(stmt);
    return sum;
}

// The floor of the reads behind the first screen: the same rows read by bare SQLite, while nothing
// else runs, with the file in the page cache as it is for the program (which has just opened it):
// the bill search's three tables whole, and the rows of the year's day figures.
double readsFloorMs(const QString& folder) {
    const ReportRepo::Range year = ReportRepo::rangeFor(TrendPeriod::year, QDateTime::currentDateTime());
    const QByteArray from = QByteArray::number(year.from.toSecsSinceEpoch()), to = QByteArray::number(year.to.toSecsSinceEpoch());
    const QByteArray bills = "SELECT created_at, total_cents, discount_cents, payment_method, till_paid_cents FROM sales "
                             "WHERE voided_at IS NULL AND created_at >= " + from + " AND created_at < " + to;
    const QByteArray lines = "SELECT s.created_at, si.qty, si.price_at_sale_cents, si.cost_at_sale_cents, si.product_id "
                             "FROM sale_items si JOIN sales s ON s.id = si.sale_id "
                             "WHERE s.voided_at IS NULL AND s.created_at >= " + from + " AND s.created_at < " + to;
    const QByteArray payments = "SELECT created_at, payment_method, total_amount_cents FROM payments WHERE created_at >= " +
                                from + " AND created_at < " + to;
    const QByteArray refunds = "SELECT r.created_at, r.payment_method, r.amount_cents, ri.amount_cents, ri.cost_cents "
                               "FROM refunds r LEFT JOIN refund_items ri ON ri.refund_id = r.id WHERE r.created_at >= " +
                               from + " AND r.created_at < " + to;
    double floorMs = 0;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QDir(folder).filePath(QStringLiteral("varnoke.sqlite")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(readAll(db, "SELECT id, created_at, customer_id, receipt_no FROM sales"));
        benchmark::DoNotOptimize(readAll(db, "SELECT id, name, mobile FROM customers"));
        benchmark::DoNotOptimize(readAll(db, "SELECT id, sale_id, name FROM sale_items"));
        for (const QByteArray& sql : {bills, lines, payments, refunds}) benchmark::DoNotOptimize(readAll(db, sql.constData()));
        floorMs = double(t.nsecsElapsed()) / 1e6;
    }
    sqlite3_close(db);
    return floorMs;
}

// From the first screen drawn until the bill search and the year's day figures are read. The
// floor is taken again before each start, so a machine whose speed drifts (a shared one) is
// compared with itself at the same moment.
void BM_ReadsBehindFirstScreen(benchmark::State& state) {
    const QString folder = largeShopFolder();
    std::vector<double> took, floors, ratios, copyBegan;
    const QDir backups(QDir(folder).filePath(QStringLiteral("Backups")));
    for (auto _ : state) {
        state.PauseTiming();
        floors.push_back(readsFloorMs(folder));
        state.ResumeTiming();
        auto root = openToFirstScreen(folder);
        QElapsedTimer t;
        t.start();
        // When the start-up backup's work file appears: its copy's first step opens it.
        qint64 began = -1;
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (began < 0 && !backups.entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty()) began = t.elapsed();
        });
        poll.start(5);
        bench::waitForReadsBehind(*root->scope());
        poll.stop();
        copyBegan.push_back(double(began));
        took.push_back(double(t.nsecsElapsed()) / 1e6);
        ratios.push_back(took.back() / floors.back());
        state.SetIterationTime(took.back() / 1000);
        state.PauseTiming();
        closeShop(root);
        state.ResumeTiming();
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    state.counters["floor_ms"] = median(floors);
    state.counters["median_ms"] = median(took);
    state.counters["times_floor"] = median(ratios);
    // -1: not before the reads were done.
    state.counters["copy_began_ms"] = median(copyBegan);
}

void BM_ScanBehindFirstScreen(benchmark::State& state) {
    const QString folder = largeShopFolder();
    std::mt19937 rng(5);
    std::vector<double> waits;
    std::vector<QString> codes;
    int stepsMeanwhile = 0;
    {
        // Read beforehand, so the window opens at the first screen.
        AppDatabase db(folder);
        codes = bench::await(db.run([](Executor& ex) {
            std::vector<QString> out;
            for (const ResultRow& r : ex.select(QStringLiteral("SELECT barcode FROM products WHERE barcode IS NOT NULL")))
                out.push_back(r.at(0).toText());
            return out;
        }));
        bench::await(db.close());
    }
    for (auto _ : state) {
        auto root = openToFirstScreen(folder);
        AppDatabase* db = root->scope()->read(appDatabaseProvider);
        ReportDayFigures& days = root->scope()->read(reportRepoProvider)->dayFigures();
        auto daysRead = [&] {
            return bench::await(db->run([&days](Executor&) { return days.daysRead(); }, Database::Lane::behind));
        };
        ProductRepo* repo = root->scope()->read(productRepoProvider).get();
        // From the first screen, while the start-up backup and the reads behind that screen run.
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        while (sinceFirst.elapsed() < 1000) {
            const qint64 next = sinceFirst.elapsed() + 70 + qint64(rng() % 61);
            bench::pumpFor(int(std::max<qint64>(0, next - sinceFirst.elapsed())));
            QElapsedTimer t;
            t.start();
            bench::await(repo->findByBarcode(codes[rng() % codes.size()]));
            waits.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        stepsMeanwhile += int(daysRead());
        state.PauseTiming();
        closeShop(root);
        state.ResumeTiming();
    }
    std::sort(waits.begin(), waits.end());
    if (waits.empty()) return;
    state.counters["median_ms"] = waits[waits.size() / 2];
    state.counters["p95_ms"] = waits[std::min(waits.size() - 1, size_t(double(waits.size()) * 0.95))];
    state.counters["max_ms"] = waits.back();
    state.counters["days_read_meanwhile"] = double(stepsMeanwhile) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_ScanBehindFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadsBehindFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_StartToFirstScreen)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
