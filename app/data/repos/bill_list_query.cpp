#include "data/repos/bill_list_query.h"

#include "data/repos/sale_money.h"
#include "data/repos/sale_search_sql.h"
#include "data/repos/search_index.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>
#include <vector>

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

// The bills created at or after `since` and coming after `after` in the list's order. `at` is the
// time as the condition names it ("+s.created_at" keeps SQLite from reading through its index).
void bounds(const std::optional<QDateTime>& since, const std::optional<BillCursor>& after, QStringList& where,
            SqlParams& params, const QString& at = QStringLiteral("s.created_at")) {
    if (since) {
        where << at + QStringLiteral(" >= ?");
        params.emplace_back(*since);
    }
    if (after) {
        where << at + QStringLiteral(" <= ? AND (") + at + QStringLiteral(" < ? OR s.id < ?)");
        params.emplace_back(after->createdAt);
        params.emplace_back(after->createdAt);
        params.emplace_back(after->id);
    }
}

// The search's SQL over the bills after `from`, newest first, a slice of about `sliceBills` bills
// at a time (a few ms of the search's SQL on one core, large enough that each slice's fixed costs,
// the customers' and lines' sets it builds, stay small beside its bills), until the window is
// full, the bills end or `stepMs` have passed; `from` moves to the last place looked at. True when
// the window is answered (full or at the list's end).
bool sqlSlices(Executor& ex, const std::optional<QDateTime>& since, const QString& search, const QString& customerIds,
               std::optional<BillCursor>& from, int limit, const QElapsedTimer& clock, int stepMs, qint64 sliceBills,
               BillWindow& out) {
    sliceBills = std::max<qint64>(1, sliceBills);
    std::vector<BillCursor> walked;
    // The first slices are small, enough for a common text's window; a rare one's grow.
    for (qint64 slice = std::min<qint64>(sliceBills, 500);; slice = std::min(sliceBills, slice * 2)) {
        QStringList where;
        SqlParams params;
        bounds(since, from, where, params);
        const QString bills = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        // The next bills by time alone, in the order of the bills' time index (ordering by the
        // id as well would sort every one of them): a slice is whole seconds, so its bills' order
        // within a second is for the search's own statement to set.
        walked.clear();
        SqlParams walkParams = params;
        walkParams.emplace_back(slice);
        ex.forEachRow(QStringLiteral("SELECT s.created_at, s.id FROM sales s") + bills +
                          QStringLiteral(" ORDER BY s.created_at DESC LIMIT ?"),
                      walkParams, [&](const Executor::RowView& r) { walked.push_back({r.integer(0), r.integer(1)}); });
        if (walked.empty()) return true;  // no bill left
        const bool lastSlice = qint64(walked.size()) < slice;
        // Where the slice ends: before the last second walked, which may go on past the walk;
        // or, when the whole walk is one second, after every bill of it.
        const qint64 lastSecond = walked.back().createdAt;
        const bool oneSecond = !lastSlice && walked.front().createdAt == lastSecond;
        qint64 firstId = std::numeric_limits<qint64>::max(), lastId = std::numeric_limits<qint64>::min();
        if (oneSecond) {
            SqlParams secondParams = params;
            secondParams.emplace_back(lastSecond);
            const ResultSet ids = ex.select(QStringLiteral("SELECT MIN(s.id), MAX(s.id) FROM sales s") +
                                                (bills.isEmpty() ? QStringLiteral(" WHERE ") : bills + QStringLiteral(" AND ")) +
                                                QStringLiteral("s.created_at = ?"),
                                            secondParams);
            firstId = ids.front().at(0).toInt();
            lastId = ids.front().at(1).toInt();
        } else {
            for (const BillCursor& b : walked) {
                if (!lastSlice && b.createdAt == lastSecond) break;
                firstId = std::min(firstId, b.id);
                lastId = std::max(lastId, b.id);
            }
        }
        // Bills are written in time order, so a slice's ids are one narrow run: its bills are read
        // in the order of the file, not one look-up each through the time index. Where they lie
        // scattered, the time index is walked instead. Either way the times bound the slice.
        const bool narrow = lastId - firstId < 4 * slice;
        const QString at = narrow ? QStringLiteral("+s.created_at") : QStringLiteral("s.created_at");
        // The slice's times: down to the last second walked (or, the last slice, to the period's
        // start), up to where the last slice ended.
        const qint64 fromTime = !lastSlice ? lastSecond
                                : since    ? since->toSecsSinceEpoch()
                                           : std::numeric_limits<qint64>::min();
        const qint64 toTime = from ? from->createdAt : std::numeric_limits<qint64>::max();
        const SaleSearch found = *saleSearchOfSlice(search, customerIds, firstId, lastId, fromTime, toTime);
        QStringList conditions{found.where};
        SqlParams values = found.variables;
        if (narrow) {
            conditions << QStringLiteral("s.id BETWEEN ? AND ?");
            values.emplace_back(firstId);
            values.emplace_back(lastId);
        }
        bounds(since, from, conditions, values, at);
        if (!lastSlice) {
            conditions << at + (oneSecond ? QStringLiteral(" = ?") : QStringLiteral(" > ?"));
            values.emplace_back(lastSecond);
        }
        values.emplace_back(qint64(limit - out.rows.size()) + 1);
        const ResultSet rows = ex.select(selectPart() + QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")) +
                                             QStringLiteral(" ORDER BY s.created_at DESC, s.id DESC LIMIT ?"),
                                         values);
        for (const ResultRow& row : rows) {
            if (out.rows.size() == limit) {
                out.more = true;
                return true;
            }
            out.rows << billSummaryOf(row);
        }
        if (lastSlice) return true;  // the list ends here
        if (out.rows.size() == limit) {
            // Full at the slice's end: whether more follow is for the next window to find.
            out.more = true;
            return true;
        }
        // Every bill after this place has been looked at: the seconds after the last one walked,
        // or that whole second.
        from = BillCursor{lastSecond, oneSecond ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max()};
        if (clock.elapsed() >= stepMs) return false;
    }
}

} // namespace

BillWindow billWindow(Executor& ex, const std::optional<QDateTime>& since, const QString& search,
                      const std::optional<BillCursor>& after, int limit, int stepMs, qint64 sliceBills) {
    limit = std::max(1, limit);
    BillWindow out;
    SaleSearchIndex& index = SaleSearchIndex::of(ex);
    const bool searching = saleSearch(search).has_value();
    std::optional<BillCursor> from = after;
    if (searching && !index.answersNow(ex)) {
        QElapsedTimer clock;
        clock.start();
        // The customers are found once, not again for every slice.
        const SaleSearch who = *customerSearch(search);
        QStringList ids;
        for (const ResultRow& row : ex.select(QStringLiteral("SELECT sc.id FROM customers sc WHERE ") + who.where, who.variables))
            ids << QString::number(row.at(0).toInt());
        const QString customerIds = u'[' + ids.join(u',') + u']';
        // Reading the index takes its steps behind the till (after the first screen, or after
        // another connection's commit): at ten years it costs two to three times the SQL's walk
        // over every bill, which a rare text's first answer would wait for.
        if (!sqlSlices(ex, since, search, customerIds, from, limit, clock, stepMs, sliceBills, out)) {
            out.more = true;
            out.searchedTo = from;
        }
        return out;
    }
    if (searching) {
        std::optional<SaleSearchIndex::Place> place;
        if (from) place = SaleSearchIndex::Place{from->createdAt, from->id};
        for (;;) {
            // One match more than the window tells whether rows follow.
            const size_t want = size_t(limit - out.rows.size()) + 1;
            const auto ids = index.matchingNewestFirst(ex, search, since, place, want);
            if (!ids) return out;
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
            place = SaleSearchIndex::Place{index.createdAtOf(last), last};
        }
    }
    QStringList where;
    SqlParams params;
    bounds(since, after, where, params);
    QString sql = selectPart();
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY s.created_at DESC, s.id DESC LIMIT ?");
    params.emplace_back(qint64(limit) + 1);
    for (const ResultRow& row : ex.select(sql, params)) {
        if (out.rows.size() == limit) {
            out.more = true;
            break;
        }
        out.rows << billSummaryOf(row);
    }
    return out;
}

bool BillWindowSteps::step(Executor& ex, int stepMs) {
    const BillWindow w = billWindow(ex, since, search, after, limit - int(window.rows.size()), stepMs);
    window.rows << w.rows;
    window.more = w.more;
    if (!w.searchedTo) return true;
    after = w.searchedTo;
    return false;
}

} // namespace varnoke
