#pragma once

#include "data/repos/report_repo.h"

#include <QDate>

#include <map>
#include <mutex>
#include <vector>

namespace varnoke {

class Executor;

// The figures of one local day, by the meaning of PeriodSummary's parts: bills by their creation
// time (not cancelled), payments and returns by their own.
struct DayFigures {
    // Bills: read from the report index each time.
    qint64 billCount = 0;
    qint64 billIdSum = 0;
    qint64 billsTotal = 0;
    qint64 discounts = 0;
    qint64 viaCash = 0, viaCard = 0, viaBank = 0;
    qint64 payLater = 0;
    qint64 tillCash = 0, tillCard = 0, tillBank = 0;
    // Lines of those bills: kept in memory, read again only for a day that changed.
    qint64 margin = 0;
    qint64 costedDiscount = 0;
    qint64 linesWithCost = 0;
    qint64 linesWithoutCost = 0;
    // Payments and returns.
    qint64 paidCash = 0, paidCard = 0, paidBank = 0;
    qint64 refundTotal = 0, refundCash = 0, refundCard = 0, refundBank = 0;
    qint64 refundMargin = 0;

    qint64 salesCents() const { return billsTotal - refundTotal; }
    qint64 profitCents() const { return margin - costedDiscount - refundMargin; }
};

// Adds days up into the summary of their range.
PeriodSummary summaryOf(const std::vector<const DayFigures*>& days);

// Derived figures of whole days, held in memory for one shop database and used on its worker
// only. While nothing is written (SQLite's change count of this connection and the file's data
// version stay), the days read stay as they are. After a write the bills, payments and returns
// of a range are read again from their indexes; the lines of years of bills are what costs, so
// they are read once per day and again for a day only when its bills changed (a bill added,
// cancelled or changed there: its count, ids, totals or discounts differ) or when lines were
// added to it (line ids only grow). Nothing is stored in the shop file.
class ReportDayFigures {
public:
    // The figures of every day in [first, last], read afresh where needed.
    std::map<QDate, DayFigures> days(Executor& ex, const QDate& first, const QDate& last);

    // How many days had their lines read so far (for tests and benchmarks).
    qint64 daysRead() const { return daysRead_; }

    // A piece of time in which the local clock keeps one offset from UTC.
    struct Segment;

private:
    struct Lines {
        qint64 margin = 0, costedDiscount = 0, withCost = 0, withoutCost = 0;
        // The bills' fingerprint the lines were read for.
        qint64 billCount = 0, billIdSum = 0, billsTotal = 0, discounts = 0;
    };
    void readLines(Executor& ex, const QDate& first, const QDate& last, const std::map<QDate, DayFigures>& bills);

    std::mutex mutex_;
    std::map<QDate, Lines> lines_;
    // Every figure of the days read since the last write, and the write counts of then.
    std::map<QDate, DayFigures> known_;
    qint64 changes_ = -1;
    qint64 version_ = -1;
    qint64 maxLineId_ = -1;
    qint64 daysRead_ = 0;
};

// Trend buckets and the period summary of a trend period, from the day figures.
std::vector<TrendBucket> trendFromDays(TrendPeriod period, const QDateTime& day, const QString& language,
                                       const std::map<QDate, DayFigures>& days);
PeriodSummary periodFromDays(const std::map<QDate, DayFigures>& days);

} // namespace varnoke
