/*
 * Works out what bills still owe and what has been paid on them, and brings a bill's stored
 * payment status into line with that. The sums come from the SQL fragments owedSql and paidSql,
 * which are set into queries that name the sales table s. The overloads that take an AppDatabase
 * queue the Executor ones as jobs.
 */
#include "data/repos/sale_money.h"

#include "data/app_database.h"

#include <QSet>

namespace varnoke {

QHash<qint64, qint64> saleBalances(Executor& ex, const QList<qint64>& saleIds) {
    QHash<qint64, qint64> out;
    if (saleIds.isEmpty()) return out;
    // A repeated id is bound once. Ids without a bill are simply absent from the result, so
    // callers need a default of their own.
    QList<qint64> distinct;
    QSet<qint64> seen;
    for (qint64 id : saleIds)
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct << id;
        }
    QStringList marks;
    SqlParams params;
    // Marks and params grow together, keeping one value for each placeholder.
    for (qint64 id : std::as_const(distinct)) {
        marks << QStringLiteral("?");
        params.emplace_back(id);
    }
    const QString sql = QStringLiteral("SELECT s.id AS id, ") + QLatin1String(owedSql) +
                        QStringLiteral(" AS owed FROM sales s WHERE s.id IN (") + marks.join(QStringLiteral(", ")) + u')';
    for (const ResultRow& row : ex.select(sql, params)) out.insert(row.intOf(QStringLiteral("id")), row.intOf(QStringLiteral("owed")));
    return out;
}

QFuture<QHash<qint64, qint64>> saleBalances(AppDatabase& db, const QList<qint64>& saleIds) {
    return db.run([saleIds](Executor& ex) { return saleBalances(ex, saleIds); });
}

qint64 salePaid(Executor& ex, qint64 saleId) {
    const ResultSet rows = ex.select(QStringLiteral("SELECT ") + QLatin1String(paidSql) +
                                         QStringLiteral(" AS paid FROM sales s WHERE s.id = ?"),
                                     {saleId});
    // A missing bill is an error here, so it cannot be mistaken for a bill with nothing paid.
    if (rows.empty()) throw RowNotFoundException(QStringLiteral("sales"));
    return rows.front().intOf(QStringLiteral("paid"));
}

QFuture<qint64> salePaid(AppDatabase& db, qint64 saleId) {
    return db.run([saleId](Executor& ex) { return salePaid(ex, saleId); });
}

void refreshPaymentStatus(Executor& ex, qint64 saleId, const QDateTime& now) {
    const Sale sale = ex.selectSingle<SalesTable>(QStringLiteral("id = ?"), {saleId});
    const qint64 owed = saleBalances(ex, {saleId}).value(saleId, 0);
    SalesCompanion c;
    // Nothing owed and overpaid both count as paid.
    if (owed < 1) {
        c.paymentStatus = PaymentStatus::paid;
        // A bill that already has a payment time keeps it, so a later refresh does not move it.
        c.paidAt = std::optional<QDateTime>(sale.paidAt ? *sale.paidAt : now);
    } else {
        c.paymentStatus = PaymentStatus::pending;
        c.paidAt = std::nullopt;
    }
    ex.updateById(c, saleId);
}

QFuture<void> refreshPaymentStatus(AppDatabase& db, qint64 saleId) {
    return db.run([saleId](Executor& ex) { refreshPaymentStatus(ex, saleId, QDateTime::currentDateTime()); });
}

} // namespace varnoke
