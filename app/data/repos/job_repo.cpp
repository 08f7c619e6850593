#include "data/repos/job_repo.h"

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

JobWindow JobRepo::jobWindow(Executor& ex, JobFilter filter, const QString& search, const std::optional<JobCursor>& after,
                             int limit) {
    // The list's order as four keys that all go up, so a window goes on from the last one's with
    // one comparison of row values: the delivered newest first by their last change, then id (twice,
    // for as many keys); the others by ready-by day, those without one last, then creation and id.
    const QString keys = filter == JobFilter::delivered
                             ? QStringLiteral("s.job_status_at IS NULL, -IFNULL(s.job_status_at, 0), -s.id, -s.id")
                             : QStringLiteral("s.job_due IS NULL, IFNULL(s.job_due, 0), IFNULL(s.created_at, 0), s.id");
    QString where = QStringLiteral("s.job_status IS NOT NULL AND s.voided_at IS NULL");
    SqlParams stage;
    switch (filter) {
    case JobFilter::open: where += QStringLiteral(" AND s.job_status <> 'delivered'"); break;
    case JobFilter::pending:
    case JobFilter::inProgress:
    case JobFilter::ready:
    case JobFilter::delivered: {
        static const JobStatus statusOf[] = {JobStatus::pending, JobStatus::pending, JobStatus::inProgress,
                                             JobStatus::ready, JobStatus::delivered};
        where += QStringLiteral(" AND s.job_status = ?");
        stage.push_back(enumName(statusOf[int(filter)]));
        break;
    }
    case JobFilter::all: break;
    }
    // The search narrows within the filter. Its bills come from the in-memory search index when
    // that answers at once; before it is read (or while it has much to read again) each chunk of
    // places is narrowed by the search's SQL instead, bill by bill through the lines' index, so a
    // window costs what its own jobs cost and never waits for the index to be read whole.
    std::optional<SaleSearch> bySql = saleSearch(search, SalePlan::firstFew);
    std::optional<std::vector<qint64>> found;
    if (SaleSearchIndex& index = SaleSearchIndex::of(ex); bySql && index.answersNow(ex)) {
        found = index.matching(ex, search);
        if (found) std::sort(found->begin(), found->end());
        bySql.reset();
    }

    // The places first, a chunk at a time from the cursor, until the window and one more are
    // found: only the keys are read and sorted (from the jobs' index alone), not the rows' details.
    const bool whole = limit >= std::numeric_limits<int>::max() - 1;
    const qint64 chunk = whole ? -1 : std::max<qint64>(qint64(limit) + 1, 256);
    const QString page = QStringLiteral("SELECT s.id, ") + keys + QStringLiteral(" FROM sales s WHERE ") + where +
                         QStringLiteral(" AND (") + keys + QStringLiteral(") > (?, ?, ?, ?) ORDER BY ") + keys +
                         QStringLiteral(" LIMIT ?");
    JobCursor from;
    from.keys.fill(std::numeric_limits<qint64>::min());
    if (after) from = *after;
    std::vector<std::pair<qint64, JobCursor>> picked;
    std::vector<std::pair<qint64, JobCursor>> places;
    bool more = false;
    for (;;) {
        SqlParams params = stage;
        for (qint64 k : from.keys) params.emplace_back(k);
        params.emplace_back(chunk);
        places.clear();
        ex.forEachRow(page, params, [&](const Executor::RowView& r) {
            for (int k = 0; k < 4; ++k) from.keys[size_t(k)] = r.integer(k + 1);
            places.emplace_back(r.integer(0), from);
        });
        std::vector<qint64> chunkFound;
        if (bySql && !places.empty()) {
            QStringList ids;
            ids.reserve(qsizetype(places.size()));
            for (const auto& p : places) ids << QString::number(p.first);
            ex.forEachRow(QStringLiteral("SELECT s.id FROM sales s WHERE s.id IN (") + ids.join(u',') +
                              QStringLiteral(") AND ") + bySql->where,
                          bySql->variables, [&](const Executor::RowView& r) { chunkFound.push_back(r.integer(0)); });
            std::sort(chunkFound.begin(), chunkFound.end());
        }
        const std::vector<qint64>* allowed = bySql ? &chunkFound : found ? &*found : nullptr;
        for (const auto& p : places) {
            if (allowed && !std::binary_search(allowed->begin(), allowed->end(), p.first)) continue;
            if (qsizetype(picked.size()) == limit) {
                more = true;
                break;
            }
            picked.push_back(p);
        }
        if (more || chunk < 0 || qint64(places.size()) < chunk) break;
    }

    JobWindow out;
    out.more = more;
    if (picked.empty()) return out;
    out.last = picked.back().second;
    QStringList ids;
    ids.reserve(qsizetype(picked.size()));
    for (const auto& p : picked) ids << QString::number(p.first);
    const QString sql =
        QStringLiteral("SELECT s.id, s.receipt_no, s.job_status, s.job_due, s.total_cents, c.name AS customer_name, "
                       "c.mobile AS customer_mobile, "
                       "(SELECT si.name FROM sale_items si WHERE si.sale_id = s.id ORDER BY si.id LIMIT 1) AS first_item, "
                       "(SELECT COUNT(*) FROM sale_items si WHERE si.sale_id = s.id) AS line_count, ") +
        QLatin1String(owedSql) +
        QStringLiteral(" AS owed FROM sales s LEFT JOIN customers c ON c.id = s.customer_id WHERE s.id IN (") +
        ids.join(u',') + u')';
    std::unordered_map<qint64, JobSummary> byId;
    for (const ResultRow& r : ex.select(sql)) {
        JobSummary j;
        j.saleId = r.intOf(QStringLiteral("id"));
        j.receiptNo = r.optIntOf(QStringLiteral("receipt_no"));
        j.status = enumFromName<JobStatus>(r.textOf(QStringLiteral("job_status")));
        if (auto due = r.optIntOf(QStringLiteral("job_due"))) j.jobDue = QDateTime::fromSecsSinceEpoch(*due);
        if (!r.value(QStringLiteral("customer_name")).isNull()) j.customerName = r.textOf(QStringLiteral("customer_name"));
        if (!r.value(QStringLiteral("customer_mobile")).isNull())
            j.customerMobile = r.textOf(QStringLiteral("customer_mobile"));
        j.firstItem = r.textOf(QStringLiteral("first_item"));
        j.moreItems = std::max<qint64>(r.intOf(QStringLiteral("line_count")) - 1, 0);
        j.totalCents = r.intOf(QStringLiteral("total_cents"));
        j.owedCents = std::max<qint64>(r.intOf(QStringLiteral("owed")), 0);
        byId.emplace(j.saleId, std::move(j));
    }
    out.rows.reserve(picked.size());
    // A job another connection removed between the two reads is left out.
    for (const auto& p : picked)
        if (auto j = byId.find(p.first); j != byId.end()) out.rows.push_back(std::move(j->second));
    return out;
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
    return db_->run([=](Executor& ex) { return jobWindow(ex, filter, search, after, limit); });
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
