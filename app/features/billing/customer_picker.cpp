/*
 * Opens a sheet with a search field over a live list of customers and returns a future for the one
 * picked. Each new search text starts a watch on the customer repository; its answers fill the
 * list and are kept beside it, so that a clicked row can be turned back into a customer. A
 * customer newly entered through the form becomes the answer without being searched for by hand.
 * Either way the choice is written to the shared answer before the sheet is accepted, and the
 * sheet's end cancels the subscriptions.
 */
#include "features/billing/customer_picker.h"

#include "data/db/database.h"
#include "domain/phone.h"
#include "features/customer_form.h"
#include "kolv_ui/kolv_keys.h"
#include "kolv_ui/kolv_sheet.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/shared_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <memory>

namespace varnoke {

QFuture<std::optional<Customer>> pickCustomer(QWidget* context) {
    const S& s = S::of(context);
    ProviderScope* scope = ProviderScope::of(context);
    // These are shared because the function returns while the sheet is still open and the
    // callbacks go on using them. `chosen` stays empty until a customer is picked.
    auto chosen = std::make_shared<std::optional<Customer>>();
    auto shown = std::make_shared<std::vector<Customer>>();
    auto sub = std::make_shared<Subscription>();

    auto* sheet = new KolvSheet(context);
    sheet->setObjectName(QStringLiteral("customerPicker"));
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(s.chooseACustomer());
    setTextStyle(title, kolv::TextStyle::titleLarge);
    top->addWidget(title, 1);
    auto* add = new QPushButton(kolvIcon(KolvIcon::add, kolv::gold, 18), s.newCustomer());
    add->setObjectName(QStringLiteral("newCustomerButton"));
    setButtonKind(add, kolv::ButtonKind::text);
    top->addWidget(add);
    sheet->body()->addLayout(top);
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("customerSearch"));
    search->setPlaceholderText(s.searchByNameOrMobile());
    search->addAction(kolvIcon(KolvIcon::search, kolv::quiet, 18), QLineEdit::LeadingPosition);
    sheet->body()->addWidget(search);
    auto* area = new QWidget;
    auto* stack = new QStackedLayout(area);
    auto* spinnerPage = new QWidget(area);
    auto* sp = new QVBoxLayout(spinnerPage);
    sp->addWidget(new Spinner(32, spinnerPage), 0, Qt::AlignCenter);
    stack->addWidget(spinnerPage);
    auto* none = new QLabel(s.noCustomersFound(), area);
    none->setObjectName(QStringLiteral("noCustomersFound"));
    none->setAlignment(Qt::AlignCenter);
    none->setWordWrap(true);
    stack->addWidget(none);
    auto* list = new QListWidget(area);
    list->setObjectName(QStringLiteral("customerList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"
                                       " QListWidget::item { padding: 8px 6px; border-bottom: 1px solid %1; }"
                                       " QListWidget::item:hover { background: %2; }")
                            .arg(kolv::rule.name(), kolv::panelHover.name()) +
                        kolvListHighlight());
    stack->addWidget(list);
    sheet->body()->addWidget(area, 1);

    auto follow = [scope, stack, spinnerPage, none, list, shown, sub, sheet](const QString& text) {
        if (!scope) return;
        // The spinner covers the rows of the previous text until the first answer for this one.
        stack->setCurrentWidget(spinnerPage);
        *sub = scope->read(customerRepoProvider)
                   ->watchCustomers(text)
                   .listen(
                       [stack, none, list, shown, sheet](const std::vector<CustomerWithOwed>& rows) {
                           // An answer may still arrive between the sheet's end and its deletion;
                           // it is ignored.
                           if (sheet->isFinished()) return;
                           // Both are cleared and filled in the same order, so row n of the list
                           // is entry n of `shown`; choose relies on that.
                           shown->clear();
                           list->clear();
                           for (const CustomerWithOwed& r : rows) {
                               shown->push_back(r.customer);
                               list->addItem(r.customer.name + QStringLiteral("\n") + Phones::display(r.customer.mobile));
                           }
                           // The cast gives the two branches a common type, as QLabel* and
                           // QListWidget* do not convert to each other.
                           stack->setCurrentWidget(rows.empty() ? static_cast<QWidget*>(none) : list);
                       },
                       [stack, none](std::exception_ptr) { stack->setCurrentWidget(none); });
    };
    QObject::connect(search, &QLineEdit::textChanged, sheet, follow);
    auto choose = [list, shown, chosen, sheet](QListWidgetItem* item) {
        const int row = list->row(item);
        if (row < 0 || row >= int(shown->size())) return;
        *chosen = (*shown)[size_t(row)];
        sheet->accept();
    };
    QObject::connect(list, &QListWidget::itemClicked, sheet, choose);
    // Activation covers the Enter key. Where the platform also activates on a single click, both
    // signals name the same row.
    QObject::connect(list, &QListWidget::itemActivated, sheet, choose);
    kolvSearchList(search, list);
    QObject::connect(add, &QPushButton::clicked, sheet, [sheet, scope, chosen] {
        whenDone(
            showCustomerForm(sheet), sheet,
            [sheet, scope, chosen](const std::optional<qint64>& id) {
                // Without an id there is nothing to pick, and the picker stays open for another
                // choice.
                if (!id || !scope || sheet->isFinished()) return;
                // The new customer as the first unfiltered list gives it; the subscription ends
                // with the sheet.
                auto answered = std::make_shared<bool>(false);
                // The listener holds the sheet weakly, as an answer could come after the sheet is
                // deleted.
                QPointer<KolvSheet> guard = sheet;
                auto keep = std::make_shared<Subscription>();
                *keep = scope->read(customerRepoProvider)->watchCustomers(QString()).listen(
                    [guard, chosen, answered, id](const std::vector<CustomerWithOwed>& rows) {
                        if (*answered || !guard || guard->isFinished()) return;
                        *answered = true;
                        // These rows are unfiltered, so the new customer is found even when the
                        // text still in the search field does not match the name.
                        for (const CustomerWithOwed& r : rows)
                            if (r.customer.id == *id) {
                                *chosen = r.customer;
                                // Queued so that the sheet closes after this listener has
                                // returned, since closing cancels the very subscription that is
                                // calling it. The sheet may be gone by then, hence the second
                                // check.
                                QMetaObject::invokeMethod(guard, [guard] {
                                    if (guard) guard->accept();
                                }, Qt::QueuedConnection);
                                return;
                            }
                    },
                    [](std::exception_ptr) {});
                // This connection also holds the shared pointer, which keeps the subscription
                // alive after the lambda returns.
                QObject::connect(sheet, &KolvDialog::finished, sheet, [keep](bool) { keep->cancel(); });
            },
            [](std::exception_ptr) {});
    });
    QObject::connect(sheet, &KolvDialog::finished, sheet, [sub](bool) { sub->cancel(); });
    // Made before the sheet opens, so it is in place for whatever ends the sheet.
    auto future = dialogAnswer(sheet, chosen);
    // The field starts out empty and sends no textChanged for that, so the first list is asked for
    // here.
    follow(QString());
    sheet->open();
    search->setFocus();
    return future;
}

} // namespace varnoke
