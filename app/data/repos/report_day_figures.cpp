#include "data/repos/report_day_figures.h"

#include "data/db/executor.h"
#include "data/db/row_changes.h"
#include "data/repos/local_day.h"

#include <algorithm>

#include <sqlite3.h>

namespace varnoke {

namespace {

const QDate kEpoch(1970, 1, 1);

qint64 offsetAt(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs).offsetFromUtc(); }

// Pieces of [from, to) in which the local clock keeps one offset from UTC, so that the local day
// of a time t is the day number of t + offset. Found from the day starts; a change of offset
// within a day is placed by halving.
} // namespace

struct ReportDayFigures::Segment {
    qint64 from, to, offset;
};

namespace {

using Segment = ReportDayFigures::Segment;

std::vector<Segment> segmentsOf(const QDate& first, const QDate& last) {
    std::vector<Segment> out;
    qint64 start = localMidnight(first).toSecsSinceEpoch();
    qint64 offset = offsetAt(start);
    qint64 dayStart = start;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        // With the same offset a day later, the next day starts 24 hours on.
        const qint64 guess = dayStart + 86400;
        if (offsetAt(guess) == offset) {
            dayStart = guess;
            continue;
        }
        const qint64 next = localMidnight(d.addDays(1)).toSecsSinceEpoch();
        qint64 lo = dayStart, hi = std::max(next, lo + 1);  // the offset changes in (lo, hi]
        while (hi - lo > 1) {
            const qint64 mid = lo + (hi - lo) / 2;
            if (offsetAt(mid) == offset) lo = mid;
            else hi = mid;
        }
        out.push_back({start, hi, offset});
        start = hi;
        offset = offsetAt(hi);
        dayStart = next;
    }
    out.push_back({start, localMidnight(last.addDays(1)).toSecsSinceEpoch(), offset});
    return out;
}

QDate dayOf(qint64 dayNumber) { return kEpoch.addDays(dayNumber); }

// Runs a statement once per day of [first, last], each over that day alone, so no rows are
// sorted into days: an aggregate over the day's rows without grouping (one row, zeros for a day
// without any), its parameters the day's start and end.
template <class F> void eachDay(Executor& ex, const QString& sql, const QDate& first, const QDate& last, F&& onRow) {
    qint64 start = localMidnight(first).toSecsSinceEpoch();
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        const qint64 end = localMidnight(d.addDays(1)).toSecsSinceEpoch();
        for (const ResultRow& r : ex.select(sql, {start, end})) onRow(d, r);
        start = end;
    }
}

// Runs a grouped statement over each constant-offset piece; its first column is the day number
// and its parameters are the offset, the piece's start and end.
template <class F> void perDay(Executor& ex, const QString& sql, const std::vector<Segment>& segments, F&& onRow) {
    for (const Segment& s : segments) {
        if (s.to <= s.from) continue;
        for (const ResultRow& r : ex.select(sql, {s.offset, s.from, s.to})) onRow(dayOf(r.at(0).toInt()), r);
    }
}

const QString kBillsSql = QStringLiteral(
    "SELECT COUNT(*), SUM(s.id), SUM(s.total_cents), SUM(s.discount_cents), "
    "COALESCE(SUM(CASE WHEN s.payment_method = 'cash' THEN MIN(s.till_paid_cents, s.total_cents) END), 0), "
    "COALESCE(SUM(CASE WHEN s.payment_method = 'card' THEN MIN(s.till_paid_cents, s.total_cents) END), 0), "
    "COALESCE(SUM(CASE WHEN s.payment_method = 'bank' THEN MIN(s.till_paid_cents, s.total_cents) END), 0), "
    "COALESCE(SUM(MAX(s.total_cents - s.till_paid_cents, 0)), 0), "
    "COALESCE(SUM(CASE WHEN s.payment_method = 'cash' THEN s.till_paid_cents END), 0), "
    "COALESCE(SUM(CASE WHEN s.payment_method = 'card' THEN s.till_paid_cents END), 0), "
    "COALESCE(SUM(CASE WHEN s.payment_method = 'bank' THEN s.till_paid_cents END), 0) "
    "FROM sales s WHERE s.voided_at IS NULL AND s.created_at >= ?1 AND s.created_at < ?2");

const QString kLinesSql = QStringLiteral(
    "SELECT "
    "COALESCE(SUM(CASE WHEN si.cost_at_sale_cents IS NOT NULL THEN si.qty * (si.price_at_sale_cents - "
    "si.cost_at_sale_cents) END), 0), "
    "COALESCE(SUM(si.cost_at_sale_cents IS NOT NULL), 0), "
    "COALESCE(SUM(si.product_id IS NOT NULL AND si.cost_at_sale_cents IS NULL), 0) "
    "FROM sale_items si JOIN sales s ON s.id = si.sale_id "
    "WHERE s.voided_at IS NULL AND s.created_at >= ?1 AND s.created_at < ?2");

// A bill without any costed line has no profit figure, so its discount is no loss. Only a bill
// with a discount has its lines looked at: most have none, and a look-up each is what this costs.
const QString kCostedDiscountSql = QStringLiteral(
    "SELECT COALESCE(SUM(s.discount_cents), 0) FROM sales s "
    "WHERE s.voided_at IS NULL AND s.created_at >= ?1 AND s.created_at < ?2 AND s.discount_cents <> 0 AND EXISTS "
    "(SELECT 1 FROM sale_items si WHERE si.sale_id = s.id AND si.cost_at_sale_cents IS NOT NULL)");

const QString kPaymentsSql = QStringLiteral(
    "SELECT (p.created_at + ?1) / 86400 AS d, "
    "COALESCE(SUM(CASE WHEN p.payment_method = 'cash' THEN p.total_amount_cents END), 0), "
    "COALESCE(SUM(CASE WHEN p.payment_method = 'card' THEN p.total_amount_cents END), 0), "
    "COALESCE(SUM(CASE WHEN p.payment_method = 'bank' THEN p.total_amount_cents END), 0) "
    "FROM payments p WHERE p.created_at >= ?2 AND p.created_at < ?3 GROUP BY d");

const QString kRefundsSql = QStringLiteral(
    "SELECT (r.created_at + ?1) / 86400 AS d, COALESCE(SUM(r.amount_cents), 0), "
    "COALESCE(SUM(CASE WHEN r.payment_method = 'cash' THEN r.amount_cents END), 0), "
    "COALESCE(SUM(CASE WHEN r.payment_method = 'card' THEN r.amount_cents END), 0), "
    "COALESCE(SUM(CASE WHEN r.payment_method = 'bank' THEN r.amount_cents END), 0), "
    "COALESCE(SUM((SELECT SUM(ri.amount_cents - ri.cost_cents) FROM refund_items ri WHERE ri.refund_id = r.id "
    "AND ri.cost_cents IS NOT NULL)), 0) "
    "FROM refunds r WHERE r.created_at >= ?2 AND r.created_at < ?3 GROUP BY d");

} // namespace

PeriodSummary summaryOf(const std::vector<const DayFigures*>& days) {
    DayFigures t;
    for (const DayFigures* d : days) {
        t.billCount += d->billCount;
        t.billsTotal += d->billsTotal;
        t.viaCash += d->viaCash;
        t.viaCard += d->viaCard;
        t.viaBank += d->viaBank;
        t.payLater += d->payLater;
        t.tillCash += d->tillCash;
        t.tillCard += d->tillCard;
        t.tillBank += d->tillBank;
        t.margin += d->margin;
        t.costedDiscount += d->costedDiscount;
        t.linesWithCost += d->linesWithCost;
        t.linesWithoutCost += d->linesWithoutCost;
        t.paidCash += d->paidCash;
        t.paidCard += d->paidCard;
        t.paidBank += d->paidBank;
        t.refundTotal += d->refundTotal;
        t.refundCash += d->refundCash;
        t.refundCard += d->refundCard;
        t.refundBank += d->refundBank;
        t.refundMargin += d->refundMargin;
    }
    PeriodSummary s;
    s.netSalesCents = t.salesCents();
    s.billCount = t.billCount;
    s.profitCents = t.profitCents();
    s.linesWithoutCost = t.linesWithoutCost;
    s.linesWithCost = t.linesWithCost;
    s.viaCashCents = t.viaCash - t.refundCash;
    s.viaCardCents = t.viaCard - t.refundCard;
    s.viaBankCents = t.viaBank - t.refundBank;
    s.payLaterCents = t.payLater;
    s.cashInCents = t.tillCash + t.paidCash - t.refundCash;
    s.cardInCents = t.tillCard + t.paidCard - t.refundCard;
    s.bankInCents = t.tillBank + t.paidBank - t.refundBank;
    return s;
}

std::map<QDate, DayFigures> ReportDayFigures::days(Executor& ex, const QDate& first, const QDate& last) {
    std::lock_guard lock(mutex_);
    // Nothing written since the last read, on this connection or any other: the days read then
    // still hold.
    const qint64 changes = sqlite3_total_changes64(ex.handle());
    const qint64 version = dataVersionOf(ex.handle());
    if (changes != changes_ || version != version_) known_.clear();
    changes_ = changes;
    version_ = version;
    if (!known_.empty()) {
        auto from = known_.find(first), to = known_.find(last);
        if (from != known_.end() && to != known_.end() && std::distance(from, to) == first.daysTo(last))
            return std::map<QDate, DayFigures>(from, std::next(to));
    }
    std::map<QDate, DayFigures> out;
    for (QDate d = first; d <= last; d = d.addDays(1)) out[d];
    // Local times are slow to work out: the pieces of the range are found once per read.
    const std::vector<Segment> segments = segmentsOf(first, last);
    auto at = [&](const QDate& d) -> DayFigures* {
        auto it = out.find(d);
        return it == out.end() ? nullptr : &it->second;
    };
    eachDay(ex, kBillsSql, first, last, [&](const QDate& d, const ResultRow& r) {
        DayFigures* f = at(d);
        if (!f) return;
        f->billCount += r.at(0).toInt();
        f->billIdSum += r.at(1).toInt();
        f->billsTotal += r.at(2).toInt();
        f->discounts += r.at(3).toInt();
        f->viaCash += r.at(4).toInt();
        f->viaCard += r.at(5).toInt();
        f->viaBank += r.at(6).toInt();
        f->payLater += r.at(7).toInt();
        f->tillCash += r.at(8).toInt();
        f->tillCard += r.at(9).toInt();
        f->tillBank += r.at(10).toInt();
    });
    perDay(ex, kPaymentsSql, segments, [&](const QDate& d, const ResultRow& r) {
        if (DayFigures* f = at(d)) {
            f->paidCash += r.at(1).toInt();
            f->paidCard += r.at(2).toInt();
            f->paidBank += r.at(3).toInt();
        }
    });
    perDay(ex, kRefundsSql, segments, [&](const QDate& d, const ResultRow& r) {
        if (DayFigures* f = at(d)) {
            f->refundTotal += r.at(1).toInt();
            f->refundCash += r.at(2).toInt();
            f->refundCard += r.at(3).toInt();
            f->refundBank += r.at(4).toInt();
            f->refundMargin += r.at(5).toInt();
        }
    });

    // Lines added since the last look belong to days that must be read again.
    const qint64 maxLine = ex.selectValue(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM sale_items")).toInt();
    if (maxLineId_ >= 0 && maxLine > maxLineId_) {
        // From the new lines to their bills, not the other way round over every bill.
        for (const ResultRow& r : ex.select(QStringLiteral("SELECT created_at FROM sales WHERE id IN (SELECT sale_id "
                                                           "FROM sale_items WHERE id > ?)"),
                                            {maxLineId_}))
            lines_.erase(localDate(QDateTime::fromSecsSinceEpoch(r.at(0).toInt())));
    } else if (maxLine < maxLineId_) {
        lines_.clear();  // a different or rebuilt database: nothing kept is trusted
    }
    maxLineId_ = maxLine;

    // A day whose bills differ from those its lines were read for is read again, in runs.
    std::vector<QDate> stale;
    for (const auto& [d, f] : out) {
        auto it = lines_.find(d);
        if (it == lines_.end() || it->second.billCount != f.billCount || it->second.billIdSum != f.billIdSum ||
            it->second.billsTotal != f.billsTotal || it->second.discounts != f.discounts)
            stale.push_back(d);
    }
    for (size_t i = 0; i < stale.size();) {
        size_t j = i;
        while (j + 1 < stale.size() && stale[j + 1] == stale[j].addDays(1)) ++j;
        readLines(ex, stale[i], stale[j], out);
        i = j + 1;
    }
    for (auto& [d, f] : out) {
        const Lines& l = lines_[d];
        f.margin = l.margin;
        f.costedDiscount = l.costedDiscount;
        f.linesWithCost = l.withCost;
        f.linesWithoutCost = l.withoutCost;
        known_[d] = f;
    }
    return out;
}

void ReportDayFigures::readLines(Executor& ex, const QDate& first, const QDate& last,
                                 const std::map<QDate, DayFigures>& bills) {
    std::map<QDate, Lines> read;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        Lines& l = read[d];
        if (auto it = bills.find(d); it != bills.end()) {
            l.billCount = it->second.billCount;
            l.billIdSum = it->second.billIdSum;
            l.billsTotal = it->second.billsTotal;
            l.discounts = it->second.discounts;
        }
    }
    eachDay(ex, kLinesSql, first, last, [&](const QDate& d, const ResultRow& r) {
        auto it = read.find(d);
        if (it == read.end()) return;
        it->second.margin += r.at(0).toInt();
        it->second.withCost += r.at(1).toInt();
        it->second.withoutCost += r.at(2).toInt();
    });
    eachDay(ex, kCostedDiscountSql, first, last, [&](const QDate& d, const ResultRow& r) {
        if (auto it = read.find(d); it != read.end()) it->second.costedDiscount += r.at(0).toInt();
    });
    for (auto& [d, l] : read) lines_[d] = l;
    daysRead_ += qint64(read.size());
}

PeriodSummary periodFromDays(const std::map<QDate, DayFigures>& days) {
    std::vector<const DayFigures*> all;
    all.reserve(days.size());
    for (const auto& [d, f] : days) all.push_back(&f);
    return summaryOf(all);
}

std::vector<TrendBucket> trendFromDays(TrendPeriod period, const QDateTime& day, const QString& language,
                                       const std::map<QDate, DayFigures>& days) {
    const ReportRepo::Range range = ReportRepo::rangeFor(period, day);
    std::vector<TrendBucket> buckets;
    const QDate from = range.from.date(), to = range.to.date();
    auto add = [&](TrendBucket& b, const QDate& first, const QDate& end) {
        for (auto it = days.lower_bound(first); it != days.end() && it->first < end; ++it) {
            b.salesCents += it->second.salesCents();
            b.profitCents += it->second.profitCents();
        }
    };
    if (period == TrendPeriod::year) {
        for (QDate m = from; m < to; m = m.addMonths(1)) {
            TrendBucket b{ReportRepo::monthLabel(m, language), localMidnight(m), 0, 0};
            add(b, m, m.addMonths(1));
            buckets.push_back(b);
        }
    } else {
        for (QDate d = from; d < to; d = d.addDays(1)) {
            TrendBucket b{period == TrendPeriod::week ? ReportRepo::dayLabel(d, language) : QString::number(d.day()),
                          localMidnight(d), 0, 0};
            add(b, d, d.addDays(1));
            buckets.push_back(b);
        }
    }
    return buckets;
}

} // namespace varnoke
