#include "data/repos/product_repo.h"
#include "repo_fixture.h"

#include "data/db/errors.h"

using namespace varnoke;
using varnoke::test::await;

namespace {

const QDateTime kNow(QDate(2024, 6, 15), QTime(12, 0));

class ProductRepoTest : public test::RepoTest {
protected:
    ProductRepo repo{*db, [] { return kNow; }};

    qint64 product(const QString& name, std::optional<QString> barcode = std::nullopt,
                   std::optional<QString> sku = std::nullopt) {
        auto c = ProductsCompanion::insert(name);
        c.barcode = barcode;
        c.sku = sku;
        return await(repo.create(c));
    }
    qint64 stock(qint64 id, qint64 qty, qint64 threshold, bool track = true) {
        ProductsCompanion c;
        c.stockQty = qty;
        c.lowStockThreshold = threshold;
        c.trackStock = track;
        await(repo.update(id, c));
        return id;
    }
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
        await(repo.update(b, keep));
        ADD_FAILURE() << "no exception";
    } catch (const DuplicateBarcodeException& e) {
        EXPECT_EQ(e.barcode(), QStringLiteral("4791"));
    }
}

TEST_F(ProductRepoTest, FindByBarcodeAndSearch) {
    product(QStringLiteral("Coke"), QStringLiteral("4791"));
    product(QStringLiteral("Banana"), std::nullopt, QStringLiteral("COF-1"));
    product(QStringLiteral("apple"));
    EXPECT_EQ(await(repo.findByBarcode(QStringLiteral("  4791 ")))->name, QStringLiteral("Coke"));
    EXPECT_FALSE(await(repo.findByBarcode(QStringLiteral("   "))).has_value());
    EXPECT_FALSE(await(repo.findByBarcode(QStringLiteral("479"))).has_value());
    EXPECT_EQ(names(await(repo.search(QStringLiteral(" co ")))), (QStringList{"Banana", "Coke"}));
    EXPECT_TRUE(await(repo.search(QStringLiteral("  "))).empty());
    EXPECT_EQ(names(await(repo.search(QStringLiteral("a")))), (QStringList{"apple", "Banana"}));
    for (int i = 0; i < 60; ++i) product(QStringLiteral("Item %1").arg(i, 2, 10, QChar(u'0')));
    EXPECT_EQ(await(repo.search(QStringLiteral("item"))).size(), 50u);
}

TEST_F(ProductRepoTest, WatchProductsFiltersLowStock) {
    stock(product(QStringLiteral("Low")), 5, 5);
    const qint64 fine = stock(product(QStringLiteral("Fine")), 6, 5);
    stock(product(QStringLiteral("untracked")), 0, 5, false);
    test::Recorder<std::vector<Product>> all(repo.watchProducts(false, QStringLiteral("")));
    test::Recorder<std::vector<Product>> low(repo.watchProducts(true, {}));
    test::Recorder<std::vector<Product>> lowF(repo.watchProducts(true, QStringLiteral("f")));
    ASSERT_TRUE(all.waitFor(1) && low.waitFor(1) && lowF.waitFor(1));
    EXPECT_EQ(names(all.values.back()), (QStringList{"Fine", "Low", "untracked"}));
    EXPECT_EQ(names(low.values.back()), QStringList{"Low"});
    EXPECT_TRUE(lowF.values.back().empty());
    await(repo.adjustStock(fine, -1));  // down to its threshold
    ASSERT_TRUE(low.waitFor(2));
    EXPECT_EQ(low.values.size(), 2u);
    EXPECT_EQ(names(low.values.back()), (QStringList{"Fine", "Low"}));
    EXPECT_EQ(all.values.size(), 2u);
}

TEST_F(ProductRepoTest, AdjustStockAddsInPlace) {
    const qint64 a = stock(product(QStringLiteral("A")), 2, 5);
    const qint64 b = stock(product(QStringLiteral("B")), 4, 5, false);
    await(repo.adjustStock(a, -3));
    await(repo.adjustStock(b, 2));
    EXPECT_EQ(await(repo.byIds({a}))[0].stockQty, -1);
    EXPECT_EQ(await(repo.byIds({b}))[0].stockQty, 6);
    EXPECT_THROW(await(repo.adjustStock(4242, 1)), MissingRowException);
    // Many adjustments sent at once all count.
    std::vector<QFuture<void>> pending;
    for (int i = 0; i < 20; ++i) pending.push_back(repo.adjustStock(a, 1));
    for (auto& f : pending) await(f);
    EXPECT_EQ(await(repo.byIds({a}))[0].stockQty, 19);
}

TEST_F(ProductRepoTest, ByIdsTakesEachIdOnce) {
    const qint64 a = product(QStringLiteral("A"));
    product(QStringLiteral("B"));
    const qint64 c = product(QStringLiteral("C"));
    auto got = await(repo.byIds({c, c, a, 999}));
    std::sort(got.begin(), got.end(), [](const Product& x, const Product& y) { return x.id < y.id; });
    EXPECT_EQ(names(got), (QStringList{"A", "C"}));
    EXPECT_TRUE(await(repo.byIds({})).empty());
}

TEST_F(ProductRepoTest, SellGridOrdersByRecentSales) {
    const qint64 old = product(QStringLiteral("Old seller"));
    const qint64 today = product(QStringLiteral("Today"));
    product(QStringLiteral("apple"));
    const qint64 voided = product(QStringLiteral("Voided"));
    sell(old, 10, kNow.addDays(-31));
    sell(today, 1, kNow.addSecs(-60));
    sell(voided, 50, kNow.addDays(-1), true);
    test::Recorder<std::vector<Product>> grid(repo.watchForSellGrid());
    ASSERT_TRUE(grid.waitFor(1));
    EXPECT_EQ(names(grid.values.back()), (QStringList{"Today", "apple", "Old seller", "Voided"}));
    sell(old, 2, kNow.addSecs(-30));
    ASSERT_TRUE(grid.waitFor(2));
    EXPECT_EQ(names(grid.values.back()), (QStringList{"Old seller", "Today", "apple", "Voided"}));
}
