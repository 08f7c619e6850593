/*
 * Shows past bills of a period or a search in a list read window by window, with a second view for
 * quotations. Reading starts once a show event finds the provider scope; from then on restart()
 * begins a new generation for each new search or period, and load() asks the database with copies
 * of the current inputs. Answers land in rows_, from which showRows() has the list rows built. The
 * generation number ties this together: answers of an older one are dropped, and asked_ carries
 * the current one to the worker.
 */
#include "features/bills/bills_screen.h"

#include "data/db/run_until.h"
#include "data/db_errors.h"
#include "data/repos/local_day.h"
#include "domain/money.h"
#include "domain/typed_text.h"
#include "features/bills/quotations_list.h"
#include "features/record_pages.h"
#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_list.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"
#include "l10n/texts_lists.h"
#include "providers/providers.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace varnoke {

namespace {

// The chosen period: kept for the life of the provider scope.
const StateProvider<int> billPeriodProvider("billPeriodProvider", [](Ref&) { return int(BillPeriod::today); });

// A change to one of these tables makes bind() re-read the list. A table that feeds a bill's row
// but is left out here would leave old rows standing until the next restart.
const QSet<QString> kReadTables{QStringLiteral("sales"),   QStringLiteral("customers"),     QStringLiteral("users"),
                                QStringLiteral("refunds"), QStringLiteral("payment_sales"), QStringLiteral("sale_items")};

// The order of the tests decides: cancelled wins over owed, and owed wins over returned.
KolvChipLook statusChip(const BillSummary& b, const S& s) {
    if (b.voidedAt) return {s.chipCancelled(), kolvChip::neutralBack(), kolv::text};
    if (b.paymentStatus == PaymentStatus::pending)
        return {b.partPaid ? s.chipPartPaid() : s.chipOwed(), kolvChip::errorBack(), kolvChip::errorText()};
    // A refund of part of the bill is enough to leave this case: 200 cents back on a bill of 1000
    // shows the returned chip.
    if (b.refundedCents <= 0) return {s.chipPaid(), kolvChip::successBack(), kolvChip::successText()};
    return {s.chipReturned(), kolvChip::neutralBack(), kolv::text};
}

} // namespace

std::optional<QDateTime> billPeriodStart(BillPeriod period, const QDateTime& now) {
    const QDate today = localDate(now);
    switch (period) {
    case BillPeriod::today: return localMidnight(today);
    // Qt counts Monday as day 1 and Sunday as day 7, so a Wednesday (3) goes back 2 days and a
    // Sunday goes back 6.
    case BillPeriod::thisWeek: return localMidnight(today.addDays(-(today.dayOfWeek() - 1)));
    case BillPeriod::thisMonth: return localMidnight(QDate(today.year(), today.month(), 1));
    case BillPeriod::all: break;
    }
    // No start means no lower limit on the bill's date.
    return std::nullopt;
}

KolvRow billRowOf(const BillSummary& b, const QString& currency, const S& s) {
    KolvRow r;
    r.key = QStringLiteral("billRow-%1").arg(b.id);
    // A bill without a receipt number shows its id instead. The row key above uses the id in
    // either case, so it doesn't depend on the number.
    r.title = fillText(s.billNumberTemplate(), "n", QString::number(b.receiptNo.value_or(b.id)));
    QStringList parts{formatDate(b.createdAt, QStringLiteral("dd MMM, h:mm a"), languageLocale(s.languageCode()))};
    // Names joined to the other words keep their own direction inside them.
    if (b.customerName) parts << isolated(*b.customerName);
    if (b.cashierName) parts << fillText(s.soldByTemplate(), "name", isolated(*b.cashierName));
    r.lines << KolvLine::plain(parts.join(QStringLiteral(" · ")), 2);
    // The amount is net of refunds: 150000 cents with 20000 refunded shows as 130000 cents.
    r.trailing = Money(b.totalCents - b.refundedCents).format(currency);
    r.chip = statusChip(b, s);
    return r;
}

// Labels are created empty here and filled by the function given to texts_, which runs at the
// first show, on a language change and on a change of view.
BillsScreen::BillsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("billsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    bar_ = new PageBar(QString(), this);
    column->addWidget(bar_);
    switch_ = new KolvSegmented(QStringList(2, QString()), this);
    switch_->setObjectName(QStringLiteral("billsView"));
    switch_->setCurrentIndex(0);
    auto* switchRow = new QVBoxLayout;
    switchRow->setContentsMargins(16, 0, 16, 0);
    switchRow->addWidget(switch_);
    column->addLayout(switchRow);
    connect(switch_, &KolvChoiceRow::changed, this, &BillsScreen::setView);

    billsView_ = new QWidget(this);
    auto* billsColumn = new QVBoxLayout(billsView_);
    billsColumn->setContentsMargins(0, 0, 0, 0);
    billsColumn->setSpacing(8);
    search_ = listSearchField(QStringLiteral("billSearch"), QString(), billsView_);
    chips_ = new KolvChoiceChips(QStringList(4, QString()), billsView_);
    chips_->setObjectName(QStringLiteral("billPeriod"));
    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(16, 0, 16, 0);
    controls->setSpacing(8);
    controls->addWidget(search_);
    controls->addWidget(chips_);
    billsColumn->addLayout(controls);
    area_ = new ListArea(QStringLiteral("billList"), billsView_);
    billsColumn->addWidget(area_, 1);
    column->addWidget(billsView_, 1);
    // Runs many times over the screen's life, so it must only set texts and put the tip in place.
    // The tip depends on the view shown, which is why setView() applies the texts again.
    texts_.add([this, column](const S& s) {
        bar_->setTitle(s.billsTitle());
        placeHelpTip(column, 1, tip_, switch_->currentIndex() == 1 ? s.quotationsHelp() : s.billsHelp(), this);
        switch_->setLabels({s.viewBills(), s.viewQuotations()});
        search_->setPlaceholderText(s.billSearchHint());
        chips_->setLabels({s.periodToday(), s.periodThisWeek(), s.periodThisMonth(), s.chipAll()});
    });

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Must be taken before searchText_ is overwritten. Going from "ab" to empty counts as
        // having searched, so the period's bills are read again; going from empty to a single
        // blank returns without a read.
        const bool wasSearching = !searchText_.trimmed().isEmpty();
        searchText_ = text;
        // Typing inside a search, or blanks around no search, asks again only for a new text.
        if (!wasSearching && text.trimmed().isEmpty()) return;
        restart();
    });
    connect(chips_, &KolvChoiceRow::changed, this, [this](int i) {
        // Stored before restart(), which reads the period back from the provider and not from the
        // chip.
        if (scope_) scope_->set(billPeriodProvider, i);
        restart();
    });
    paged_ = std::make_unique<PagedList>(area_);
    KolvRowModel* model = area_->list()->rows();
    model->setFetchMore([this] { return paged_->canFetchMore(); },
                        [this] {
                            // askMore() has the say on whether a further read may start now;
                            // scrolling alone doesn't start one.
                            if (paged_->askMore()) load(true);
                        });
    connect(area_->list()->rowDelegate(), &KolvRowDelegate::tapped, this, [this](int row) {
        // The index is checked against rows_, which restart() empties and each new answer replaces
        // or extends.
        if (row < 0 || row >= rows_.size()) return;
        if (QWidget* page = RecordPages::receiptPage(rows_[row].id))
            if (PageStack* pages = PageStack::of(this)) pages->push(page);
    });
}

// The worker's steps share ownership of asked_, so it outlives the screen. With -1 in it, a read
// still in progress finds a number other than its own at its next step and ends. This relies on no
// generation being -1.
BillsScreen::~BillsScreen() { asked_->store(-1); }

KolvListView* BillsScreen::list() const { return area_->list(); }

void BillsScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Without a scope nothing is bound, and the next show tries again. Once one is found, later
    // shows leave the list as it is.
    if (!scope_) {
        texts_.apply(this);
        bind();
    }
}

void BillsScreen::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Before the scope is found there is nothing to redo, as the first show applies the texts in
    // the language of that moment.
    if (e->type() != QEvent::LanguageChange || !scope_) return;
    texts_.apply(this);
    if (paged_->loaded()) {
        area_->list()->rows()->refreshAll();
        // An empty list shows a message in place of rows, so that message has to be set again in
        // the new language.
        if (rows_.isEmpty()) showRows();
    }
}

void BillsScreen::bind() {
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    // Amounts are kept in cents and formatted as each row is built, so a new currency needs a
    // redraw but no new read.
    subs_.push_back(followCurrency(*scope_, currency_, [this] { if (paged_->loaded()) showRows(); }));
    AppDatabase* db = scope_->read(appDatabaseProvider);
    changes_ = connect(db, &Database::tablesUpdated, this, [this](const QSet<QString>& tables) {
        if (tables.intersects(kReadTables) && paged_->changed()) load(false);
    });
    // Comes after the change signal is connected, so a sale saved while the first read runs is
    // noticed.
    restart();
}

// Clearing the search box emits textChanged if it held text, so leaving for quotations also ends a
// bill search and brings the chosen period back. The quotations view is built on entry and
// discarded on return, so its search text doesn't survive a switch.
void BillsScreen::setView(int view) {
    const bool quotations = view == 1;
    billsView_->setVisible(!quotations);
    if (quotations) {
        // The bills view's search goes with it.
        search_->clear();
        if (!quotations_) {
            quotations_ = new QuotationsList(this);
            static_cast<QVBoxLayout*>(layout())->addWidget(quotations_, 1);
        }
        quotations_->show();
    } else if (quotations_) {
        quotations_->deleteLater();
        // Cleared at once, because deleteLater() leaves the object alive until the event loop runs
        // and quotations() must not hand it out meanwhile.
        quotations_ = nullptr;
    }
    texts_.apply(this);
}

void BillsScreen::restart() {
    if (!scope_) return;
    const bool searching = !searchText_.trimmed().isEmpty();
    const auto period = BillPeriod(scope_->read(billPeriodProvider));
    // During a search the chips show "All", but the provider keeps the chosen period, which
    // returns when the search is cleared.
    chips_->setCurrentIndex(searching ? int(BillPeriod::all) : int(period));
    chips_->setEnabled(!searching);
    // The period's start is taken from the clock now, and kept until the search or period changes.
    since_ = searching ? std::nullopt : billPeriodStart(period, scope_->read(clockProvider)());
    paged_->restart();
    rows_.clear();
    // Must follow paged_->restart(). With the former number still stored, the new read would take
    // itself for outdated and answer with an empty window.
    asked_->store(paged_->generation());
    area_->showLoading();
    load(false);
}

// Everything the worker needs is copied here first, since the steps run apart from the screen and
// its fields may change meanwhile.
void BillsScreen::load(bool more) {
    if (!scope_) return;
    AppDatabase* db = scope_->read(appDatabaseProvider);
    const int gen = paged_->generation();
    const std::optional<QDateTime> since = since_;
    const QString search = searchText_;
    // More rows continue after the last one shown; a change reads again all that is shown.
    const std::optional<BillCursor> after =
        more && !rows_.isEmpty() ? std::optional(cursorOf(rows_.last())) : std::nullopt;
    // A list already read to its end stays whole when bills are added: read past what is shown.
    const int limit = paged_->begin(more, int(rows_.size()), kFirstWindow, kNextWindow);
    // A search is answered whole by the worker in steps of the search lane, however long a rare
    // text takes to find before the bill index is read; a newer search or period stops it.
    auto steps = std::make_shared<BillWindowSteps>(BillWindowSteps{since, search, after, limit, {}});
    const std::shared_ptr<std::atomic_int> asked = asked_;
    const bool searching = !search.trimmed().isEmpty();
    whenDone(
        runUntil<BillWindow>(*db, searching ? Database::Lane::search : Database::Lane::ordinary,
                             [steps, asked, gen](Executor& ex) -> std::optional<BillWindow> {
                                 // The empty window only ends the run; the generation check on the
                                 // answer below keeps it from reaching rows_. Returning nullopt
                                 // instead asks for another step.
                                 if (asked->load() != gen) return BillWindow{};
                                 if (!steps->step(ex)) return std::nullopt;
                                 return std::move(steps->window);
                             }),
        this,
        [this, gen, more](const BillWindow& w) {
            if (gen != paged_->generation()) return;
            if (more) rows_ << w.rows;
            else rows_ = w.rows;
            // Comes after rows_ is updated, since its new size is passed on. paged_ gets both
            // drawing and loading as callbacks and chooses what follows.
            paged_->answered(more, w.more, int(rows_.size()), [this] { showRows(); }, [this](bool m) { load(m); });
        },
        [this, gen](std::exception_ptr e) {
            // The failure of an outdated read must not put its message over the newer list.
            if (gen != paged_->generation()) return;
            paged_->failed();
            area_->showMessage(fillText(S::of(this).couldNotLoadBillsTemplate(), "error", failureText(this, e)));
        });
}

void BillsScreen::showRows() {
    const S& s = S::of(this);
    if (rows_.isEmpty()) {
        area_->showMessage(searchText_.trimmed().isEmpty() ? s.noBillsInPeriod() : s.nothingFound());
        return;
    }
    // Rows are built from rows_ by index when the list asks for them, so rows_ and the count given
    // here have to change together.
    PagedList::showRows(area_, int(rows_.size()), [this](int i) { return billRowOf(rows_[i], currency_, S::of(this)); });
}

} // namespace varnoke
