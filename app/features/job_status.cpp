/*
 * Gives a job's status its words, colours and chip, works out lateness and the date picker's
 * range, and builds the bar that lets a user change a job. JobBar builds itself once from the
 * receipt it is given: nothing, a button that makes the bill a job, or the full bar with chip,
 * next step and menu. Each change goes through run, which blocks further changes while one is
 * under way, reports the outcome and calls onChanged_. The bar does not update its own receipt_,
 * so showing the new state is up to whoever gets that call.
 */
#include "features/job_status.h"

#include "data/db_errors.h"
#include "features/record_ui.h"
#include "kolv_ui/kolv_date_picker.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "theme/varnoke_theme.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace varnoke {

namespace {

const QColor kPendingColour = QColor::fromRgba(0xFF808080);
const QColor kInProgressColour = QColor::fromRgba(0xFFFDB913);
const QColor kLateColour = QColor::fromRgba(0xFFFF6B6B);
const QColor kPendingChipText = QColor::fromRgba(0xFFB3B3B3);

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// `top` laid over `bottom`, as a painter would.
QColor blend(const QColor& bottom, const QColor& top) {
    // With an alpha of 0.09 the result is 9 percent top and 91 percent bottom. It is always
    // opaque, and the alpha of bottom is not looked at.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// The order in which the menu lists the stages.
const JobStatus kStages[] = {JobStatus::pending, JobStatus::inProgress, JobStatus::ready, JobStatus::delivered};

// One step forward at a time. Delivered is the end and has no next stage, so the bar then shows no
// next button.
std::optional<JobStatus> nextStage(JobStatus s) {
    switch (s) {
    case JobStatus::pending: return JobStatus::inProgress;
    case JobStatus::inProgress: return JobStatus::ready;
    case JobStatus::ready: return JobStatus::delivered;
    case JobStatus::delivered: return std::nullopt;
    }
    return std::nullopt;
}

// Paints the look as a rounded chip.
class ChipWidget : public QWidget {
public:
    ChipWidget(JobChipLook look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        f.setPixelSize(12);
        setFont(f);
        // The label is painted, not held by a text widget, so it is also given as the accessible
        // name and as a property.
        setAccessibleName(look_.label);
        setProperty("text", look_.label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Measuring and painting use the same font and look, so the text fits the chip.
    QSize sizeHint() const override { return jobChipSize(font(), look_); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintJobStatusChip(p, rect(), font(), look_);
    }

private:
    JobChipLook look_;
};

} // namespace

QString jobStatusLabel(const S& s, JobStatus status) {
    switch (status) {
    case JobStatus::pending: return s.jobPending();
    case JobStatus::inProgress: return s.jobInProgress();
    case JobStatus::ready: return s.jobReady();
    case JobStatus::delivered: return s.jobDelivered();
    }
    return {};
}

// Must give a label for every status that has a nextStage, because JobBar::build dereferences the
// result without a check.
std::optional<QString> jobNextLabel(const S& s, JobStatus status) {
    switch (status) {
    case JobStatus::pending: return s.jobStartWork();
    case JobStatus::inProgress: return s.jobMarkReady();
    case JobStatus::ready: return s.jobMarkDelivered();
    case JobStatus::delivered: return std::nullopt;
    }
    return std::nullopt;
}

// Late overrides the status, even one without a colour of its own. An empty result means no
// colour, and callers must choose a neutral look for it.
std::optional<QColor> jobStatusColor(const QWidget* context, JobStatus status, bool late) {
    if (late) return kLateColour;
    switch (status) {
    case JobStatus::pending: return kPendingColour;
    case JobStatus::inProgress: return kInProgressColour;
    case JobStatus::ready: return varnokeColorsOf(context).success;
    case JobStatus::delivered: return std::nullopt;
    }
    return std::nullopt;
}

QColor jobTint(const QColor& colour) { return withAlpha(colour, 0.09); }

JobChipLook jobChipLook(const QWidget* context, JobStatus status) {
    JobChipLook look;
    look.label = jobStatusLabel(S::of(context), status);
    const std::optional<QColor> colour = jobStatusColor(context, status);
    if (!colour) {
        look.background = withAlpha(kolv::panelHover, 0.4);
        look.text = kolv::quiet;
    } else {
        look.background = withAlpha(*colour, 0.22);
        // The pending chip's text takes a lighter grey than its background colour; the other
        // stages use the same colour for both.
        look.text = status == JobStatus::pending ? kPendingChipText : *colour;
    }
    return look;
}

QSize jobChipSize(const QFont& font, const JobChipLook& look) {
    const QFontMetrics m(font);
    // The text is drawn centred, so the extra leaves 8 px at each side and 3 px above and below. A
    // label 50 wide and 15 high gives a chip of 66 by 21.
    return {m.horizontalAdvance(look.label) + 16, m.height() + 6};
}

void paintJobStatusChip(QPainter& painter, const QRect& rect, const QFont& font, const JobChipLook& look) {
    // The painter belongs to the caller, so its pen, brush, font and hints are put back at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.background);
    painter.drawRoundedRect(QRectF(rect), 6, 6);
    painter.setFont(font);
    painter.setPen(look.text);
    painter.drawText(rect, Qt::AlignCenter, look.label);
    painter.restore();
}

QWidget* jobStatusChip(QWidget* context, JobStatus status, const QString& key) {
    auto* chip = new ChipWidget(jobChipLook(context, status), context);
    if (!key.isEmpty()) chip->setObjectName(key);
    return chip;
}

// Only work that is still pending or in progress can be late, and only once the due day has
// passed: due today is not late, due yesterday is. The time of day plays no part.
bool jobIsLate(std::optional<JobStatus> status, const std::optional<QDateTime>& due, const QDate& today) {
    if (!status || !due) return false;
    if (*status != JobStatus::pending && *status != JobStatus::inProgress) return false;
    return due->date() < today;
}

// With no date the picker opens three days from today. A date five days ahead opens on itself. A
// date two days past opens three days from today, but first moves back to that old date so that it
// stays within the range.
ReadyByPick readyByPick(const std::optional<QDateTime>& due, const QDate& today) {
    ReadyByPick pick;
    const std::optional<QDate> day = due ? std::optional<QDate>(due->date()) : std::nullopt;
    pick.opening = day && *day >= today ? *day : today.addDays(3);
    pick.first = day && *day < today ? *day : today;
    pick.last = today.addDays(365);
    return pick;
}

JobBar::JobBar(qint64 saleId, ReceiptData receipt, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), saleId_(saleId), receipt_(std::move(receipt)), onChanged_(std::move(onChanged)) {
    scope_ = ProviderScope::of(parent);
    build();
}

// Takes the day from the scope's clock, so lateness and the picker follow that clock; the system
// date serves only when there is no scope.
QDate JobBar::today() const {
    if (!scope_) return QDate::currentDate();
    return scope_->read(clockProvider)().date();
}

void JobBar::build() {
    const S& s = S::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A cancelled bill leaves the bar empty, with no controls at all.
    if (receipt_.isCancelled()) return;
    if (!receipt_.jobStatus) {
        // A bill without a customer is not offered as a job.
        if (!receipt_.customerName) return;
        outer->setContentsMargins(12, 4, 12, 4);
        makeJob_ = new QPushButton(kolvIcon(KolvIcon::clipboard, kolv::gold, 18), s.makeThisAJob(), this);
        makeJob_->setObjectName(QStringLiteral("makeJobButton"));
        setButtonKind(makeJob_, kolv::ButtonKind::text);
        connect(makeJob_, &QPushButton::clicked, this, [this] {
            // The id is copied into the action, so the action does not reach back into the bar.
            run([id = saleId_](JobRepo& r) { return r.makeJob(id); }, S::of(this).jobMadeSnack());
        });
        outer->addWidget(makeJob_, 0, Qt::AlignLeft);
        return;
    }

    setObjectName(QStringLiteral("jobBar"));
    const JobStatus status = *receipt_.jobStatus;
    const bool late = jobIsLate(status, receipt_.jobDue, today());
    // Kept for paintEvent, which draws the background and the stripe from it.
    colour_ = jobStatusColor(this, status, late);
    setProperty("late", late);
    outer->setContentsMargins(16, 8, 12, 8);
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
    row->setSpacing(8);
    outer->addLayout(row);

    // The bar has two halves, left_ for the state and right_ for the controls, so that resizeEvent
    // can put them side by side or one above the other.
    left_ = new QWidget(this);
    auto* l = new QHBoxLayout(left_);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    auto* icon = new QLabel(left_);
    icon->setPixmap(kolvIconPixmap(KolvIcon::clipboard, kolv::gold, 20));
    l->addWidget(icon);
    auto* word = new QLabel(s.jobWord(), left_);
    word->setObjectName(QStringLiteral("jobWord"));
    QFont wf = word->font();
    wf.setBold(true);
    wf.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    word->setFont(wf);
    l->addWidget(word);
    l->addWidget(jobStatusChip(left_, status, QStringLiteral("jobStatusChip")));
    auto* due = new QLabel(left_);
    due->setObjectName(QStringLiteral("jobDueText"));
    due->setText(receipt_.jobDue ? fillText(s.readyByTemplate(), {{"date", screenDay(this, *receipt_.jobDue)}})
                                 : s.noReadyByDate());
    if (late) due->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(kolv::error.name()));
    due->setProperty("late", late);
    l->addWidget(due);
    if (late) {
        auto* lateWord = new QLabel(s.jobLate(), left_);
        lateWord->setObjectName(QStringLiteral("jobLate"));
        lateWord->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(kolv::error.name()));
        l->addWidget(lateWord);
    }
    row->addWidget(left_);
    row->addStretch(1);

    right_ = new QWidget(this);
    auto* r = new QHBoxLayout(right_);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(6);
    spinner_ = new Spinner(18, right_);
    spinner_->hide();
    r->addWidget(spinner_);
    // For a delivered job next_ is not created, which is why setBusy checks it first.
    if (const std::optional<JobStatus> next = nextStage(status)) {
        next_ = new QPushButton(kolvIcon(KolvIcon::arrowForward, kolv::ink, 18), *jobNextLabel(s, status), right_);
        next_->setObjectName(QStringLiteral("jobNextButton"));
        setButtonKind(next_, kolv::ButtonKind::filled);
        connect(next_, &QPushButton::clicked, this, [this, to = *next] {
            run([id = saleId_, to](JobRepo& repo) { return repo.setStatus(id, to); },
                fillText(S::of(this).jobIsNowTemplate(), {{"label", jobStatusLabel(S::of(this), to)}}));
        });
        r->addWidget(next_);
    }
    menuButton_ = new QToolButton(right_);
    menuButton_->setObjectName(QStringLiteral("jobMenu"));
    menuButton_->setIcon(kolvIcon(KolvIcon::moreVert, kolv::text, 22));
    menuButton_->setToolTip(s.moreForThisJob());
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    // The ⋮ is the sign of a menu: no arrow beside it.
    menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto* menu = new QMenu(menuButton_);
    menu->setObjectName(QStringLiteral("jobMenuList"));
    // Unlike the next button, the menu offers every stage, so a job can also go back or skip
    // ahead. The current stage is ticked but can still be chosen.
    for (JobStatus stage : kStages) {
        QAction* a = menu->addAction(jobStatusLabel(s, stage));
        // The names are looked up by the enum's number, so their order must match the order of
        // JobStatus.
        a->setObjectName(QStringLiteral("jobStep-") + QString::fromLatin1(EnumNames<JobStatus>::names[int(stage)]));
        a->setData(QString::fromLatin1(EnumNames<JobStatus>::names[int(stage)]));
        if (stage == status) a->setIcon(kolvIcon(KolvIcon::check, kolv::text, 18));
        connect(a, &QAction::triggered, this, [this, stage] {
            run([id = saleId_, stage](JobRepo& repo) { return repo.setStatus(id, stage); },
                fillText(S::of(this).jobIsNowTemplate(), {{"label", jobStatusLabel(S::of(this), stage)}}));
        });
    }
    menu->addSeparator();
    QAction* date = menu->addAction(kolvIcon(KolvIcon::calendar, kolv::text, 18), s.changeReadyByDate());
    date->setObjectName(QStringLiteral("jobDate"));
    date->setData(QStringLiteral("date"));
    connect(date, &QAction::triggered, this, [this] {
        whenDone(pickDate(receipt_.jobDue), this, [this](const std::optional<QDate>& day) {
            // Closing the picker without a day changes nothing.
            if (!day) return;
            // The day is stored as its midnight, which is enough because jobIsLate compares dates
            // only.
            run([id = saleId_, d = QDateTime(*day, QTime(0, 0))](JobRepo& repo) { return repo.setDue(id, d); });
        }, [](std::exception_ptr) {});
    });
    // Removing the date is offered only while there is one.
    if (receipt_.jobDue) {
        QAction* noDate = menu->addAction(kolvIcon(KolvIcon::eventBusy, kolv::text, 18), s.noReadyByDate());
        noDate->setObjectName(QStringLiteral("jobNoDate"));
        noDate->setData(QStringLiteral("nodate"));
        connect(noDate, &QAction::triggered, this, [this] {
            run([id = saleId_](JobRepo& repo) { return repo.setDue(id, std::nullopt); });
        });
    }
    // Without a scope the right to manage cannot be read, and the entry is left out.
    if (scope_ && scope_->read(canManageProvider)) {
        QAction* clear = menu->addAction(kolvIcon(KolvIcon::remove, kolv::text, 18), s.notAJob());
        clear->setObjectName(QStringLiteral("jobNotAJob"));
        clear->setData(QStringLiteral("clear"));
        connect(clear, &QAction::triggered, this, [this] { notAJob(); });
    }
    menuButton_->setMenu(menu);
    r->addWidget(menuButton_);
    row->addWidget(right_);
}

QFuture<std::optional<QDate>> JobBar::pickDate(const std::optional<QDateTime>& current) {
    const ReadyByPick pick = readyByPick(current, today());
    // The namespace is spelled out because this method hides the free function of the same name.
    return varnoke::pickDate(this, pick.opening, pick.first, pick.last, S::of(this).readyByOptional());
}

void JobBar::notAJob() {
    const S& s = S::of(this);
    whenDone(askYesNo(this, QStringLiteral("notAJobDialog"), s.ordinaryBillTitle(), s.ordinaryBillText(), s.cancel(),
                      s.notAJob()),
             this, [this](bool yes) {
                 // The job is cleared only after a yes; a no leaves the bill as it was.
                 if (yes) run([id = saleId_](JobRepo& repo) { return repo.clearJob(id); });
             }, [](std::exception_ptr) {});
}

// The common path for every change to the job. An action asked for while another runs is dropped,
// not queued, and without a scope or repository nothing happens.
void JobBar::run(std::function<QFuture<void>(JobRepo&)> action, std::optional<QString> done) {
    if (busy_) return;
    std::shared_ptr<JobRepo> repo = scope_ ? scope_->read(jobRepoProvider) : nullptr;
    if (!repo) return;
    // Set before the action starts, so the controls are already disabled when it runs. Each way
    // out below must set it back to false, or the bar would stay locked.
    setBusy(true);
    QFuture<void> future;
    try {
        future = action(*repo);
    } catch (...) {
        showSnackBar(this, failureText(this, std::current_exception()));
        setBusy(false);
        return;
    }
    // On success the owner hears of the change first, then the message appears if there is one,
    // and the controls are freed last. On failure onChanged_ is not called, as there is nothing
    // new to show.
    whenDone(future, this, [this, done] {
        if (onChanged_) onChanged_();
        if (done) showSnackBar(this, *done);
        setBusy(false);
    }, [this](std::exception_ptr e) {
        showSnackBar(this, failureText(this, e));
        setBusy(false);
    });
}

void JobBar::setBusy(bool busy) {
    busy_ = busy;
    setProperty("busy", busy);
    // Which of these widgets exist depends on the branch that build took, so each is checked.
    if (makeJob_) makeJob_->setEnabled(!busy);
    if (next_) next_->setEnabled(!busy);
    if (menuButton_) menuButton_->setEnabled(!busy);
    if (spinner_) spinner_->setVisible(busy);
}

void JobBar::paintEvent(QPaintEvent* e) {
    // An empty bar or one with just the make-job button has no job look and is painted as a plain
    // widget.
    if (!receipt_.jobStatus || receipt_.isCancelled()) return QWidget::paintEvent(e);
    QPainter p(this);
    QColor back = kolv::panel;
    // The tint is mixed into the panel colour beforehand, so the fill is opaque. A delivered job
    // that is not late has no colour and gets the bare panel without the stripe at the left.
    if (colour_) back = blend(back, jobTint(*colour_));
    p.fillRect(rect(), back);
    if (colour_) p.fillRect(QRect(0, 0, 4, height()), *colour_);
}

void JobBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The halves exist only in the full job bar; the other forms have no row to turn.
    if (!left_ || !right_) return;
    // The cast relies on build adding the row to the outer layout as its first item.
    auto* row = static_cast<QBoxLayout*>(layout()->itemAt(0)->layout());
    // With hints of 300 and 200 the bar needs 540 px: at 540 the halves stand side by side, at 539
    // one above the other.
    const int need = left_->sizeHint().width() + right_->sizeHint().width() + 40;
    const auto dir = width() >= need ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is set only when it differs, so a resize that changes nothing does not touch
    // the layout.
    if (row->direction() != dir) row->setDirection(dir);
}

} // namespace varnoke
