#pragma once

#include "data/db/database.h"
#include "domain/clock.h"

#include <QFuture>

#include <optional>
#include <vector>

namespace varnoke {

enum class JobFilter { open, pending, inProgress, ready, delivered, all };

// One row of the jobs list.
struct JobSummary {
    qint64 saleId = 0;
    std::optional<qint64> receiptNo;
    JobStatus status = JobStatus::pending;
    std::optional<QDateTime> jobDue;
    std::optional<QString> customerName;
    std::optional<QString> customerMobile;
    QString firstItem;      // the name of the bill's first line; empty without lines
    qint64 moreItems = 0;   // lines after the first
    qint64 totalCents = 0;
    qint64 owedCents = 0;   // never below 0

    // Due before today and not yet ready. A job due today is not late.
    bool isLate(const QDateTime& now) const;
    bool operator==(const JobSummary&) const = default;
};

// Repair-style work: a bill whose job columns are filled. Each change is one read and at most one
// update of the bill's row; the bill's money and edit stamps are left alone.
class JobRepo {
public:
    explicit JobRepo(Database& db, Clock clock = systemClock()) : db_(&db), clock_(std::move(clock)) {}

    QFuture<void> makeJob(qint64 saleId);
    QFuture<void> setStatus(qint64 saleId, JobStatus status);
    // None clears the due day; only the day's date counts.
    QFuture<void> setDue(qint64 saleId, std::optional<QDateTime> day);
    QFuture<void> clearJob(qint64 saleId);

    Watched<std::vector<JobSummary>> watchJobs(JobFilter filter, const QString& search);
    // Unfinished jobs due today or earlier. "Today" is asked of the clock on every run, and the
    // count runs again at the next local midnight, so a badge left open overnight stays right.
    Watched<int> watchDueCount();

    static void makeJob(Executor& ex, qint64 saleId, const QDateTime& now);
    static void setStatus(Executor& ex, qint64 saleId, JobStatus status, const QDateTime& now);
    static void setDue(Executor& ex, qint64 saleId, const std::optional<QDateTime>& day);
    static void clearJob(Executor& ex, qint64 saleId);
    static std::vector<JobSummary> jobs(Executor& ex, JobFilter filter, const QString& search);
    // Jobs not cancelled, pending or in progress, due before the start of the day after `day`.
    static int dueCount(Executor& ex, const QDateTime& day);

private:
    Database* db_;
    Clock clock_;
};

} // namespace varnoke
