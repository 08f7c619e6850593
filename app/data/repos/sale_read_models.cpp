/*
 * Turns stored sales, payments and returns into the flat values that a bill, a payment receipt and
 * the bills list show; nothing here writes. The forms taking an Executor do the reading, and the
 * forms returning a QFuture hand the same function to db_.run. Amounts paid and owed are worked
 * out from the rows at load time, so a receipt loaded again later reflects the payments and
 * returns made since. For the list, bills() builds one SQL statement and passes its rows through
 * billSummaryOf, and watchBills wraps that same query.
 */
#include "data/repos/sale_read_models.h"

#include "data/repos/sale_money.h"
#include "data/repos/sale_repo.h"
#include "data/repos/sale_search_sql.h"

#include <algorithm>

namespace varnoke {

BillSummary billSummaryOf(const ResultRow& row) {
    // SalesTable::map reads the plain sale columns, so the query must select s.* beside the four
    // computed columns read by name below.
    const Sale sale = SalesTable::map(row);
    BillSummary b;
    b.id = sale.id;
    b.receiptNo = sale.receiptNo;
    b.createdAt = sale.createdAt;
    b.totalCents = sale.totalCents;
    // Null here means that the LEFT JOIN found no customer; the name then stays unset instead of
    // becoming an empty string.
    if (!row.value(QStringLiteral("customer_name")).isNull()) b.customerName = row.textOf(QStringLiteral("customer_name"));
    b.paymentStatus = sale.paymentStatus;
    b.voidedAt = sale.voidedAt;
    b.refundedCents = row.intOf(QStringLiteral("refunded"));
    if (!row.value(QStringLiteral("cashier_name")).isNull()) b.cashierName = row.textOf(QStringLiteral("cashier_name"));
    // The status alone cannot tell a bill with an advance from one with nothing paid, as both are
    // pending. A pending bill of 5000 with 2000 paid is part paid; with 0 paid it is not.
    b.partPaid = sale.paymentStatus == PaymentStatus::pending && row.intOf(QStringLiteral("paid")) > 0;
    return b;
}

namespace {

// Rows of a hand-written select do not go through a table's map(), so the stored whole seconds
// since the epoch are converted here.
QDateTime timeOf(const ResultRow& row, const QString& key) {
    return QDateTime::fromSecsSinceEpoch(row.intOf(key));
}

} // namespace

ReceiptData SaleRepo::loadReceipt(Executor& ex, qint64 saleId) {
    // The sale and its user must exist, so both are read with selectSingle. The customer is
    // optional twice over: the bill may name none, and the one it names may no longer be found.
    const Sale sale = ex.selectSingle<SalesTable>(QStringLiteral("id = ?"), {saleId});
    const User user = ex.selectSingle<UsersTable>(QStringLiteral("id = ?"), {sale.userId});
    std::optional<Customer> customer;
    if (sale.customerId) customer = ex.selectOne<CustomersTable>(QStringLiteral("id = ?"), {*sale.customerId});

    ReceiptData r;
    // A bill without a number is shown with 0, since the receipt's field has no unset state.
    r.receiptNo = sale.receiptNo.value_or(0);
    r.createdAt = sale.createdAt;
    r.cashierName = user.name;
    r.totalCents = sale.totalCents;
    r.discountCents = sale.discountCents;
    r.discountPercent = sale.discountPercent;
    r.cashGivenCents = sale.cashGivenCents;
    r.paymentMethod = sale.paymentMethod;
    r.paymentStatus = sale.paymentStatus;
    if (customer) {
        r.customerName = customer->name;
        r.customerMobile = customer->mobile;
    }
    r.dueDate = sale.dueDate;
    r.voidedAt = sale.voidedAt;
    // Once this is set, paidAtTillCents() uses the stored amount and not its guess from the
    // payment status, which would count a pending bill's advance as 0.
    r.tillPaidCents = sale.tillPaidCents;
    r.note = sale.note;
    r.editedAt = sale.editedAt;
    r.jobStatus = sale.jobStatus;
    r.jobDue = sale.jobDue;

    for (const SaleItem& item :
         ex.selectRows<SaleItemsTable>(QStringLiteral("sale_id = ?"), {saleId}, QStringLiteral("id ASC")))
        r.lines << ReceiptLine{item.name, item.qty, item.priceAtSaleCents};

    // Return lines from all returns of the bill, oldest return first. Return id and sale item id
    // break ties, so returns made in the same second still print in a fixed order.
    for (const ResultRow& row :
         ex.select(QStringLiteral("SELECT si.name AS name, ri.qty AS qty, ri.amount_cents AS amount_cents "
                                  "FROM refund_items ri JOIN refunds r ON r.id = ri.refund_id "
                                  "JOIN sale_items si ON si.id = ri.sale_item_id WHERE r.sale_id = ? "
                                  "ORDER BY r.created_at, r.id, ri.sale_item_id"),
                   {saleId}))
        r.returns << ReceiptReturn{row.textOf(QStringLiteral("name")), row.intOf(QStringLiteral("qty")),
                                   row.intOf(QStringLiteral("amount_cents"))};

    // The amount is the part applied to this bill, not the payment's total, because one payment
    // can cover several bills. Parts given back are negative and lower paidSoFarCents().
    for (const ResultRow& row :
         ex.select(QStringLiteral("SELECT p.id AS id, p.receipt_no AS receipt_no, p.created_at AS created_at, "
                                  "p.payment_method AS payment_method, ps.amount_applied_cents AS applied "
                                  "FROM payment_sales ps JOIN payments p ON p.id = ps.payment_id "
                                  "WHERE ps.sale_id = ? ORDER BY p.created_at, p.id"),
                   {saleId}))
        r.payments << ReceiptPayment{row.intOf(QStringLiteral("id")), row.optIntOf(QStringLiteral("receipt_no")),
                                     timeOf(row, QStringLiteral("created_at")), row.textOf(QStringLiteral("payment_method")),
                                     row.intOf(QStringLiteral("applied"))};
    return r;
}

QFuture<ReceiptData> SaleRepo::loadReceipt(qint64 saleId) {
    return db_.run([saleId](Executor& ex) { return loadReceipt(ex, saleId); });
}

PaymentReceiptData SaleRepo::loadPaymentReceipt(Executor& ex, qint64 paymentId) {
    const Payment payment = ex.selectSingle<PaymentsTable>(QStringLiteral("id = ?"), {paymentId});
    const User user = ex.selectSingle<UsersTable>(QStringLiteral("id = ?"), {payment.userId});
    std::optional<Customer> customer;
    if (payment.customerId) customer = ex.selectOne<CustomersTable>(QStringLiteral("id = ?"), {*payment.customerId});

    PaymentReceiptData r;
    r.receiptNo = payment.receiptNo.value_or(0);
    r.createdAt = payment.createdAt;
    r.cashierName = user.name;
    if (customer) {
        r.customerName = customer->name;
        r.customerMobile = customer->mobile;
    }
    r.amountCents = payment.totalAmountCents;
    r.paymentMethod = payment.paymentMethod;

    QList<qint64> saleIds;
    for (const ResultRow& row :
         ex.select(QStringLiteral("SELECT s.id AS id, s.receipt_no AS receipt_no FROM payment_sales ps "
                                  "JOIN sales s ON s.id = ps.sale_id WHERE ps.payment_id = ?"),
                   {paymentId})) {
        saleIds << row.intOf(QStringLiteral("id"));
        // A bill without a number is left off the printed list, but its id is already in saleIds,
        // so its debt still counts below.
        if (const auto no = row.optIntOf(QStringLiteral("receipt_no"))) r.billReceiptNos << *no;
    }
    std::sort(r.billReceiptNos.begin(), r.billReceiptNos.end());
    const QHash<qint64, qint64> owed = saleBalances(ex, saleIds);
    // Sums what the paid bills owe now, not what they owed when the payment was made. Balances at
    // or below zero are skipped so that they cannot hide another bill's debt: 500 and -200 give
    // 500, not 300.
    for (auto it = owed.cbegin(); it != owed.cend(); ++it)
        if (it.value() > 0) r.stillOwedCents += it.value();
    return r;
}

QFuture<PaymentReceiptData> SaleRepo::loadPaymentReceipt(qint64 paymentId) {
    return db_.run([paymentId](Executor& ex) { return loadPaymentReceipt(ex, paymentId); });
}

QList<BillSummary> SaleRepo::bills(Executor& ex, const std::optional<QDateTime>& since,
                                   const std::optional<QString>& search) {
    // The placeholders are positional, so each condition and its parameters must be appended in
    // the same order. The SELECT part itself holds no placeholder.
    QStringList conditions;
    SqlParams params;
    if (since) {
        conditions << QStringLiteral("s.created_at >= ?");
        params.emplace_back(*since);
    }
    // saleSearch may give nothing for a text; the list is then unfiltered and sorted as if no
    // search had been asked for.
    const std::optional<SaleSearch> found = search ? saleSearch(*search) : std::nullopt;
    if (found) {
        conditions << found->where;
        params.insert(params.end(), found->variables.begin(), found->variables.end());
    }
    // Refunds and payments are summed in subqueries, not joined: a bill with two returns and three
    // payments would otherwise come out as six rows with inflated sums. The LEFT JOIN keeps bills
    // without a customer. The sale must be aliased s, as paidSql refers to it by that name.
    QString sql = QStringLiteral("SELECT s.*, c.name AS customer_name, u.name AS cashier_name, "
                                 "COALESCE((SELECT SUM(r.amount_cents) FROM refunds r WHERE r.sale_id = s.id), 0) "
                                 "AS refunded, ") +
                  QLatin1String(paidSql) +
                  QStringLiteral(" AS paid FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
                                 "JOIN users u ON u.id = s.user_id");
    // Both sort orders below end with the id, so bills made in the same second keep a stable
    // order, newest id first.
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // A search matches few of all the bills: find them by a plain scan and sort those, rather than
    // walking every bill in time order through the index.
    sql += found ? QStringLiteral(" ORDER BY +s.created_at DESC, s.id DESC")
                     : QStringLiteral(" ORDER BY s.created_at DESC, s.id DESC");

    QList<BillSummary> out;
    const ResultSet rows = ex.select(sql, params);
    out.reserve(qsizetype(rows.size()));
    for (const ResultRow& row : rows) out << billSummaryOf(row);
    return out;
}

Watched<QList<BillSummary>> SaleRepo::watchBills(std::optional<QDateTime> since, std::optional<QString> search) {
    // The filters are captured by value because the query runs after this call has returned.
    // `since` is a fixed moment and does not move on with the clock. When the query in bills()
    // starts reading another table, that table has to be added to this set.
    return db_.watch<QList<BillSummary>>(
        QSet<QString>{QStringLiteral("sales"), QStringLiteral("customers"), QStringLiteral("users"),
                      QStringLiteral("refunds"), QStringLiteral("payment_sales"), QStringLiteral("sale_items")},
        [since, search](Executor& ex) { return bills(ex, since, search); });
}

} // namespace varnoke
