/*
 * Lists quotations, open ones or all, and narrows them by a typed search. Each change of the text
 * or the filter calls restart(), which hands a new watched query to follow() of the base class.
 * Its results arrive in showRows(), which keeps a copy together with the time of drawing, and the
 * list builds its rows from those two. The scope, the currency and the list area are inherited
 * from the base class.
 */
#include "features/bills/quotations_list.h"

#include "domain/money.h"
#include "features/record_pages.h"
#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_list.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"
#include "l10n/texts_lists.h"
#include "providers/providers.h"
#include "widgets/list_area.h"
#include "widgets/page_stack.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace varnoke {

namespace {

// Open or all: kept for the life of the provider scope.
const StateProvider<bool> quotationsOpenOnlyProvider("quotationsOpenOnlyProvider", [](Ref&) { return true; });

// Cancelled leaves the switch and shares the last return, so a value outside the enum would still
// get a chip.
KolvChipLook statusChip(QuotationStatus status, const S& s) {
    switch (status) {
    case QuotationStatus::open: return {s.chipOpen(), kolvChip::successBack(), kolvChip::successText()};
    case QuotationStatus::ranOut: return {s.chipRanOut(), kolvChip::errorBack(), kolvChip::errorText()};
    case QuotationStatus::billed: return {s.chipBilled(), kolvChip::neutralBack(), kolv::text};
    case QuotationStatus::cancelled: break;
    }
    return {s.chipCancelled(), kolvChip::neutralBack(), kolv::text};
}

} // namespace

KolvRow quotationRowOf(const QuotationSummary& q, const QDateTime& now, const QString& currency, const S& s) {
    const QString locale = languageLocale(s.languageCode());
    KolvRow r;
    r.key = QStringLiteral("quotationRow-%1").arg(q.id);
    // The title carries the quotation number while the row key uses the id, so the two may differ
    // for one quotation.
    r.title = fillText(s.quotationTitleTemplate(), "no", QStringLiteral("Q-%1").arg(q.quotationNo));
    QStringList parts{formatDate(q.createdAt, QStringLiteral("dd MMM, h:mm a"), locale)};
    if (q.customerName) parts << *q.customerName;
    QString validity = fillText(s.validUntilTemplate(), "day", formatDate(q.validUntil, QStringLiteral("dd MMM yyyy"), locale));
    if (q.status == QuotationStatus::open) {
        // Only an open quotation counts down: 3 gives the days-left text with 3, 1 has its own
        // wording, and 0 or less reads as the last day.
        const int left = daysLeftUntil(q.validUntil, now);
        validity += QStringLiteral(" · ") +
                    (left <= 0 ? s.lastDay() : left == 1 ? s.oneDayLeft() : fillText(s.daysLeftTemplate(), "n", QString::number(left)));
    }
    parts << validity;
    r.lines << KolvLine::plain(parts.join(QStringLiteral(" · ")), 2);
    r.trailing = Money(q.totalCents).format(currency);
    r.chip = statusChip(q.status, s);
    return r;
}

QuotationsList::QuotationsList(QWidget* parent) : RecordListScreen(parent) {
    setObjectName(QStringLiteral("quotationsList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    search_ = listSearchField(QStringLiteral("quotationSearch"), QString(), this);
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search_);
    chips_ = new KolvChoiceChips(QStringList(2, QString()), this);
    texts_.add([this](const S& s) {
        search_->setPlaceholderText(s.quotationSearchHint());
        chips_->setLabels({s.chipOpen(), s.chipAll()});
    });
    chips_->setObjectName(QStringLiteral("quotationFilter"));
    searchRow->addWidget(chips_);
    column->addLayout(searchRow);
    area_ = new ListArea(QStringLiteral("quotationList"), this);
    column->addWidget(area_, 1);
    connect(search_, &QLineEdit::textChanged, this, [this] { restart(); });
    connect(chips_, &KolvChoiceRow::changed, this, [this](int i) {
        // Index 0 is "open" in the label order set above, and restart() maps the stored value back
        // the same way; all three must agree.
        if (scope_) scope_->set(quotationsOpenOnlyProvider, i == 0);
        restart();
    });
    connect(area_->list()->rowDelegate(), &KolvRowDelegate::tapped, this, [this](int row) {
        // The negative case is ruled out before the cast to size_t, which would turn -1 into a
        // huge index.
        if (row < 0 || row >= int(rows_.size())) return;
        if (QWidget* page = RecordPages::quotationPage(rows_[size_t(row)].id))
            if (PageStack* pages = PageStack::of(this)) pages->push(page);
    });
}

// Reads the chips and not the stored choice, so it is false during a search even when open-only is
// stored.
bool QuotationsList::openOnlyShown() const { return chips_->currentIndex() == 0; }

void QuotationsList::restart() {
    if (!scope_) return;
    const bool searching = !search_->text().trimmed().isEmpty();
    // A search covers every quotation: the chips rest, with "All" shown.
    const bool openOnly = !searching && scope_->read(quotationsOpenOnlyProvider);
    // With open-only stored, typing "ali" gives openOnly false and chip 1. The stored choice is
    // untouched, so clearing the text brings chip 0 back.
    chips_->setCurrentIndex(openOnly ? 0 : 1);
    chips_->setEnabled(!searching);
    follow(scope_->read(quotationRepoProvider)->watchAll(openOnly, search_->text()),
           [this](const std::vector<QuotationSummary>& rows) { showRows(rows); }, &S::couldNotLoadQuotationsTemplate);
}

void QuotationsList::showRows(const std::vector<QuotationSummary>& rows) {
    const S& s = S::of(this);
    // reshow() passes rows_ itself, and assigning a vector to itself leaves it unchanged. Such a
    // call still renews builtAt_, and with it the days left.
    rows_ = rows;
    // Days left are counted when the view is built.
    builtAt_ = scope_ ? scope_->read(clockProvider)() : QDateTime::currentDateTime();
    if (rows_.empty()) {
        area_->showMessage(search_->text().trimmed().isEmpty() ? s.noQuotations() : s.nothingFound());
        return;
    }
    // Rows built later, as the list is scrolled, use the same builtAt_, so all rows count their
    // days from one moment.
    area_->list()->rows()->setRows(int(rows_.size()), [this](int i) { return rowOf(rows_[size_t(i)], builtAt_); });
    area_->showList();
}

KolvRow QuotationsList::rowOf(const QuotationSummary& q, const QDateTime& now) const {
    return quotationRowOf(q, now, currency_, S::of(this));
}

} // namespace varnoke
