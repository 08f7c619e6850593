/*
 * Sets up a shop database in a temporary directory and gives bill tests a repo to call, plus
 * helpers that write and read rows around it. SetUp opens the database, makes the owner and then
 * builds the repo on both the database and the fixture's clock. Row helpers pass a lambda to on(),
 * which runs it on the database and waits, so a test reads as plain sequential code. The bill
 * helpers go through checkout instead, so their rows come from the repo under test.
 */
#pragma once

#include "data/app_database.h"
#include "data/repos/sale_money.h"
#include "data/repos/sale_repo.h"
#include "domain/rule_error.h"
#include "support/core_util.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace varnoke::test {

// A fresh shop with its owner, a fixed clock and direct row access for setting up and checking.
class SaleRepoTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<AppDatabase>(dir.path());
        owner = await(db->ensureDefaultOwner());
        // The lambda reads now at each call instead of copying it, so a test can move time by
        // assigning to now between two operations.
        repo = std::make_unique<SaleRepo>(*db, [this] { return now; });
    }
    void TearDown() override {
        // The repo was built on *db, so it goes before the database is closed.
        repo.reset();
        await(db->close());
    }

    template <class F> auto on(F f) { return await(db->run(std::move(f))); }

    qint64 product(const QString& name, qint64 price, qint64 stock = 10, bool track = true,
                   std::optional<qint64> cost = std::nullopt) {
        auto c = ProductsCompanion::insert(name);
        c.priceCents = price;
        c.stockQty = stock;
        c.trackStock = track;
        c.costPriceCents = cost;
        return on([c](Executor& ex) { return ex.insert(c); });
    }
    qint64 customer(const QString& name, const QString& mobile = QStringLiteral("+94771234567")) {
        return on([=](Executor& ex) { return ex.insert(CustomersCompanion::insert(name, mobile)); });
    }
    Sale sale(qint64 id) {
        return on([id](Executor& ex) { return ex.selectSingle<SalesTable>(QStringLiteral("id = ?"), {id}); });
    }
    std::vector<SaleItem> items(qint64 saleId) {
        return on([saleId](Executor& ex) {
            // Ordering by id gives the rows a stable order, so a test can index them.
            return ex.selectRows<SaleItemsTable>(QStringLiteral("sale_id = ?"), {saleId}, QStringLiteral("id"));
        });
    }
    std::vector<Payment> payments() {
        return on([](Executor& ex) { return ex.selectRows<PaymentsTable>({}, {}, QStringLiteral("id")); });
    }
    std::vector<PaymentSale> links() {
        return on([](Executor& ex) {
            return ex.selectRows<PaymentSalesTable>({}, {}, QStringLiteral("payment_id, sale_id"));
        });
    }
    qint64 stockOf(qint64 productId) {
        return on([productId](Executor& ex) {
            return ex.selectSingle<ProductsTable>(QStringLiteral("id = ?"), {productId}).stockQty;
        });
    }
    qint64 nextReceiptNo() {
        return on([](Executor& ex) { return AppDatabase::settingsRow(ex).nextReceiptNo; });
    }
    qint64 count(const QString& table) {
        // A table name cannot be a bound parameter, so it is joined into the SQL text; pass a
        // plain table name.
        return on([table](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); });
    }
    qint64 owed(qint64 saleId) { return await(saleBalances(*db, {saleId})).value(saleId); }

    static CartLine line(std::optional<qint64> productId, qint64 qty, qint64 price,
                         std::optional<QString> name = std::nullopt, std::optional<qint64> cost = std::nullopt) {
        return CartLine{productId, std::move(name), qty, price, cost};
    }
    static CartLine custom(const QString& name, qint64 qty, qint64 price) { return line(std::nullopt, qty, price, name); }

    // A bill paid in full at the till by cash.
    qint64 paidBill(QList<CartLine> lines, qint64 discount = 0, std::optional<qint64> customerId = std::nullopt) {
        CheckoutArgs a;
        a.userId = owner;
        a.lines = std::move(lines);
        a.discountCents = discount;
        a.customerId = customerId;
        return await(repo->checkout(a));
    }
    // A bill on credit for a customer with an advance.
    qint64 creditBill(qint64 customerId, qint64 total, qint64 advance = 0) {
        CheckoutArgs a;
        a.userId = owner;
        // One line of quantity 1 makes the line sum equal total: creditBill(c, 5000, 2000) sends 1
        // x 5000 with an advance of 2000. Without a product id, the test needs no product row.
        a.lines = {custom(QStringLiteral("Work"), 1, total)};
        a.customerId = customerId;
        a.payLater = true;
        a.advanceCents = advance;
        // Counted from the fixture's clock, so with the default now the due date is 9 June 2024,
        // 10:30.
        a.dueDate = now.addDays(30);
        return await(repo->checkout(a));
    }

    // Declared before db so that it is destroyed after it: the directory outlives the database
    // object that uses it.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<SaleRepo> repo;
    qint64 owner = 0;
    QDateTime now{QDate(2024, 5, 10), QTime(10, 30)};
};

// The message of a failure of a future, with its kind: "rule: ...", "argument: ..." or "other: ...".
template <class T> QString failureOf(QFuture<T> f) {
    // The std::exception handler must stay last. invalid_argument derives from it and would
    // otherwise be reported as "other: ".
    try {
        await(f);
    } catch (const RuleError& e) {
        return QStringLiteral("rule: ") + e.message();
    } catch (const std::invalid_argument& e) {
        return QStringLiteral("argument: ") + QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    // Success gives a text without any of the three prefixes, so a test that expects a failure
    // sees a clear mismatch.
    return QStringLiteral("<no failure>");
}

} // namespace varnoke::test
