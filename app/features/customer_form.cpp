/*
 * Shows the dialog that adds or changes a customer, and saves what was typed. showCustomerForm
 * builds one CustomerForm, shared by the button handlers and by every later step. Save runs
 * trySave, which checks the fields, looks the mobile up among the other customers, asks through
 * confirmDuplicate if it is taken, and then calls write. setSaving marks the form busy from the
 * look-up on, and each path that ends with the form still open must clear it. The saved id travels
 * through the shared result to the caller's future.
 */
#include "features/customer_form.h"

#include "application.h"
#include "data/db/database.h"
#include "data/db_errors.h"
#include "domain/phone.h"
#include "features/record_pages.h"
#include "domain/typed_text.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/busy_button.h"
#include "widgets/error_line.h"
#include "widgets/form_field.h"
#include "widgets/page_stack.h"
#include "widgets/phone_field.h"
#include "widgets/shared_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace varnoke {

namespace {

// The key is given without its braces: "name" replaces every {name}. The template arrives as a
// copy, so the caller's text is unchanged.
QString fill(QString tpl, const char* key, const QString& value) {
    return tpl.replace(QLatin1Char('{') + QLatin1String(key) + QLatin1Char('}'), value);
}

// Spaces alone count as blank, so an optional field is stored as no value rather than as an empty
// text.
std::optional<QString> blankAsNone(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Shows `page` over the open kit dialogs, which wait hidden beneath it until it goes.
void openOverDialogs(QWidget* context, QWidget* page) {
    PageStack* pages = PageStack::of(context);
    // The page belongs to this function until it is pushed, so without a page stack it is deleted
    // here.
    if (!pages) {
        delete page;
        return;
    }
    QList<QPointer<KolvDialog>> hidden;
    // Only dialogs visible now are noted, so one that was already hidden does not appear when the
    // page goes.
    for (KolvDialog* d : KolvDialog::openDialogs(context))
        if (d->isVisible()) {
            d->hide();
            hidden.append(d);
        }
    // Connected before the push, so the dialogs come back however the page ends. One that was
    // deleted or finished meanwhile is left alone.
    QObject::connect(page, &QObject::destroyed, [hidden] {
        for (const QPointer<KolvDialog>& d : hidden)
            if (d && !d->isFinished()) d->show();
    });
    pages->push(page);
}

// The same-number warning: true to save anyway.
QFuture<bool> confirmDuplicate(QWidget* context, const QString& number, const std::vector<Customer>& others, bool editing) {
    // `others` must not be empty, as its first customer is named on the open button. The answer
    // starts as false and only the save-anyway button sets it, so cancelling or closing the dialog
    // any other way means no.
    const S& s = S::of(context);
    auto answer = std::make_shared<bool>(false);
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("duplicateMobile"));
    dialog->setTitle(s.numberUsedTitle());
    auto* text = new QLabel(fill(fill(s.alreadyBelongsTemplate(), "number", Phones::display(number)), "names",
                                 otherCustomersText(context, others)) +
                            QStringLiteral("\n\n") + (editing ? s.saveSameNumberQuestion() : s.addSameNumberQuestion()));
    text->setObjectName(QStringLiteral("duplicateMobileText"));
    text->setWordWrap(true);
    dialog->body()->addWidget(text);
    auto* cancel = dialogButton(QStringLiteral("duplicateCancel"), s.cancel(), kolv::ButtonKind::text);
    dialog->actions()->addWidget(cancel);
    // Offered only where a customer page can be made. Opening it does not answer the question:
    // this dialog is hidden with the form and returns when the page is closed.
    if (RecordPages::hasCustomerPage()) {
        const QString name = fill(s.openNameTemplate(), "name", isolated(others.front().name));
        auto* open = new QPushButton;
        open->setObjectName(QStringLiteral("duplicateOpen"));
        setDataText(open, name, 220);
        setButtonKind(open, kolv::ButtonKind::text);
        dialog->actions()->addWidget(open);
        QObject::connect(open, &QPushButton::clicked, dialog, [dialog, id = others.front().id] {
            if (QWidget* page = RecordPages::customerPage(id)) openOverDialogs(dialog, page);
        });
    }
    auto* anyway = dialogButton(QStringLiteral("duplicateAnyway"), editing ? s.saveAnyway() : s.addAnyway(),
                                kolv::ButtonKind::filled);
    dialog->actions()->addWidget(anyway);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    QObject::connect(anyway, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    // Taken before the dialog opens, so no answer can come before something waits for it.
    QFuture<bool> future = dialogAnswer(dialog, [answer](bool accepted) -> bool { return accepted && *answer; });
    dialog->open();
    return future;
}

} // namespace

// The first customer is named and the rest counted: three customers give the first name and "2",
// and exactly two use the singular template.
QString otherCustomersText(const QWidget* context, const std::vector<Customer>& others) {
    if (others.empty()) return {};
    const S& s = S::of(context);
    const QString first = others.front().name;
    const int more = int(others.size()) - 1;
    if (more == 0) return first;
    return fill(fill(more == 1 ? s.andOneOtherTemplate() : s.andOthersTemplate(), "name", first), "n", QString::number(more));
}

namespace {

// The form's controls and where its saving stands, shared by the steps of a save.
struct CustomerForm {
    // The widgets belong to the dialog through their Qt parents; these are plain pointers and must
    // not be used once it is gone. A null scope means no repository can be reached, and trySave
    // then does nothing.
    KolvDialog* dialog = nullptr;
    ProviderScope* scope = nullptr;
    std::optional<Customer> existing;
    FormField* name = nullptr;
    PhoneField* mobile = nullptr;
    FormField* address = nullptr;
    FormField* nic = nullptr;
    QLabel* failure = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* save = nullptr;
    Spinner* spinner = nullptr;
    // Held apart from the form so that the future can read it without the form. It stays unset
    // until a save succeeds.
    std::shared_ptr<std::optional<qint64>> result = std::make_shared<std::optional<qint64>>();
    bool saving = false;
};
using FormPtr = std::shared_ptr<CustomerForm>;

// Name, mobile (read for the customer's or the shop's country), address and NIC number, filled
// from the customer being changed, in a scrolling column.
void buildFields(CustomerForm& f, const S& s) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget;
    form->setFixedWidth(400);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    f.name = new FormField(QStringLiteral("customerName"), form);
    f.name->setLabel(s.nameRequired());
    // The stored limit of a customer's name.
    f.name->edit()->setMaxLength(150);
    column->addWidget(f.name);
    f.mobile = new PhoneField(QStringLiteral("customerMobile"), form);
    f.mobile->setLabel(s.mobile(), true);
    // The country of the customer's own number comes first, then the shop's once its settings have
    // loaded, and LK when neither is known. trySave reads the number for the country the field
    // shows.
    QString country = QStringLiteral("LK");
    if (f.existing && Phones::countryOf(f.existing->mobile)) country = *Phones::countryOf(f.existing->mobile);
    else if (f.scope)
        if (const auto row = f.scope->read(settingsStreamProvider); row.hasValue()) country = row.value().country;
    f.mobile->setCountry(country);
    column->addWidget(f.mobile);
    f.address = new FormField(QStringLiteral("customerAddress"), form);
    f.address->setLabel(s.addressOptional());
    column->addWidget(f.address);
    f.nic = new FormField(QStringLiteral("customerNic"), form);
    f.nic->setLabel(s.nicOptional());
    column->addWidget(f.nic);
    f.failure = errorLine(QStringLiteral("customerFormError"), 0, form);
    column->addWidget(f.failure);
    scroll->setWidget(form);
    // Room for the scroll bar too, which shows once a failure line makes the column taller.
    scroll->setMinimumWidth(form->width() + scroll->verticalScrollBar()->sizeHint().width() + 4);
    // Measured once all the fields are in the column. A column of 380 asks for 388; one of 500
    // stops at 420 and scrolls.
    scroll->setMinimumHeight(std::min(420, form->sizeHint().height() + 8));
    f.dialog->body()->addWidget(scroll);
    // Runs only for a change; a new customer starts with empty fields.
    if (f.existing) {
        f.name->edit()->setText(f.existing->name);
        f.mobile->setText(Phones::editableText(f.existing->mobile));
        f.address->edit()->setText(f.existing->address.value_or(QString()));
        f.nic->edit()->setText(f.existing->nicNumber.value_or(QString()));
    }
}

// Cancel, and Save with the spinner it shows while saving.
void buildActions(CustomerForm& f, const S& s) {
    f.cancel = dialogButton(QStringLiteral("customerCancel"), s.cancel(), kolv::ButtonKind::text);
    f.save = dialogButton(QStringLiteral("customerSave"), s.save(), kolv::ButtonKind::filled);
    // Holds the button's width when setSaving takes its text away to make room for the spinner.
    f.save->setMinimumWidth(96);
    auto* saveLayout = new QVBoxLayout(f.save);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    f.spinner = new Spinner(18, f.save);
    f.spinner->hide();
    saveLayout->addWidget(f.spinner, 0, Qt::AlignCenter);
    f.dialog->actions()->addWidget(f.cancel);
    f.dialog->actions()->addWidget(f.save);
}

// The flag and the button change together: the flag stops trySave, the disabled button stops the
// click. Cancel stays usable during a save.
void setSaving(const FormPtr& f, bool on) {
    f->saving = on;
    f->save->setEnabled(!on);
    f->save->setText(on ? QString() : S::of(f->dialog).save());
    f->spinner->setVisible(on);
}

// Ends a failed step with the dialog still open and the fields as typed, so the user can press
// Save again.
void showFailure(const FormPtr& f, const char* where, std::exception_ptr e) {
    reportUnhandled(where, e);
    setSaving(f, false);
    showErrorLine(f->failure, failureText(f->dialog, e));
}

// Adds or changes the customer with the mobile `number`; the form closes with the id.
void write(const FormPtr& f, const QString& number) {
    // Reads the fields when called, after any duplicate question, while the number is the
    // normalized one trySave checked.
    CustomersCompanion c;
    c.name = f->name->text().trimmed();
    c.mobile = number;
    c.address = blankAsNone(f->address->text());
    c.nicNumber = blankAsNone(f->nic->text());
    auto repo = f->scope->read(customerRepoProvider);
    QFuture<qint64> done;
    if (f->existing) {
        // update() finishes without a value while create() yields the new id. This promise passes
        // the known id on after an update, or its failure, so both cases share the ending below.
        auto p = std::make_shared<QPromise<qint64>>();
        p->start();
        done = p->future();
        whenDone(
            repo->update(f->existing->id, c), f->dialog,
            [p, id = f->existing->id] {
                p->addResult(id);
                p->finish();
            },
            [p](std::exception_ptr e) {
                p->setException(e);
                p->finish();
            });
    } else {
        done = repo->create(c);
    }
    whenDone(
        done, f->dialog,
        [f](qint64 id) {
            setSaving(f, false);
            *f->result = id;
            // The id is stored before the dialog closes, because the future given to the caller
            // draws its answer from that shared value.
            f->dialog->accept();
        },
        [f](std::exception_ptr e) { showFailure(f, "saving a customer", e); });
}

// Checks the fields, then the mobile against the other customers', then writes.
void trySave(const FormPtr& f) {
    // The flag is tested as well as the button, so a save under way cannot be started again by any
    // route.
    if (f->saving || !f->scope) return;
    const S& s = S::of(f->dialog);
    f->failure->hide();
    const bool nameOk = !f->name->text().trimmed().isEmpty();
    f->name->setError(nameOk ? std::nullopt : std::optional<QString>(s.required()));
    // Both fields are checked before leaving, so a missing name and a wrong mobile are shown
    // together.
    const bool mobileOk = !f->mobile->validate().has_value();
    if (!nameOk || !mobileOk) return;
    const auto number = Phones::normalize(f->mobile->text(), f->mobile->country());
    if (!number) return;
    // Saving from the look-up on: a second press cannot add the customer twice.
    setSaving(f, true);
    const bool editing = f->existing.has_value();
    // An unchanged mobile skips the look-up, so a customer who already shares a number can have
    // the address changed without the warning.
    if (editing && f->existing->mobile == *number) return write(f, *number);
    whenDone(
        f->scope->read(customerRepoProvider)->findAllByMobile(*number), f->dialog,
        [f, editing, number](const std::vector<Customer>& found) {
            std::vector<Customer> others;
            // The customer being changed is left out of the matches, since its own record is no
            // duplicate.
            for (const Customer& c : found)
                if (!f->existing || c.id != f->existing->id) others.push_back(c);
            if (others.empty()) return write(f, *number);
            whenDone(
                confirmDuplicate(f->dialog, *number, others, editing), f->dialog,
                [f, number](bool anyway) {
                    // Declining returns to the form with everything as typed, so the number can be
                    // corrected.
                    if (anyway) write(f, *number);
                    else setSaving(f, false);
                },
                [f](std::exception_ptr) { setSaving(f, false); });
        },
        [f](std::exception_ptr e) { showFailure(f, "checking a customer's number", e); });
}

} // namespace

QFuture<std::optional<qint64>> showCustomerForm(QWidget* context, const std::optional<Customer>& existing) {
    const S& s = S::of(context);
    auto f = std::make_shared<CustomerForm>();
    f->scope = ProviderScope::of(context);
    f->existing = existing;
    f->dialog = new KolvDialog(context);
    f->dialog->setObjectName(QStringLiteral("customerForm"));
    f->dialog->setTitle(existing ? s.editCustomer() : s.addCustomer());
    // Needs the scope, the existing customer and the dialog set above: the fields are filled from
    // them and placed in the dialog.
    buildFields(*f, s);
    buildActions(*f, s);
    // The handler's copy of the pointer keeps the form alive for as long as the button is
    // connected.
    QObject::connect(f->save, &QPushButton::clicked, f->dialog, [f] { trySave(f); });
    QObject::connect(f->cancel, &QPushButton::clicked, f->dialog, &KolvDialog::reject);
    auto future = dialogAnswer(f->dialog, f->result);
    f->dialog->open();
    f->name->edit()->setFocus();
    return future;
}

} // namespace varnoke
