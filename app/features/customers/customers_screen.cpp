/*
 * Shows the customers as a searchable list and opens a customer's page on a tap or the customer
 * form from the button. The constructor builds the widgets and connects them; each change of the
 * search text calls restart, which follows the repository's matching customers. Their rows arrive
 * in showRows, which keeps them in rows_ and hands the list a function that builds each row by
 * index. Taps look up the customer in that same rows_, so list and vector must stay in step.
 */
#include "features/customers/customers_screen.h"

#include "domain/money.h"
#include "domain/phone.h"
#include "features/customer_form.h"
#include "features/customers/customer_detail_screen.h"
#include "kolv_ui/kolv_fab.h"
#include "kolv_ui/kolv_list.h"
#include "l10n/strings.h"
#include "l10n/texts_lists.h"
#include "providers/providers.h"
#include "widgets/page_bar.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace varnoke {

namespace {

constexpr int kFabRoom = 96;

} // namespace

void openCustomerForm(QWidget* context, std::optional<Customer> existing) {
    // The list and the page follow the customers table, so the form's answer needs no handling here.
    showCustomerForm(context, existing);
}

CustomersScreen::CustomersScreen(QWidget* parent) : RecordListScreen(parent) {
    setObjectName(QStringLiteral("customersScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* bar = new PageBar(QString(), this);
    column->addWidget(bar);
    search_ = listSearchField(QStringLiteral("customerSearch"), QString(), this);
    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(16, 0, 16, 0);
    controls->addWidget(search_);
    column->addLayout(controls);
    area_ = new ListArea(QStringLiteral("customerList"), this);
    column->addWidget(area_, 1);
    fab_ = new KolvExtendedFab(QString(), QString(), this);
    // The widgets above are built with empty strings because their texts are set here, in one
    // place. The help tip goes in at index 1, just below the page bar.
    texts_.add([this, bar, column](const S& s) {
        bar->setTitle(s.customersTitle());
        placeHelpTip(column, 1, tip_, s.customersHelp(), this);
        search_->setPlaceholderText(s.customerSearchHint());
        fab_->setTexts(s.addCustomerFab(), s.addACustomer());
    });
    fab_->setObjectName(QStringLiteral("addCustomerButton"));
    connect(fab_, &QPushButton::clicked, this, [this] { openCustomerForm(this); });
    connect(search_, &QLineEdit::textChanged, this, [this] { restart(); });
    connect(area_->list()->rowDelegate(), &KolvRowDelegate::tapped, this, [this](int row) {
        // The list reports a bare index, so it is checked against the rows held now before it is
        // used.
        if (row < 0 || row >= int(rows_.size())) return;
        if (PageStack* pages = PageStack::of(this)) pages->push(new CustomerDetailScreen(rows_[size_t(row)].customer.id));
    });
}

void CustomersScreen::showEvent(QShowEvent* e) {
    RecordListScreen::showEvent(e);
    // The button lies in no layout and floats over the page, so it is raised above its siblings at
    // each show.
    fab_->raise();
}

void CustomersScreen::restart() {
    if (!scope_) return;
    follow(scope_->read(customerRepoProvider)->watchCustomers(search_->text()),
           [this](const std::vector<CustomerWithOwed>& rows) { showRows(rows); }, &S::couldNotLoadCustomersTemplate);
}

void CustomersScreen::showRows(const std::vector<CustomerWithOwed>& rows) {
    const S& s = S::of(this);
    // The copy comes first because the row builder below reads rows_, not the argument, whenever
    // it is called.
    rows_ = rows;
    if (rows_.empty()) {
        // Spaces alone do not count as a search, so they give the text for an empty shop rather
        // than for no match.
        area_->showMessage(search_->text().trimmed().isEmpty() ? s.noCustomersYet() : s.nothingFound());
        return;
    }
    area_->list()->rows()->setRows(
        int(rows_.size()),
        [this](int i) {
            const S& s = S::of(this);
            const CustomerWithOwed& c = rows_[size_t(i)];
            KolvRow r;
            r.key = QStringLiteral("customerRow-%1").arg(c.customer.id);
            r.title = c.customer.name;
            r.lines << KolvLine::plain(Phones::display(c.customer.mobile));
            // One cent owed is enough for the chip; zero or a negative balance shows none.
            if (c.owedCents >= 1)
                r.chip = KolvChipLook{fillText(s.owesTemplate(), "amount", Money(c.owedCents).format(currency_)),
                                      kolvChip::errorBack(), kolvChip::errorText()};
            return r;
        },
        kFabRoom);
    area_->showList();
}

} // namespace varnoke
