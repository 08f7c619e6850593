// The Products tab opened, BM_ProductsTabFirstWindow: from the tab's press until its list shows its
// first rows (first_window_ms), beside the same window read alone (window_read_ms), and the longest
// pause of the window's thread until the list has been scrolled through its next windows.
//
// A customer's page opened as the owner opens it, on the real program offscreen at 1280x800: from
// the press until both bill lists show their first rows, and the longest pause of the window's
// thread from the press until the lists have been scrolled through their first windows.
//   /0: the trade customer (--trade-customer=N; skipped without one);
//   /1: the customer whose bill count is nearest 62, the page's floor in the same run.
#include "support/shop_root.h"
#include "bench_util.h"
#include "reads_behind.h"
#include "shop_generator.h"

#include "app_root.h"
#include "features/app_shell.h"
#include "features/customers/customer_detail_screen.h"
#include "features/products/products_screen.h"
#include "data/repos/product_repo.h"
#include "features/record_pages.h"
#include "kolv_ui/kolv_list.h"
#include "providers/providers.h"
#include "widgets/page_stack.h"
#include "widgets/restart_scope.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace varnoke;

namespace {

struct Page {
    QTemporaryDir dir;
    std::unique_ptr<RestartScope> root;
    ProviderScope& scope() { return *root->scope(); }
};

std::unique_ptr<Page> page;

// The longest pause between ticks of a 10 ms timer on the window's thread, from start() on.
struct UiPauses {
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer timer;
    UiPauses() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
    double elapsedMs() const { return double(clock.nsecsElapsed()) / 1e6; }
    double longestMs() const { return double(std::max(longest, clock.elapsed() - last)); }
};

void closePage() {
    if (!page) return;
    page->root.reset();
    if (auto& pending = pendingDatabaseClose()) {
        bench::await(*pending);
        pending.reset();
    }
    page.reset();
}

Page& openApp() {
    if (page) return *page;
    qAddPostRoutine(closePage);
    page = std::make_unique<Page>();
    bench::copyLargeShopTo(page->dir.path());
    page->root = test::shopRoot(page->dir.path(), {1280, 800});
    AppDatabase* db = page->scope().read(appDatabaseProvider);
    bench::await(db->run([](Executor& ex) { ex.execute(QStringLiteral("UPDATE users SET guide_seen = 1")); }));
    test::logIn(page->scope(), 1);
    bench::spinUntil([&] {
        auto* gate = page->root->findChild<StartupGate*>();
        return gate && gate->shows() == StartupGate::Shows::shell;
    });
    page->root->show();
    // The page alone: the reads behind the first screen are done first.
    bench::waitForReadsBehind(page->scope());
    return *page;
}

qint64 customerNear(AppDatabase& db, int bills) {
    return bench::await(db.run([bills](Executor& ex) {
        return ex
            .selectValue(QStringLiteral("SELECT customer_id FROM sales WHERE customer_id IS NOT NULL GROUP BY customer_id "
                                        "ORDER BY ABS(COUNT(*) - ?) LIMIT 1"),
                         {qint64(bills)})
            .toInt();
    }));
}

void BM_CustomerPageOpening(benchmark::State& state) {
    const bool trade = state.range(0) == 0;
    if (trade && bench::tradeCustomerId() == 0) {
        state.SkipWithError("no trade customer: run with --trade-customer=N");
        return;
    }
    Page& p = openApp();
    AppDatabase* db = p.scope().read(appDatabaseProvider);
    const qint64 customer = trade ? bench::tradeCustomerId() : customerNear(*db, 62);
    const auto counts = bench::await(db->run([customer](Executor& ex) {
        const ResultSet r = ex.select(QStringLiteral("SELECT COUNT(*), SUM(payment_status = 'pending' AND voided_at IS NULL) "
                                                     "FROM sales WHERE customer_id = ?"),
                                      {customer});
        return std::pair{r.front().at(0).toInt(), r.front().at(1).toInt()};
    }));
    PageStack* pages = p.root->findChild<PageStack*>();
    double opened = 0, gap = 0;
    for (auto _ : state) {
        UiPauses pauses;
        QWidget* shown = RecordPages::customerPage(customer);
        pages->push(shown);
        auto* screen = qobject_cast<CustomerDetailScreen*>(shown);
        if (!screen) {
            state.SkipWithError("no customer page");
            break;
        }
        bench::spinUntil([&] {
            return screen->pastList()->rows()->recordCount() > 0 &&
                   (counts.second == 0 || screen->unpaidList()->rows()->recordCount() > 0);
        });
        opened = pauses.elapsedMs();
        // Both lists scrolled down through their next windows, as the owner looks for a bill.
        for (KolvListView* list : {screen->unpaidList(), screen->pastList()}) {
            for (int i = 0; i < 30; ++i) {
                list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + list->viewport()->height());
                bench::pumpFor(15);
            }
        }
        bench::pumpFor(200);
        gap = pauses.longestMs();
        pages->pop();
        bench::pumpFor(200);
    }
    state.counters["opened_ms"] = opened;
    state.counters["max_ui_gap_ms"] = gap;
    state.counters["bills"] = counts.first;
    state.counters["owed_bills"] = counts.second;
}
BENCHMARK(BM_CustomerPageOpening)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProductsTabFirstWindow(benchmark::State& state) {
    Page& p = openApp();
    AppDatabase* db = p.scope().read(appDatabaseProvider);
    auto* shell = p.root->findChild<AppShell*>();
    const int products = int(shell->tabs().indexOf(MenuTab::products));
    const int sell = int(shell->tabs().indexOf(MenuTab::sell));
    double first = 0, read = 0, gap = 0;
    qint64 count = 0;
    for (auto _ : state) {
        p.scope().set(shellTabProvider, sell);
        bench::pumpFor(300);
        UiPauses pauses;
        p.scope().set(shellTabProvider, products);
        ProductsScreen* screen = nullptr;
        bench::spinUntil([&] {
            for (ProductsScreen* s : p.root->findChildren<ProductsScreen*>())
                if (s->isVisible() && s->list()->rows()->recordCount() > 0) screen = s;
            return screen != nullptr;
        });
        first = pauses.elapsedMs();
        for (int i = 0; i < 30; ++i) {
            KolvListView* list = screen->list();
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + list->viewport()->height());
            bench::pumpFor(15);
        }
        gap = pauses.longestMs();
        QElapsedTimer alone;
        alone.start();
        bench::await(ProductRepo(*db).productWindow(false, QString(), std::nullopt, ProductsScreen::kFirstWindow));
        read = double(alone.nsecsElapsed()) / 1e6;
        count = bench::await(db->run([](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM products")).toInt(); }));
    }
    state.counters["first_window_ms"] = first;
    state.counters["window_read_ms"] = read;
    state.counters["max_ui_gap_ms"] = gap;
    state.counters["products"] = double(count);
}
BENCHMARK(BM_ProductsTabFirstWindow)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
