// Printed bills on an empty shop (argument large 0) and on a copy of the generated large shop
// (large 1): reading a checked-out bill and building its document on the roll or A4, in English
// or Sinhala, and page 1 drawn at 110 dpi with its PNG, as the sample bill does.
#include "bench_util.h"
#include "shop_generator.h"

#include "data/app_database.h"
#include "data/repos/sale_repo.h"
#include "printing/print_facility.h"
#include "printing/receipt_pdf.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

using namespace varnoke;

namespace {

// Each benchmark gets its bills from one of these, a temporary folder with its own database and
// two stored bills. Members are destroyed in reverse order, so the repo goes before the database
// it was built on, and the folder is removed last, once the database is closed.
struct Shop {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<SaleRepo> repo;
    qint64 bill10 = 0;
    qint64 bill300 = 0;
};

// Slot 0 is the empty shop, slot 1 the large one. Each is filled on first use and kept, as the
// library may call a benchmark several times while it settles on an iteration count.
std::unique_ptr<Shop> shops[2];

void closeShops() {
    for (auto& s : shops) s.reset();
}

// Quantities cycle 1, 2, 3, so ten lines hold 19 pieces: gross 19 x 12550 = 238450 cents, and the
// 5 % discount is 11922, the half cent dropped by integer division. The cash given is the
// undiscounted gross, so it covers the bill.
qint64 checkout(Shop& s, qint64 user, int lines) {
    CheckoutArgs a;
    a.userId = user;
    for (int i = 0; i < lines; ++i)
        a.lines << CartLine{std::nullopt, QStringLiteral("Bench item %1 with a longer name").arg(i + 1), 1 + i % 3, 12550, std::nullopt};
    a.discountPercent = 5;
    qint64 gross = 0;
    for (const auto& l : a.lines) gross += l.qty * l.priceCents;
    a.discountCents = gross * 5 / 100;
    a.cashGivenCents = gross;
    return bench::await(s.repo->checkout(a));
}

Shop& shop(bool large) {
    auto& s = shops[large ? 1 : 0];
    if (s) return *s;
    // Asked before the slot is filled, while both are still empty, so the closing is registered
    // once. Qt runs it as the application object goes down, ahead of static destruction.
    if (!shops[0] && !shops[1]) qAddPostRoutine(closeShops);
    s = std::make_unique<Shop>();
    // The copy has to be in the folder before AppDatabase opens it.
    if (large) bench::copyLargeShopTo(s->dir.path());
    s->db = std::make_unique<AppDatabase>(s->dir.path());
    s->repo = std::make_unique<SaleRepo>(*s->db);
    const qint64 user = bench::await(s->db->ensureDefaultOwner());
    s->bill10 = checkout(*s, user, 10);
    s->bill300 = checkout(*s, user, 300);
    return *s;
}

PrintValues values(bool a4, bool sinhala) {
    PrintValues v;
    v.shopName = QStringLiteral("Lanka Stores");
    v.address = QStringLiteral("12 Galle Road, Colombo");
    v.phone = QStringLiteral("+94771234567");
    v.receiptPaperSize = a4 ? QStringLiteral("a4") : QStringLiteral("80mm");
    v.billLanguage = sinhala ? QStringLiteral("si") : QStringLiteral("en");
    v.billNote = QStringLiteral("Goods once sold are not taken back.");
    return v;
}

// Arguments: large shop, lines (10 or 300), A4, Sinhala.
void BM_ReceiptDocument(benchmark::State& state) {
    Shop& s = shop(state.range(0) == 1);
    const qint64 bill = state.range(1) == 300 ? s.bill300 : s.bill10;
    const PrintValues v = values(state.range(2) == 1, state.range(3) == 1);
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Reading the bill is timed together with building its document.
        const ReceiptData data = bench::await(s.repo->loadReceipt(bill));
        bytes = bench::await(buildSaleReceiptPdf(v, data)).size();
    }
    state.counters["kB"] = double(bytes) / 1024;
}

// Page 1 at 110 dpi and its PNG. Arguments: A4.
void BM_RenderedPage(benchmark::State& state) {
    Shop& s = shop(false);
    // Made once outside the loop, so only drawing and PNG encoding are timed.
    const QByteArray pdf = saleReceiptPdf(values(state.range(0) == 1, false), bench::await(s.repo->loadReceipt(s.bill10)),
                                          QDateTime::currentDateTime());
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodePng(rasterisePdfPage(pdf, 0, 110)).size());
    }
}

} // namespace

// Wall time is reported, because the loop waits on futures and this thread's CPU time would miss
// work done elsewhere.
BENCHMARK(BM_ReceiptDocument)
    ->ArgNames({"large", "lines", "a4", "si"})
    ->Args({0, 10, 0, 0})
    ->Args({0, 10, 1, 0})
    ->Args({0, 300, 0, 0})
    ->Args({0, 300, 1, 0})
    ->Args({0, 10, 0, 1})
    ->Args({0, 10, 1, 1})
    ->Args({1, 10, 0, 0})
    ->Args({1, 10, 1, 0})
    ->Args({1, 300, 0, 0})
    ->Args({1, 300, 1, 0})
    ->Args({1, 10, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderedPage)->ArgNames({"a4"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
