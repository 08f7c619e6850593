// The till on the large shop (10,000 products), driven as a cashier drives it: the real Sell
// screen offscreen at 1280x800. Each benchmark reports the median and the 95th percentile of its
// samples in milliseconds.
//   scan-to-line: a barcode typed as keys in one go, then Enter, until the new cart line is
//     painted with the grid back on screen;
//   scan from a box: the same typed while the cash given box has the keyboard, which keeps its text;
//   scan after the bill page: the same, typed where the keyboard is right after "Back to billing";
//   search: from the last key until the results (or "No product found") are painted;
//   300-line cart: adding a line until the list is laid out again with it and painted, and the
//     totals show and paint the new total;
//   grid re-read: from a checkout's start until the sell grid holds the list read again.
#include "support/shop_root.h"
#include "bench_util.h"
#include "shop_generator.h"

#include "app_root.h"
#include "data/backup/backup_copy_lock.h"
#include "data/backup/backup_lock.h"
#include "data/backup/worker.h"
#include "data/export/full_export.h"
#include "data/repos/sale_repo.h"
#include "features/billing/billing_screen.h"
#include "features/billing/cart_list.h"
#include "features/billing/product_grid.h"
#include "features/cart.h"
#include "kolv_ui/kolv_list.h"
#include "providers/providers.h"
#include "widgets/restart_scope.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QDateTime>
#include <QTimer>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>

#include <unistd.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace varnoke;

namespace {

// Notes which widgets were painted since the last reset; `onPaint` sees each paint before it is done.
class PaintWatch : public QObject {
public:
    QSet<QObject*> painted;
    std::function<void(QObject*)> onPaint;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            painted.insert(o);
            if (onPaint) onPaint(o);
        }
        return false;
    }
};

// The cart list's own painter, noting which lines it really painted.
class WatchingLineDelegate : public CartLineDelegate {
public:
    using CartLineDelegate::CartLineDelegate;
    mutable QSet<QString> painted;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        CartLineDelegate::paint(p, option, index);
        painted.insert(index.data(kolvKeyRole).toString());
    }
};

struct Till {
    QTemporaryDir dir;
    std::unique_ptr<RestartScope> root;
    PaintWatch watch;
    std::vector<Product> products;
    ProviderScope& scope() { return *root->scope(); }
    CartNotifier& cart() { return *scope().read(cartProvider); }
    template <class W> W* find(const char* name) { return root->findChild<W*>(QString::fromLatin1(name)); }
    QLineEdit* scanBox() { return find<QLineEdit>("scanBox"); }
    CartListView* cartList() { return find<CartListView>("cartList"); }
    WatchingLineDelegate* lineWatch = nullptr;
};

std::unique_ptr<Till> till;

void closeTill() { till.reset(); }

void settle(int ms = 30) { bench::pumpFor(ms); }

// The app over the till's folder, logged in and on Sell with its grid read.
void openSell(Till& t) {
    t.root = test::shopRoot(t.dir.path(), {1280, 800});
    t.scope().set(currentUserIdProvider, std::optional<qint64>(1));
    bench::spinUntil([&] {
        auto* gate = t.root->findChild<StartupGate*>();
        return gate && gate->shows() == StartupGate::Shows::shell;
    });
    t.scope().set(shellTabProvider, 1);
    bench::spinUntil([&] {
        auto* grid = t.root->findChild<ProductGrid*>();
        return grid && grid->isVisible() && grid->products().size() >= 10000;
    });
    CartListView* list = t.cartList();
    t.lineWatch = new WatchingLineDelegate(list);
    list->setItemDelegate(t.lineWatch);
}

// Closes the app and waits for its database, so the next start finds the file free.
void closeSell(Till& t) {
    t.root.reset();
    t.lineWatch = nullptr;
    if (auto& pending = pendingDatabaseClose()) {
        bench::await(*pending);
        pending.reset();
    }
}

Till& openTill() {
    if (till) return *till;
    qAddPostRoutine(closeTill);
    till = std::make_unique<Till>();
    bench::copyLargeShopTo(till->dir.path());
    const QString folder = till->dir.path();
    {
        AppDatabase db(folder);
        bench::await(db.run([](Executor& ex) { ex.execute(QStringLiteral("UPDATE users SET guide_seen = 1")); }));
        till->products = bench::await(db.run([](Executor& ex) { return ex.selectRows<ProductsTable>(); }));
        bench::await(db.close());
    }
    // The owner's key, as in a shop whose owner has logged in: backups and exports are locked.
    bench::await(BackupLock::rememberOwnerPin(folder, 1, QStringLiteral("1234")));
    openSell(*till);
    qApp->installEventFilter(&till->watch);
    settle(200);
    return *till;
}

using bench::spinFor;

// A scanner's keys as the window system stamps them, 5 ms apart: the stamps are what tell the
// kit a scanner from a person.
quint64 keyStamp = 1'000'000'000;
void sendKey(QWidget* w, int key, const QString& text) {
    keyStamp += 5;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    press.setTimestamp(keyStamp);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    release.setTimestamp(keyStamp);
    QCoreApplication::sendEvent(w, &release);
}
// With gapMs, the keys come that far apart on the clock too, events running between them.
void typeText(QWidget* w, const QString& text, int gapMs = 0) {
    keyStamp += 60'000;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && gapMs > 0) bench::pumpFor(gapMs);
        const QChar c = text[i];
        sendKey(w, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
    }
}

// The median and the 95th percentile of `ms` as the counters <prefix>median_ms and <prefix>p95_ms.
void report(benchmark::State& state, std::vector<double> ms, const std::string& prefix = {}) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters[prefix + "median_ms"] = ms[ms.size() / 2];
    state.counters[prefix + "p95_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

void emptyCart(Till& t) {
    t.cart().clear();
    t.scanBox()->clear();
    settle(20);
}

// The code typed at a scanner's pace into `w`, then its Enter: ms from the Enter until the new
// line is painted with the grid on screen.
double scanToLine(Till& t, QWidget* w, const Product& p, int keyGapMs = 0) {
    typeText(w, *p.barcode, keyGapMs);
    const QString key = QStringLiteral("p:%1").arg(p.id);
    t.lineWatch->painted.clear();
    QElapsedTimer timer;
    timer.start();
    sendKey(w, Qt::Key_Return, QStringLiteral("\r"));
    auto* grid = t.root->findChild<ProductGrid*>();
    bench::spinUntil([&] { return t.lineWatch->painted.contains(key) && grid->isVisible(); });
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_TillScanToLine(benchmark::State& state) {
    Till& t = openTill();
    std::mt19937 rng(7);
    std::vector<double> samples;
    for (auto _ : state) {
        emptyCart(t);
        const Product& p = t.products[rng() % t.products.size()];
        QLineEdit* box = t.scanBox();
        box->setFocus();
        samples.push_back(scanToLine(t, box, p));
        state.SetIterationTime(samples.back() / 1000.0);
    }
    report(state, samples);
}
BENCHMARK(BM_TillScanToLine)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// Scan-to-line with the keyboard in the cash given box: the kit takes the burst back from the box
// and hands the code to the scan box, from the burst's last key (its Enter) until the line is painted.
void BM_TillScanFromABox(benchmark::State& state) {
    Till& t = openTill();
    t.root->activateWindow();
    bench::spinUntil([&] { return QApplication::activeWindow() == t.root.get(); });
    std::mt19937 rng(13);
    std::vector<double> samples;
    for (auto _ : state) {
        emptyCart(t);
        auto* cash = t.find<QLineEdit>("cashGivenBox");
        if (!cash) {
            state.SkipWithError("no cash given box");
            break;
        }
        cash->setFocus();
        cash->setText(QStringLiteral("500"));
        settle(5);
        if (QApplication::focusWidget() != cash) {
            state.SkipWithError("the cash given box has no keyboard");
            break;
        }
        const Product& p = t.products[rng() % t.products.size()];
        samples.push_back(scanToLine(t, cash, p));
        state.SetIterationTime(samples.back() / 1000.0);
        if (cash->text() != QStringLiteral("500")) {
            state.SkipWithError("the code stayed in the cash given box");
            break;
        }
    }
    report(state, samples);
}
BENCHMARK(BM_TillScanFromABox)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// Scan-to-line right after the new bill's page is left with "Back to billing": the keys go where
// the keyboard is, once the Sell screen is painted again. back_to_keyboard_ms is the time from
// the press until the scan box holds the keyboard.
void BM_TillScanAfterBillPage(benchmark::State& state) {
    Till& t = openTill();
    t.root->activateWindow();
    bench::spinUntil([&] { return QApplication::activeWindow() == t.root.get(); });
    std::mt19937 rng(11);
    std::vector<double> samples, refocus;
    auto shownBack = [&]() -> QAbstractButton* {
        for (QAbstractButton* b : t.root->findChildren<QAbstractButton*>(QStringLiteral("backToBillingButton")))
            if (b->isVisible()) return b;
        return nullptr;
    };
    for (auto _ : state) {
        emptyCart(t);
        t.cart().addProduct(t.products[rng() % t.products.size()], 1);
        settle(20);
        auto* complete = t.find<QPushButton>("completeButton");
        if (!complete) {
            state.SkipWithError("no Complete sale button");
            break;
        }
        complete->click();
        QAbstractButton* back = nullptr;
        if (!spinFor(10000, [&] { return (back = shownBack()) != nullptr; })) {
            state.SkipWithError("the bill page did not open");
            break;
        }
        // The page builds its bar again once the bill is read: press the button it shows then.
        // On a busy core the new bar can come later: wait for it rather than a fixed time.
        settle(300);
        if (!spinFor(10000, [&] { return (back = shownBack()) != nullptr; })) {
            state.SkipWithError("the bill page has no Back to billing");
            break;
        }
        const Product& p = t.products[rng() % t.products.size()];
        QElapsedTimer sinceBack;
        sinceBack.start();
        back->click();
        if (!spinFor(2000, [&] { return QApplication::focusWidget() == t.scanBox(); })) {
            state.SkipWithError("the scan box did not get the keyboard back");
            break;
        }
        refocus.push_back(double(sinceBack.nsecsElapsed()) / 1e6);
        // The scanner's first key comes once the Sell screen is on screen again (its first frame).
        t.watch.painted.clear();
        spinFor(2000, [&] { return t.watch.painted.contains(t.scanBox()); });
        samples.push_back(scanToLine(t, QApplication::focusWidget(), p));
        state.SetIterationTime(samples.back() / 1000.0);
    }
    report(state, samples);
    if (!refocus.empty()) {
        std::sort(refocus.begin(), refocus.end());
        state.counters["back_to_keyboard_ms"] = refocus[refocus.size() / 2];
    }
}
BENCHMARK(BM_TillScanAfterBillPage)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// 0: a text with 50 or more matches, 1: a few, 2: none.
void BM_TillSearch(benchmark::State& state) {
    Till& t = openTill();
    const char* texts[] = {"Tea", "Tea 55", "zqxw"};
    const QString text = QString::fromLatin1(texts[state.range(0)]);
    std::vector<double> samples;
    for (auto _ : state) {
        emptyCart(t);
        QLineEdit* box = t.scanBox();
        box->setFocus();
        typeText(box, text.left(text.size() - 1));
        t.watch.painted.clear();
        QElapsedTimer timer;
        timer.start();
        typeText(box, text.right(1));
        auto* results = t.find<QListWidget>("searchResults");
        auto* none = t.find<QLabel>("noProductFound");
        auto* area = t.find<QStackedWidget>("productsArea");
        bench::spinUntil([&] {
            if (area->currentWidget() == results) return t.watch.painted.contains(results->viewport());
            if (area->currentWidget() && area->currentWidget()->isAncestorOf(none)) return t.watch.painted.contains(none);
            return false;
        });
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(samples.back() / 1000.0);
    }
    state.counters["results"] = double(t.find<QListWidget>("searchResults")->count());
    report(state, samples);
}
BENCHMARK(BM_TillSearch)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_TillCartOf300Lines(benchmark::State& state) {
    Till& t = openTill();
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        emptyCart(t);
        CartState s;
        for (size_t i = 0; i < 299; ++i) s.lines.emplace_back(t.products[i], 1);
        t.cart().setState(s);
        settle(50);
        const Product& added = t.products[5000];
        const QString total = (s.subtotal() + Money(added.priceCents)).format(QStringLiteral("Rs"));
        auto* totalValue = t.find<QLabel>("totalRowValue");
        CartListView* list = t.cartList();
        QScrollBar* bar = list->verticalScrollBar();
        const int rangeBefore = bar->maximum();
        // Done when the list, laid out again with the new line (its scroll range grew), and the
        // new total have both been painted.
        bool listPainted = false, totalPainted = false;
        t.watch.onPaint = [&](QObject* o) {
            if (o == list->viewport() && bar->maximum() > rangeBefore) listPainted = true;
            if (o == totalValue && totalValue->text() == total) totalPainted = true;
        };
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        t.cart().addProduct(added, 1);
        const bool done = spinFor(5000, [&] { return listPainted && totalPainted; });
        t.watch.onPaint = {};
        if (!done) {
            state.SkipWithError(qPrintable(QStringLiteral("list painted %1 (range %2 to %3), total painted %4 (%5 for %6)")
                                               .arg(listPainted)
                                               .arg(rangeBefore)
                                               .arg(bar->maximum())
                                               .arg(totalPainted)
                                               .arg(totalValue->text(), total)));
            break;
        }
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(samples.back() / 1000.0);
    }
    report(state, samples);
}
BENCHMARK(BM_TillCartOf300Lines)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// checkout_median_ms, checkout_p95_ms: the same samples' part until the checkout's own answer (its commit included), so a
// slow sample tells whether the sale's write or the grid's read after it was slow.
void BM_TillGridReadAfterSale(benchmark::State& state) {
    Till& t = openTill();
    emptyCart(t);
    int lists = 0;
    auto sub = t.scope().listen(sellGridProvider, [&](const AsyncValue<SellGridList>& v) {
        if (v.hasValue()) ++lists;
    });
    auto repo = t.scope().read(saleRepoProvider);
    std::vector<double> samples, written;
    for (auto _ : state) {
        CheckoutArgs a;
        a.userId = 1;
        a.lines = {CartLine{t.products[42].id, std::nullopt, 1, t.products[42].priceCents, std::nullopt}};
        const int before = lists;
        // From the checkout's start: the grid's new list comes after the sale is written.
        QElapsedTimer timer;
        timer.start();
        bench::await(repo->checkout(a));
        written.push_back(double(timer.nsecsElapsed()) / 1e6);
        bench::spinUntil([&] { return lists > before; });
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(samples.back() / 1000.0);
        settle(20);
    }
    report(state, samples);
    report(state, written, "checkout_");
}
// 60 samples: the 95th percentile of 15 is their slowest one.
BENCHMARK(BM_TillGridReadAfterSale)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// Scans on Sell while long work runs behind the till: a code every 60 to 120 ms, each timed as
// scan-to-line, the cart emptied between them.
struct Scans {
    std::vector<double> floor, during;
    // `floorName`: the scans with nothing behind the till, "before" or "after" the work.
    void show(benchmark::State& state, const std::string& floorName) const {
        auto put = [&](const std::vector<double>& v, const std::string& prefix) {
            if (v.empty()) return;
            report(state, v, prefix);
            state.counters[prefix + "max_ms"] = *std::max_element(v.begin(), v.end());
            state.counters[prefix + "scans"] = double(v.size());
        };
        put(floor, floorName + "_");
        put(during, "during_");
    }
};

// One scan after a wait of 60 to 120 ms.
double nextScan(Till& t, std::mt19937& rng, int keyGapMs = 0) {
    emptyCart(t);
    bench::pumpFor(40 + int(rng() % 61));
    QLineEdit* box = t.scanBox();
    box->setFocus();
    return scanToLine(t, box, t.products[rng() % t.products.size()], keyGapMs);
}

// The start-up backup's work files ("<name>.partial" in the backups folder), by name.
QStringList startUpWorkFiles(const Till& t) {
    return QDir(QDir(t.dir.path()).filePath(QStringLiteral("Backups"))).entryList({QStringLiteral("*.partial")}, QDir::Files);
}
bool startUpCopyGoing(const Till& t) { return !startUpWorkFiles(t).isEmpty(); }

// Waits until the start-up backup has been made and locked, so its copy is not timed as other work.
void waitForStartUpBackup(const Till& t) {
    const QDir backups(QDir(t.dir.path()).filePath(QStringLiteral("Backups")));
    spinFor(120'000, [&] {
        return !backups.entryList({QStringLiteral("*.varnoke")}, QDir::Files).isEmpty() && !startUpCopyGoing(t) &&
               backupPool().activeThreadCount() == 0;
    });
    settle(500);
}

// From a new start, logged in at once and on Sell: the scans while the start-up backup's copy
// (then its locking) goes on, and 30 once it is done. Only a work file made after the timed start
// counts: the previous start's backup is waited for first, and a file left from before is not this
// start's copy. copy_began_ms and copy_ended_ms: from the start, when its work file appeared and went.
void BM_TillScanDuringStartUpCopy(benchmark::State& state) {
    Till& t = openTill();
    std::mt19937 rng(17);
    Scans scans;
    std::vector<double> began, ended;
    for (auto _ : state) {
        // The previous start's backup ends before this one is timed: its copy with the database,
        // its locking on the backup pool.
        closeSell(t);
        if (!spinFor(120'000, [&] { return backupPool().activeThreadCount() == 0; })) {
            state.SkipWithError("the previous start's backup did not end");
            break;
        }
        const QStringList leftOver = startUpWorkFiles(t);
        const QDateTime startedAt = QDateTime::currentDateTime();
        QElapsedTimer sinceStart;
        sinceStart.start();
        QString watched;
        qint64 seen = -1, gone = -1;
        auto poll = [&] {
            const QStringList now = startUpWorkFiles(t);
            if (watched.isEmpty()) {
                for (const QString& name : now) {
                    const QFileInfo f(QDir(QDir(t.dir.path()).filePath(QStringLiteral("Backups"))).filePath(name));
                    if (!leftOver.contains(name) || f.birthTime() >= startedAt || f.lastModified() >= startedAt) {
                        watched = name;
                        seen = sinceStart.elapsed();
                        break;
                    }
                }
            } else if (gone < 0 && !now.contains(watched)) {
                gone = sinceStart.elapsed();
            }
        };
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, poll);
        timer.start(5);
        openSell(t);
        while (gone < 0 && (seen >= 0 || sinceStart.elapsed() < 30'000)) {
            const bool going = seen >= 0;
            const double ms = nextScan(t, rng);
            poll();
            if (going && gone < 0) scans.during.push_back(ms);
        }
        timer.stop();
        if (seen < 0) {
            state.SkipWithError("no start-up copy");
            break;
        }
        for (int i = 0; i < 30; ++i) scans.floor.push_back(nextScan(t, rng));
        began.push_back(double(seen));
        ended.push_back(double(gone));
    }
    if (scans.during.empty() && !state.error_occurred()) state.SkipWithError("no scan met the start-up copy");
    scans.show(state, "after");
    state.counters["copy_began_ms"] = began.empty() ? 0 : *std::min_element(began.begin(), began.end());
    state.counters["copy_ended_ms"] = ended.empty() ? 0 : *std::max_element(ended.begin(), ended.end());
}
BENCHMARK(BM_TillScanDuringStartUpCopy)->UseRealTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// A full export as the owner starts it from Settings, with the owner's key and the program's
// lock, while the cashier scans on Sell; the scans during it are also split by the part of the
// export they met (copy_, lock_, tables_).
struct ScannedExport {
    AppDatabase* db;
    QString folder;
    FullExporter exporter;
    std::vector<double> took, copy, lock, tables;

    explicit ScannedExport(Till& t)
        : db(t.scope().read(appDatabaseProvider)), folder(t.dir.path()),
          exporter(*db, [db = db, folder = folder](const QString& plain, const QString& locked) {
              return lockBackupCopy(*db, folder, plain, locked);
          }, folder) {}

    // One export with scans all through it; false when the export failed.
    bool run(Till& t, std::mt19937& rng, Scans& scans) {
        QTemporaryDir out;
        QElapsedTimer timer;
        timer.start();
        QFuture<ExportResult> done = exporter.exportToFolder(out.path());
        const QString work = QDir(folder).filePath(QStringLiteral("export-plain.tmp"));
        while (!done.isFinished()) {
            // Which part the scan met: the copy, the locking (the work file is there, and the
            // locked file begun), or the table files.
            const bool plain = QFile::exists(work);
            const bool locking = plain && QDirIterator(out.path(), QDir::Files, QDirIterator::Subdirectories).hasNext();
            const double ms = nextScan(t, rng);
            if (done.isFinished()) break;
            scans.during.push_back(ms);
            (!plain ? tables : locking ? lock : copy).push_back(ms);
        }
        took.push_back(double(timer.nsecsElapsed()) / 1e6);
        return !done.isCanceled() && done.resultCount() > 0;
    }

    void show(benchmark::State& state) const {
        for (const auto& [part, ms] : {std::pair{"copy_", &copy}, std::pair{"lock_", &lock}, std::pair{"tables_", &tables}})
            if (!ms->empty()) {
                report(state, *ms, part);
                state.counters[std::string(part) + "max_ms"] = *std::max_element(ms->begin(), ms->end());
            }
        state.counters["export_ms"] = took.empty() ? 0 : took.back();
    }
};

// The scans before the export (its floor) and during it.
void BM_TillScanDuringFullExport(benchmark::State& state) {
    Till& t = openTill();
    // The start-up backup first: its copy would be timed as the export's.
    waitForStartUpBackup(t);
    std::mt19937 rng(19);
    Scans scans;
    ScannedExport exported(t);
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) scans.floor.push_back(nextScan(t, rng));
        if (!exported.run(t, rng, scans)) {
            state.SkipWithError("the export failed");
            break;
        }
    }
    scans.show(state, "before");
    exported.show(state);
}
BENCHMARK(BM_TillScanDuringFullExport)->UseRealTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// A sale as the till writes it, then the next customer's first code begun at once, while the bill is
// written and the grid takes it: scan_ (scan-to-line of that code) and grid_ (from the sale's own
// answer until the grid's model has taken its change), beside floor_ (scans typed the same way
// with no bill before them, in the same run). The argument is the ms between the code's keys: 5 as a scanner types
// them, 0 all at once, so that its Enter comes inside the sale's own write. Run with
// --products=50000 for a hardware store's catalogue.
void BM_TillSaleThenScan(benchmark::State& state) {
    Till& t = openTill();
    waitForStartUpBackup(t);
    std::mt19937 rng(23);
    auto* grid = t.root->findChild<ProductGrid*>();
    QAbstractItemModel* model = grid->view()->model();
    QElapsedTimer timer;
    qint64 touchedAt = -1, listedAt = -1;
    int resets = 0;
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(model, signal, [&] { touchedAt = timer.nsecsElapsed(); });
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { touchedAt = timer.nsecsElapsed(); });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] {
        touchedAt = timer.nsecsElapsed();
        ++resets;
    });
    auto sub = t.scope().listen(sellGridProvider, [&](const AsyncValue<SellGridList>& v) {
        if (v.hasValue()) listedAt = timer.nsecsElapsed();
    });
    auto repo = t.scope().read(saleRepoProvider);
    std::vector<double> floor, scans, gridMs;
    for (int i = 0; i < 30; ++i) floor.push_back(nextScan(t, rng, int(state.range(0))));
    for (auto _ : state) {
        emptyCart(t);
        bench::pumpFor(40 + int(rng() % 61));
        const Product& sold = t.products[rng() % t.products.size()];
        CheckoutArgs a;
        a.userId = 1;
        a.lines = {CartLine{sold.id, std::nullopt, 1 + qint64(rng() % 3), sold.priceCents, std::nullopt}};
        touchedAt = listedAt = -1;
        qint64 answeredAt = -1;
        timer.start();
        QFuture<qint64> sale = repo->checkout(a);
        QFutureWatcher<qint64> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] { answeredAt = timer.nsecsElapsed(); });
        watcher.setFuture(sale);
        QLineEdit* box = t.scanBox();
        box->setFocus();
        scans.push_back(scanToLine(t, box, t.products[rng() % t.products.size()], int(state.range(0))));
        bench::spinUntil([&] { return answeredAt >= 0 && listedAt > answeredAt; });
        settle(5);
        gridMs.push_back(double(std::max(touchedAt, listedAt) - answeredAt) / 1e6);
        state.SetIterationTime(scans.back() / 1000.0);
    }
    report(state, floor, "floor_");
    report(state, scans, "scan_");
    report(state, gridMs, "grid_");
    state.counters["grid_resets"] = resets;
    state.counters["products"] = double(t.products.size());
}
BENCHMARK(BM_TillSaleThenScan)->Arg(5)->Arg(0)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// The full export of BM_TillScanDuringFullExport while another program writes a large file to the
// same disk, flushing it every 64 MB: busy_ are the scans with that writer alone, before_ with
// nothing, during_ with both.
void BM_TillScanDuringExportOnBusyDisk(benchmark::State& state) {
    Till& t = openTill();
    waitForStartUpBackup(t);
    std::mt19937 rng(29);
    Scans scans;
    std::vector<double> busy;
    ScannedExport exported(t);
    const QString& folder = exported.folder;
    std::atomic<bool> stop{false};
    std::atomic<qint64> written{0};
    const QString other = QDir(folder).filePath(QStringLiteral("other-program.bin"));
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) scans.floor.push_back(nextScan(t, rng));
        stop = false;
        std::thread writer([&] {
            QFile f(other);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
            const QByteArray chunk(8 << 20, 'x');
            qint64 since = 0;
            while (!stop) {
                if (f.write(chunk) != chunk.size()) break;
                written += chunk.size();
                since += chunk.size();
                if (since >= (64 << 20)) {
                    f.flush();
                    ::fdatasync(f.handle());
                    since = 0;
                }
                // Kept to 2 GB: started again from its beginning.
                if (f.pos() >= (qint64(2) << 30)) {
                    f.resize(0);
                    f.seek(0);
                }
            }
        });
        for (int i = 0; i < 30; ++i) busy.push_back(nextScan(t, rng));
        const bool exportedWhole = exported.run(t, rng, scans);
        stop = true;
        writer.join();
        QFile::remove(other);
        if (!exportedWhole) {
            state.SkipWithError("the export failed");
            break;
        }
    }
    scans.show(state, "before");
    if (!busy.empty()) {
        report(state, busy, "busy_");
        state.counters["busy_max_ms"] = *std::max_element(busy.begin(), busy.end());
    }
    state.counters["other_written_mb"] = double(written.load()) / (1 << 20);
    exported.show(state);
}
BENCHMARK(BM_TillScanDuringExportOnBusyDisk)->UseRealTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
