/*
 * Fills the jobs tab with rows read window by window, keeping the rows shown in rows_ and the
 * place where they end in last_. A new filter or search goes through restart(), which empties both
 * and calls load(); scrolling calls load(true) for more, and a database change calls load(false)
 * to read the list anew. The answer reaches showRows() through paged_, and rowOf() turns a
 * JobSummary into what the list draws. A read remembers the generation it was asked in, so an
 * answer from an earlier one is dropped.
 */
#include "features/jobs/jobs_screen.h"

#include "data/db_errors.h"
#include "domain/money.h"
#include "domain/phone.h"
#include "features/job_status.h"
#include "features/record_pages.h"
#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_list.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"
#include "l10n/texts_lists.h"
#include "providers/providers.h"
#include "widgets/page_bar.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace varnoke {

namespace {

// The chip's index picks from this array, so its order must match kFilterNames below and the
// labels set in the constructor: chip 3 is ready, named jobFilter-ready. The first entry must stay
// equal to the starting value of filter_, as chip 0 is selected before its signal is connected.
constexpr JobFilter kFilters[] = {JobFilter::open,  JobFilter::pending,   JobFilter::inProgress,
                                  JobFilter::ready, JobFilter::delivered, JobFilter::all};
const char* const kFilterNames[] = {"open", "pending", "inProgress", "ready", "delivered", "all"};

// What a job row shows comes from these.
const QSet<QString> kReadTables{QStringLiteral("sales"), QStringLiteral("customers"), QStringLiteral("sale_items"),
                                QStringLiteral("payment_sales")};

} // namespace

JobsScreen::JobsScreen(QWidget* parent) : RecordListScreen(parent) {
    setObjectName(QStringLiteral("jobsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* bar = new PageBar(QString(), this);
    column->addWidget(bar);
    search_ = listSearchField(QStringLiteral("jobSearch"), QString(), this);
    chips_ = new KolvChoiceChips(QStringList(6, QString()), this);
    texts_.add([this, bar, column](const S& s) {
        bar->setTitle(s.jobsTitle());
        placeHelpTip(column, 1, tip_, s.jobsHelp(), this);
        search_->setPlaceholderText(s.billSearchHint());
        chips_->setLabels({s.chipOpen(), s.jobFilterPending(), s.jobFilterInProgress(), s.jobFilterReady(),
                           s.jobFilterDelivered(), s.chipAll()});
    });
    chips_->setCurrentIndex(0);
    // Each chip is named after its filter.
    for (int i = 0; i < chips_->count(); ++i)
        chips_->button(i)->setObjectName(QStringLiteral("jobFilter-") + QLatin1String(kFilterNames[i]));
    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(16, 0, 16, 0);
    controls->setSpacing(8);
    controls->addWidget(search_);
    controls->addWidget(chips_);
    column->addLayout(controls);
    area_ = new ListArea(QStringLiteral("jobList"), this);
    column->addWidget(area_, 1);
    connect(search_, &QLineEdit::textChanged, this, [this] { restart(); });
    connect(chips_, &KolvChoiceRow::changed, this, [this](int i) {
        filter_ = kFilters[i];
        restart();
    });
    paged_ = std::make_unique<PagedList>(area_);
    area_->list()->rows()->setFetchMore([this] { return paged_->canFetchMore(); },
                                        [this] {
                                            if (paged_->askMore()) load(true);
                                        });
    connect(area_->list()->rowDelegate(), &KolvRowDelegate::tapped, this, [this](int row) {
        // The row number comes from the list's view while rows_ may have been emptied or replaced
        // since, so it is checked before use.
        if (row < 0 || row >= int(rows_.size())) return;
        if (QWidget* page = RecordPages::receiptPage(rows_[size_t(row)].saleId))
            if (PageStack* pages = PageStack::of(this)) pages->push(page);
    });
}

void JobsScreen::restart() {
    if (!scope_) return;
    // The database is first reached here rather than in the constructor, and changes_ makes sure
    // the signal is connected once, however often the tab restarts.
    if (!changes_) {
        changes_ = connect(scope_->read(appDatabaseProvider), &Database::tablesUpdated, this, [this](const QSet<QString>& tables) {
            if (tables.intersects(kReadTables) && paged_->changed()) load(false);
        });
    }
    // This must come before load() takes the generation, so that a read still under way for the
    // old filter no longer matches when it answers.
    paged_->restart();
    rows_.clear();
    last_ = {};
    // A new filter or search starts at its top: the old list's place would fetch more at once.
    if (QScrollBar* bar = area_->list()->verticalScrollBar()) bar->setValue(0);
    area_->showLoading();
    load(false);
}

void JobsScreen::load(bool more) {
    if (!scope_) return;
    const int gen = paged_->generation();
    // More rows go on after the last one shown; a change reads again all that is shown.
    const std::optional<JobCursor> after = more && !rows_.empty() ? std::optional(last_) : std::nullopt;
    const int limit = paged_->begin(more, int(rows_.size()), kFirstWindow, kNextWindow);
    whenDone(
        scope_->read(jobRepoProvider)->window(filter_, search_->text(), after, limit), this,
        [this, gen, more](const JobWindow& w) {
            if (gen != paged_->generation()) return;
            // A further window goes on at the end, while a plain read replaces the rows: with 100
            // shown, load(true) bringing 200 leaves 300, and load(false) leaves just what it
            // brought.
            if (more) rows_.insert(rows_.end(), w.rows.begin(), w.rows.end());
            else rows_ = w.rows;
            // An empty further window leaves last_ at the last row shown, so the next request
            // still goes on from there.
            if (!w.rows.empty() || !more) last_ = w.last;
            paged_->answered(more, w.more, int(rows_.size()), [this] { showRows(); }, [this](bool m) { load(m); });
        },
        [this, gen](std::exception_ptr e) {
            if (gen != paged_->generation()) return;
            paged_->failed();
            area_->showMessage(fillText(S::of(this).couldNotLoadJobsTemplate(), "error", failureText(this, e)));
        });
}

void JobsScreen::showRows() {
    const S& s = S::of(this);
    // The late marks use the time of this build.
    builtAt_ = scope_ ? scope_->read(clockProvider)() : QDateTime::currentDateTime();
    // A search without a hit takes precedence over the filter's own message; spaces alone do not
    // count as a search here.
    if (rows_.empty()) {
        area_->showMessage(!search_->text().trimmed().isEmpty() ? s.nothingFound()
                           : filter_ == JobFilter::open      ? s.noOpenJobs()
                                                             : s.noJobsHere());
        return;
    }
    PagedList::showRows(area_, int(rows_.size()), [this](int i) { return rowOf(rows_[size_t(i)]); });
}

KolvRow JobsScreen::rowOf(const JobSummary& j) const {
    const S& s = S::of(this);
    const bool late = j.isLate(builtAt_);
    const std::optional<QColor> colour = jobStatusColor(this, j.status, late);
    // A job with the first item "Ring" and moreItems 2 reads "Ring +2"; with 0 it is just "Ring".
    // The bill number falls back to the sale's id when there is no receipt number.
    QString items = j.firstItem;
    if (j.moreItems >= 1) items += QStringLiteral(" +") + QString::number(j.moreItems);
    const QString billLine = fillText(s.billNumberTemplate(), "n", QString::number(j.receiptNo.value_or(j.saleId))) +
                             QStringLiteral(" · ") + items;
    KolvRow r;
    r.key = QStringLiteral("jobRow-%1").arg(j.saleId);
    r.titleBold = true;
    // Without a customer name the bill line moves up to the title and is left out of the line
    // below, so it is not shown twice.
    r.title = j.customerName ? *j.customerName : billLine;
    QStringList first;
    if (j.customerName) first << billLine;
    if (j.customerMobile) first << Phones::display(*j.customerMobile);
    r.lines << KolvLine::plain(first.join(QStringLiteral(" · ")));
    if (j.jobDue) {
        QString due = fillText(s.readyByTemplate(), "date", formatDate(*j.jobDue, QStringLiteral("dd MMM"), languageLocale(s.languageCode())));
        KolvLine line = KolvLine::plain(due);
        if (late) {
            line.runs[0].text += QStringLiteral(" · ") + s.late();
            line.colour = kolv::error;
            line.bold = true;
        }
        r.lines << line;
    }
    KolvLine money{{KolvRun{Money(j.totalCents).format(currency_), {}, false}}};
    // The red part is added just for an amount above zero, so a bill with nothing owed shows its
    // total alone.
    if (j.owedCents > 0)
        money.runs << KolvRun{QStringLiteral(" · ") + fillText(s.owesTemplate(), "amount", Money(j.owedCents).format(currency_)),
                              kolv::error, false};
    r.lines << money;
    const JobChipLook chip = jobChipLook(this, j.status);
    r.chip = KolvChipLook{chip.label, chip.background, chip.text};
    // A delivered job has no stage colour, so its row is muted instead of getting a tint and a
    // bar.
    if (colour) {
        r.tint = jobTint(*colour);
        r.bar = *colour;
    } else {
        r.muted = true;
    }
    return r;
}

} // namespace varnoke
