// The access layer against the bare SQLite C API on the same work: 10,000 inserts in one
// transaction, and a watched query's re-run after a write.
#include "bench_util.h"
#include "data/app_database.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace varnoke;

namespace {

// Runs each workload twice, once through AppDatabase and once through raw SQLite calls, so that
// the pairs can be compared. Each benchmark works on its own temporary folder. The bare runs still
// let AppDatabase create the file, then open it directly, which keeps the schema the same on both
// sides. The insert pair adds a further block of rows on each iteration, so its table grows as it
// runs; the re-run pair fills the table once, then times one update and the read after it.
constexpr int kRows = 10000;

// Values follow from i, so both sides store the same four columns: i = 123 gives price 223 and
// stock 23.
ProductsCompanion product(int i) {
    auto p = ProductsCompanion::insert(QStringLiteral("Product %1").arg(i));
    p.barcode = QStringLiteral("BC%1").arg(i);
    p.priceCents = qint64(100 + i);
    p.stockQty = qint64(i % 50);
    return p;
}

sqlite3* openBare(const QString& folder) {
    // The same schema, made by the layer, then opened directly.
    { AppDatabase db(folder); bench::await(db.ensureDefaultOwner()); }
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE, a missing file is an error and not a new, empty database.
    sqlite3_open_v2(QDir(folder).filePath("varnoke.sqlite").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA busy_timeout = 5000;", nullptr, nullptr, nullptr);
    return db;
}

void bareInsertProducts(sqlite3* db, int from) {
    sqlite3_stmt* stmt = nullptr;
    // IMMEDIATE takes the write lock at the start, not at the first insert.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO \"products\" (\"name\", \"barcode\", \"price_cents\", \"stock_qty\") VALUES (?, ?, ?, ?)", -1, &stmt, nullptr);
    for (int i = from; i < from + kRows; ++i) {
        const QByteArray name = QStringLiteral("Product %1").arg(i).toUtf8();
        const QByteArray code = QStringLiteral("BC%1").arg(i).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as name and code live for one pass of the
        // loop only.
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 3, 100 + i);
        sqlite3_bind_int64(stmt, 4, i % 50);
        sqlite3_step(stmt);
        // Reset lets the statement, prepared once, run again; the next pass binds all four values
        // anew.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_Insert10k_Layer(benchmark::State& state) {
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    bench::await(db.ensureDefaultOwner());
    int from = 0;
    for (auto _ : state) {
        bench::await(db.transaction([from](Executor& ex) {
            for (int i = from; i < from + kRows; ++i) ex.insert(product(i));
        }));
        // The next iteration starts where this one ended (0, 10000, 20000), so names and barcodes
        // don't repeat.
        from += kRows;
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Insert10k_Layer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Insert10k_BareSqlite(benchmark::State& state) {
    QTemporaryDir dir;
    sqlite3* db = openBare(dir.path());
    int from = 0;
    for (auto _ : state) {
        bareInsertProducts(db, from);
        from += kRows;
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Insert10k_BareSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

const char* kWatchedSql = "SELECT * FROM products WHERE stock_qty <= low_stock_threshold ORDER BY name LIMIT 200";

// One write, then the watched list's new result on the UI thread.
void BM_WatchedRerun_Layer(benchmark::State& state) {
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    bench::await(db.transaction([](Executor& ex) {
        for (int i = 0; i < kRows; ++i) ex.insert(product(i));
    }));
    int emissions = 0;
    auto watched = db.watch<std::vector<Product>>({"products"}, [](Executor& ex) {
        return ProductsTable::mapAll(ex.select(QString::fromLatin1(kWatchedSql)));
    });
    auto sub = watched.listen([&](const std::vector<Product>&) { ++emissions; });
    // The first emission is the initial result; waiting for it here keeps it out of the timed
    // loop.
    bench::spinUntil([&] { return emissions == 1; });
    qint64 id = 1;
    for (auto _ : state) {
        // Read before the write, so the emission which that write causes is the one that ends the
        // wait.
        const int before = emissions;
        ProductsCompanion c;
        c.stockQty = qint64(id % 7);
        // The returned future isn't awaited: the iteration ends when the list arrives, not when
        // the write does.
        db.run([c, id](Executor& ex) { return ex.updateById(c, id); });
        bench::spinUntil([&] { return emissions > before; });
        // Cycles through 1 to 10000: 9999 gives 10000, and 10000 gives 1.
        id = id % kRows + 1;
    }
}
BENCHMARK(BM_WatchedRerun_Layer)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_WatchedRerun_BareSqlite(benchmark::State& state) {
    QTemporaryDir dir;
    sqlite3* db = openBare(dir.path());
    bareInsertProducts(db, 0);
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "UPDATE products SET stock_qty = ? WHERE id = ?", -1, &update, nullptr);
    sqlite3_prepare_v2(db, kWatchedSql, -1, &select, nullptr);
    qint64 id = 1;
    for (auto _ : state) {
        sqlite3_bind_int64(update, 1, id % 7);
        sqlite3_bind_int64(update, 2, id);
        // No BEGIN surrounds the update, so it commits on its own, and that cost is part of each
        // iteration.
        sqlite3_step(update);
        sqlite3_reset(update);
        // Read every column of every row, as a reader would.
        qint64 sum = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(select); ++c) {
                if (sqlite3_column_type(select, c) == SQLITE_TEXT) sum += sqlite3_column_bytes(select, c);
                else sum += sqlite3_column_int64(select, c);
            }
        }
        sqlite3_reset(select);
        // Keeps the compiler from dropping the sum as unused.
        benchmark::DoNotOptimize(sum);
        id = id % kRows + 1;
    }
    // Both statements must be finalized first, since sqlite3_close refuses with SQLITE_BUSY while
    // any remain.
    sqlite3_finalize(update);
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_WatchedRerun_BareSqlite)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
