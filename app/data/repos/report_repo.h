#pragma once

#include "data/db/database.h"
#include "domain/clock.h"

#include <QFuture>

#include <memory>
#include <optional>
#include <vector>

namespace varnoke {

class ReportDayFigures;

// The money figures of a range [from, to) of bills' creation times; payments and returns count
// by their own time.
struct PeriodSummary {
    qint64 netSalesCents = 0;
    qint64 billCount = 0;
    qint64 profitCents = 0;
    qint64 linesWithoutCost = 0;
    qint64 linesWithCost = 0;
    qint64 viaCashCents = 0;
    qint64 viaCardCents = 0;
    qint64 viaBankCents = 0;
    qint64 payLaterCents = 0;
    qint64 cashInCents = 0;
    qint64 cardInCents = 0;
    qint64 bankInCents = 0;
    bool operator==(const PeriodSummary&) const = default;
};

struct DayComparison {
    PeriodSummary current;
    PeriodSummary previous;
};

struct HourBucket {
    int hour = 0;
    qint64 totalCents = 0;
    qint64 billCount = 0;
    bool operator==(const HourBucket&) const = default;
};

struct TopSeller {
    QString name;
    qint64 units = 0;
    bool operator==(const TopSeller&) const = default;
};

struct OwedSummary {
    qint64 totalOwedCents = 0;
    qint64 customersOwingCount = 0;
    qint64 overdueCents = 0;
    bool operator==(const OwedSummary&) const = default;
};

struct LowStockItem {
    QString name;
    qint64 stockQty = 0;
    qint64 lowStockThreshold = 0;
    bool operator==(const LowStockItem&) const = default;
};

enum class TrendPeriod { week, month, year };

struct TrendBucket {
    QString label;
    QDateTime date;  // local midnight of the day, or of the first day of the month
    qint64 salesCents = 0;
    qint64 profitCents = 0;
    bool operator==(const TrendBucket&) const = default;
};

// A whole number of percent, halves away from zero; none when the figure compared with is 0 or less.
std::optional<qint64> percentChange(qint64 current, qint64 previous);

// The figures of the Today dashboard and the sales trend. It stores nothing: every call reads
// afresh. Day and month labels are in the language given, never in ICU's process-wide default
// locale (the user-interface thread may be changing it while the worker makes labels).
class ReportRepo {
public:
    explicit ReportRepo(Database& db, Clock clock = systemClock());

    QFuture<PeriodSummary> periodSummary(QDateTime from, QDateTime to);
    QFuture<DayComparison> compareWithPreviousDay(QDateTime day);
    QFuture<std::vector<HourBucket>> salesByHour(QDateTime day);
    QFuture<std::vector<TopSeller>> topSellers(QDateTime day);
    QFuture<OwedSummary> owedSummary();
    QFuture<std::vector<LowStockItem>> lowStockProducts();
    QFuture<qint64> lowStockCount();
    // Without a language the labels follow the shop's program language as stored when the read
    // runs, so a read queued after a change of language sees the new one.
    QFuture<std::vector<TrendBucket>> salesTrend(TrendPeriod period, QDateTime day,
                                                 std::optional<QString> language = std::nullopt);
    QFuture<PeriodSummary> periodSummaryForTrend(TrendPeriod period, QDateTime day);

    static PeriodSummary periodSummary(Executor& ex, const QDateTime& from, const QDateTime& to);
    static DayComparison compareWithPreviousDay(Executor& ex, const QDateTime& day, const QDateTime& now);
    static std::vector<HourBucket> salesByHour(Executor& ex, const QDateTime& day);
    static std::vector<TopSeller> topSellers(Executor& ex, const QDateTime& day);
    static OwedSummary owedSummary(Executor& ex, const QDateTime& now);
    static std::vector<LowStockItem> lowStockProducts(Executor& ex);
    static qint64 lowStockCount(Executor& ex);
    static std::vector<TrendBucket> salesTrend(Executor& ex, TrendPeriod period, const QDateTime& day,
                                               const QString& language);
    // The program language stored in the settings row ("en" when it cannot be read).
    static QString storedLanguage(Executor& ex);

    struct Range {
        QDateTime from;
        QDateTime to;
    };
    static Range rangeFor(TrendPeriod period, const QDateTime& day);
    // Short weekday ("Mon") and short month ("Jan") in a program language ("en" or "si").
    static QString dayLabel(const QDate& date, const QString& language);
    static QString monthLabel(const QDate& date, const QString& language);

    // The trend and its period's summary from day figures kept in memory (see ReportDayFigures):
    // the same figures as salesTrend and periodSummary over the period's range.
    static std::vector<TrendBucket> salesTrend(Executor& ex, ReportDayFigures& days, TrendPeriod period,
                                               const QDateTime& day, const QString& language);
    static PeriodSummary periodSummaryForTrend(Executor& ex, ReportDayFigures& days, TrendPeriod period,
                                               const QDateTime& day);
    ReportDayFigures& dayFigures() const { return *days_; }
    // Reads this year's day figures into the kept ones, so that the first opening of any trend
    // period finds them read. Run once after the first frame; a failure leaves them to be read
    // when asked.
    QFuture<void> keepThisYear();

private:
    Database* db_;
    Clock clock_;
    std::shared_ptr<ReportDayFigures> days_;
};

} // namespace varnoke
