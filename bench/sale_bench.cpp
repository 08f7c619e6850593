// The money road at the till, on an empty shop (argument 0) and on the generated large shop
// (argument 1): checkout, a payment over 50 open bills, loading a bill, the bills list.
#include "bench_util.h"
#include "shop_generator.h"

#include "data/app_database.h"
#include "data/repos/sale_repo.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

using namespace varnoke;

namespace {

// Takes the future by value and moves it on, so a call's result can be passed straight in.
template <class T> T wait(QFuture<T> f) { return bench::await(std::move(f)); }

// The till's data for every benchmark here: shop() fills it once, and the ids kept in it are what
// the timed calls use. The repo is declared after the database it is built on, and both after the
// folder, so destruction runs the safe way round: repo, database, folder.
struct Shop {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<SaleRepo> repo;
    qint64 user = 1;
    QList<qint64> products;      // ten tracked products
    qint64 customer = 0;         // with 50 open bills
    QList<qint64> openBills;
    qint64 receiptSale = 0;      // a bill with a customer, lines and a later payment
};

// Indexed by the benchmark argument, 0 empty and 1 large. What one benchmark writes stays there
// for the next.
std::unique_ptr<Shop> shops[2];

// The databases close while the application still runs.
void closeShops() {
    for (auto& s : shops) s.reset();
}

// Builds the shop on first call and returns the same one afterwards, so callers fetch it before
// their timed loop. The steps depend on each other: user and products first, then the customer,
// then the bills that refer to all three.
Shop& shop(bool large) {
    auto& s = shops[large ? 1 : 0];
    if (s) return *s;
    if (!shops[0] && !shops[1]) qAddPostRoutine(closeShops);
    s = std::make_unique<Shop>();
    if (large) bench::copyLargeShopTo(s->dir.path());
    s->db = std::make_unique<AppDatabase>(s->dir.path());
    s->repo = std::make_unique<SaleRepo>(*s->db);
    s->user = wait(s->db->ensureDefaultOwner());
    // The job gets a plain pointer to the shop; waiting for the job to finish before going on
    // keeps it valid.
    Shop* sp = s.get();
    wait(s->db->run([sp, large](Executor& ex) {
        if (large) {
            // Ten rows are needed, since the bills below index the list with i % 10.
            for (const ResultRow& r : ex.select(QStringLiteral("SELECT id FROM products WHERE track_stock = 1 "
                                                               "ORDER BY id LIMIT 10 OFFSET 4000")))
                sp->products << r.intOf(QStringLiteral("id"));
            // Takes the sale in the middle of the payment links by integer division: with 1001
            // links the offset is 500. Being linked, the bill has a payment on it.
            sp->receiptSale = ex.selectValue(QStringLiteral("SELECT sale_id FROM payment_sales ORDER BY sale_id "
                                                            "LIMIT 1 OFFSET (SELECT COUNT(*) FROM payment_sales) / 2"))
                                  .toInt();
        } else {
            for (int i = 0; i < 10; ++i) {
                auto p = ProductsCompanion::insert(QStringLiteral("Product %1").arg(i));
                p.priceCents = 1000 + i;
                p.stockQty = 100;
                sp->products << ex.insert(p);
            }
        }
        // Added to the large shop too, so the fifty bills below are this customer's only ones.
        sp->customer = ex.insert(CustomersCompanion::insert(QStringLiteral("Bench Customer"), QStringLiteral("+94770000001")));
        return 0;
    }));
    // Bill i sells two of product i % 10, so each product is on five bills. At 2 x 100000 cents a
    // bill, the customer owes 10,000,000 cents over the fifty.
    for (int i = 0; i < 50; ++i) {
        CheckoutArgs a;
        a.userId = s->user;
        a.customerId = s->customer;
        a.payLater = true;
        a.lines = {CartLine{s->products[i % 10], std::nullopt, 2, 100000, std::nullopt}};
        s->openBills << wait(s->repo->checkout(a));
    }
    if (!large) {
        // A bill like the large shop's: a customer, a few lines, a payment on account.
        const qint64 other = wait(s->db->run([](Executor& ex) {
            return ex.insert(CustomersCompanion::insert(QStringLiteral("Receipt Customer"), QStringLiteral("+94770000002")));
        }));
        CheckoutArgs a;
        a.userId = s->user;
        a.customerId = other;
        a.payLater = true;
        for (int i = 0; i < 5; ++i) a.lines << CartLine{s->products[i], std::nullopt, 1, 1000, std::nullopt};
        s->receiptSale = wait(s->repo->checkout(a));
        // Needs the id from the checkout above. It pays 2000 of the 5 x 1000 = 5000 cents, so the
        // bill is left partly paid.
        wait(s->repo->recordPayment(2000, other, QStringLiteral("cash"), {s->receiptSale}, s->user));
    }
    return *s;
}

// One of each product at 1000 cents makes 10000, and the 20000 in cash covers it twice over.
CheckoutArgs tenLineBill(const Shop& s) {
    CheckoutArgs a;
    a.userId = s.user;
    for (qint64 id : s.products) a.lines << CartLine{id, std::nullopt, 1, 1000, 600};
    a.cashGivenCents = 20000;
    return a;
}

void BM_Checkout10Lines(benchmark::State& state) {
    Shop& s = shop(state.range(0) == 1);
    const CheckoutArgs a = tenLineBill(s);
    // Every round stores one more bill, so the shop grows as the benchmark runs.
    for (auto _ : state) benchmark::DoNotOptimize(wait(s.repo->checkout(a)));
}

// Pays a single cent per round against the 10,000,000 owed, so the same fifty bills can be passed
// again and again without the debt running out.
void BM_RecordPayment50Bills(benchmark::State& state) {
    Shop& s = shop(state.range(0) == 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(s.repo->recordPayment(1, s.customer, QStringLiteral("cash"), s.openBills, s.user)));
}

void BM_LoadReceipt(benchmark::State& state) {
    Shop& s = shop(state.range(0) == 1);
    for (auto _ : state) benchmark::DoNotOptimize(wait(s.repo->loadReceipt(s.receiptSale)));
}

// From asking for the list to holding its first emission on the UI thread.
void firstEmission(benchmark::State& state, std::optional<QDateTime> since, std::optional<QString> search) {
    Shop& s = shop(state.range(0) == 1);
    qsizetype rows = 0;
    for (auto _ : state) {
        // A new watch is opened each round. The listener writes to locals by reference, which
        // holds because sub is declared after got and so is destroyed first.
        auto watched = s.repo->watchBills(since, search);
        bool got = false;
        auto sub = watched.listen([&](const QList<BillSummary>& v) {
            got = true;
            rows = v.size();
        });
        bench::spinUntil([&] { return got; });
    }
    // The size of the last round's list, to read the time against.
    state.counters["rows"] = double(rows);
}

// Starts from local midnight, with no search text.
void BM_WatchBillsToday(benchmark::State& state) {
    firstEmission(state, QDateTime(QDate::currentDate(), QTime(0, 0)), std::nullopt);
}
// Neither search passes a start time, so the text alone narrows the list.
void BM_WatchBillsSearchName(benchmark::State& state) { firstEmission(state, std::nullopt, QStringLiteral("silva")); }
void BM_WatchBillsSearchNumber(benchmark::State& state) { firstEmission(state, std::nullopt, QStringLiteral("154321")); }

} // namespace

// Arg(0) runs on the empty shop and Arg(1) on the large one.
BENCHMARK(BM_Checkout10Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordPayment50Bills)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadReceipt)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatchBillsToday)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatchBillsSearchName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatchBillsSearchNumber)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
