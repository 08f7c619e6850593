#pragma once

#include "data/db/database.h"
#include "domain/clock.h"

#include <QFuture>

#include <array>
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

// Where a window of the jobs list ended: the last row's place in the list's order, as it stood
// when the window was read (a job's due day and stage change, so its id alone would not tell).
struct JobCursor {
    std::array<qint64, 4> keys{};
    bool operator==(const JobCursor&) const = default;
};

struct JobWindow {
    std::vector<JobSummary> rows;
    bool more = false;  // jobs follow after the last one
    JobCursor last;     // the last row's place; unset without rows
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

    // One window of the list (see jobWindow), read in the ordinary lane; with a search, in the
    // search lane a chunk of places at a time.
    QFuture<JobWindow> window(JobFilter filter, const QString& search, std::optional<JobCursor> after, int limit);
    // Unfinished jobs due today or earlier. "Today" is asked of the clock on every run, and the
    // count runs again at the next local midnight, so a badge left open overnight stays right.
    Watched<int> watchDueCount();

    static void makeJob(Executor& ex, qint64 saleId, const QDateTime& now);
    static void setStatus(Executor& ex, qint64 saleId, JobStatus status, const QDateTime& now);
    static void setDue(Executor& ex, qint64 saleId, const std::optional<QDateTime>& day);
    static void clearJob(Executor& ex, qint64 saleId);
    // The whole list: the bills marked as jobs that are not cancelled, of the filter's stages,
    // narrowed by the bill search; the delivered by their last change, newest first, the others
    // by ready-by day (those without one last), then creation, oldest first.
    static std::vector<JobSummary> jobs(Executor& ex, JobFilter filter, const QString& search);
    // The jobs of that list that come after `after`, at most `limit`. Windows laid end to end,
    // each from the one before's `last`, hold the whole list; a window reads only its own rows'
    // details, whatever the number of jobs.
    static JobWindow jobWindow(Executor& ex, JobFilter filter, const QString& search,
                               const std::optional<JobCursor>& after, int limit);
    // Jobs not cancelled, pending or in progress, due before the start of the day after `day`.
    static int dueCount(Executor& ex, const QDateTime& day);

private:
    Database* db_;
    Clock clock_;
};

} // namespace varnoke
