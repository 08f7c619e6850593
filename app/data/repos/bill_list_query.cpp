#include "data/repos/bill_list_query.h"

#include "data/repos/sale_money.h"
#include "data/repos/sale_search_sql.h"
#include "data/repos/search_index.h"

#include <algorithm>

namespace varnoke {

namespace {

QString selectPart() {
    return QStringLiteral("SELECT s.*, c.name AS customer_name, u.name AS cashier_name, "
                          "COALESCE((SELECT SUM(r.amount_cents) FROM refunds r WHERE r.sale_id = s.id), 0) AS refunded, ") +
           QLatin1String(paidSql) +
           QStringLiteral(" AS paid FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
                          "JOIN users u ON u.id = s.user_id");
}

bool newerFirst(const BillSummary& a, const BillSummary& b) {
    const qint64 ta = a.createdAt.toSecsSinceEpoch(), tb = b.createdAt.toSecsSinceEpoch();
    return ta != tb ? ta > tb : a.id > b.id;
}

} // namespace

BillWindow billWindow(Executor& ex, const std::optional<QDateTime>& since, const QString& search,
                      const std::optional<BillCursor>& after, int limit) {
    limit = std::max(1, limit);
    BillWindow out;
    SaleSearchIndex& index = SaleSearchIndex::of(ex);
    // Until the index is read (after the first frame) a search is answered by its SQL, walking
    // the bills newest first and ending with the window.
    const std::optional<SaleSearch> bySql = index.isBuilt() ? std::nullopt : saleSearch(search, SalePlan::firstFew);
    std::optional<SaleSearchIndex::Place> from;
    if (after) from = SaleSearchIndex::Place{after->createdAt, after->id};
    while (!bySql) {
        // One match more than the window tells whether rows follow.
        const size_t want = size_t(limit - out.rows.size()) + 1;
        const auto ids = index.matchingNewestFirst(ex, search, since, from, want);
        if (!ids) break;  // no search
        const size_t take = std::min(ids->size(), want - 1);
        // A bill whose user row is missing is not listed: keep reading until the window is full.
        // Fixed-size chunks (padded with id 0, which no bill has) keep to one prepared statement.
        constexpr size_t kChunk = 64;
        static const QString chunkSql = [] {
            QStringList marks;
            for (size_t i = 0; i < kChunk; ++i) marks << QStringLiteral("?");
            return selectPart() + QStringLiteral(" WHERE s.id IN (") + marks.join(u',') + u')';
        }();
        for (size_t at = 0; at < take; at += kChunk) {
            SqlParams params;
            for (size_t j = at; j < std::min(take, at + kChunk); ++j) params.emplace_back((*ids)[j]);
            while (params.size() < kChunk) params.emplace_back(qint64(0));
            QList<BillSummary> got;
            for (const ResultRow& row : ex.select(chunkSql, params)) got << billSummaryOf(row);
            std::sort(got.begin(), got.end(), newerFirst);
            out.rows << got;
        }
        out.more = ids->size() == want;
        if (!out.more || out.rows.size() == limit) return out;
        const qint64 last = (*ids)[take - 1];
        from = SaleSearchIndex::Place{index.createdAtOf(last), last};
    }
    QStringList where;
    SqlParams params;
    if (bySql) {
        where << bySql->where;
        params.insert(params.end(), bySql->variables.begin(), bySql->variables.end());
    }
    if (since) {
        where << QStringLiteral("s.created_at >= ?");
        params.emplace_back(*since);
    }
    if (after) {
        where << QStringLiteral("s.created_at <= ? AND (s.created_at < ? OR s.id < ?)");
        params.emplace_back(after->createdAt);
        params.emplace_back(after->createdAt);
        params.emplace_back(after->id);
    }
    QString sql = selectPart();
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY s.created_at DESC, s.id DESC LIMIT ?");
    params.emplace_back(qint64(limit) + 1);
    const ResultSet rows = ex.select(sql, params);
    for (const ResultRow& row : rows) {
        if (out.rows.size() == limit) {
            out.more = true;
            break;
        }
        out.rows << billSummaryOf(row);
    }
    return out;
}

} // namespace varnoke
