#include "data/repos/job_repo.h"

#include "data/repos/local_day.h"
#include "data/repos/sale_money.h"
#include "data/repos/sale_search_sql.h"
#include "data/repos/search_index.h"
#include "domain/rule_error.h"
#include "domain/rule_messages.h"

#include <algorithm>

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
    QString sql = QStringLiteral(
                      "SELECT s.id, s.receipt_no, s.job_status, s.job_due, s.total_cents, c.name AS customer_name, "
                      "c.mobile AS customer_mobile, "
                      "(SELECT si.name FROM sale_items si WHERE si.sale_id = s.id ORDER BY si.id LIMIT 1) AS first_item, "
                      "(SELECT COUNT(*) FROM sale_items si WHERE si.sale_id = s.id) AS line_count, ") +
                  QLatin1String(owedSql) +
                  QStringLiteral(" AS owed FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
                                 "WHERE s.job_status IS NOT NULL AND s.voided_at IS NULL");
    SqlParams params;
    switch (filter) {
    case JobFilter::open: sql += QStringLiteral(" AND s.job_status <> 'delivered'"); break;
    case JobFilter::pending:
    case JobFilter::inProgress:
    case JobFilter::ready:
    case JobFilter::delivered: {
        static const JobStatus statusOf[] = {JobStatus::pending, JobStatus::pending, JobStatus::inProgress,
                                             JobStatus::ready, JobStatus::delivered};
        sql += QStringLiteral(" AND s.job_status = ?");
        params.push_back(enumName(statusOf[int(filter)]));
        break;
    }
    case JobFilter::all: break;
    }
    // The search narrows within the filter; its bills come from the in-memory search index.
    std::optional<std::vector<qint64>> found = SaleSearchIndex::of(ex).matching(ex, search);
    if (found) std::sort(found->begin(), found->end());
    sql += filter == JobFilter::delivered
               ? QStringLiteral(" ORDER BY s.job_status_at DESC, s.id DESC")
               : QStringLiteral(" ORDER BY s.job_due IS NULL, s.job_due, s.created_at, s.id");
    std::vector<JobSummary> out;
    for (const ResultRow& r : ex.select(sql, params)) {
        JobSummary j;
        j.saleId = r.intOf(QStringLiteral("id"));
        if (found && !std::binary_search(found->begin(), found->end(), j.saleId)) continue;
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
        out.push_back(std::move(j));
    }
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

Watched<std::vector<JobSummary>> JobRepo::watchJobs(JobFilter filter, const QString& search) {
    return db_->watch<std::vector<JobSummary>>(
        {QStringLiteral("sales"), QStringLiteral("customers"), QStringLiteral("sale_items"),
         QStringLiteral("payment_sales")},
        [filter, search](Executor& ex) { return jobs(ex, filter, search); });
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
