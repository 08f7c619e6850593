/*
 * Shows one customer with the unpaid and past bills, and takes a payment against the ticked ones.
 * The constructor builds the widgets; the first show calls bind, which follows the settings, the
 * customer and the bill tables and starts the loads. Both lists are read in windows through
 * loadWindow, which drops answers that are out of date. Ticks live in ticks_ as a rule, not as a
 * list of rows, so loadSummary asks the database what they add up to, loaded rows or not.
 * takePayment sends that same rule, starts the ticks afresh and opens the receipt.
 */
#include "features/customers/customer_detail_screen.h"

#include "data/db_errors.h"
#include "domain/money.h"
#include "domain/phone.h"
#include "domain/rule_error.h"
#include "features/customers/customers_screen.h"
#include "features/record_pages.h"
#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_list.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"
#include "l10n/texts_lists.h"
#include "providers/providers.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <limits>

namespace varnoke {

namespace {

// In the order of the labels given to methodChoice_, whose index picks the name sent with the
// payment. Change both together.
const char* const kMethods[] = {"cash", "card", "bank"};
constexpr int kColumn = 720;

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    setTextStyle(l, kolv::TextStyle::titleMedium);
    l->setContentsMargins(0, 12, 0, 0);
    return l;
}

// What the payment and the bills lists read.
const QSet<QString> kBillTables{QStringLiteral("sales"), QStringLiteral("payment_sales")};

// A list as tall as its first `most` rows, inside the page's own scrolling; the rest scroll in
// the list, so only those rows are ever measured.
void showAtMost(ListArea* area, int most) {
    // The rows must already be in the list. If each row is 56 tall, 4 rows give 224 + 2 = 226, and
    // 20 rows with `most` 6 give 338. The area takes the same height, replacing the one set for
    // messages.
    KolvListView* list = area->list();
    const int n = std::min(list->rows()->rowCount(), most);
    int h = 0;
    for (int i = 0; i < n; ++i) h += list->sizeHintForRow(i);
    list->setFixedHeight(std::max(h, 1) + 2);
    area->setFixedHeight(list->height());
}

// The id goes with the time because two bills can fall in the same second; the time alone would
// not say where the next window starts.
CustomerBillCursor cursorOf(const Sale& s) { return {s.createdAt.toSecsSinceEpoch(), s.id}; }
// The bill a row of either list stands for.
const Sale& saleOf(const Sale& s) { return s; }
// Lets loadWindow take its cursor from either row type with the same call.
const Sale& saleOf(const UnpaidBill& b) { return b.sale; }

} // namespace

// Only builds and connects: nothing is read here, and labels made with an empty text get their
// words from texts_ when the screen is first shown.
CustomerDetailScreen::CustomerDetailScreen(qint64 customerId, QWidget* parent) : QWidget(parent), customerId_(customerId) {
    setObjectName(QStringLiteral("customerDetailScreen"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new PageBar(QString(), this);
    edit_ = new QPushButton(bar_);
    edit_->setObjectName(QStringLiteral("editCustomer"));
    edit_->setText(QStringLiteral("\u270E"));
    setButtonKind(edit_, kolv::ButtonKind::text);
    // Off until showCustomer has a customer to change.
    edit_->setEnabled(false);
    bar_->row()->addWidget(edit_);
    connect(edit_, &QPushButton::clicked, this, [this] {
        if (customer_) openCustomerForm(this, customer_);
    });
    column->addWidget(bar_);

    // Page 0 is the spinner, page 1 the details. showCustomer turns to page 1 by its number, so
    // the order in which they are added matters.
    body_ = new QStackedWidget(this);
    loading_ = new QWidget;
    auto* l = new QVBoxLayout(loading_);
    l->addWidget(new Spinner(32), 0, Qt::AlignCenter);
    body_->addWidget(loading_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);
    auto* content = new QWidget;
    content->setMaximumWidth(kColumn);
    outer->addWidget(content);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(8);
    mobile_ = new QLabel;
    mobile_->setObjectName(QStringLiteral("customerMobile"));
    setTextStyle(mobile_, kolv::TextStyle::bodyLarge);
    col->addWidget(mobile_);
    address_ = new QLabel;
    address_->setObjectName(QStringLiteral("customerAddress"));
    address_->setWordWrap(true);
    col->addWidget(address_);
    nic_ = new QLabel;
    nic_->setObjectName(QStringLiteral("customerNic"));
    col->addWidget(nic_);
    auto* unpaidHeading = heading(QString(), content);
    col->addWidget(unpaidHeading);
    unpaid_ = new ListArea(QStringLiteral("unpaidList"));
    col->addWidget(unpaid_);
    paymentBox_ = new QWidget;
    auto* pay = new QVBoxLayout(paymentBox_);
    pay->setContentsMargins(0, 0, 0, 0);
    pay->setSpacing(8);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    pay->addWidget(rule);
    auto* totalRow = new QHBoxLayout;
    auto* totalLabel = new QLabel;
    setTextStyle(totalLabel, kolv::TextStyle::titleMedium);
    totalRow->addWidget(totalLabel, 1);
    selectedTotal_ = new QLabel;
    selectedTotal_->setObjectName(QStringLiteral("selectedTotal"));
    setTextStyle(selectedTotal_, kolv::TextStyle::titleMedium);
    totalRow->addWidget(selectedTotal_);
    pay->addLayout(totalRow);
    auto* amountLabel = new QLabel;
    setTextStyle(amountLabel, kolv::TextStyle::labelLarge);
    pay->addWidget(amountLabel);
    amount_ = new QLineEdit;
    amount_->setObjectName(QStringLiteral("paymentAmount"));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amount_->setMinimumHeight(40);
    pay->addWidget(amount_);
    guidance_ = new QLabel;
    guidance_->setObjectName(QStringLiteral("paymentGuidance"));
    guidance_->setWordWrap(true);
    setTextStyle(guidance_, kolv::TextStyle::bodySmall);
    pay->addWidget(guidance_);
    methodChoice_ = new KolvSegmented(QStringList(3, QString()));
    methodChoice_->setObjectName(QStringLiteral("paymentMethod"));
    methodChoice_->setCurrentIndex(0);
    connect(methodChoice_, &KolvChoiceRow::changed, this, [this](int i) { method_ = QString::fromLatin1(kMethods[i]); });
    pay->addWidget(methodChoice_);
    take_ = new BusyButton(QStringLiteral("takePayment"), QString(), kolv::ButtonKind::filled);
    take_->setMinimumHeight(44);
    connect(take_, &QPushButton::clicked, this, &CustomerDetailScreen::takePayment);
    connect(amount_, &QLineEdit::returnPressed, this, &CustomerDetailScreen::takePayment);
    pay->addWidget(take_);
    col->addWidget(paymentBox_);
    // Stays hidden until showUnpaid has at least one bill to pay.
    paymentBox_->hide();
    auto* pastHeading = heading(QString(), content);
    col->addWidget(pastHeading);
    // Run again at each language change, so it must set only words. The fallback title is used
    // just while there is no customer; afterwards the bar keeps the name.
    texts_.add([=, this](const S& s) {
        if (!customer_) bar_->setTitle(s.customerFallbackTitle());
        edit_->setToolTip(s.editCustomer());
        unpaidHeading->setText(s.unpaidBills());
        totalLabel->setText(s.selectedTotal());
        amountLabel->setText(s.amountPaidNow());
        methodChoice_->setLabels({s.methodCash(), s.methodCard(), s.methodBank()});
        take_->setWords(s.takePayment());
        pastHeading->setText(s.pastBills());
    });
    past_ = new ListArea(QStringLiteral("pastBills"));
    col->addWidget(past_);
    col->addStretch();
    scroll->setWidget(page);
    body_->addWidget(scroll);
    column->addWidget(body_, 1);
    unpaid_->showLoading();
    past_->showLoading();
    for (ListArea* a : {unpaid_, past_}) {
        // A height for the spinner or a message; showAtMost sets the real one once there are rows.
        a->setFixedHeight(60);
        a->setFitsMessage(true);
    }

    // The ticks must be in their starting state before the first sum is asked for, as they are
    // sent with it.
    restartTicks();
    unpaidPaged_ = std::make_unique<PagedList>(unpaid_);
    pastPaged_ = std::make_unique<PagedList>(past_);
    // Scrolling near the end asks here. askMore decides whether a further window is to be read
    // now, so a repeated request need not start a second read.
    unpaid_->list()->rows()->setFetchMore([this] { return unpaidPaged_->canFetchMore(); },
                                          [this] {
                                              if (unpaidPaged_->askMore()) loadUnpaid(true);
                                          });
    past_->list()->rows()->setFetchMore([this] { return pastPaged_->canFetchMore(); },
                                        [this] {
                                            if (pastPaged_->askMore()) loadPast(true);
                                        });
    connect(unpaid_->list()->rowDelegate(), &KolvRowDelegate::toggled, this, [this](int row) {
        // The row number comes from the view, so it is checked against the bills held now.
        if (row < 0 || row >= int(unpaidBills_.size())) return;
        const UnpaidBill& b = unpaidBills_[size_t(row)];
        ticks_.toggle(b.sale.id);
        // Shown at once from the row; the database's sum follows.
        const bool on = ticks_.ticked(b.sale.id);
        // With 3 bills ticked that owe 4500 cents, unticking one that owes 1200 shows 2 and 3300
        // at once.
        summary_.ticked += on ? 1 : -1;
        summary_.tickedOwedCents += on ? b.owedCents : -b.owedCents;
        // The tick shown is read from ticks_ when a row is built, so the rows have to be asked for
        // again.
        unpaid_->list()->rows()->refreshAll();
        refreshSelection();
        loadSummary();
    });
    connect(past_->list()->rowDelegate(), &KolvRowDelegate::tapped, this, [this](int row) {
        const auto* model = past_->list()->rows();
        if (row < 0 || row >= model->recordCount()) return;
        // showPast writes the key as "pastRow-" and the bill's id; "pastRow-57" gives 57 here. The
        // two must keep the same form.
        const qint64 id = model->rowAt(row).key.section(u'-', 1).toLongLong();
        if (QWidget* page = RecordPages::receiptPage(id))
            if (PageStack* pages = PageStack::of(this)) pages->push(page);
    });
}

KolvListView* CustomerDetailScreen::unpaidList() const { return unpaid_->list(); }
KolvListView* CustomerDetailScreen::pastList() const { return past_->list(); }

void CustomerDetailScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A null scope_ marks a screen not yet bound, so later shows do not subscribe twice. If no
    // scope is found, the next show tries again.
    if (!scope_) {
        texts_.apply(this);
        bind();
    }
    bar_->placeBack();
}

void CustomerDetailScreen::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Before the first show there is nothing to translate; showEvent applies the words then.
    if (e->type() != QEvent::LanguageChange || !scope_) return;
    texts_.apply(this);
    // The NIC line is a filled template, so it is written again from the customer held.
    showCustomer(customer_);
    // Before the first answer the list is empty, and showing it would claim that nothing is owed.
    if (unpaidLoaded_) showUnpaid();
    past_->list()->rows()->refreshAll();
    refreshSelection();
}

void CustomerDetailScreen::bind() {
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    providerSubs_.push_back(scope_->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& row) {
        // "Rs" stands in until the settings have loaded or when they failed.
        currency_ = row.hasValue() ? row.value().currencySymbol : QStringLiteral("Rs");
        if (unpaidLoaded_) showUnpaid();
    }));
    auto repo = scope_->read(customerRepoProvider);
    // A change saved in the customer form comes back through this watch, so the edit button does
    // nothing with the form's result.
    subs_.push_back(repo->watchCustomer(customerId_).listen([this](const std::optional<Customer>& c) { showCustomer(c); }));
    // Covers a payment or bill written from anywhere in the program. The sum is asked for again
    // each time, as it can change through bills that are not loaded.
    changes_ = connect(scope_->read(appDatabaseProvider), &Database::tablesUpdated, this, [this](const QSet<QString>& tables) {
        if (!tables.intersects(kBillTables)) return;
        if (unpaidPaged_->changed()) loadUnpaid(false);
        if (pastPaged_->changed()) loadPast(false);
        loadSummary();
    });
    loadUnpaid(false);
    loadPast(false);
    loadSummary();
}

void CustomerDetailScreen::restartTicks() {
    // Every open bill ticked, those that come later too until the first sum says which are there.
    ticks_ = BillTicks{std::numeric_limits<qint64>::max(), {}, {}};
    // Tells the next answer in loadSummary to fix which bills the ticks cover.
    ticksPinned_ = false;
}

template <class Window, class Row>
void CustomerDetailScreen::loadWindow(PagedList& paged, std::vector<Row>& rows, ListArea* area, bool more,
                                      QFuture<Window> (CustomerRepo::*read)(qint64, std::optional<CustomerBillCursor>, int),
                                      void (CustomerDetailScreen::*show)(), void (CustomerDetailScreen::*again)(bool),
                                      bool* loaded) {
    // Reads one window of either list into `rows`. With `more` it continues after the last row
    // held; otherwise it starts at the newest end of the query and replaces them. `paged` and
    // `rows` are captured by reference for the answer, so they must be members of this screen.
    if (!scope_) return;
    // Noted when asking. An answer or failure whose number no longer matches belongs to an older
    // load and is dropped, so old rows cannot be added to new ones.
    const int gen = paged.generation();
    // Asking for more with no rows held has no last row to continue from, so it reads from the
    // start.
    const std::optional<CustomerBillCursor> after = more && !rows.empty() ? std::optional(cursorOf(saleOf(rows.back()))) : std::nullopt;
    const int limit = paged.begin(more, int(rows.size()), kFirstWindow, kNextWindow);
    whenDone(
        ((*scope_->read(customerRepoProvider)).*read)(customerId_, after, limit), this,
        [this, &paged, &rows, gen, more, show, again, loaded](const Window& w) {
            if (gen != paged.generation()) return;
            if (more) rows.insert(rows.end(), w.rows.begin(), w.rows.end());
            else rows = w.rows;
            // Set before the rows are shown, and also for an empty answer, which is what lets
            // "nothing owed" be told from "not read yet".
            if (loaded) *loaded = true;
            // Handed both member functions so that it can show the rows and, where needed, call
            // for another load.
            paged.answered(more, w.more, int(rows.size()), [this, show] { (this->*show)(); },
                           [this, again](bool m) { (this->*again)(m); });
        },
        [this, &paged, area, gen](std::exception_ptr e) {
            if (gen != paged.generation()) return;
            paged.failed();
            area->showMessage(failureText(this, e));
        });
}

void CustomerDetailScreen::loadUnpaid(bool more) {
    loadWindow(*unpaidPaged_, unpaidBills_, unpaid_, more, &CustomerRepo::unpaidWindow, &CustomerDetailScreen::showUnpaid,
               &CustomerDetailScreen::loadUnpaid, &unpaidLoaded_);
}

void CustomerDetailScreen::loadPast(bool more) {
    // Passes no loaded flag: nothing redraws the past bills before their first answer.
    loadWindow(*pastPaged_, pastBills_, past_, more, &CustomerRepo::pastWindow, &CustomerDetailScreen::showPast,
               &CustomerDetailScreen::loadPast);
}

void CustomerDetailScreen::loadSummary() {
    if (!scope_) return;
    // Each request takes a number. If a second tick asks as 5 while 4 is still out, answer 4 is
    // ignored, whichever comes first.
    const int asked = ++summaryAsked_;
    whenDone(scope_->read(customerRepoProvider)->unpaidSummary(customerId_, ticks_), this,
             [this, asked](const UnpaidSummary& sum) {
                 // A later toggle or change asked again: its answer is the one to show.
                 if (asked != summaryAsked_) return;
                 // Replaces the figures adjusted by hand in the toggle handler, so any difference
                 // from the database ends here.
                 summary_ = sum;
                 if (!ticksPinned_) {
                     // Bills made from now on come in unticked.
                     ticksPinned_ = true;
                     // With 240 as the last id, bills up to 240 stay ticked unless unticked, and a
                     // bill 241 made afterwards comes in unticked. Without this a bill made while
                     // the page is open would join the payment unseen.
                     ticks_.upTo = sum.lastId;
                     ticks_.tickedLater.clear();
                 }
                 refreshSelection();
             },
             [](std::exception_ptr) {});
}

void CustomerDetailScreen::showCustomer(const std::optional<Customer>& c) {
    // Stored even when empty, which turns the edit button off; the texts already on the page are
    // then left as they are.
    customer_ = c;
    edit_->setEnabled(c.has_value());
    if (!c) return;
    const S& s = S::of(this);
    bar_->setTitle(c->name);
    mobile_->setText(Phones::display(c->mobile));
    address_->setText(c->address.value_or(QString()));
    // Hidden when absent or empty, so no blank line is left between the mobile and the bills.
    address_->setVisible(c->address && !c->address->isEmpty());
    nic_->setText(fillText(s.nicTemplate(), "nic", c->nicNumber.value_or(QString())));
    nic_->setVisible(c->nicNumber && !c->nicNumber->isEmpty());
    body_->setCurrentIndex(1);
}

// Looks only at the bills loaded so far, so it can hold fewer than summary_.ticked counts. The
// payment does not use it.
QSet<qint64> CustomerDetailScreen::selectedBillIds() const {
    QSet<qint64> out;
    for (const UnpaidBill& b : unpaidBills_)
        if (ticks_.ticked(b.sale.id)) out.insert(b.sale.id);
    return out;
}

void CustomerDetailScreen::showUnpaid() {
    const S& s = S::of(this);
    if (unpaidBills_.empty()) {
        unpaid_->showMessage(s.nothingOwed());
        // Nothing to pay, so the whole payment part goes, not just its button.
        paymentBox_->hide();
        refreshSelection();
        return;
    }
    const QString locale = languageLocale(s.languageCode());
    // The function builds row i from unpaidBills_ when the list asks for it, so the count given
    // here must match that vector. After each change to the vector the rows have to be shown
    // again.
    PagedList::showRows(unpaid_, int(unpaidBills_.size()), [this, locale](int i) {
        const S& s = S::of(this);
        const UnpaidBill& b = unpaidBills_[size_t(i)];
        KolvRow r;
        r.key = QStringLiteral("unpaidRow-%1").arg(b.sale.id);
        // A bill without a receipt number is shown under its id.
        r.title = fillText(s.billNumberTemplate(), "n", QString::number(b.sale.receiptNo.value_or(b.sale.id)));
        QString sub = formatDate(b.sale.createdAt, QStringLiteral("dd MMM yyyy"), locale);
        // Added only for a part-paid bill. With 2000 in total and 500 paid, the line names both
        // and the right side shows the 1500 still owed.
        if (b.paidCents > 0)
            sub += QStringLiteral(" · ") + fillText(fillText(s.paidOfTemplate(), "paid", Money(b.paidCents).format(currency_)),
                                                   "total", Money(b.sale.totalCents).format(currency_));
        r.lines << KolvLine::plain(sub);
        r.trailing = Money(b.owedCents).format(currency_);
        r.checked = ticks_.ticked(b.sale.id);
        return r;
    });
    // Called after the rows are in, as it measures them.
    showAtMost(unpaid_, 6);
    paymentBox_->show();
    refreshSelection();
}

void CustomerDetailScreen::showPast() {
    const S& s = S::of(this);
    if (pastBills_.empty()) {
        past_->showMessage(s.noBillsForCustomer());
        return;
    }
    const QString locale = languageLocale(s.languageCode());
    PagedList::showRows(past_, int(pastBills_.size()), [this, locale](int i) {
        const S& s = S::of(this);
        const Sale& b = pastBills_[size_t(i)];
        KolvRow r;
        r.key = QStringLiteral("pastRow-%1").arg(b.id);
        r.title = fillText(s.billNumberTemplate(), "n", QString::number(b.receiptNo.value_or(b.id)));
        r.lines << KolvLine::plain(formatDate(b.createdAt, QStringLiteral("dd MMM yyyy, h:mm a"), locale));
        r.trailing = Money(b.totalCents).format(currency_);
        return r;
    });
    showAtMost(past_, 8);
}

// The amount and the button both come from summary_, so they cover ticked bills beyond the loaded
// rows. It must be called whenever summary_, saving_ or the currency on show changes.
void CustomerDetailScreen::refreshSelection() {
    const S& s = S::of(this);
    const QString total = Money(summary_.tickedOwedCents).format(currency_);
    selectedTotal_->setText(total);
    guidance_->setText(fillText(s.leaveEmptyTemplate(), "total", total));
    take_->setEnabled(summary_.ticked > 0 && !saving_);
}

void CustomerDetailScreen::setSaving(bool on) {
    // Set before refreshSelection, which reads it to decide whether the button may be pressed.
    saving_ = on;
    take_->setBusy(on);
    refreshSelection();
}

void CustomerDetailScreen::takePayment() {
    // Enter in the amount field comes here too, past the disabled button, so the same conditions
    // are tested again.
    if (summary_.ticked < 1 || saving_ || !scope_) return;
    const std::optional<qint64> user = scope_->read(currentUserIdProvider);
    if (!user) return;
    const QString typed = amount_->text().trimmed();
    // Stays unset for an empty field, which the guidance line offers as the way to pay the whole
    // ticked total. It is passed on unset, not turned into zero.
    std::optional<qint64> cents;
    if (!typed.isEmpty()) {
        const std::optional<Money> m = Money::tryParse(typed);
        // A text that is no amount stops before anything is marked busy, and stays in the field.
        if (!m) {
            showSnackBar(this, S::of(this).typeAmountLike());
            return;
        }
        cents = m->cents();
    }
    // Before the request goes out, so a second Enter or click finds saving_ set.
    setSaving(true);
    QPointer<CustomerDetailScreen> self = this;
    whenDone(
        scope_->read(customerRepoProvider)->payTicked(cents, customerId_, method_, ticks_, *user, scope_->read(clockProvider)()),
        this,
        [self](qint64 paymentId) {
            if (!self) return;
            // The old ticks belonged to the bills just paid. They are reset before loadSummary,
            // which sends them and pins the new set from its answer.
            self->restartTicks();
            self->loadSummary();
            self->amount_->clear();
            PageStack* pages = PageStack::of(self);
            QWidget* receipt = RecordPages::paymentReceiptPage(paymentId);
            // Without a receipt page or a stack to put it on, nothing will be closed later to end
            // the busy state, so it ends here.
            if (!receipt || !pages) {
                if (receipt) receipt->deleteLater();
                self->setSaving(false);
                return;
            }
            // Busy until the receipt is closed, so no second payment starts meanwhile. "Back to
            // billing" takes this page away with the receipt; the guard then finds nothing.
            self->receipt_ = receipt;
            QObject::connect(pages, &PageStack::popped, self, [self](QWidget* page) {
                // The stack reports every page it removes; only this payment's receipt ends the
                // busy state.
                if (!self || page != self->receipt_) return;
                self->receipt_ = nullptr;
                self->setSaving(false);
            });
            // Last, once receipt_ and the handler are in place, so even a receipt closed at once
            // is noticed.
            pages->push(receipt);
        },
        [self](std::exception_ptr e) {
            if (!self) return;
            self->setSaving(false);
            // The ticks and the amount stay as they were.
            try {
                // Thrown again to tell its type. A RuleError is shown with its own text; anything
                // else gets the could-not-save wording.
                std::rethrow_exception(e);
            } catch (const RuleError&) {
                showSnackBar(self, failureText(self, e));
            } catch (...) {
                showSnackBar(self, couldNotSaveText(self, e));
            }
        });
}

} // namespace varnoke
