#pragma once

#include "data/db/column_kinds.h"
#include "data/repos/job_repo.h"
#include "data/repos/sale_read_models.h"
#include "providers/provider_scope.h"

#include <QColor>
#include <QDate>
#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QPushButton;
class QToolButton;
class QMenu;

namespace varnoke {

class S;
class Spinner;

// The words and colours of a job's stages, the same on every screen.
QString jobStatusLabel(const S& s, JobStatus status);
// The label of the step that moves a job on; none once delivered.
std::optional<QString> jobNextLabel(const S& s, JobStatus status);
// The stage's colour; a late job is red whatever its stage; a delivered one has none.
std::optional<QColor> jobStatusColor(const QWidget* context, JobStatus status, bool late = false);
// A colour as the faint background of a row or strip.
QColor jobTint(const QColor& colour);
// The stage chip's look; paintJobStatusChip draws it, so a list delegate can too.
struct JobChipLook {
    QColor background;
    QColor text;
    QString label;
};
JobChipLook jobChipLook(const QWidget* context, JobStatus status);
QSize jobChipSize(const QFont& font, const JobChipLook& look);
void paintJobStatusChip(QPainter& painter, const QRect& rect, const QFont& font, const JobChipLook& look);
// The stage chip as a widget, named `key` when given.
QWidget* jobStatusChip(QWidget* context, JobStatus status, const QString& key = {});

// Whether a job's ready-by day has passed while it is still waiting or being worked on.
bool jobIsLate(std::optional<JobStatus> status, const std::optional<QDateTime>& due, const QDate& today);
// The picker's range and opening day for a job's ready-by day, as of today.
struct ReadyByPick {
    QDate opening;
    QDate first;
    QDate last;
};
ReadyByPick readyByPick(const std::optional<QDateTime>& due, const QDate& today);

// The job strip of a bill: make it a job, move it along, date it, or make it an ordinary bill
// again. It holds no job state: every change is written, then `onChanged` reads the bill again.
class JobBar : public QWidget {
    Q_OBJECT
public:
    JobBar(qint64 saleId, ReceiptData receipt, std::function<void()> onChanged, QWidget* parent);

    // The ready-by picker as the menu opens it; answers the day, or none.
    QFuture<std::optional<QDate>> pickDate(const std::optional<QDateTime>& current);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void build();
    void run(std::function<QFuture<void>(JobRepo&)> action, std::optional<QString> done = std::nullopt);
    void notAJob();
    void setBusy(bool busy);
    QDate today() const;

    qint64 saleId_;
    ReceiptData receipt_;
    std::function<void()> onChanged_;
    ProviderScope* scope_ = nullptr;
    bool busy_ = false;
    std::optional<QColor> colour_;
    QWidget* left_ = nullptr;
    QWidget* right_ = nullptr;
    QPushButton* makeJob_ = nullptr;
    QPushButton* next_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    Spinner* spinner_ = nullptr;
};

} // namespace varnoke
