/*
 * Runs one update that mixes plain companion values with an SQL expression on a database in a
 * temporary folder. The fixture collects the table names the database announces, and the test
 * waits on that set after the update. The refused calls that follow must leave the stored quantity
 * as it was.
 */
#include "data/app_database.h"
#include "support/core_util.h"

#include <gtest/gtest.h>

using namespace varnoke;

namespace {
class ExpressionUpdate : public ::testing::Test {
protected:
    // Declared before db, which needs its path, and so destroyed after it.
    QTemporaryDir dir;
    AppDatabase db{dir.path()};
    QSet<QString> announced;
    void SetUp() override {
        QObject::connect(&db, &Database::tablesUpdated, &db, [this](const QSet<QString>& t) { announced.unite(t); });
    }
};
} // namespace

TEST_F(ExpressionUpdate, AddsInPlaceChecksOtherColumnsAndAnnounces) {
    const qint64 id = test::await(db.insert(ProductsCompanion::insert(QStringLiteral("Tea"))));
    // Gives the insert's own announcement time to arrive, then drops it, so the wait below depends
    // on the update.
    test::pump(50);
    announced.clear();
    ProductsCompanion price;
    price.priceCents = 250;
    const int changed = test::await(db.run([&](Executor& ex) {
        return ex.update(price, {{QStringLiteral("stock_qty"), QStringLiteral("stock_qty + ?"), {qint64(7)}}},
                         QStringLiteral("id = ?"), {id});
    }));
    EXPECT_EQ(changed, 1);
    ASSERT_TRUE(test::waitUntil([&] { return announced.contains(QStringLiteral("products")); }));
    const Product p = test::await(db.run([&](Executor& ex) { return ex.selectSingle<ProductsTable>("id = ?", {id}); }));
    // The insert gave no quantity, so 0 + 7 = 7.
    EXPECT_EQ(p.stockQty, 7);
    EXPECT_EQ(p.priceCents, 250);

    ProductsCompanion badName;
    badName.name = QString();
    EXPECT_THROW(test::await(db.run([&](Executor& ex) {
                     return ex.update(badName, {{QStringLiteral("stock_qty"), QStringLiteral("stock_qty + 1"), {}}},
                                      QStringLiteral("id = ?"), {id});
                 })),
                 InvalidDataException);
    EXPECT_THROW(test::await(db.run([&](Executor& ex) {
                     return ex.update(price, {{QStringLiteral("no_such"), QStringLiteral("1"), {}}}, QString());
                 })),
                 std::invalid_argument);
    // price already sets price_cents, so an expression for that column would assign it twice and
    // is refused.
    EXPECT_THROW(test::await(db.run([&](Executor& ex) {
                     return ex.update(price, {{QStringLiteral("price_cents"), QStringLiteral("1"), {}}}, QString());
                 })),
                 std::invalid_argument);
    EXPECT_THROW(test::await(db.run([&](Executor& ex) { return ex.selectSingle<ProductsTable>("id = ?", {id + 1}); })),
                 MissingRowException);
    EXPECT_EQ(test::await(db.run([&](Executor& ex) { return ex.selectSingle<ProductsTable>("id = ?", {id}); })).stockQty, 7);
}
