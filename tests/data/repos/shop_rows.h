/*
 * Inserts rows through the caller's Executor and returns the id of each main row. Those ids tie
 * the calls together: a bill's id goes to its lines, payments and refunds, and a line's id goes
 * into a refund item. Amounts are stored as given, with no totals compared and no stock adjusted,
 * so the caller must pass figures that agree with each other.
 */
#pragma once

// Rows that the till and the bill operations would write, put straight into the tables so the
// record repositories can be tested on their own.

#include "data/db/executor.h"

#include <optional>
#include <utility>
#include <vector>

namespace varnoke::test {

// The defaults describe a paid cash bill without customer or job, but at has no usable default and
// must be set. The flag pending changes the status only: a bill with total 5000 and pending set
// still stores 5000 as paid at the till unless tillPaid is given too.
struct BillSpec {
    QDateTime at;
    qint64 total = 0;
    qint64 discount = 0;
    QString method = QStringLiteral("cash");
    std::optional<qint64> tillPaid;  // the whole total by default
    bool pending = false;
    std::optional<qint64> customerId;
    std::optional<QDateTime> due;
    bool voided = false;
    std::optional<qint64> receiptNo;
    std::optional<JobStatus> job;
    std::optional<QDateTime> jobDue;
    std::optional<QDateTime> jobStatusAt;
};

inline qint64 addBill(Executor& ex, qint64 userId, const BillSpec& b) {
    auto c = SalesCompanion::insert(userId);
    c.createdAt = b.at;
    c.totalCents = b.total;
    c.discountCents = b.discount;
    c.paymentMethod = b.method;
    // Unset and 0 differ: for a total of 5000, an unset tillPaid stores 5000, while an explicit 0
    // stores 0.
    c.tillPaidCents = b.tillPaid.value_or(b.total);
    c.paymentStatus = b.pending ? PaymentStatus::pending : PaymentStatus::paid;
    c.customerId = b.customerId;
    c.dueDate = b.due;
    // The void time is derived, one minute after the bill, so it falls later than createdAt.
    if (b.voided) c.voidedAt = std::optional<QDateTime>(b.at.addSecs(60));
    c.receiptNo = b.receiptNo;
    c.jobStatus = b.job;
    c.jobDue = b.jobDue;
    // A given status time wins. Otherwise a bill with a job takes the bill's own time, and one
    // without a job stays null.
    c.jobStatusAt = b.jobStatusAt ? b.jobStatusAt : (b.job ? std::optional<QDateTime>(b.at) : std::nullopt);
    return ex.insert(c);
}

struct LineSpec {
    QString name;
    qint64 qty = 1;
    qint64 price = 0;
    std::optional<qint64> cost;
    std::optional<qint64> productId;
};

inline qint64 addLine(Executor& ex, qint64 saleId, const LineSpec& l) {
    auto c = SaleItemsCompanion::insert(saleId, l.name, l.qty, l.price);
    c.costAtSaleCents = l.cost;
    c.productId = l.productId;
    return ex.insert(c);
}

inline qint64 addPayment(Executor& ex, qint64 userId, std::optional<qint64> customerId, qint64 amount,
                         const QString& method, const QDateTime& at,
                         const std::vector<std::pair<qint64, qint64>>& applied = {}) {
    auto c = PaymentsCompanion::insert(userId, amount);
    c.customerId = customerId;
    c.paymentMethod = method;
    c.createdAt = at;
    // The payment goes in first because the link rows need its id. A payment of 5000 applied as
    // {{1, 3000}, {2, 2000}} gets two links; an empty list leaves it tied to no bill.
    const qint64 id = ex.insert(c);
    for (const auto& [saleId, cents] : applied) ex.insert(PaymentSalesCompanion::insert(id, saleId, cents));
    return id;
}

struct RefundItemSpec {
    qint64 saleItemId = 0;
    qint64 qty = 1;
    qint64 amount = 0;
    std::optional<qint64> cost;
};

inline qint64 addRefund(Executor& ex, qint64 saleId, qint64 userId, qint64 amount, const QString& method,
                        const QDateTime& at, const std::vector<RefundItemSpec>& items) {
    auto c = RefundsCompanion::insert(saleId, userId, amount, method);
    c.createdAt = at;
    const qint64 id = ex.insert(c);
    // The item amounts are not summed into the refund's own amount, so the caller must make the
    // two match.
    for (const auto& it : items) {
        auto ri = RefundItemsCompanion::insert(id, it.saleItemId, it.qty, it.amount);
        ri.costCents = it.cost;
        ex.insert(ri);
    }
    return id;
}

inline qint64 addProduct(Executor& ex, const QString& name, qint64 price, bool trackStock = true, qint64 stock = 100,
                         qint64 threshold = 5) {
    auto c = ProductsCompanion::insert(name);
    c.priceCents = price;
    c.trackStock = trackStock;
    c.stockQty = stock;
    c.lowStockThreshold = threshold;
    return ex.insert(c);
}

inline qint64 addCustomer(Executor& ex, const QString& name, const QString& mobile) {
    return ex.insert(CustomersCompanion::insert(name, mobile));
}

} // namespace varnoke::test
