#pragma once

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>

// What a bill owes and what has been paid on it are never stored: they follow from its total,
// the money taken at the till and the applied parts of later payments. Every query that shows
// either embeds these expressions over a bill aliased `s`.
namespace varnoke {

class AppDatabase;
class Executor;

inline constexpr const char* owedSql =
    "(s.total_cents - s.till_paid_cents - COALESCE((SELECT SUM(ps.amount_applied_cents) FROM payment_sales ps "
    "WHERE ps.sale_id = s.id), 0))";
inline constexpr const char* paidSql =
    "(s.till_paid_cents + COALESCE((SELECT SUM(ps.amount_applied_cents) FROM payment_sales ps WHERE ps.sale_id = "
    "s.id), 0))";

// The synchronous forms run on the database worker, inside the caller's transaction when there is
// one; the asynchronous forms run them on the worker.

// What each bill owes, in cents, by bill id. Repeated ids count once; bills that do not exist are
// missing from the map; no ids: an empty map without a query.
QHash<qint64, qint64> saleBalances(Executor& ex, const QList<qint64>& saleIds);
QFuture<QHash<qint64, qint64>> saleBalances(AppDatabase& db, const QList<qint64>& saleIds);

// What has been paid on one bill (till plus applied payments). A missing bill is an error.
qint64 salePaid(Executor& ex, qint64 saleId);
QFuture<qint64> salePaid(AppDatabase& db, qint64 saleId);

// Sets the bill's payment_status and paid_at from what it owes now: paid below 1 cent owed,
// keeping the first paid_at (stamped `now` when it has none); pending otherwise, without paid_at.
void refreshPaymentStatus(Executor& ex, qint64 saleId, const QDateTime& now);
QFuture<void> refreshPaymentStatus(AppDatabase& db, qint64 saleId);

} // namespace varnoke
