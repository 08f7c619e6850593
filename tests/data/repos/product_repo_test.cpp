/*
 * Runs the product repository, its kept sell grid and its kept product search on SQLite, and
 * compares their answers with fixed expectations or with plain SQL over the same rows. Writes go
 * through the repository or as raw SQL on an Executor, and the reads that follow must show them,
 * so a stale kept copy appears as a difference. Counts of whole reads tell whether a kept copy
 * followed a write in place or was read again. A second AppDatabase on the same directory plays
 * another program, whose writes the first connection does not hear.
 */
#include "data/repos/product_repo.h"
#include "data/repos/product_search_index.h"
#include "repo_fixture.h"

#include "data/db/errors.h"

#include <sqlite3.h>

using namespace varnoke;
using varnoke::test::await;

namespace {

// Sales are dated relative to this instant and the repository gets it as its clock, so what falls
// inside the sell grid's window does not depend on the day the tests run.
const QDateTime kNow(QDate(2024, 6, 15), QTime(12, 0));

class ProductRepoTest : public test::RepoTest {
protected:
    // Initialised while the test object is constructed, before gtest calls SetUp, so db must
    // already be set by the time the base class is constructed.
    ProductRepo repo{*db, [] { return kNow; }};

    // Gives back the new row's id. A refused create throws out of await here, which is what the
    // duplicate barcode test catches.
    qint64 product(const QString& name, std::optional<QString> barcode = std::nullopt,
                   std::optional<QString> sku = std::nullopt) {
        auto c = ProductsCompanion::insert(name);
        c.barcode = barcode;
        c.sku = sku;
        return await(repo.create(c));
    }
    // Sets only the three stock columns of an existing product and passes its id through, so a
    // call can wrap product() directly.
    qint64 stock(qint64 id, qint64 qty, qint64 threshold, bool track = true) {
        ProductsCompanion c;
        c.stockQty = qty;
        c.lowStockThreshold = threshold;
        c.trackStock = track;
        await(repo.update(id, c));
        return id;
    }
    // Writes a sale with one line straight to the tables. The sale goes in first because the line
    // needs its id. stock_qty is left alone, unlike in the bills written further down.
    void sell(qint64 productId, qint64 qty, const QDateTime& at, bool voided = false) {
        sql([=](Executor& ex) {
            auto s = SalesCompanion::insert(1);
            s.createdAt = at;
            if (voided) s.voidedAt = std::optional<QDateTime>(at);
            const qint64 sale = ex.insert(s);
            auto line = SaleItemsCompanion::insert(sale, QStringLiteral("x"), qty, 100);
            line.productId = std::optional<qint64>(productId);
            return ex.insert(line);
        });
    }
    // Keeps the order of the rows, so comparing two name lists checks the sorting as well as the
    // contents.
    static QStringList names(const std::vector<Product>& ps) {
        QStringList out;
        for (const auto& p : ps) out << p.name;
        return out;
    }
};

} // namespace

TEST_F(ProductRepoTest, DuplicateBarcodeIsRefusedWithItsText) {
    const qint64 a = product(QStringLiteral("Coke"), QStringLiteral("4791"));
    const QString message = test::messageOf<DuplicateBarcodeException>(
        [&] { product(QStringLiteral("Pepsi"), QStringLiteral("4791")); });
    EXPECT_EQ(message, QStringLiteral("A product with barcode \"4791\" already exists."));
    // Read from the table itself: the refused product must have left no row behind.
    EXPECT_EQ(names(sql([](Executor& ex) { return ex.selectRows<ProductsTable>(); })), QStringList{"Coke"});
    // Products without barcodes never clash.
    product(QStringLiteral("Bun"));
    product(QStringLiteral("Bread"));
    // Keeping one's own barcode is fine; taking another's is not.
    ProductsCompanion keep;
    keep.barcode = std::optional<QString>(QStringLiteral("4791"));
    keep.priceCents = 150;
    EXPECT_NO_THROW(await(repo.update(a, keep)));
    const qint64 b = product(QStringLiteral("Sprite"), QStringLiteral("555"));
    try {
        // The same companion that was harmless for its owner now brings a's barcode to b, so the
        // check has to look at which row holds the barcode, not just whether it exists.
        await(repo.update(b, keep));
        // Reached only when the update did not throw. The try block stands in for EXPECT_THROW
        // because the barcode inside the exception is checked too.
        ADD_FAILURE() << "no exception";
    } catch (const DuplicateBarcodeException& e) {
        EXPECT_EQ(e.barcode(), QStringLiteral("4791"));
    }
}

TEST_F(ProductRepoTest, FindByBarcodeAndSearch) {
    product(QStringLiteral("Coke"), QStringLiteral("4791"));
    product(QStringLiteral("Banana"), std::nullopt, QStringLiteral("COF-1"));
    product(QStringLiteral("apple"));
    // Spaces around a scanned code are trimmed before the lookup. Blank text finds nothing, and
    // 479 does not find 4791, since the whole code has to match.
    EXPECT_EQ(await(repo.findByBarcode(QStringLiteral("  4791 ")))->name, QStringLiteral("Coke"));
    EXPECT_FALSE(await(repo.findByBarcode(QStringLiteral("   "))).has_value());
    EXPECT_FALSE(await(repo.findByBarcode(QStringLiteral("479"))).has_value());
    // After trimming, "co" matches one product by name and the other by its SKU COF-1, both
    // without regard to case.
    EXPECT_EQ(names(await(repo.search(QStringLiteral(" co ")))), (QStringList{"Banana", "Coke"}));
    EXPECT_TRUE(await(repo.search(QStringLiteral("  "))).empty());
    // Case is ignored in the order as well: by plain byte values the capital B would come before
    // the small a.
    EXPECT_EQ(names(await(repo.search(QStringLiteral("a")))), (QStringList{"apple", "Banana"}));
    for (int i = 0; i < 60; ++i) product(QStringLiteral("Item %1").arg(i, 2, 10, QChar(u'0')));
    // 60 names match, but one search returns at most 50.
    EXPECT_EQ(await(repo.search(QStringLiteral("item"))).size(), 50u);
}

TEST_F(ProductRepoTest, WatchProductsFiltersLowStock) {
    // A stock equal to its threshold already counts as low (5 against 5), while 6 against 5 does
    // not. With tracking off, even a stock of 0 is not low.
    stock(product(QStringLiteral("Low")), 5, 5);
    const qint64 fine = stock(product(QStringLiteral("Fine")), 6, 5);
    stock(product(QStringLiteral("untracked")), 0, 5, false);
    test::Recorder<std::vector<Product>> all(repo.watchProducts(false, QStringLiteral("")));
    test::Recorder<std::vector<Product>> low(repo.watchProducts(true, {}));
    // Both filters must hold at once: only "Fine" contains an f, and it is not low yet, so this
    // list starts empty.
    test::Recorder<std::vector<Product>> lowF(repo.watchProducts(true, QStringLiteral("f")));
    ASSERT_TRUE(all.waitFor(1) && low.waitFor(1) && lowF.waitFor(1));
    EXPECT_EQ(names(all.values.back()), (QStringList{"Fine", "Low", "untracked"}));
    EXPECT_EQ(names(low.values.back()), QStringList{"Low"});
    EXPECT_TRUE(lowF.values.back().empty());
    await(repo.adjustStock(fine, -1));  // down to its threshold
    ASSERT_TRUE(low.waitFor(2));
    // One adjustment brings one new value after the first. The stock went from 6 to 5, which puts
    // the product on the low list.
    EXPECT_EQ(low.values.size(), 2u);
    EXPECT_EQ(names(low.values.back()), (QStringList{"Fine", "Low"}));
    EXPECT_EQ(all.values.size(), 2u);
}

TEST_F(ProductRepoTest, AdjustStockAddsInPlace) {
    const qint64 a = stock(product(QStringLiteral("A")), 2, 5);
    const qint64 b = stock(product(QStringLiteral("B")), 4, 5, false);
    // Stock may go below zero: 2 - 3 gives -1 and is not cut off at 0. The untracked product is
    // adjusted too, from 4 to 6.
    await(repo.adjustStock(a, -3));
    await(repo.adjustStock(b, 2));
    EXPECT_EQ(await(repo.byIds({a}))[0].stockQty, -1);
    EXPECT_EQ(await(repo.byIds({b}))[0].stockQty, 6);
    // An id without a row is reported as an error instead of passing as an update that changed
    // nothing.
    EXPECT_THROW(await(repo.adjustStock(4242, 1)), MissingRowException);
    // Many adjustments sent at once all count.
    std::vector<QFuture<void>> pending;
    // All twenty are sent before the first is awaited. If an adjustment read the stock and wrote
    // back a sum worked out earlier, overlapping ones could lose counts; here -1 + 20 must give
    // 19.
    for (int i = 0; i < 20; ++i) pending.push_back(repo.adjustStock(a, 1));
    for (auto& f : pending) await(f);
    EXPECT_EQ(await(repo.byIds({a}))[0].stockQty, 19);
}

TEST_F(ProductRepoTest, ByIdsTakesEachIdOnce) {
    const qint64 a = product(QStringLiteral("A"));
    product(QStringLiteral("B"));
    const qint64 c = product(QStringLiteral("C"));
    // The repeated id yields one row and the unknown 999 yields none, without an error.
    auto got = await(repo.byIds({c, c, a, 999}));
    // Sorted here so that the check does not depend on the order in which byIds returns its rows.
    std::sort(got.begin(), got.end(), [](const Product& x, const Product& y) { return x.id < y.id; });
    EXPECT_EQ(names(got), (QStringList{"A", "C"}));
    EXPECT_TRUE(await(repo.byIds({})).empty());
}

namespace {

// The list a holder of the grid has after following every value from the first.
std::vector<Product> followed(const std::vector<SellGridList>& values) {
    std::vector<Product> list;
    qint64 generation = -1, seq = 0;
    for (const SellGridList& v : values) {
        // A whole list at seq 0 is a fresh start: it replaces whatever was held and sets the
        // generation that later changes must carry.
        if (v.whole && v.seq == 0) {
            list = *v.whole;
            generation = v.generation;
            seq = 0;
            continue;
        }
        // Changes fit only the list they were made from. Another generation, or no answer from
        // after(seq), means the chain from the held list is broken, and the test fails instead of
        // applying moves to the wrong rows.
        const auto changes = v.generation == generation ? v.after(seq) : std::nullopt;
        if (!changes) {
            ADD_FAILURE() << "a change was missed";
            return {};
        }
        // Moves run strictly in the order given, as each applies to the list the earlier ones
        // left.
        for (const auto& c : *changes)
            for (const SellGridMove& m : *c) applySellGridMove(list, m);
        // One value may carry several changes, so the position jumps to the value's own seq and
        // the next value is asked only for what came later.
        seq = v.seq;
    }
    return list;
}

} // namespace

TEST_F(ProductRepoTest, SellGridOrdersByRecentSales) {
    const qint64 old = product(QStringLiteral("Old seller"));
    const qint64 today = product(QStringLiteral("Today"));
    product(QStringLiteral("apple"));
    const qint64 voided = product(QStringLiteral("Voided"));
    // 31 days back lies outside the window, so these 10 count as 0. The 50 of the voided sale
    // count as 0 too, which leaves one product with sales and three ordered by name.
    sell(old, 10, kNow.addDays(-31));
    sell(today, 1, kNow.addSecs(-60));
    sell(voided, 50, kNow.addDays(-1), true);
    test::Recorder<SellGridList> grid(repo.watchForSellGrid());
    ASSERT_TRUE(grid.waitFor(1));
    EXPECT_EQ(names(followed(grid.values)), (QStringList{"Today", "apple", "Old seller", "Voided"}));
    // Only these 2 count for the old seller, not 12, and 2 against 1 is enough to move it to the
    // front.
    sell(old, 2, kNow.addSecs(-30));
    ASSERT_TRUE(grid.waitFor(2));
    EXPECT_EQ(names(followed(grid.values)), (QStringList{"Old seller", "Today", "apple", "Voided"}));
}

namespace {

// The sell grid read whole in plain SQL, as a reference.
std::vector<Product> referenceGrid(Executor& ex, const QDateTime& cutoff) {
    // The LEFT JOIN keeps products without counted sales, and COALESCE gives them 0 so they sort
    // after the sold ones. NOCASE folds ASCII letters only, and the id settles names that differ
    // just in case, so the order is fully determined and can be compared row by row.
    return ProductsTable::mapAll(ex.select(
        QStringLiteral("SELECT p.* FROM products p LEFT JOIN ("
                       "SELECT si.product_id AS pid, SUM(si.qty) AS sold FROM sale_items si "
                       "JOIN sales s ON s.id = si.sale_id "
                       "WHERE s.voided_at IS NULL AND s.created_at >= ? AND si.product_id IS NOT NULL "
                       "GROUP BY si.product_id) t ON t.pid = p.id "
                       "ORDER BY COALESCE(t.sold, 0) DESC, p.name COLLATE NOCASE ASC, p.id ASC"),
        {cutoff}));
}

// Price and stock are part of the text, so a row in the right place but with old values still
// shows as a difference.
QStringList rowsOf(const std::vector<Product>& ps) {
    QStringList out;
    for (const Product& p : ps)
        out << QStringLiteral("%1 %2 %3 %4").arg(p.id).arg(p.name).arg(p.priceCents).arg(p.stockQty);
    return out;
}

} // namespace

// The kept grid follows each kind of write as a whole read would, and after the bills and product
// changes of the till it is not read whole again.
TEST_F(ProductRepoTest, AKeptSellGridFollowsEveryWriteAsAWholeReadWould) {
    const QDateTime cutoff = kNow.addDays(-ProductRepo::kSellGridDays);
    // Chosen to strain the ordering: pairs that tie under NOCASE and must fall back to the id, and
    // names outside ASCII. ids[i] belongs to names[i] throughout the test.
    const char* const names[] = {"apple", "Apple", "banana", "Äpfel", "zebra", "ZEBRA", "මිරිස්", "cake", "Bun", "tea"};
    std::vector<qint64> ids;
    for (const char* n : names) ids.push_back(product(QString::fromUtf8(n)));
    // Steps below address the first two of these sales as ids 1 and 2. At the start ids[4] and
    // ids[7] tie at 3 and are ordered by name, while the 9 sold 40 days ago count for nothing.
    sell(ids[4], 3, kNow.addDays(-2));
    sell(ids[7], 3, kNow.addDays(-3));
    sell(ids[2], 9, kNow.addDays(-40));
    auto kept = ProductRepo::newSellGrid(cutoff);
    auto gridNow = [&] { return rowsOf(sql([&](Executor& ex) { return ProductRepo::sellGrid(ex, *kept); })); };
    auto reference = [&] { return rowsOf(sql([&](Executor& ex) { return referenceGrid(ex, cutoff); })); };
    ASSERT_EQ(gridNow(), reference());
    // Filling the grid for the first time is the one whole read. The same number after all the
    // steps shows that the writes were followed in place.
    EXPECT_EQ(ProductRepo::wholeReads(*kept), 1);

    // A bill as the till writes it: the sale, its lines, the stock of its products.
    auto bill = [&](std::vector<std::pair<qint64, qint64>> lines, const QDateTime& at, bool voided = false) {
        sql([=](Executor& ex) {
            // The transaction makes the sale, its lines and the lowered stock arrive together, as
            // one commit.
            ex.transaction([&](Executor& tx) {
                auto s = SalesCompanion::insert(1);
                s.createdAt = at;
                if (voided) s.voidedAt = std::optional<QDateTime>(at);
                const qint64 sale = tx.insert(s);
                for (const auto& [product, qty] : lines) {
                    auto line = SaleItemsCompanion::insert(sale, QStringLiteral("x"), qty, 100);
                    line.productId = std::optional<qint64>(product);
                    tx.insert(line);
                    // Stock drops even for a voided or an old bill, so the grid must renew the
                    // product's row although its sold count stays the same.
                    tx.execute(QStringLiteral("UPDATE products SET stock_qty = stock_qty - ? WHERE id = ?"), {qty, product});
                }
            });
        });
    };
    struct Step {
        const char* what;
        std::function<void()> write;
    };
    // The steps run in this order on the same data and each builds on what the earlier ones left,
    // so moving one changes what the later ones test.
    const Step steps[] = {
        {"a bill", [&] { bill({{ids[0], 2}, {ids[9], 5}}, kNow.addSecs(-10)); }},
        {"a bill with a custom line", [&] {
             bill({{ids[1], 1}}, kNow.addSecs(-5));
             sql([](Executor& ex) {
                 // The newest sale is the bill written just above. Its extra line has no product
                 // id, so its 4 pieces must not be counted for any product.
                 const qint64 sale = ex.selectValue(QStringLiteral("SELECT MAX(id) FROM sales")).toInt();
                 ex.insert(SaleItemsCompanion::insert(sale, QStringLiteral("custom"), 4, 100));
             });
         }},
        {"a bill from before the 30 days", [&] { bill({{ids[3], 50}}, kNow.addDays(-31)); }},
        {"a cancelled bill", [&] { bill({{ids[5], 50}}, kNow.addSecs(-4), true); }},
        {"an older bill cancelled", [&] {
             // Sale 1 held the 3 pieces of ids[4], so that product falls back to 0.
             sql([](Executor& ex) { ex.execute(QStringLiteral("UPDATE sales SET voided_at = created_at WHERE id = 1")); });
         }},
        {"a line added to an older bill", [&] {
             sql([&](Executor& ex) {
                 // The line is new but its sale is 3 days old. The sale's date decides, so the 7
                 // pieces count for ids[8].
                 auto line = SaleItemsCompanion::insert(2, QStringLiteral("x"), 7, 100);
                 line.productId = std::optional<qint64>(ids[8]);
                 ex.insert(line);
             });
         }},
        {"an older line changed", [&] {
             // Sale 2 now has two lines, so ids[7] and ids[8] both go to 20 and their order is
             // decided by name.
             sql([](Executor& ex) { ex.execute(QStringLiteral("UPDATE sale_items SET qty = 20 WHERE sale_id = 2")); });
         }},
        {"a product renamed, one repriced", [&] {
             sql([&](Executor& ex) {
                 // The rename moves a product with no counted sales to the front of the unsold
                 // ones. The new price below moves nothing but must show in its row.
                 ex.execute(QStringLiteral("UPDATE products SET name = 'Aardvark' WHERE id = ?"), {ids[5]});
                 ex.execute(QStringLiteral("UPDATE products SET price_cents = 999 WHERE id = ?"), {ids[6]});
             });
         }},
        {"a product added, one deleted", [&] {
             product(QStringLiteral("Biscuit"));
             sql([&](Executor& ex) {
                 // The lines go first because they refer to the product.
                 ex.execute(QStringLiteral("DELETE FROM sale_items WHERE product_id = ?"), {ids[2]});
                 ex.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), {ids[2]});
             });
         }},
        {"a bill deleted with its lines", [&] {
             sql([](Executor& ex) {
                 // Sale 1 is voided by now, so this picks sale 2, and the two products that stood
                 // at 20 lose their count together.
                 const qint64 sale = ex.selectValue(QStringLiteral("SELECT MIN(id) FROM sales WHERE voided_at IS NULL")).toInt();
                 ex.execute(QStringLiteral("DELETE FROM sale_items WHERE sale_id = ?"), {sale});
                 ex.execute(QStringLiteral("DELETE FROM sales WHERE id = ?"), {sale});
             });
         }},
        {"every line deleted at once", [&] {
             // A DELETE without WHERE is a case of its own: SQLite can empty a table without
             // visiting each row, so notice row by row cannot be counted on. Every count drops to
             // 0 and the names alone give the order.
             sql([](Executor& ex) { ex.execute(QStringLiteral("DELETE FROM sale_items")); });
         }},
    };
    for (const Step& s : steps) {
        s.write();
        EXPECT_EQ(gridNow(), reference()) << s.what;
    }
    EXPECT_EQ(ProductRepo::wholeReads(*kept), 1);

    // What another program writes is not heard: the grid is read whole.
    {
        // A second connection to the same files, closed again before the grid is asked.
        AppDatabase other(dir.path());
        await(other.run([&](Executor& ex) {
            ex.execute(QStringLiteral("UPDATE products SET name = 'aaa first' WHERE id = ?"), {ids[9]});
        }));
        await(other.close());
    }
    // A bill of our own follows the foreign write, so the grid must notice the unheard rename even
    // though it also has a change it did hear.
    bill({{ids[9], 1}}, kNow.addSecs(-1));
    EXPECT_EQ(gridNow(), reference());
    EXPECT_EQ(ProductRepo::wholeReads(*kept), 2);
}

namespace {

// The search as its SQL finds it, read whole each time.
std::vector<Product> referenceSearch(Executor& ex, const QString& text) {
    // Percent signs and underscores in the text keep their LIKE meaning, so a_b also finds axb,
    // and the kept search has to answer the same way.
    const QString pattern = u'%' + text.trimmed() + u'%';
    return ProductsTable::mapAll(ex.select(QStringLiteral("SELECT * FROM products WHERE name LIKE ? OR sku LIKE ? OR barcode LIKE ? "
                                                          "ORDER BY name COLLATE NOCASE ASC, id ASC LIMIT %1")
                                               .arg(ProductRepo::kSearchLimit),
                                           {pattern, pattern, pattern}));
}

// Covers ASCII case, letters outside ASCII that LIKE does not fold, the wildcards alone and inside
// text, surrounding spaces, parts of codes, a character beyond 16 bits and text that may match
// nothing.
const char* const kProductTexts[] = {"tea", "TEA", "Tea 5", "a", "ä", "Ä", "%", "_", "50%", "a_b", "මි", "sku-1", "479",
                                     "  tea  ", "zz", "e", "é", "😀"};

} // namespace

// The live search answers from the products kept in memory with what its SQL would find, through
// every kind of write; only another program's write, or a great many at once, reads them all again.
// Each bill's new ids reach the kept grid and the product search as bound values: a day of
// selling prepares no statement more for every bill, and keeps none of them.
TEST_F(ProductRepoTest, SellingBillAfterBillPreparesNoMoreStatements) {
    const QDateTime cutoff = kNow.addDays(-ProductRepo::kSellGridDays);
    std::vector<qint64> ids;
    for (int i = 0; i < 12; ++i) ids.push_back(stock(product(QStringLiteral("Item %1").arg(i)), 100, 5));
    auto kept = ProductRepo::newSellGrid(cutoff);
    auto statements = [&] {
        return sql([](Executor& ex) {
            int n = 0;
            // Walks the statements that are prepared on this connection and not yet finalized,
            // including those kept for reuse.
            for (sqlite3_stmt* s = sqlite3_next_stmt(ex.handle(), nullptr); s; s = sqlite3_next_stmt(ex.handle(), s)) ++n;
            return n;
        });
    };
    auto sellOne = [&](int i) {
        sql([&](Executor& ex) {
            ex.transaction([&](Executor& tx) {
                auto s = SalesCompanion::insert(1);
                s.createdAt = kNow.addSecs(-100 + i);
                const qint64 sale = tx.insert(s);
                // The two products differ for every i, because 6i + 3 is odd and so no multiple of
                // 12: i = 0 takes 0 and 3, i = 1 takes 1 and 10.
                for (qint64 p : {ids[size_t(i) % ids.size()], ids[size_t(i * 7 + 3) % ids.size()]}) {
                    auto line = SaleItemsCompanion::insert(sale, QStringLiteral("x"), 1, 100);
                    line.productId = std::optional<qint64>(p);
                    tx.insert(line);
                    tx.execute(QStringLiteral("UPDATE products SET stock_qty = stock_qty - 1 WHERE id = ?"), {p});
                }
            });
            // Both are asked after the commit, since the index gives no answer inside an open
            // transaction.
            ProductRepo::sellGrid(ex, *kept);
            EXPECT_TRUE(ProductSearchIndex::of(ex).search(ex, QStringLiteral("item"), 50).has_value());
        });
    };
    // The first bills let the statements meant for reuse be prepared. From then on the count must
    // stand still over 27 more bills.
    for (int i = 0; i < 3; ++i) sellOne(i);
    const int before = statements();
    for (int i = 3; i < 30; ++i) sellOne(i);
    EXPECT_EQ(statements(), before);
    EXPECT_EQ(ProductRepo::wholeReads(*kept), 1);
}

TEST_F(ProductRepoTest, TheKeptSearchFindsWhatItsSqlWouldThroughEveryWrite) {
    // With "tea" and "TEA" 62 names match, more than the 50 returned. The cut falls among the
    // eight products called "Tea 5", so a wrong order by id would change which rows come back.
    for (int i = 0; i < 60; ++i) product(QStringLiteral("Tea %1").arg(i % 7));  // names alike: the id orders them
    const char* const names[] = {"tea", "TEA", "Äpfel", "äpfel", "මිරිස්", "50% off", "a_b", "axb", "école", "😀 cake"};
    for (const char* n : names) product(QString::fromUtf8(n));
    const qint64 coded = product(QStringLiteral("Soap"), QStringLiteral("4791234"), QStringLiteral("SKU-1"));
    // Checks three answers against each other for each text: the index in memory, the plain SQL,
    // and the repository's own search.
    auto same = [&](const char* what) {
        for (const char* text : kProductTexts) {
            const QString t = QString::fromUtf8(text);
            const auto kept = sql([&](Executor& ex) { return ProductSearchIndex::of(ex).search(ex, t, ProductRepo::kSearchLimit); });
            // An empty optional means the index declined to answer, which is different from
            // finding nothing. ASSERT leaves only this lambda, so later steps still run.
            ASSERT_TRUE(kept.has_value()) << what;
            EXPECT_EQ(rowsOf(*kept), rowsOf(sql([&](Executor& ex) { return referenceSearch(ex, t); }))) << what << ": " << text;
            EXPECT_EQ(rowsOf(await(repo.search(t))), rowsOf(*kept)) << what << ": " << text;
        }
    };
    same("as read");
    const int builds = sql([](Executor& ex) { return ProductSearchIndex::of(ex).fullBuilds(); });

    const std::pair<const char*, std::function<void()>> steps[] = {
        {"added", [&] { product(QStringLiteral("Tea aaa"), QStringLiteral("999")); }},
        {"renamed", [&] {
             sql([&](Executor& ex) { ex.execute(QStringLiteral("UPDATE products SET name = 'Zz top' WHERE id = ?"), {coded}); });
         }},
        {"barcode and SKU changed", [&] {
             sql([&](Executor& ex) {
                 // The product must no longer be found by its old code, and typing 50% must now
                 // find it through its SKU.
                 ex.execute(QStringLiteral("UPDATE products SET barcode = NULL, sku = '50%' WHERE id = ?"), {coded});
             });
         }},
        {"stock sold in a bill", [&] {
             sql([](Executor& ex) {
                 // The searched texts stay the same here; only the stock in the kept rows has to
                 // be renewed.
                 ex.transaction([](Executor& tx) { tx.execute(QStringLiteral("UPDATE products SET stock_qty = stock_qty - 2 WHERE id <= 3")); });
             });
         }},
        {"deleted", [&] { sql([](Executor& ex) { ex.execute(QStringLiteral("DELETE FROM products WHERE name = 'tea'")); }); }},
        {"renamed in a transaction rolled back", [&] {
             sql([](Executor& ex) {
                 try {
                     ex.transaction([](Executor& tx) {
                         tx.execute(QStringLiteral("UPDATE products SET name = 'gone' WHERE id = 5"));
                         // Thrown inside, it makes the transaction roll back, and it is caught
                         // outside so the work ends normally. The kept search must still know the
                         // old name afterwards.
                         throw std::runtime_error("stop");
                     });
                 } catch (const std::runtime_error&) {
                 }
             });
         }},
        {"every product deleted and one added", [&] {
             // As with the sale lines, the unfiltered DELETE may empty the table without visiting
             // each row, and the index must drop all it held before it takes in the new product.
             sql([](Executor& ex) { ex.execute(QStringLiteral("DELETE FROM products")); });
             product(QStringLiteral("Tea again"));
         }},
    };
    for (const auto& [what, write] : steps) {
        write();
        same(what);
    }
    EXPECT_EQ(sql([](Executor& ex) { return ProductSearchIndex::of(ex).fullBuilds(); }), builds);

    // Inside an open transaction the SQL answers: what it reads may still be rolled back.
    sql([](Executor& ex) {
        ex.transaction([](Executor& tx) {
            tx.execute(QStringLiteral("UPDATE products SET name = 'Inside' WHERE name = 'Tea again'"));
            // The index declines, and the repository's search falls back to SQL on the same
            // transaction, which sees the uncommitted name.
            EXPECT_FALSE(ProductSearchIndex::of(tx).search(tx, QStringLiteral("inside"), 50).has_value());
            EXPECT_EQ(ProductRepo::search(tx, QStringLiteral("inside")).size(), 1u);
        });
    });
    same("after a transaction");

    // What another program writes is not heard: all is read again.
    {
        AppDatabase other(dir.path());
        await(other.run([](Executor& ex) { ex.execute(QStringLiteral("UPDATE products SET name = 'Other tea'")); }));
        await(other.close());
    }
    same("written by another program");
    // Many searches ran after the foreign write, yet only the first of them had to read the
    // products again.
    EXPECT_EQ(sql([](Executor& ex) { return ProductSearchIndex::of(ex).fullBuilds(); }), builds + 1);
}

// Read in steps, the index leaves the search to its SQL until it is whole, and takes in the
// products written between its steps.
TEST_F(ProductRepoTest, TheSearchIndexReadInStepsCatchesUpWithWritesBetweenThem) {
    for (int i = 0; i < 30; ++i) product(QStringLiteral("Tea %1").arg(i));
    // One step of 10 cannot cover 30 products, so it reports that the index is not whole yet.
    bool built = sql([](Executor& ex) { return ProductSearchIndex::of(ex).buildSome(ex, 10); });
    EXPECT_FALSE(built);
    // A half-read index gives no answer at all rather than a partial one, and the repository still
    // finds all 30 through SQL.
    EXPECT_FALSE(sql([](Executor& ex) { return ProductSearchIndex::of(ex).search(ex, QStringLiteral("tea"), 50); }).has_value());
    EXPECT_EQ(await(repo.search(QStringLiteral("tea"))).size(), 30u);
    // One product changes and one is added between steps. Whether the steps had already passed
    // them or not, the finished index must show both.
    sql([](Executor& ex) { ex.execute(QStringLiteral("UPDATE products SET name = 'Zebra' WHERE id = 2")); });
    product(QStringLiteral("Tea new"));
    while (!built) built = sql([](Executor& ex) { return ProductSearchIndex::of(ex).buildSome(ex, 10); });
    // Written after the last step, so this one tests that a finished index goes on following
    // writes.
    sql([](Executor& ex) { ex.execute(QStringLiteral("UPDATE products SET name = 'Tea late' WHERE id = 25")); });
    for (const char* text : kProductTexts) {
        const QString t = QString::fromUtf8(text);
        const auto kept = sql([&](Executor& ex) { return ProductSearchIndex::of(ex).search(ex, t, ProductRepo::kSearchLimit); });
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(rowsOf(*kept), rowsOf(sql([&](Executor& ex) { return referenceSearch(ex, t); }))) << text;
    }
    // All the steps together count as one full build, and the writes in between did not start
    // another.
    EXPECT_EQ(sql([](Executor& ex) { return ProductSearchIndex::of(ex).fullBuilds(); }), 1);
}

// A search nobody waits for any more (the till's box moved on) stops at its next look instead of
// going through a large catalogue; a wanted one goes through it all.
TEST_F(ProductRepoTest, ASearchNoLongerWantedStopsAtItsNextLook) {
    // Long enough for exactly three looks; the 10 extra keep the end of the catalogue clear of a
    // fourth.
    constexpr int kProducts = 3 * ProductSearchIndex::kWantedEvery + 10;
    sql([](Executor& ex) {
        ex.execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                                  "INSERT INTO products (name, price_cents) SELECT 'Tea ' || x, x FROM n")
                       .arg(kProducts));
        // Inserted last and last by name as well, so a search that stops at its first look has not
        // reached it.
        ex.execute(QStringLiteral("INSERT INTO products (name, price_cents) VALUES ('Zebra mug', 1)"));
    });
    for (const bool stillWanted : {true, false}) {
        int looks = 0;
        const auto found = sql([&](Executor& ex) {
            return ProductSearchIndex::of(ex).search(ex, QStringLiteral("zebra"), ProductRepo::kSearchLimit, [&] {
                ++looks;
                return stillWanted;
            });
        });
        // A stopped search still returns a list, an empty one, so it is not mistaken for an index
        // that cannot answer.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->size(), stillWanted ? 1u : 0u);
        EXPECT_EQ(looks, stillWanted ? 3 : 1);
    }
}

// A step that fails ends the steps: the next search reads the products whole, not its SQL forever.
TEST_F(ProductRepoTest, AFailedStepOfTheSearchIndexLeavesItToTheNextSearch) {
    for (int i = 0; i < 30; ++i) product(QStringLiteral("Tea %1").arg(i));
    EXPECT_FALSE(sql([](Executor& ex) { return ProductSearchIndex::of(ex).buildSome(ex, 10); }));
    sql([](Executor& ex) {
        // Taking the table away makes the next step's read fail; the name is put back before the
        // search below.
        ex.execute(QStringLiteral("ALTER TABLE products RENAME TO products_away"));
        EXPECT_THROW(ProductSearchIndex::of(ex).buildSome(ex, 10), SqliteException);
        ex.execute(QStringLiteral("ALTER TABLE products_away RENAME TO products"));
    });
    // The abandoned steps must not leave the index half-read, which would make it decline here. It
    // reads all 30 products itself instead.
    const auto kept = sql([](Executor& ex) { return ProductSearchIndex::of(ex).search(ex, QStringLiteral("tea"), 50); });
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->size(), 30u);
}
