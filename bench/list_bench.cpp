// The record lists on the large shop: the first emission of every list (bills by period and by
// search, customers, a customer's page, quotations, products), the jobs list's first window by
// filter beside the whole list as it was read before, the search before
// (the search's SQL) and after (the in-memory index), and scrolling long lists a page at a time.
#include "bench_util.h"
#include "shop_generator.h"

#include "data/app_database.h"
#include "data/db/run_until.h"
#include "data/repos/bill_list_query.h"
#include "data/repos/customer_repo.h"
#include "data/repos/job_repo.h"
#include "data/repos/product_repo.h"
#include "data/repos/quotation_repo.h"
#include "data/repos/sale_money.h"
#include "data/repos/sale_repo.h"
#include "data/repos/sale_search_sql.h"
#include "data/repos/search_index.h"
#include "features/bills/bills_screen.h"
#include "features/jobs/jobs_screen.h"
#include "features/products/products_screen.h"
#include "kolv_ui/kolv_list.h"
#include "l10n/strings.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace varnoke;

namespace {

template <class T> T wait(QFuture<T> f) { return bench::await(std::move(f)); }

// The first value of a live query, as a screen receives it.
template <class T> size_t firstEmission(Watched<T> watched) {
    size_t rows = 0;
    bool got = false;
    auto sub = watched.listen([&](const T& v) {
        got = true;
        rows = size_t(v.size());
    });
    bench::spinUntil([&] { return got; });
    return rows;
}

struct Shop {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    qint64 busiestCustomer = 0;
};

std::unique_ptr<Shop>& theShop() {
    static std::unique_ptr<Shop> s;
    return s;
}

// The database closes while the application still runs.
void closeShop() { theShop().reset(); }

Shop& shop() {
    std::unique_ptr<Shop>& s = theShop();
    if (!s) {
        qAddPostRoutine(closeShop);
        s = std::make_unique<Shop>();
        bench::copyLargeShopTo(s->dir.path());
        s->db = std::make_unique<AppDatabase>(s->dir.path());
        wait(s->db->run([](Executor& ex) {
            // The generator makes no quotations: a few thousand over the three years, some billed,
            // cancelled or run out.
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            ex.transaction([now](Executor& t) {
                for (int i = 0; i < 3000; ++i) {
                    const qint64 created = now - qint64(3 * 365 - i * 365 * 3 / 3000) * 86400;
                    t.execute(QStringLiteral("INSERT INTO quotations (user_id, customer_id, quotation_no, total_cents, "
                                             "valid_until, sale_id, cancelled_at, created_at) VALUES (1, ?, ?, ?, ?, ?, ?, ?)"),
                              {i % 3 ? SqlValue(qint64(1 + i % 5000)) : SqlValue(), qint64(5001 + i), qint64(1000 + i),
                               created + 14 * 86400, i % 7 == 0 ? SqlValue(qint64(1 + i * 50)) : SqlValue(),
                               i % 11 == 0 ? SqlValue(created + 3600) : SqlValue(), created});
                    const qint64 id = t.lastInsertRowId();
                    t.execute(QStringLiteral("INSERT INTO quotation_items (quotation_id, name, qty, price_cents) VALUES (?, ?, 1, 1000)"),
                              {id, QStringLiteral("Quoted item %1").arg(i % 300)});
                }
            });
        }));
        s->busiestCustomer = wait(s->db->run([](Executor& ex) {
            return ex.selectValue(QStringLiteral("SELECT customer_id FROM sales WHERE customer_id IS NOT NULL "
                                                 "GROUP BY customer_id ORDER BY COUNT(*) DESC LIMIT 1")).toInt();
        }));
        // The search index is built at first need; every benchmark below measures it built.
        wait(s->db->run([](Executor& ex) { return SaleSearchIndex::of(ex).matching(ex, QStringLiteral("warm")).has_value(); }));
    }
    return *s;
}

const char* const kSearches[] = {"silva", "154321", "cand", "a", "0771", "tea_b%", "සබන්"};

std::optional<QDateTime> periodStart(int which) {
    return billPeriodStart(BillPeriod(which), QDateTime::currentDateTime());
}

// Today, this week, this month, all: the list's plain query, whole (before).
void BM_BillsPartQueryByPeriod(benchmark::State& state) {
    Shop& s = shop();
    const auto since = periodStart(int(state.range(0)));
    size_t rows = 0;
    for (auto _ : state) rows = firstEmission(SaleRepo(*s.db).watchBills(since, std::nullopt));
    state.counters["rows"] = double(rows);
}

// The same periods, the list's first window (after).
void BM_BillsFirstWindowByPeriod(benchmark::State& state) {
    Shop& s = shop();
    const auto since = periodStart(int(state.range(0)));
    size_t rows = 0;
    for (auto _ : state)
        rows = size_t(wait(s.db->run([&](Executor& ex) { return billWindow(ex, since, {}, std::nullopt, BillsScreen::kFirstWindow); })).rows.size());
    state.counters["rows"] = double(rows);
}

// A search through the search's SQL, whole (before).
void BM_BillsSearchSql(benchmark::State& state) {
    Shop& s = shop();
    const QString text = QString::fromUtf8(kSearches[state.range(0)]);
    size_t rows = 0;
    for (auto _ : state) rows = firstEmission(SaleRepo(*s.db).watchBills(std::nullopt, text));
    state.counters["rows"] = double(rows);
}

// The same search through the index, the list's first window (after).
void BM_BillsSearchFirstWindow(benchmark::State& state) {
    Shop& s = shop();
    const QString text = QString::fromUtf8(kSearches[state.range(0)]);
    size_t rows = 0, matches = 0;
    for (auto _ : state) {
        rows = size_t(wait(s.db->run([&](Executor& ex) { return billWindow(ex, std::nullopt, text, std::nullopt, BillsScreen::kFirstWindow); })).rows.size());
    }
    matches = wait(s.db->run([&](Executor& ex) { return SaleSearchIndex::of(ex).matching(ex, text)->size(); }));
    state.counters["rows"] = double(rows);
    state.counters["matches"] = double(matches);
}

// The search's SQL over every bill, whole, on a bare connection of its own: the floor of a search
// before the index is read.
double bareLikeMs(const QString& folder, const QString& text) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QDir(folder).filePath(QStringLiteral("varnoke.sqlite")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    const SaleSearch found = *saleSearch(text);
    const QByteArray sql = (QStringLiteral("SELECT s.id FROM sales s LEFT JOIN customers c ON c.id = s.customer_id WHERE ") +
                            found.where).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    QElapsedTimer t;
    t.start();
    int i = 1;
    for (const SqlValue& v : found.variables) {
        const QByteArray bytes = v.toText().toUtf8();
        if (v.isInt()) sqlite3_bind_int64(stmt, i++, v.toInt());
        else sqlite3_bind_text(stmt, i++, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    qint64 rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
    benchmark::DoNotOptimize(rows);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ms;
}

// The first search on a newly opened shop whose index is read in steps after the first frame, as
// the app does, typed `arg 1` ms after opening (at 100 the index is not read yet): the bills
// screen's one request, in the search lane, until its first window is whole (whole_ms, the
// benchmark's own time). Beside it the floor, the search's bare SQL over every bill in the same
// run (like_ms), and their ratio (times_floor): the aim is twice the floor at most.
void BM_BillsSearchFirstWindowColdIndex(benchmark::State& state) {
    Shop& s = shop();
    const QString text = QString::fromUtf8(kSearches[state.range(0)]);
    size_t rows = 0;
    bool built = false;
    std::vector<double> whole, floors;
    for (auto _ : state) {
        state.PauseTiming();
        floors.push_back(bareLikeMs(s.dir.path(), text));
        auto fresh = std::make_unique<AppDatabase>(s.dir.path());
        wait(fresh->run([](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(); }));
        SaleSearchIndex::buildInSteps(*fresh);
        bench::pumpFor(int(state.range(1)));
        state.ResumeTiming();
        QElapsedTimer sinceKey;
        sinceKey.start();
        auto steps = std::make_shared<BillWindowSteps>(BillWindowSteps{std::nullopt, text, std::nullopt, BillsScreen::kFirstWindow, {}});
        const BillWindow w = wait(runUntil<BillWindow>(*fresh, Database::Lane::search, [&built, steps](Executor& ex) -> std::optional<BillWindow> {
            if (steps->window.rows.isEmpty() && !steps->after) built = SaleSearchIndex::of(ex).isBuilt();
            if (!steps->step(ex)) return std::nullopt;
            return steps->window;
        }));
        whole.push_back(double(sinceKey.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        rows = size_t(w.rows.size());
        wait(fresh->close());
        fresh.reset();
        state.ResumeTiming();
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    state.counters["rows"] = double(rows);
    state.counters["index_read"] = built ? 1 : 0;
    state.counters["whole_ms"] = median(whole);
    state.counters["like_ms"] = median(floors);
    state.counters["times_floor"] = median(floors) > 0 ? median(whole) / median(floors) : 0;
}

// The first search on a newly opened shop: the index is read whole once.
void BM_SearchIndexFirstBuild(benchmark::State& state) {
    Shop& s = shop();
    for (auto _ : state) {
        AppDatabase fresh(s.dir.path());
        benchmark::DoNotOptimize(wait(fresh.run([](Executor& ex) { return SaleSearchIndex::of(ex).matching(ex, QStringLiteral("silva"))->size(); })));
        wait(fresh.close());
    }
}

const JobFilter kJobFilters[] = {JobFilter::open, JobFilter::pending, JobFilter::inProgress,
                                 JobFilter::ready, JobFilter::delivered, JobFilter::all};

// The jobs list's first window, as the screen asks for it, and the whole list as it was read before.
void BM_JobsFirstWindow(benchmark::State& state) {
    Shop& s = shop();
    const JobFilter f = kJobFilters[state.range(0)];
    const QString search = state.range(1) ? QStringLiteral("silva") : QString();
    size_t rows = 0;
    for (auto _ : state) rows = wait(JobRepo(*s.db).window(f, search, std::nullopt, JobsScreen::kFirstWindow)).rows.size();
    state.counters["rows"] = double(rows);
}

void BM_JobsWholeList(benchmark::State& state) {
    Shop& s = shop();
    const JobFilter f = kJobFilters[state.range(0)];
    size_t rows = 0;
    for (auto _ : state) rows = wait(s.db->run([f](Executor& ex) { return JobRepo::jobs(ex, f, QString()); })).size();
    state.counters["rows"] = double(rows);
}

// The jobs list's first window with a search (kSearches) typed before the bill index is read, on a
// newly opened connection: each chunk of places is narrowed by the search's SQL. Beside it the
// same window without a search on another new connection (unsearched_ms: a new connection's first
// reads find none of the file in its own cache).
void BM_JobsFirstWindowColdIndex(benchmark::State& state) {
    Shop& s = shop();
    const JobFilter f = kJobFilters[state.range(0)];
    const QString text = QString::fromUtf8(kSearches[state.range(1)]);
    size_t rows = 0;
    int builds = 0;
    std::vector<double> unsearched;
    for (auto _ : state) {
        state.PauseTiming();
        {
            AppDatabase other(s.dir.path());
            wait(other.run([](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(); }));
            QElapsedTimer t;
            t.start();
            wait(JobRepo(other).window(f, QString(), std::nullopt, JobsScreen::kFirstWindow));
            unsearched.push_back(double(t.nsecsElapsed()) / 1e6);
            wait(other.close());
        }
        auto fresh = std::make_unique<AppDatabase>(s.dir.path());
        wait(fresh->run([](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(); }));
        state.ResumeTiming();
        rows = wait(JobRepo(*fresh).window(f, text, std::nullopt, JobsScreen::kFirstWindow)).rows.size();
        state.PauseTiming();
        builds += wait(fresh->run([](Executor& ex) { return SaleSearchIndex::of(ex).fullBuilds(); }));
        wait(fresh->close());
        fresh.reset();
        state.ResumeTiming();
    }
    std::sort(unsearched.begin(), unsearched.end());
    state.counters["rows"] = double(rows);
    state.counters["index_read_whole"] = builds;
    state.counters["unsearched_ms"] = unsearched.empty() ? 0 : unsearched[unsearched.size() / 2];
}

// Opening a shop that an earlier version left with the narrower jobs' index (1; 2 with the file
// put out of memory first, as after a restart): the program makes the jobs list's index once, a
// pass over the bills; beside opening one that has it (0).
void BM_JobsIndexAtFirstOpen(benchmark::State& state) {
    const bool earlier = state.range(0) != 0;
    const bool fromDisk = state.range(0) == 2;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        bench::copyLargeShopTo(dir.path());
        if (earlier) {
            sqlite3* db = nullptr;
            sqlite3_open(QDir(dir.path()).filePath(QStringLiteral("varnoke.sqlite")).toUtf8().constData(), &db);
            sqlite3_exec(db, "DROP INDEX idx_sales_job_list; CREATE INDEX idx_sales_jobs ON sales (job_status, job_due) "
                             "WHERE job_status IS NOT NULL;", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        if (fromDisk) {
            const int fd = ::open(QDir(dir.path()).filePath(QStringLiteral("varnoke.sqlite")).toUtf8().constData(), O_RDONLY);
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
        state.ResumeTiming();
        AppDatabase db(dir.path());
        wait(db.run([](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(); }));
        state.PauseTiming();
        const bool made = wait(db.run([](Executor& ex) {
            return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_sales_job_list'")).toInt() == 1;
        }));
        if (!made) state.SkipWithError("the jobs list's index was not made");
        wait(db.close());
        dir.remove();
        state.ResumeTiming();
    }
}

// The jobs search as it was: the search's SQL inside the jobs query (before).
void BM_JobsSearchSql(benchmark::State& state) {
    Shop& s = shop();
    size_t rows = 0;
    for (auto _ : state) {
        rows = wait(s.db->run([](Executor& ex) {
            const auto found = saleSearch(QStringLiteral("silva"));
            return ex.select(QStringLiteral("SELECT s.id, (SELECT si.name FROM sale_items si WHERE si.sale_id = s.id ORDER BY si.id LIMIT 1) "
                                            "AS first_item, ") + QLatin1String(owedSql) +
                                 QStringLiteral(" AS owed FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
                                                "WHERE s.job_status IS NOT NULL AND s.voided_at IS NULL AND ") + found->where +
                                 QStringLiteral(" ORDER BY s.job_due IS NULL, s.job_due, s.created_at, s.id"),
                             found->variables).size();
        }));
    }
    state.counters["rows"] = double(rows);
}

void BM_CustomersFirstEmission(benchmark::State& state) {
    Shop& s = shop();
    const QString search = state.range(0) ? QStringLiteral("077") : QString();
    size_t rows = 0;
    for (auto _ : state) rows = firstEmission(CustomerRepo(*s.db).watchCustomers(search));
    state.counters["rows"] = double(rows);
}

// The customer with most bills: the unpaid and the past bills, both first emissions.
void BM_CustomerPageFirstEmission(benchmark::State& state) {
    Shop& s = shop();
    size_t rows = 0;
    for (auto _ : state) {
        CustomerRepo repo(*s.db);
        rows = firstEmission(repo.watchAllBills(s.busiestCustomer)) + firstEmission(repo.watchUnpaidBills(s.busiestCustomer));
    }
    state.counters["rows"] = double(rows);
}

void BM_QuotationsFirstEmission(benchmark::State& state) {
    Shop& s = shop();
    size_t rows = 0;
    for (auto _ : state) rows = firstEmission(QuotationRepo(*s.db).watchAll(state.range(0) == 0, QString()));
    state.counters["rows"] = double(rows);
}

void BM_ProductsFirstEmission(benchmark::State& state) {
    Shop& s = shop();
    const bool low = state.range(0) == 1;
    const QString search = state.range(0) == 2 ? QStringLiteral("rice") : QString();
    size_t rows = 0;
    for (auto _ : state) rows = firstEmission(ProductRepo(*s.db).watchProducts(low, search));
    state.counters["rows"] = double(rows);
}

// Scrolls a painted list of 10,000 rows a page at a time; the slowest page is the figure.
void scrollList(benchmark::State& state, int count, KolvRowModel::Builder build) {
    KolvListView view;
    view.resize(1000, 700);
    view.show();
    view.rows()->setRows(count, std::move(build));
    // The view lays its rows out in batches; scroll once it knows its whole height.
    for (int last = -1; last != view.verticalScrollBar()->maximum();) {
        last = view.verticalScrollBar()->maximum();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    double slowest = 0, total = 0;
    int frames = 0;
    for (auto _ : state) {
        view.verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        const int step = view.viewport()->height();
        while (view.verticalScrollBar()->value() < view.verticalScrollBar()->maximum()) {
            QElapsedTimer t;
            t.start();
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + step);
            view.viewport()->repaint();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            slowest = std::max(slowest, ms);
            total += ms;
            ++frames;
            QCoreApplication::processEvents();
        }
    }
    state.counters["slowestFrameMs"] = slowest;
    state.counters["meanFrameMs"] = frames ? total / frames : 0;
    state.counters["frames"] = frames;
}

void BM_ScrollBills(benchmark::State& state) {
    Shop& s = shop();
    auto bills = std::make_shared<QList<BillSummary>>(
        wait(s.db->run([](Executor& ex) { return billWindow(ex, std::nullopt, {}, std::nullopt, 10000).rows; })));
    scrollList(state, int(bills->size()), [bills](int i) { return billRowOf((*bills)[i], QStringLiteral("Rs"), S::english()); });
}

void BM_ScrollProducts(benchmark::State& state) {
    Shop& s = shop();
    auto rows = std::make_shared<std::vector<Product>>(
        wait(s.db->run([](Executor& ex) { return ProductRepo::listProducts(ex, false, QString()); })));
    scrollList(state, int(rows->size()), [rows](int i) { return productRowOf((*rows)[size_t(i)], QStringLiteral("Rs"), true, S::english()); });
}

} // namespace

BENCHMARK(BM_BillsPartQueryByPeriod)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BillsFirstWindowByPeriod)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillsSearchSql)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BillsSearchFirstWindow)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillsSearchFirstWindowColdIndex)->ArgsProduct({{0, 1, 3, 6}, {100, 1000}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchIndexFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JobsFirstWindow)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobsWholeList)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobsFirstWindowColdIndex)->ArgsProduct({{4, 5}, {0, 1, 2, 5}})->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_JobsIndexAtFirstOpen)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JobsSearchSql)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CustomersFirstEmission)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerPageFirstEmission)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotationsFirstEmission)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductsFirstEmission)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollBills)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScrollProducts)->Unit(benchmark::kMillisecond)->Iterations(1);
