/*
 * Reads bills, payments, returns and stock with SQL and turns the rows into the figures of a
 * dashboard and a sales trend. The static functions do the work on the Executor they are given;
 * the member functions queue that work on the database and hand back a future. Time ranges are
 * half-open, with the end left out, so neighbouring ranges do not count a record twice. A trend
 * can be had two ways: straight from the rows, or through the shared ReportDayFigures, which
 * keepThisYear fills beforehand in small steps. Cancelled bills are left out of the sales figures,
 * while a return lowers the figures of the time it was made.
 */
#include "data/repos/report_repo.h"

#include "data/repos/local_day.h"
#include "data/repos/report_day_figures.h"
#include "data/repos/sale_money.h"
#include "l10n/date_format.h"

#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QTimeZone>


#include <algorithm>
#include <cmath>
#include <memory>

namespace varnoke {

namespace {

// The placeholders are positional, so the pair is repeated once for each range in the statement:
// six ranges take twelve values, from and to in turn.
SqlParams rangeParams(const QDateTime& from, const QDateTime& to, int times) {
    SqlParams p;
    p.reserve(size_t(times) * 2);
    for (int i = 0; i < times; ++i) {
        p.push_back(from);
        p.push_back(to);
    }
    return p;
}

// One statement of sub-selects, so all figures come from one state of the database. Each
// sub-select passes once over its records in the range (bound again for each) and gives several
// figures: years of bills are read once for the bill figures and once for the line figures, not
// once per figure.
constexpr int kPeriodRanges = 6;
// Each sub-select is an aggregate without GROUP BY and so gives exactly one row, even for an empty
// range; joining them therefore gives one row as well, and COALESCE turns the NULL of an empty SUM
// into 0. A sub-select with a range of its own needs kPeriodRanges raised with it. The via figures
// are capped at the bill's total and the till figures are not: a cash bill of 1000 with 1500 paid
// gives via_cash 1000, till_cash 1500, pay_later 0; with 400 paid it gives 400, 400 and 600. Lines
// with neither product nor cost are in neither line count.
const QString& periodSql() {
    static const QString sql = QStringLiteral(
        "SELECT b.*, l.*, d.*, p.*, r.*, m.* FROM "
        "(SELECT COALESCE(SUM(s.total_cents), 0) AS bills_total, COUNT(*) AS bill_count, "
        "COALESCE(SUM(CASE WHEN s.payment_method = 'cash' THEN MIN(s.till_paid_cents, s.total_cents) END), 0) AS via_cash, "
        "COALESCE(SUM(CASE WHEN s.payment_method = 'card' THEN MIN(s.till_paid_cents, s.total_cents) END), 0) AS via_card, "
        "COALESCE(SUM(CASE WHEN s.payment_method = 'bank' THEN MIN(s.till_paid_cents, s.total_cents) END), 0) AS via_bank, "
        "COALESCE(SUM(MAX(s.total_cents - s.till_paid_cents, 0)), 0) AS pay_later, "
        "COALESCE(SUM(CASE WHEN s.payment_method = 'cash' THEN s.till_paid_cents END), 0) AS till_cash, "
        "COALESCE(SUM(CASE WHEN s.payment_method = 'card' THEN s.till_paid_cents END), 0) AS till_card, "
        "COALESCE(SUM(CASE WHEN s.payment_method = 'bank' THEN s.till_paid_cents END), 0) AS till_bank "
        "FROM sales s WHERE s.voided_at IS NULL AND s.created_at >= ? AND s.created_at < ?) b, "
        "(SELECT COALESCE(SUM(CASE WHEN si.cost_at_sale_cents IS NOT NULL "
        "THEN si.qty * (si.price_at_sale_cents - si.cost_at_sale_cents) END), 0) AS margin, "
        "COALESCE(SUM(si.product_id IS NOT NULL AND si.cost_at_sale_cents IS NULL), 0) AS lines_without_cost, "
        "COALESCE(SUM(si.cost_at_sale_cents IS NOT NULL), 0) AS lines_with_cost "
        "FROM sale_items si JOIN sales s ON s.id = si.sale_id "
        "WHERE s.voided_at IS NULL AND s.created_at >= ? AND s.created_at < ?) l, "
        // A bill without any costed line has no profit figure, so its discount is no loss.
        "(SELECT COALESCE(SUM(s.discount_cents), 0) AS costed_discount FROM sales s "
        "WHERE s.voided_at IS NULL AND s.created_at >= ? AND s.created_at < ? AND EXISTS "
        "(SELECT 1 FROM sale_items si WHERE si.sale_id = s.id AND si.cost_at_sale_cents IS NOT NULL)) d, "
        "(SELECT COALESCE(SUM(CASE WHEN p.payment_method = 'cash' THEN p.total_amount_cents END), 0) AS paid_cash, "
        "COALESCE(SUM(CASE WHEN p.payment_method = 'card' THEN p.total_amount_cents END), 0) AS paid_card, "
        "COALESCE(SUM(CASE WHEN p.payment_method = 'bank' THEN p.total_amount_cents END), 0) AS paid_bank "
        "FROM payments p WHERE p.created_at >= ? AND p.created_at < ?) p, "
        "(SELECT COALESCE(SUM(r.amount_cents), 0) AS refund_total, "
        "COALESCE(SUM(CASE WHEN r.payment_method = 'cash' THEN r.amount_cents END), 0) AS refund_cash, "
        "COALESCE(SUM(CASE WHEN r.payment_method = 'card' THEN r.amount_cents END), 0) AS refund_card, "
        "COALESCE(SUM(CASE WHEN r.payment_method = 'bank' THEN r.amount_cents END), 0) AS refund_bank "
        "FROM refunds r WHERE r.created_at >= ? AND r.created_at < ?) r, "
        "(SELECT COALESCE(SUM(ri.amount_cents - ri.cost_cents), 0) AS refund_margin FROM refund_items ri "
        "JOIN refunds r ON r.id = ri.refund_id WHERE r.created_at >= ? AND r.created_at < ? "
        "AND ri.cost_cents IS NOT NULL) m");
    return sql;
}

// Items are grouped by product, or by the typed name trimmed and lowered; the two never meet.
QString groupKey(const ResultRow& r) {
    // The prefix keeps the kinds apart: product 12 becomes "p12", a typed name "12" becomes "c12".
    if (auto pid = r.optIntOf(QStringLiteral("pid"))) return u'p' + QString::number(*pid);
    return u'c' + r.textOf(QStringLiteral("cname"));
}

} // namespace

// The database is held by plain pointer and must outlive the repo. The day figures are shared, so
// a queued job that copied the pointer keeps them alive by itself.
ReportRepo::ReportRepo(Database& db, Clock clock)
    : db_(&db), clock_(std::move(clock)), days_(std::make_shared<ReportDayFigures>()) {}

std::vector<TrendBucket> ReportRepo::salesTrend(Executor& ex, ReportDayFigures& days, TrendPeriod period,
                                                const QDateTime& day, const QString& language) {
    const Range r = rangeFor(period, day);
    // The range ends at the midnight after its last day, but days() takes an inclusive last day,
    // hence the step back: a week from the 1st to the 8th asks for the 1st to the 7th. The
    // transaction lets its several reads see one state of the database.
    const auto figures =
        ex.transaction([&](Executor& tx) { return days.days(tx, r.from.date(), r.to.date().addDays(-1)); });
    return trendFromDays(period, day, language, figures);
}

PeriodSummary ReportRepo::periodSummaryForTrend(Executor& ex, ReportDayFigures& days, TrendPeriod period,
                                                const QDateTime& day) {
    const Range r = rangeFor(period, day);
    return periodFromDays(
        ex.transaction([&](Executor& tx) { return days.days(tx, r.from.date(), r.to.date().addDays(-1)); }));
}

std::optional<qint64> percentChange(qint64 current, qint64 previous) {
    // With nothing or a loss to compare with, a percentage would divide by zero or turn its sign
    // round.
    if (previous <= 0) return std::nullopt;
    // From 120 to 150 is 30 * 100 / 120 = 25; from 80 to 50 is -37.5, which becomes -38.
    return qint64(std::llround(double(current - previous) * 100.0 / double(previous)));
}

PeriodSummary ReportRepo::periodSummary(Executor& ex, const QDateTime& from, const QDateTime& to) {
    // front() can be used without a check because the statement gives one row for any range.
    const ResultSet rows = ex.select(periodSql(), rangeParams(from, to, kPeriodRanges));
    const ResultRow& r = rows.front();
    // Figures are looked up by column alias, so a renamed alias in periodSql must be renamed here
    // too.
    auto v = [&](const char* name) { return r.intOf(QLatin1String(name)); };
    PeriodSummary s;
    // Returns count by their own time, so a day that takes back more than it sells has negative
    // net sales.
    s.netSalesCents = v("bills_total") - v("refund_total");
    s.billCount = v("bill_count");
    s.profitCents = v("margin") - v("costed_discount") - v("refund_margin");
    s.linesWithoutCost = v("lines_without_cost");
    s.linesWithCost = v("lines_with_cost");
    // The via figures split the bills' own totals by method, less the returns paid out by that
    // method. A cash bill of 1000 with 400 paid at the till, and a cash return of 100, gives
    // viaCash 300 and payLater 600.
    s.viaCashCents = v("via_cash") - v("refund_cash");
    s.viaCardCents = v("via_card") - v("refund_card");
    s.viaBankCents = v("via_bank") - v("refund_bank");
    s.payLaterCents = v("pay_later");
    // Money in also takes later payments, which the via figures leave out. If 300 in cash is paid
    // on that same bill within the range, cashIn is 400 + 300 - 100 = 600, while payLater stays
    // 600 because it looks only at what was paid at the till.
    s.cashInCents = v("till_cash") + v("paid_cash") - v("refund_cash");
    s.cardInCents = v("till_card") + v("paid_card") - v("refund_card");
    s.bankInCents = v("till_bank") + v("paid_bank") - v("refund_bank");
    return s;
}

DayComparison ReportRepo::compareWithPreviousDay(Executor& ex, const QDateTime& day, const QDateTime& now) {
    const QDate date = localDate(day);
    // The edges come from calendar dates and not from adding 24 hours, since a day on which the
    // clocks change is 23 or 25 hours long.
    const QDateTime start = localMidnight(date);
    const QDateTime end = localMidnight(date.addDays(1));
    const QDateTime previousStart = localMidnight(date.addDays(-1));
    // For a day that is not running now, the previous day is taken whole.
    QDateTime cut = start;
    // A running day is compared with the same elapsed time of the day before: three hours in, only
    // the first three hours of the previous day count. The minimum matters when the previous day
    // was shorter, as its start plus the elapsed time could then reach into the current day and
    // count its bills on both sides.
    if (now > start && now < end) cut = std::min(previousStart.addMSecs(start.msecsTo(now)), start);
    return {periodSummary(ex, start, end), periodSummary(ex, previousStart, cut)};
}

std::vector<HourBucket> ReportRepo::salesByHour(Executor& ex, const QDateTime& day) {
    const QDateTime start = startOfLocalDay(day);
    const QDateTime end = startOfNextLocalDay(day);
    std::vector<HourBucket> hours(24);
    // All 24 hours are laid out first, so an hour without sales still has an entry, and its index
    // equals its hour.
    for (int h = 0; h < 24; ++h) hours[size_t(h)].hour = h;
    // The hour is that of the local clock. When the clocks go back, both passes of the repeated
    // hour land in one bucket; when they go forward, the skipped hour stays at 0.
    auto hourOf = [](qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs).time().hour(); };
    for (const ResultRow& r :
         ex.select(QStringLiteral("SELECT created_at, total_cents FROM sales WHERE voided_at IS NULL AND created_at >= ? "
                                  "AND created_at < ?"),
                   {start, end})) {
        HourBucket& b = hours[size_t(hourOf(r.at(0).toInt()))];
        b.totalCents += r.at(1).toInt();
        b.billCount += 1;
    }
    // A return lowers the hour in which it was made, not that of its bill, so an hour's total can
    // be negative. The bill count is left alone.
    for (const ResultRow& r : ex.select(
             QStringLiteral("SELECT created_at, amount_cents FROM refunds WHERE created_at >= ? AND created_at < ?"),
             {start, end}))
        hours[size_t(hourOf(r.at(0).toInt()))].totalCents -= r.at(1).toInt();
    return hours;
}

std::vector<TopSeller> ReportRepo::topSellers(Executor& ex, const QDateTime& day) {
    const SqlParams range{startOfLocalDay(day), startOfNextLocalDay(day)};
    // Both queries share this text and join sale_items as si, so sold and returned units get equal
    // keys. A returned item takes its product or typed name from the line it was sold on.
    static const QString group = QStringLiteral(
        "si.product_id AS pid, CASE WHEN si.product_id IS NULL THEN LOWER(TRIM(si.name)) END AS cname");
    // The name is the product's present one when its row is found, otherwise the one recorded on
    // the bill's line.
    const ResultSet sold = ex.select(
        QStringLiteral("SELECT ") + group +
            QStringLiteral(", SUM(si.qty) AS units, COALESCE(MAX(p.name), MAX(si.name)) AS name FROM sale_items si "
                           "JOIN sales s ON s.id = si.sale_id LEFT JOIN products p ON p.id = si.product_id "
                           "WHERE s.voided_at IS NULL AND s.created_at >= ? AND s.created_at < ? GROUP BY pid, cname"),
        range);
    const ResultSet returned = ex.select(
        QStringLiteral("SELECT ") + group +
            QStringLiteral(", SUM(ri.qty) AS units FROM refund_items ri JOIN refunds r ON r.id = ri.refund_id "
                           "JOIN sale_items si ON si.id = ri.sale_item_id "
                           "WHERE r.created_at >= ? AND r.created_at < ? GROUP BY pid, cname"),
        range);
    QHash<QString, qint64> back;
    for (const ResultRow& r : returned) back[groupKey(r)] += r.intOf(QStringLiteral("units"));
    struct Entry {
        TopSeller seller;
        QString lowered;
    };
    std::vector<Entry> entries;
    for (const ResultRow& r : sold) {
        // Five sold and two returned leave 3 units. Only goods sold on this day are walked
        // through, so a return of something not sold today has no effect; goods whose returns
        // reach or exceed the units sold are dropped.
        const qint64 units = r.intOf(QStringLiteral("units")) - back.value(groupKey(r), 0);
        if (units <= 0) continue;
        const QString name = r.textOf(QStringLiteral("name"));
        entries.push_back({{name, units}, name.toLower()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Units decide first, most on top; equal units go by lowered name, so that the hash or row
        // order does not show in the list.
        if (a.seller.units != b.seller.units) return a.seller.units > b.seller.units;
        return a.lowered < b.lowered;
    });
    std::vector<TopSeller> out;
    for (size_t i = 0; i < entries.size() && i < 5; ++i) out.push_back(entries[i].seller);
    return out;
}

// Only uncancelled bills still marked pending count, so the result relies on payment_status being
// kept up to date (see refreshPaymentStatus). A bill is overdue when its due date lies before the
// start of today; one due today is not. Bills without a customer add to the money but not to the
// customer count, because COUNT(DISTINCT) passes over NULL.
OwedSummary ReportRepo::owedSummary(Executor& ex, const QDateTime& now) {
    const ResultSet rows = ex.select(
        QStringLiteral("SELECT COALESCE(SUM(o), 0), COUNT(DISTINCT customer_id), "
                       "COALESCE(SUM(CASE WHEN due_date IS NOT NULL AND due_date < ? THEN o ELSE 0 END), 0) FROM "
                       "(SELECT ") +
            QLatin1String(owedSql) +
            QStringLiteral(" AS o, s.customer_id, s.due_date FROM sales s WHERE s.payment_status = 'pending' AND "
                           "s.voided_at IS NULL)"),
        {startOfLocalDay(now)});
    const ResultRow& r = rows.front();
    // Taken by position: the order of the selected columns has to match the order of OwedSummary's
    // fields.
    return {r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt()};
}

std::vector<LowStockItem> ReportRepo::lowStockProducts(Executor& ex) {
    std::vector<LowStockItem> out;
    // Lowest stock first and at most five rows; a product exactly at its threshold already counts
    // as low.
    for (const ResultRow& r :
         ex.select(QStringLiteral("SELECT name, stock_qty, low_stock_threshold FROM products WHERE track_stock = 1 AND "
                                  "stock_qty <= low_stock_threshold ORDER BY stock_qty, name LIMIT 5")))
        out.push_back({r.at(0).toText(), r.at(1).toInt(), r.at(2).toInt()});
    return out;
}

// Uses the same condition as lowStockProducts but no limit, so twelve low products give 12 here
// and five in the list. Change the two conditions together.
qint64 ReportRepo::lowStockCount(Executor& ex) {
    return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM products WHERE track_stock = 1 AND stock_qty <= "
                                         "low_stock_threshold"))
        .toInt();
}

ReportRepo::Range ReportRepo::rangeFor(TrendPeriod period, const QDateTime& day) {
    const QDate d = localDate(day);
    switch (period) {
    case TrendPeriod::week: {
        // dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday goes back 2 days, a Sunday
        // 6, and a Monday stays.
        const QDate monday = d.addDays(1 - d.dayOfWeek());
        return {localMidnight(monday), localMidnight(monday.addDays(7))};
    }
    case TrendPeriod::month: {
        const QDate first(d.year(), d.month(), 1);
        // The end is the first of the next month, so the month's length needs no handling;
        // December runs on into January of the next year.
        return {localMidnight(first), localMidnight(first.addMonths(1))};
    }
    // The year is worked out after the switch, which leaves a return on every path.
    case TrendPeriod::year: break;
    }
    const QDate first(d.year(), 1, 1);
    return {localMidnight(first), localMidnight(first.addYears(1))};
}

QString ReportRepo::dayLabel(const QDate& date, const QString& language) {
    return formatDate(date, QStringLiteral("E"), languageLocale(language));
}
QString ReportRepo::monthLabel(const QDate& date, const QString& language) {
    return formatDate(date, QStringLiteral("MMM"), languageLocale(language));
}

QString ReportRepo::storedLanguage(Executor& ex) {
    const SqlValue v = ex.selectValue(QStringLiteral("SELECT app_language FROM settings WHERE id = 1"));
    return v.isNull() ? QStringLiteral("en") : v.toText();
}

// Works out the trend from the rows themselves, without the kept day figures. Buckets are laid out
// before any row is read, so days or months without sales appear with zeros, and rows are then
// sorted into them by time.
std::vector<TrendBucket> ReportRepo::salesTrend(Executor& ex, TrendPeriod period, const QDateTime& day,
                                                const QString& language) {
    const Range range = rangeFor(period, day);
    std::vector<TrendBucket> buckets;
    std::vector<qint64> starts;  // each bucket's first second, then the range's end
    if (period == TrendPeriod::year) {
        // The range starts on 1 January, so stepping by months stays on the first and gives twelve
        // buckets.
        for (QDate m = range.from.date(); m < range.to.date(); m = m.addMonths(1)) {
            buckets.push_back({monthLabel(m, language), localMidnight(m), 0, 0});
            starts.push_back(buckets.back().date.toSecsSinceEpoch());
        }
    } else {
        for (QDate d = range.from.date(); d < range.to.date(); d = d.addDays(1)) {
            buckets.push_back(
                {period == TrendPeriod::week ? dayLabel(d, language) : QString::number(d.day()), localMidnight(d), 0, 0});
            starts.push_back(buckets.back().date.toSecsSinceEpoch());
        }
    }
    // This closing entry makes starts one longer than buckets and gives the last bucket its upper
    // edge.
    starts.push_back(range.to.toSecsSinceEpoch());
    auto bucketOf = [&](qint64 secs) -> TrendBucket* {
        if (secs < starts.front() || secs >= starts.back()) return nullptr;
        // upper_bound finds the first start after secs, and the bucket is the one before it. With
        // starts 100, 200, 300, a record at 200 finds index 2 and goes to bucket 1, so one made
        // exactly at midnight belongs to the day that begins. The check above keeps the index
        // within the buckets.
        const auto it = std::upper_bound(starts.begin(), starts.end(), secs);
        return &buckets[size_t(it - starts.begin() - 1)];
    };
    // A bill's margin is NULL when none of its lines has a cost: such a bill has no profit figure.
    for (const ResultRow& r : ex.select(
             QStringLiteral("SELECT s.created_at, s.total_cents, s.discount_cents, (SELECT SUM(si.qty * "
                            "(si.price_at_sale_cents - si.cost_at_sale_cents)) FROM sale_items si WHERE si.sale_id = "
                            "s.id AND si.cost_at_sale_cents IS NOT NULL) FROM sales s WHERE s.voided_at IS NULL AND "
                            "s.created_at >= ? AND s.created_at < ?"),
             {range.from, range.to})) {
        TrendBucket* b = bucketOf(r.at(0).toInt());
        if (!b) continue;
        b->salesCents += r.at(1).toInt();
        // A bill with margin 500 and discount 200 adds 300. For a NULL margin the discount is
        // skipped too, just as periodSql does, so both ways of counting profit agree.
        if (!r.at(3).isNull()) b->profitCents += r.at(3).toInt() - r.at(2).toInt();
    }
    for (const ResultRow& r : ex.select(
             QStringLiteral("SELECT r.created_at, r.amount_cents, COALESCE((SELECT SUM(ri.amount_cents - ri.cost_cents) "
                            "FROM refund_items ri WHERE ri.refund_id = r.id AND ri.cost_cents IS NOT NULL), 0) FROM "
                            "refunds r WHERE r.created_at >= ? AND r.created_at < ?"),
             {range.from, range.to})) {
        TrendBucket* b = bucketOf(r.at(0).toInt());
        if (!b) continue;
        // Sales fall by the whole amount returned, profit only by the margin given back: goods
        // returned for 800 that cost 500 take 800 off sales and 300 off profit. Returned items
        // without a cost leave profit as it is.
        b->salesCents -= r.at(1).toInt();
        b->profitCents -= r.at(2).toInt();
    }
    return buckets;
}

// The arguments are taken by value because the job runs later, when the caller's own may be gone.
QFuture<PeriodSummary> ReportRepo::periodSummary(QDateTime from, QDateTime to) {
    return db_->run([from, to](Executor& ex) { return periodSummary(ex, from, to); });
}

QFuture<DayComparison> ReportRepo::compareWithPreviousDay(QDateTime day) {
    // The clock is copied into the job and read when the job runs, so waiting in the queue does
    // not make the cut time stale.
    return db_->run([day, clock = clock_](Executor& ex) { return compareWithPreviousDay(ex, day, clock()); });
}

QFuture<std::vector<HourBucket>> ReportRepo::salesByHour(QDateTime day) {
    return db_->run([day](Executor& ex) { return salesByHour(ex, day); });
}

QFuture<std::vector<TopSeller>> ReportRepo::topSellers(QDateTime day) {
    return db_->run([day](Executor& ex) { return topSellers(ex, day); });
}

QFuture<OwedSummary> ReportRepo::owedSummary() {
    return db_->run([clock = clock_](Executor& ex) { return owedSummary(ex, clock()); });
}

QFuture<std::vector<LowStockItem>> ReportRepo::lowStockProducts() {
    return db_->run([](Executor& ex) { return lowStockProducts(ex); });
}

QFuture<qint64> ReportRepo::lowStockCount() {
    return db_->run([](Executor& ex) { return lowStockCount(ex); });
}

QFuture<std::vector<TrendBucket>> ReportRepo::salesTrend(TrendPeriod period, QDateTime day,
                                                         std::optional<QString> language) {
    // The job holds its own share of the day figures and does not touch this repo.
    return db_->run([period, day, language, days = days_](Executor& ex) {
        return salesTrend(ex, *days, period, day, language ? *language : storedLanguage(ex));
    });
}

QFuture<void> ReportRepo::keepThisYear() {
    // A few days a step of the worker, so a scan or a search that comes meanwhile waits for a few
    // days' reading (a few ms on one core), not for the whole year; one day a step would spend as
    // long again on each step's own statements.
    constexpr int kDaysAStep = 8;
    // The year is fixed at the time of the call; the steps do not look at the clock again.
    const Range r = rangeFor(TrendPeriod::year, clock_());
    // Progress is shared between the steps, since each is a separate run of the same function.
    auto next = std::make_shared<QDate>(r.from.date());
    const QDate last = r.to.date().addDays(-1);
    return db_->runSteps([days = days_, next, last](Executor& ex) {
        if (*next > last) return true;
        // Both ends are inclusive, hence the minus one: 1 to 8 January, then 9 to 16 January. In a
        // year of 365 days the 46th step is cut to the 5 days left.
        const QDate from = *next, to = std::min(from.addDays(kDaysAStep - 1), last);
        // The returned figures are dropped; the call is made for what the day figures keep. The
        // next date moves on only after this read has succeeded.
        ex.transaction([&](Executor& tx) { days->days(tx, from, to); });
        *next = to.addDays(1);
        // True means that no days are left to read.
        return *next > last;
    });
}

QFuture<PeriodSummary> ReportRepo::periodSummaryForTrend(TrendPeriod period, QDateTime day) {
    return db_->run([period, day, days = days_](Executor& ex) { return periodSummaryForTrend(ex, *days, period, day); });
}

} // namespace varnoke
