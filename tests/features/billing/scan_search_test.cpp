#include "features/billing/till_fixture.h"
#include "data/repos/product_repo.h"
#include "data/repos/product_search_index.h"
#include "data/repos/settings_repo.h"
#include "data/repos/user_repo.h"
#include "data/atomic_file.h"
#include "data/backup/auto_backup.h"
#include "data/backup/backup_copy_lock.h"
#include "data/backup/backup_lock.h"
#include "data/export/full_export.h"
#include "features/backup/backup_runner.h"
#include "features/billing/product_grid.h"

#include <QDirIterator>
#include <QListWidget>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

#include <sqlite3.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// The statements the database worker runs, in the order it runs them. One statement can be held
// at its start until let go: the worker is then inside that search.
struct SqlLog {
    QMutex mutex;
    QStringList statements;
    QString holdAt;
    QSemaphore reached;
    QSemaphore release;

    static int onStatement(unsigned, void* ctx, void* stmt, void*) {
        auto* log = static_cast<SqlLog*>(ctx);
        char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
        const QString sql = QString::fromUtf8(expanded);
        sqlite3_free(expanded);
        bool hold = false;
        {
            QMutexLocker lock(&log->mutex);
            log->statements << sql;
            hold = !log->holdAt.isEmpty() && sql.contains(log->holdAt);
            if (hold) log->holdAt.clear();
        }
        if (hold) {
            log->reached.release();
            log->release.acquire();
        }
        return 0;
    }
    // The texts the product search ran for, and where each look-up by barcode came.
    QStringList asked() {
        QMutexLocker lock(&mutex);
        QStringList out;
        static const QRegularExpression search(QStringLiteral("FROM products WHERE \\(name LIKE '%(.*?)%'"));
        static const QRegularExpression barcode(QStringLiteral("FROM \"products\" WHERE barcode = '(.*?)'"));
        for (const QString& s : statements) {
            if (auto m = search.match(s); m.hasMatch()) out << QStringLiteral("search ") + m.captured(1);
            if (auto m = barcode.match(s); m.hasMatch()) out << QStringLiteral("barcode ") + m.captured(1);
        }
        return out;
    }
    void clear() {
        QMutexLocker lock(&mutex);
        statements.clear();
    }
};

// What the results list showed each time it was painted, with the box's text of that moment.
struct ShownResults : QObject {
    QLineEdit* box = nullptr;
    QList<QPair<QString, QStringList>> painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            auto* list = box->window()->findChild<QListWidget*>(QStringLiteral("searchResults"));
            QStringList names;
            for (int i = 0; i < list->count(); ++i) names << list->item(i)->text().section(u'\n', 0, 0);
            painted.append({box->text(), names});
        }
        return false;
    }
};

class ScanSearch : public TillTest {
protected:
    std::unique_ptr<SqlLog> log = std::make_unique<SqlLog>();
    QSemaphore gate;

    void SetUp() override {
        TillTest::SetUp();
        if (HasFatalFailure()) return;
        app.root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
        scanBox()->setFocus();
        SqlLog* l = log.get();
        on([l](Executor& ex) { sqlite3_trace_v2(ex.handle(), SQLITE_TRACE_STMT, &SqlLog::onStatement, l); });
    }
    void TearDown() override {
        gate.release(100);
        log->release.release(100);
        on([](Executor& ex) { sqlite3_trace_v2(ex.handle(), 0, nullptr, nullptr); });
    }
    // The worker waits until let go: what is asked meanwhile queues behind.
    void holdWorker() {
        QSemaphore* g = &gate;
        db()->run([g](Executor&) { g->acquire(); });
    }
    void letGo() { gate.release(); }
    // The searches run their SQL, as they do while the kept products are still being read, so the
    // statements tell which texts were searched: once the index is whole, another program's write
    // makes it stale and a step of no rows starts its reading over.
    void searchBySql() {
        // The kept products are read whole by their own steps behind the first screen first (asked
        // in their lane, and without a search, which would read them at once and leave the steps
        // to come): a last step after the write below would make them whole again.
        ASSERT_TRUE(waitUntil([&] {
            return await(db()->run([](Executor& ex) { return ProductSearchIndex::of(ex).fullBuilds(); },
                                   Database::Lane::behind)) >= 1;
        }));
        {
            AppDatabase other(app.dir.path());
            await(other.run([](Executor& ex) {
                ex.transaction([](Executor& tx) {
                    tx.execute(QStringLiteral("INSERT INTO products (name) VALUES ('written elsewhere')"));
                    tx.execute(QStringLiteral("DELETE FROM products WHERE name = 'written elsewhere'"));
                });
            }));
            await(other.close());
        }
        on([](Executor& ex) { EXPECT_FALSE(ProductSearchIndex::of(ex).buildSome(ex, 0)); });
    }
    // Keys as the window receives them, to the focus widget of the moment.
    void typeAtFocus(const QString& text, bool enter = false) {
        QWindow* window = app.root->windowHandle();
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
        if (enter) QTest::keyClick(window, Qt::Key_Return);
    }
    void backspaces(int n) {
        for (int i = 0; i < n; ++i) QTest::keyClick(app.root->windowHandle(), Qt::Key_Backspace);
    }
    QStringList shownNames() {
        auto* list = w<QListWidget>(QStringLiteral("searchResults"));
        QStringList names;
        if (!list) return names;
        for (int i = 0; i < list->count(); ++i) names << list->item(i)->text().section(u'\n', 0, 0);
        return names;
    }
};

// Texts typed while the worker is busy are searched only if the box still holds them when it gets
// there; an answer for a text the box left while it was being read is never shown.
TEST_F(ScanSearch, ASearchForATextTheBoxLeftIsNotRunAndItsAnswerNeverShows) {
    searchBySql();
    product(QStringLiteral("Milk"), 42000);
    product(QStringLiteral("Biscuits"), 15000);
    product(QStringLiteral("Bisc mix"), 9000);
    ShownResults shown;
    shown.box = scanBox();
    auto* results = app.root->findChild<QListWidget*>(QStringLiteral("searchResults"));
    ASSERT_TRUE(results);
    results->viewport()->installEventFilter(&shown);

    holdWorker();
    typeAtFocus(QStringLiteral("Mil"));
    backspaces(3);
    typeAtFocus(QStringLiteral("Bis"));
    log->clear();
    letGo();
    ASSERT_TRUE(waitUntil([&] { return shownNames() == QStringList{"Bisc mix", "Biscuits"}; }));
    EXPECT_EQ(log->asked(), QStringList{"search Bis"});

    // The worker is inside the search for "Bisc" when the box moves on to "Biscu".
    log->holdAt = QStringLiteral("LIKE '%Bisc%'");
    typeAtFocus(QStringLiteral("c"));
    ASSERT_TRUE(log->reached.tryAcquire(1, 5000));
    typeAtFocus(QStringLiteral("u"));
    log->release.release();
    ASSERT_TRUE(waitUntil([&] { return shownNames() == QStringList{"Biscuits"} && w(QStringLiteral("searchResults")); }));
    pump(100);
    EXPECT_EQ(shownNames(), QStringList{"Biscuits"});
    for (const auto& [text, names] : shown.painted)
        for (const QString& name : names) EXPECT_TRUE(name.contains(text, Qt::CaseInsensitive)) << text.toStdString() << " " << name.toStdString();
    EXPECT_TRUE(state().isEmpty());
}

// An Enter typed while the worker is busy is looked up before the searches its keys queued; a code
// that is no barcode is searched once, with its look-up, and its one product added.
TEST_F(ScanSearch, AnEntersLookUpGoesBeforeTheSearchesOfItsKeys) {
    searchBySql();
    const qint64 biscuits = product(QStringLiteral("Biscuits"), 15000, QStringLiteral("4790101"));
    const qint64 mix = product(QStringLiteral("Bisc mix"), 9000);
    struct Case {
        const char* typed;
        qint64 added;
        QStringList asked;
    };
    const Case cases[] = {
        {"4790101", biscuits, {"barcode 4790101"}},
        {"mix", mix, {"barcode mix", "search mix"}},
    };
    for (const Case& c : cases) {
        cart().clear();
        holdWorker();
        typeAtFocus(QString::fromLatin1(c.typed), true);
        log->clear();
        letGo();
        ASSERT_TRUE(waitCart([](const CartState& s) { return s.lines.size() == 1; })) << c.typed;
        EXPECT_EQ(state().lines[0].product->id, c.added) << c.typed;
        // The searches its keys queued are ahead of this in their lane: once it ran, all they ran is logged.
        await(db()->run([](Executor&) {}, Database::Lane::search));
        const QStringList asked = log->asked();
        // The start-up reads may have made the kept products whole meanwhile, and a search they answer
        // runs no SQL; while they still cannot answer, every search went by SQL.
        const bool bySql = on([](Executor& ex) { return !ProductSearchIndex::of(ex).search(ex, QStringLiteral("x"), 1); });
        if (bySql) EXPECT_EQ(asked, c.asked) << c.typed;
        else EXPECT_TRUE(asked == c.asked || asked == c.asked.filter(QStringLiteral("barcode "))) << c.typed << " " << asked.join(u',').toStdString();
        EXPECT_TRUE(scanBox()->text().isEmpty()) << c.typed;
        EXPECT_EQ(QApplication::focusWidget(), scanBox()) << c.typed;
    }
}

// Complete sale pressed while the code scanned just before it is still being looked up: the bill
// waits for it and holds it after the lines before it; nothing of it goes to the next customer's cart.
TEST_F(ScanSearch, ACodeScannedJustBeforeCompleteSaleIsOnTheBill) {
    const qint64 milk = product(QStringLiteral("Milk"), 42000, QStringLiteral("4790202"));
    const qint64 tea = product(QStringLiteral("Tea"), 30000, QStringLiteral("4790101"));
    scan(QStringLiteral("4790202"));
    ASSERT_TRUE(waitCart([&](const CartState& s) { return s.lines.size() == 1; }));
    const size_t before = sales().size();
    holdWorker();
    scan(QStringLiteral("4790101"));
    click(QStringLiteral("completeButton"));
    letGo();
    ASSERT_TRUE(waitUntil([&] { return sales().size() == before + 1; }, 8000));
    ASSERT_TRUE(waitUntil([&] { return !screen()->busy(); }, 8000));
    std::vector<qint64> sold;
    for (const SaleItem& i : items(sales().back().id)) sold.push_back(i.productId.value_or(0));
    EXPECT_EQ(sold, (std::vector<qint64>{milk, tea}));
    pump(100);
    EXPECT_TRUE(state().lines.empty());
}

// A bill completed at the till moves its products up the grid, and the grid is brought up to date
// from what the bill wrote: no statement reads every product again.
TEST_F(ScanSearch, ABillMovesItsProductsUpTheGridWithoutReadingEveryProduct) {
    product(QStringLiteral("Apple"), 1000);
    const qint64 tea = product(QStringLiteral("Tea"), 2000, QStringLiteral("4790101"));
    product(QStringLiteral("Bun"), 500);
    auto* grid = w<ProductGrid>(QStringLiteral("productGrid"));
    ASSERT_TRUE(grid);
    const auto names = [&] {
        QStringList out;
        for (const Product& p : grid->products()) out << p.name;
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return names() == QStringList{"Apple", "Bun", "Tea"}; }));
    scan(QStringLiteral("4790101"));
    ASSERT_TRUE(waitCart([&](const CartState& c) { return c.lines.size() == 1 && c.lines[0].product->id == tea; }));
    pump(100);
    log->clear();
    complete();
    ASSERT_TRUE(waitUntil([&] { return names() == QStringList{"Tea", "Apple", "Bun"}; }));
    ASSERT_TRUE(waitUntil([&] {
        const auto tile = std::find_if(grid->products().begin(), grid->products().end(), [&](const Product& p) { return p.id == tea; });
        return tile != grid->products().end() && tile->stockQty == 9;
    }));
    QMutexLocker lock(&log->mutex);
    static const QRegularExpression everyProduct(QStringLiteral("FROM \"?products\"?( p)?( LEFT JOIN| ORDER BY|$)"));
    for (const QString& sql : std::as_const(log->statements))
        EXPECT_FALSE(everyProduct.match(sql).hasMatch()) << sql.toStdString();
}

// Stands in for SQLite's default file system and holds the first open of a file whose name ends
// so until let go: SQLite opens the backup's work file inside the copy's first step, so the worker
// then waits inside the copy, with the rest of the file still to copy. Every call goes to the
// system's own file system.
class HoldCopyAtOpen {
public:
    explicit HoldCopyAtOpen(QString nameEnd) {
        Held& h = held();
        h.nameEnd = std::move(nameEnd);
        h.done = false;
        h.reached.tryAcquire(h.reached.available());
        h.release.tryAcquire(h.release.available());
        h.real = sqlite3_vfs_find(nullptr);
        h.vfs = *h.real;
        h.vfs.zName = "varnoke-test-hold";
        h.vfs.pNext = nullptr;
        h.vfs.xOpen = &open;
        sqlite3_vfs_register(&h.vfs, 1);
    }
    ~HoldCopyAtOpen() {
        release();
        sqlite3_vfs_unregister(&held().vfs);
    }
    bool reached(int timeoutMs) {
        return waitUntil([] { return held().reached.tryAcquire(); }, timeoutMs);
    }
    void release() { held().release.release(100); }

private:
    struct Held {
        QString nameEnd;
        sqlite3_vfs* real = nullptr;
        sqlite3_vfs vfs{};
        std::atomic<bool> done{false};
        QSemaphore reached;
        QSemaphore release;
    };
    // SQLite keeps the file system's address, so it lives as long as the program.
    static Held& held() {
        static Held h;
        return h;
    }
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        Held& h = held();
        if (name && QString::fromUtf8(name).endsWith(h.nameEnd) && !h.done.exchange(true)) {
            h.reached.release();
            h.release.acquire();
        }
        return h.real->xOpen(h.real, name, file, flags, outFlags);
    }
};

// A copy of the shop of these tests: its 3,001 products and the one bill made while it was copied.
// "Biscuits" (barcode 4790101) and `filler` products of a kilobyte each, and the owner's key
// remembered, as the export's locking needs it.
void biscuitsAndTheOwnersKey(AppDatabase& db, const QString& folder, int filler) {
    const qint64 owner = await(db.ensureDefaultOwner());
    await(db.run([filler](Executor& ex) {
        auto p = ProductsCompanion::insert(QStringLiteral("Biscuits"));
        p.barcode = std::optional<QString>(QStringLiteral("4790101"));
        ex.insert(p);
        ex.execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                                  "INSERT INTO products (name, price_cents) SELECT hex(randomblob(1000)), x FROM n WHERE x <= ?"),
                   {qint64(filler), qint64(filler)});
    }));
    await(BackupLock::rememberOwnerPin(folder, owner, QStringLiteral("1234")));
}

// The full export into `to`, its backup locked with the owner's key as the program locks it.
QFuture<ExportResult> exportWithTheOwnersKey(AppDatabase& db, const QString& folder, const QString& to) {
    FullExporter exporter(db, [shop = &db, folder](const QString& plain, const QString& locked) {
        return lockBackupCopy(*shop, folder, plain, locked);
    }, folder, test::middayClock());
    return exporter.exportToFolder(to);
}

void expectTheShopWithTheBill(const QString& file) {
    sqlite3* copy = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto count = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(copy, sql, -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 3001);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sales"), 1);
    sqlite3_close_v2(copy);
}

// The start-up backup copies the whole shop file right after the first screen, seconds on a small
// computer with years of bills: a scan and a bill made meanwhile do not wait for the copy, and the
// copy, ending after them, holds the whole shop with that bill.
TEST(ScanDuringStartBackup, ALookUpAndABillGoOnWhileTheShopIsCopied) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    {
        AppDatabase db(folder);
        const qint64 id = await(db.ensureDefaultOwner());
        await(UserRepo(db).changePin(id, QStringLiteral("1234")));
        await(SettingsRepo(db).completeSetup(QStringLiteral("Lanka Stores"), std::nullopt, std::nullopt, QStringLiteral("LK")));
        await(db.run([](Executor& ex) {
            auto p = ProductsCompanion::insert(QStringLiteral("Biscuits"));
            p.barcode = std::optional<QString>(QStringLiteral("4790101"));
            ex.insert(p);
            // Some megabytes of products: the copy takes several steps.
            ex.execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
                                      "INSERT INTO products (name, price_cents) SELECT hex(randomblob(1000)), x FROM n"));
        }));
        await(db.close());
    }
    const QDir backups(QDir(folder).filePath(QStringLiteral("Backups")));
    const QString day = AutoBackup::dayText(test::middayClock()().date());
    const QString partial = backups.filePath(QStringLiteral("Varnoke-backup-%1.sqlite.partial").arg(day));
    const QString done = backups.filePath(QStringLiteral("Varnoke-backup-%1.sqlite").arg(day));
    HoldCopyAtOpen hold(QFileInfo(partial).fileName());
    auto root = test::shopRoot(folder, {1280, 800}, test::middayClockOverride);
    AppDatabase* db = root->scope()->read(appDatabaseProvider);
    // Steady work on the worker: the copy's steps run only every so often, far apart.
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [db] { db->run([](Executor&) {}); });
    busy.start(20);
    // The copy has begun, and its worker waits inside it: the look-up and the bill are asked now.
    ASSERT_TRUE(hold.reached(30000));
    // Whether the copy was still going on when each ended, seen on the worker as it ended.
    struct Seen {
        std::atomic<bool> lookUp{false}, bill{false};
    };
    auto seen = std::make_shared<Seen>();
    const auto copying = [partial, done] { return QFile::exists(partial) && !QFile::exists(done); };
    auto lookedUp = db->run([seen, copying](Executor& ex) {
        auto p = ProductRepo::findByBarcode(ex, QStringLiteral("4790101"));
        seen->lookUp = copying();
        return p;
    });
    auto billed = db->run([seen, copying](Executor& ex) {
        auto s = SalesCompanion::insert(1);
        const qint64 id = ex.insert(s);
        seen->bill = copying();
        return id;
    });
    hold.release();
    ASSERT_TRUE(waitUntil([&] { return lookedUp.isFinished() && billed.isFinished(); }, 10000));
    ASSERT_TRUE(lookedUp.result().has_value());
    EXPECT_EQ(lookedUp.result()->name, QStringLiteral("Biscuits"));
    EXPECT_TRUE(seen->lookUp);
    EXPECT_TRUE(seen->bill);

    busy.stop();
    auto* runner = root->findChild<BackupRunner*>();
    ASSERT_TRUE(runner);
    ASSERT_TRUE(waitUntil([&] { return runner->timer() != nullptr; }, 30000));
    ASSERT_TRUE(QFile::exists(done)) << backups.entryList(QDir::Files).join(u' ').toStdString();
    EXPECT_FALSE(QFile::exists(partial));
    expectTheShopWithTheBill(done);
}

// The full export's locked backup is a copy of the whole shop file too: a look-up and a bill made
// while it is copied do not wait for it, and the locked backup, copied after them, holds that bill.
TEST(ScanDuringFullExport, ALookUpAndABillGoOnWhileTheShopIsCopied) {
    QTemporaryDir dir, out;
    const QString folder = dir.path();
    AppDatabase db(folder);
    // Some megabytes of products: the copy takes several steps.
    biscuitsAndTheOwnersKey(db, folder, 3000);
    const QString work = QDir(folder).filePath(QStringLiteral("export-plain.tmp"));
    HoldCopyAtOpen hold(QFileInfo(work).fileName());
    AppDatabase* shop = &db;
    QFuture<ExportResult> exported = exportWithTheOwnersKey(db, folder, out.path());
    // Steady work on the worker: the copy's steps run only every so often, far apart.
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [shop] { shop->run([](Executor&) {}); });
    busy.start(20);
    // The copy has begun, and its worker waits inside it: the look-up and the bill are asked now.
    ASSERT_TRUE(hold.reached(30000));
    // Still copying: the work file is there and the locking has not begun its file. Once seen
    // after a task ended, it held when the task ended.
    const auto copying = [&] {
        return QFile::exists(work) && !QDirIterator(out.path(), QDir::Files, QDirIterator::Subdirectories).hasNext();
    };
    std::optional<bool> lookUpDuringCopy, billDuringCopy;
    std::optional<Product> found;
    QObject context;
    ProductRepo products(db, test::middayClock());
    whenDone(
        products.findByBarcode(QStringLiteral("4790101")), &context,
        [&](const std::optional<Product>& p) {
            found = p;
            lookUpDuringCopy = copying();
        },
        [](std::exception_ptr) {});
    whenDone(
        db.run([](Executor& ex) { return ex.insert(SalesCompanion::insert(1)); }), &context,
        [&](qint64) { billDuringCopy = copying(); }, [](std::exception_ptr) {});
    hold.release();
    ASSERT_TRUE(waitUntil([&] { return lookUpDuringCopy && billDuringCopy; }, 10000));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, QStringLiteral("Biscuits"));
    EXPECT_TRUE(*lookUpDuringCopy);
    EXPECT_TRUE(*billDuringCopy);

    busy.stop();
    ASSERT_TRUE(waitUntil([&] { return exported.isFinished(); }, 60000));
    const QDir exportFolder(exported.result().folder);
    const QStringList locked = exportFolder.entryList({QStringLiteral("*.varnoke")}, QDir::Files);
    ASSERT_EQ(locked.size(), 1);
    EXPECT_FALSE(QFile::exists(work));
    const QString plain = QDir(folder).filePath(QStringLiteral("unlocked.tmp"));
    await(BackupLock::unlockTo(exportFolder.filePath(locked.front()), QStringLiteral("1234"), plain));
    expectTheShopWithTheBill(plain);
    await(db.close());
}

// Flushing a table file to disk (a tenth of a second and more for years of bills) keeps no
// look-up waiting: here the disk holds products.csv's write until the look-up has ended.
TEST(ScanDuringFullExport, ALookUpGoesOnWhileATableFileGoesToDisk) {
    QTemporaryDir dir, out;
    const QString folder = dir.path();
    AppDatabase db(folder);
    biscuitsAndTheOwnersKey(db, folder, 0);
    std::atomic<bool> writing = false, released = false;
    FileSeam::Fault slowDisk;
    slowDisk.pathContains = QStringLiteral("products.csv");
    slowDisk.onWrite = [&](const QString&) {
        writing = true;
        for (int i = 0; i < 20000 && !released; ++i) QThread::msleep(1);
    };
    FileSeam::set(slowDisk);
    struct Unset {
        std::atomic<bool>& released;
        ~Unset() {
            released = true;
            FileSeam::set(std::nullopt);
        }
    } unset{released};
    QFuture<ExportResult> exported = exportWithTheOwnersKey(db, folder, out.path());
    ASSERT_TRUE(waitUntil([&] { return bool(writing); }, 30000));
    std::optional<Product> found;
    QObject context;
    ProductRepo products(db, test::middayClock());
    whenDone(products.findByBarcode(QStringLiteral("4790101")), &context, [&](const std::optional<Product>& p) { found = p; },
             [](std::exception_ptr) {});
    EXPECT_TRUE(waitUntil([&] { return found.has_value(); }, 5000));
    released = true;
    ASSERT_TRUE(waitUntil([&] { return exported.isFinished(); }, 30000));
    const QDir exportFolder(exported.result().folder);
    QFile csv(exportFolder.filePath(QStringLiteral("products.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains("Biscuits"));
    EXPECT_TRUE(exportFolder.entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty());
    await(db.close());
}

// A table file's bytes go to disk beside the steps that read its rows: with every write of the
// bills' files held 500 ms (a disk another program keeps busy), a look-up and a bill end while a
// write is held, and the files come out whole.
TEST(ScanDuringFullExport, ALookUpAndABillEndWhileATableFileWriteIsHeld) {
    QTemporaryDir dir, out;
    const QString folder = dir.path();
    AppDatabase db(folder);
    biscuitsAndTheOwnersKey(db, folder, 0);
    constexpr int kBills = 20000;  // some MB of sales.csv: written while its rows are read
    await(db.run([](Executor& ex) {
        ex.execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                                  "INSERT INTO sales (user_id, receipt_no, total_cents, till_paid_cents, created_at) "
                                  "SELECT 1, 5000 + x, 100 * x, 100 * x, 1700000000 + x FROM n"),
                   {qint64(kBills)});
    }));
    std::atomic<bool> held = false;
    std::atomic<int> holds = 0;
    FileSeam::Fault slowDisk;
    slowDisk.pathContains = QStringLiteral("sales.csv");
    slowDisk.onWrite = [&](const QString&) {
        ++holds;
        held = true;
        QThread::msleep(500);
        held = false;
    };
    FileSeam::set(slowDisk);
    struct Unset {
        ~Unset() { FileSeam::set(std::nullopt); }
    } unset;
    QFuture<ExportResult> exported = exportWithTheOwnersKey(db, folder, out.path());
    ASSERT_TRUE(waitUntil([&] { return bool(held); }, 30000));
    const int hold = holds;
    // Whether the write held when the look-up or the bill began is still the one held when it ended.
    auto sameHold = [&] { return held && holds == hold; };
    std::optional<bool> lookUpInHold, billInHold;
    QObject context;
    ProductRepo products(db, test::middayClock());
    whenDone(products.findByBarcode(QStringLiteral("4790101")), &context,
             [&](const std::optional<Product>& p) { lookUpInHold = p.has_value() && sameHold(); }, [](std::exception_ptr) {});
    whenDone(db.run([](Executor& ex) { return ex.insert(SalesCompanion::insert(1)); }), &context,
             [&](qint64) { billInHold = sameHold(); }, [](std::exception_ptr) {});
    ASSERT_TRUE(waitUntil([&] { return lookUpInHold && billInHold; }, 10000));
    EXPECT_TRUE(*lookUpInHold);
    EXPECT_TRUE(*billInHold);
    ASSERT_TRUE(waitUntil([&] { return exported.isFinished(); }, 60000));
    EXPECT_GE(holds, 2);
    const QDir exportFolder(exported.result().folder);
    QFile csv(exportFolder.filePath(QStringLiteral("sales.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    // The column names, then every bill once in its order.
    ASSERT_GE(lines.size(), kBills + 1);
    for (int i = 1; i <= kBills; ++i) ASSERT_TRUE(lines[i].startsWith(QByteArray::number(i) + ',')) << i;
    EXPECT_TRUE(exportFolder.exists(QStringLiteral("export_info.txt")));
    EXPECT_TRUE(exportFolder.entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty());
    await(db.close());
}

// Years of bills in sales.csv, as in the test above.
void someYearsOfBills(AppDatabase& db, int bills) {
    await(db.run([bills](Executor& ex) {
        ex.execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                                  "INSERT INTO sales (user_id, receipt_no, total_cents, till_paid_cents, created_at) "
                                  "SELECT 1, 5000 + x, 100 * x, 100 * x, 1700000000 + x FROM n"),
                   {qint64(bills)});
    }));
}

// The table files are read from the export's own copy beside the shop's worker: with the worker
// held from the moment the backup is locked (a page read stuck behind a busy disk), the files are
// still written whole, and they hold the shop as the locked backup does.
TEST(ScanDuringFullExport, TheTableFilesAreWrittenWithTheShopsWorkerHeld) {
    QTemporaryDir dir, out;
    const QString folder = dir.path();
    AppDatabase db(folder);
    biscuitsAndTheOwnersKey(db, folder, 0);
    constexpr int kBills = 5000;
    someYearsOfBills(db, kBills);
    std::atomic<bool> release = false;
    QFuture<void> held;
    AppDatabase* shop = &db;
    QObject context;
    FullExporter exporter(db, [&, shop, folder](const QString& plain, const QString& locked) {
        return continueOn(&context, lockBackupCopy(*shop, folder, plain, locked), [&](bool ok) {
            held = shop->run([&](Executor&) {
                for (int i = 0; i < 60000 && !release; ++i) QThread::msleep(1);
            });
            return ok;
        });
    }, folder, test::middayClock());
    QFuture<ExportResult> exported = exporter.exportToFolder(out.path());
    struct Release {
        std::atomic<bool>& release;
        ~Release() { release = true; }
    } letGo{release};
    EXPECT_TRUE(waitUntil([&] { return exported.isFinished(); }, 30000));
    EXPECT_FALSE(held.isFinished());
    release = true;
    ASSERT_TRUE(waitUntil([&] { return exported.isFinished() && held.isFinished(); }, 30000));
    const QDir exportFolder(exported.result().folder);
    QFile csv(exportFolder.filePath(QStringLiteral("sales.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count('\n'), kBills);
    EXPECT_TRUE(exportFolder.exists(QStringLiteral("settings.csv")));
    EXPECT_TRUE(exportFolder.exists(QStringLiteral("export_info.txt")));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("export-plain.tmp"))));
    await(db.close());
}

// The shop closing while the table files are written ends the export at the next step, as closed,
// with neither the work copy nor a part of a file left behind.
TEST(ScanDuringFullExport, TheShopClosingEndsTheTableFilesAtTheNextStep) {
    QTemporaryDir dir, out;
    const QString folder = dir.path();
    auto db = std::make_unique<AppDatabase>(folder);
    biscuitsAndTheOwnersKey(*db, folder, 0);
    someYearsOfBills(*db, 20000);
    std::atomic<bool> held = false;
    FileSeam::Fault slowDisk;
    slowDisk.pathContains = QStringLiteral("sales.csv");
    slowDisk.onWrite = [&](const QString&) {
        held = true;
        QThread::msleep(300);
    };
    FileSeam::set(slowDisk);
    struct Unset {
        ~Unset() { FileSeam::set(std::nullopt); }
    } unset;
    QFuture<ExportResult> exported = exportWithTheOwnersKey(*db, folder, out.path());
    ASSERT_TRUE(waitUntil([&] { return bool(held); }, 30000));
    await(db->close());
    ASSERT_TRUE(waitUntil([&] { return exported.isFinished(); }, 10000));
    EXPECT_THROW(exported.waitForFinished(), DatabaseClosedException);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("export-plain.tmp"))));
    // What was being written when the export ended is given up, not left as a part.
    ASSERT_TRUE(waitUntil([&] {
        return !QDirIterator(out.path(), {QStringLiteral("*.partial")}, QDir::Files, QDirIterator::Subdirectories).hasNext();
    }, 10000));
}

} // namespace
