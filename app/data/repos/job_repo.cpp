#include "data/repos/job_repo.h"

#include "data/db/run_until.h"
#include "data/repos/local_day.h"
#include "data/repos/sale_money.h"
#include "data/repos/sale_search_sql.h"
#include "data/repos/search_index.h"
#include "domain/rule_error.h"
#include "domain/rule_messages.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace varnoke {

namespace {

// The bill a job operation works on: there and not cancelled.
Sale openBill(Executor& ex, qint64 saleId) {
    auto sale = ex.selectOne<SalesTable>(QStringLiteral("id = ?"), {saleId});
    if (!sale) throw RuleError(msg::kBillGone);
    if (sale->voidedAt) throw RuleError(msg::kBillCancelledNoChange);
    return *sale;
}

void write(Executor& ex, qint64 saleId, const SalesCompanion& c) { ex.updateById(c, saleId); }

} // namespace

bool JobSummary::isLate(const QDateTime& now) const {
    return jobDue && (status == JobStatus::pending || status == JobStatus::inProgress) &&
           localDate(*jobDue) < localDate(now);
}

void JobRepo::makeJob(Executor& ex, qint64 saleId, const QDateTime& now) {
    const Sale sale = openBill(ex, saleId);
    if (sale.jobStatus) return;
    if (!sale.customerId) throw RuleError(msg::kJobNeedsCustomer);
    SalesCompanion c;
    c.jobStatus = JobStatus::pending;
    c.jobDue = std::nullopt;
    c.jobStatusAt = now;
    write(ex, saleId, c);
}

void JobRepo::setStatus(Executor& ex, qint64 saleId, JobStatus status, const QDateTime& now) {
    const Sale sale = openBill(ex, saleId);
    if (!sale.jobStatus) throw RuleError(msg::kNotAJob);
    if (*sale.jobStatus == status) return;
    SalesCompanion c;
    c.jobStatus = status;
    c.jobStatusAt = now;
    write(ex, saleId, c);
}

void JobRepo::setDue(Executor& ex, qint64 saleId, const std::optional<QDateTime>& day) {
    const Sale sale = openBill(ex, saleId);
    if (!sale.jobStatus) throw RuleError(msg::kNotAJob);
    SalesCompanion c;
    if (day && day->isValid()) c.jobDue = localMidnight(localDate(*day));
    else c.jobDue = std::nullopt;
    write(ex, saleId, c);
}

void JobRepo::clearJob(Executor& ex, qint64 saleId) {
    openBill(ex, saleId);
    SalesCompanion c;
    c.jobStatus = std::nullopt;
    c.jobDue = std::nullopt;
    c.jobStatusAt = std::nullopt;
    // A plain bill matches nothing, so it stays as it was and nothing is announced.
    ex.update(c, QStringLiteral("id = ? AND (job_status IS NOT NULL OR job_due IS NOT NULL OR job_status_at IS NOT NULL)"),
              {saleId});
}

std::vector<JobSummary> JobRepo::jobs(Executor& ex, JobFilter filter, const QString& search) {
    return jobWindow(ex, filter, search, std::nullopt, std::numeric_limits<int>::max()).rows;
}

namespace {

// A window of the jobs list, read a chunk of places at a time (see JobRepo::jobWindow): a search
// that keeps few jobs of years goes on in steps rather than as one long task.
class JobWindowSteps {
public:
    JobWindowSteps(JobFilter filter, QString search, const std::optional<JobCursor>& after, int limit)
        : filter_(filter), search_(std::move(search)), limit_(limit) {
        from_.keys.fill(std::numeric_limits<qint64>::min());
        if (after) from_ = *after;
    }

    // Reads one more chunk; true once the window is whole (in `window`).
    bool step(Executor& ex) {
        if (!started_) {
            start(ex);
            // A search's first step finds the customers and the places; the next ones test them.
            if (bySql_) {
                readPlaces(ex);
                return false;
            }
        }
        if (!chunkOfPlaces(ex)) return false;
        readDetails(ex);
        return true;
    }
    JobWindow window;

private:
    void start(Executor& ex) {
        started_ = true;
        // The list's order as four keys that all go up, so a window goes on from the last one's
        // with one comparison of row values: the delivered newest first by their last change,
        // then id (twice, for as many keys); the others by ready-by day, those without one last,
        // then creation and id.
        const QString keys =
            filter_ == JobFilter::delivered
                ? QStringLiteral("s.job_status_at IS NULL, -IFNULL(s.job_status_at, 0), -s.id, -s.id")
                : QStringLiteral("s.job_due IS NULL, IFNULL(s.job_due, 0), IFNULL(s.created_at, 0), s.id");
        QString where = QStringLiteral("s.job_status IS NOT NULL AND s.voided_at IS NULL");
        switch (filter_) {
        case JobFilter::open: where += QStringLiteral(" AND s.job_status <> 'delivered'"); break;
        case JobFilter::pending:
        case JobFilter::inProgress:
        case JobFilter::ready:
        case JobFilter::delivered: {
            static const JobStatus statusOf[] = {JobStatus::pending, JobStatus::pending, JobStatus::inProgress,
                                                 JobStatus::ready, JobStatus::delivered};
            where += QStringLiteral(" AND s.job_status = ?");
            stage_.push_back(enumName(statusOf[int(filter_)]));
            break;
        }
        case JobFilter::all: break;
        }
        // Only the keys are read and sorted (from the jobs' index alone), not the rows' details.
        page_ = QStringLiteral("SELECT s.id, ") + keys + QStringLiteral(" FROM sales s WHERE ") + where +
                QStringLiteral(" AND (") + keys + QStringLiteral(") > (?, ?, ?, ?) ORDER BY ") + keys +
                QStringLiteral(" LIMIT ?");
        // The search narrows within the filter. Its bills come from the in-memory search index when
        // that answers at once; before it is read (or while it has much to read again) each chunk
        // of places is narrowed by the search's SQL instead, bill by bill through the lines'
        // index, so a chunk costs what its own jobs cost and the index is never read whole here.
        if (const auto who = customerSearch(search_); !who) {
        } else if (SaleSearchIndex& index = SaleSearchIndex::of(ex); index.answersNow(ex)) {
            found_ = index.matching(ex, search_);
            std::sort(found_->begin(), found_->end());
        } else {
            // The customers are found once, not again for every chunk.
            QStringList ids;
            ex.forEachRow(QStringLiteral("SELECT sc.id FROM customers sc WHERE ") + who->where, who->variables,
                          [&](const Executor::RowView& r) { ids << QString::number(r.integer(0)); });
            bySql_ = saleSearchOfCustomers(search_, u'[' + ids.join(u',') + u']');
        }
        // A window and one more. Each read of places sorts every place of the filter, so a
        // search (which keeps few of them) reads all that follow the cursor at once, and narrows
        // them by its SQL a slice a step: testing a job's lines bounds a step, not the sort.
        const bool whole = limit_ >= std::numeric_limits<int>::max() - 1;
        chunk_ = whole || found_ || bySql_ ? -1 : std::max<qint64>(qint64(limit_) + 1, 256);
    }

    // Places after the cursor, at most a chunk of them.
    void readPlaces(Executor& ex) {
        SqlParams params = stage_;
        for (qint64 k : from_.keys) params.emplace_back(k);
        params.emplace_back(chunk_);
        places_.clear();
        pos_ = 0;
        ex.forEachRow(page_, params, [&](const Executor::RowView& r) {
            for (int k = 0; k < 4; ++k) from_.keys[size_t(k)] = r.integer(k + 1);
            places_.emplace_back(r.integer(0), from_);
        });
        placesDone_ = chunk_ < 0 || qint64(places_.size()) < chunk_;
    }

    // The next places, narrowed by the search; true once the window and one more are found or
    // the places run out.
    bool chunkOfPlaces(Executor& ex) {
        if (pos_ == places_.size()) {
            if (placesDone_) return true;
            readPlaces(ex);
        }
        const size_t end = bySql_ ? std::min(places_.size(), pos_ + kSqlSlice) : places_.size();
        std::vector<qint64> kept;
        if (bySql_ && end > pos_) {
            QStringList ids;
            ids.reserve(qsizetype(end - pos_));
            for (size_t i = pos_; i < end; ++i) ids << QString::number(places_[i].first);
            SqlParams values{u'[' + ids.join(u',') + u']'};
            values.insert(values.end(), bySql_->variables.begin(), bySql_->variables.end());
            ex.forEachRow(QStringLiteral("SELECT s.id FROM sales s WHERE s.id IN (SELECT value FROM json_each(?)) AND ") +
                              bySql_->where,
                          values, [&](const Executor::RowView& r) { kept.push_back(r.integer(0)); });
            std::sort(kept.begin(), kept.end());
        }
        const std::vector<qint64>* allowed = bySql_ ? &kept : found_ ? &*found_ : nullptr;
        for (; pos_ < end; ++pos_) {
            const auto& p = places_[pos_];
            if (allowed && !std::binary_search(allowed->begin(), allowed->end(), p.first)) continue;
            if (qsizetype(picked_.size()) == limit_) {
                window.more = true;
                return true;
            }
            picked_.push_back(p);
        }
        return placesDone_ && pos_ == places_.size();
    }

    // The details (first line, line count, owed) of the window's own rows only.
    void readDetails(Executor& ex) {
        if (picked_.empty()) return;
        window.last = picked_.back().second;
        QStringList ids;
        ids.reserve(qsizetype(picked_.size()));
        for (const auto& p : picked_) ids << QString::number(p.first);
        const QString sql =
            QStringLiteral("SELECT s.id, s.receipt_no, s.job_status, s.job_due, s.total_cents, c.name AS customer_name, "
                           "c.mobile AS customer_mobile, "
                           "(SELECT si.name FROM sale_items si WHERE si.sale_id = s.id ORDER BY si.id LIMIT 1) AS first_item, "
                           "(SELECT COUNT(*) FROM sale_items si WHERE si.sale_id = s.id) AS line_count, ") +
            QLatin1String(owedSql) +
            QStringLiteral(" AS owed FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
                           "WHERE s.id IN (SELECT value FROM json_each(?))");
        std::unordered_map<qint64, JobSummary> byId;
        for (const ResultRow& r : ex.select(sql, {u'[' + ids.join(u',') + u']'})) {
            JobSummary j;
            j.saleId = r.intOf(QStringLiteral("id"));
            j.receiptNo = r.optIntOf(QStringLiteral("receipt_no"));
            j.status = enumFromName<JobStatus>(r.textOf(QStringLiteral("job_status")));
            if (auto due = r.optIntOf(QStringLiteral("job_due"))) j.jobDue = QDateTime::fromSecsSinceEpoch(*due);
            if (!r.value(QStringLiteral("customer_name")).isNull())
                j.customerName = r.textOf(QStringLiteral("customer_name"));
            if (!r.value(QStringLiteral("customer_mobile")).isNull())
                j.customerMobile = r.textOf(QStringLiteral("customer_mobile"));
            j.firstItem = r.textOf(QStringLiteral("first_item"));
            j.moreItems = std::max<qint64>(r.intOf(QStringLiteral("line_count")) - 1, 0);
            j.totalCents = r.intOf(QStringLiteral("total_cents"));
            j.owedCents = std::max<qint64>(r.intOf(QStringLiteral("owed")), 0);
            byId.emplace(j.saleId, std::move(j));
        }
        window.rows.reserve(picked_.size());
        // A job another connection removed between the two reads is left out.
        for (const auto& p : picked_)
            if (auto j = byId.find(p.first); j != byId.end()) window.rows.push_back(std::move(j->second));
    }

    JobFilter filter_;
    QString search_;
    int limit_;
    bool started_ = false;
    QString page_;
    SqlParams stage_;
    qint64 chunk_ = 0;
    std::optional<std::vector<qint64>> found_;
    std::optional<SaleSearch> bySql_;
    JobCursor from_;
    std::vector<std::pair<qint64, JobCursor>> places_;
    size_t pos_ = 0;  // the first place not yet narrowed
    bool placesDone_ = false;
    std::vector<std::pair<qint64, JobCursor>> picked_;
    // The jobs whose lines one step of the search's SQL tests.
    static constexpr size_t kSqlSlice = 512;
};

} // namespace

JobWindow JobRepo::jobWindow(Executor& ex, JobFilter filter, const QString& search, const std::optional<JobCursor>& after,
                             int limit) {
    JobWindowSteps steps(filter, search, after, limit);
    while (!steps.step(ex)) {}
    return std::move(steps.window);
}

int JobRepo::dueCount(Executor& ex, const QDateTime& day) {
    return int(ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM sales WHERE voided_at IS NULL AND job_status IN "
                                             "('pending', 'inProgress') AND job_due IS NOT NULL AND job_due < ?"),
                              {startOfNextLocalDay(day)})
                   .toInt());
}

QFuture<void> JobRepo::makeJob(qint64 saleId) {
    return db_->run([saleId, clock = clock_](Executor& ex) { makeJob(ex, saleId, clock()); });
}

QFuture<void> JobRepo::setStatus(qint64 saleId, JobStatus status) {
    return db_->run([saleId, status, clock = clock_](Executor& ex) { setStatus(ex, saleId, status, clock()); });
}

QFuture<void> JobRepo::setDue(qint64 saleId, std::optional<QDateTime> day) {
    return db_->run([saleId, day](Executor& ex) { setDue(ex, saleId, day); });
}

QFuture<void> JobRepo::clearJob(qint64 saleId) {
    return db_->run([saleId](Executor& ex) { clearJob(ex, saleId); });
}

QFuture<JobWindow> JobRepo::window(JobFilter filter, const QString& search, std::optional<JobCursor> after, int limit) {
    // A search goes in the search lane, a chunk a step, so a scan on Sell never waits for all of it.
    auto steps = std::make_shared<JobWindowSteps>(filter, search, after, limit);
    const bool searching = customerSearch(search).has_value();
    return runUntil<JobWindow>(*db_, searching ? Database::Lane::search : Database::Lane::ordinary,
                               [steps](Executor& ex) -> std::optional<JobWindow> {
                                   if (!steps->step(ex)) return std::nullopt;
                                   return std::move(steps->window);
                               });
}

Watched<int> JobRepo::watchDueCount() {
    Clock clock = clock_;
    auto watched = db_->watch<int>({QStringLiteral("sales")}, [clock](Executor& ex) { return dueCount(ex, clock()); });
    watched.refreshAfter([clock] {
        const QDateTime now = clock();
        return now.msecsTo(startOfNextLocalDay(now));
    });
    return watched;
}

} // namespace varnoke
