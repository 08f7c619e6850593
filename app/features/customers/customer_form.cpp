/*
 * Builds the modal form that adds or edits a customer and hands back the saved id through a
 * future. A press on save runs trySave, which checks the fields, normalizes the number and looks
 * up who else holds it, then goes to write directly or by way of the same-number warning. The
 * outcome travels in shared pointers, because the button handlers and the futures' callbacks run
 * after the building function has returned. Saving is switched on before the look-up and must be
 * switched off on each path that ends without a further step, or the button stays disabled.
 */
#include "features/customers/customer_form.h"

#include "application.h"
#include "data/db/database.h"
#include "data/db_errors.h"
#include "domain/phone.h"
#include "features/record_pages.h"
#include "features/settings/form_field.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/page_stack.h"
#include "widgets/phone_field.h"
#include "widgets/shared_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace varnoke {

namespace {

// Replaces every "{key}" in the template with the value; a template without that placeholder comes
// back unchanged, so callers may fill a key that some wordings leave out.
QString fill(QString tpl, const char* key, const QString& value) {
    return tpl.replace(QLatin1Char('{') + QLatin1String(key) + QLatin1Char('}'), value);
}

// Optional fields go to the database as no value instead of blank text: "   " gives nullopt, while
// " 12 A " gives "12 A".
std::optional<QString> blankAsNone(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Shows `page` over the open kit dialogs, which wait hidden beneath it until it goes.
void openOverDialogs(QWidget* context, QWidget* page) {
    // Takes ownership of `page`: without a page stack to push it on, it is deleted here, so the
    // caller must not touch it after the call.
    PageStack* pages = PageStack::of(context);
    if (!pages) {
        delete page;
        return;
    }
    // Holds just the dialogs hidden by this call, so one that was already hidden for another
    // reason is not brought up when the page goes. The weak pointers cover dialogs destroyed while
    // the page is up.
    QList<QPointer<KolvDialog>> hidden;
    for (KolvDialog* d : KolvDialog::openDialogs(context))
        if (d->isVisible()) {
            d->hide();
            hidden.append(d);
        }
    // The handler owns a copy of the list, since this function has long returned when the page is
    // destroyed. A dialog that finished in the meantime stays closed.
    QObject::connect(page, &QObject::destroyed, [hidden] {
        for (const QPointer<KolvDialog>& d : hidden)
            if (d && !d->isFinished()) d->show();
    });
    pages->push(page);
}

// The same-number warning: true to save anyway.
QFuture<bool> confirmDuplicate(QWidget* context, const QString& number, const std::vector<Customer>& others, bool editing) {
    // `others` must not be empty, as its first entry names the customer the open button leads to.
    // The future is true for a press on the save-anyway button and false when the warning is
    // otherwise closed.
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
    auto* cancel = new QPushButton(s.cancel());
    cancel->setObjectName(QStringLiteral("duplicateCancel"));
    setButtonKind(cancel, kolv::ButtonKind::text);
    dialog->actions()->addWidget(cancel);
    // The button to the other customer is offered when a customer page can be built. Pressing it
    // does not settle the question: the warning and the form are hidden under the page and return
    // afterwards, still waiting for an answer.
    if (RecordPages::hasCustomerPage()) {
        const QString name = fill(s.openNameTemplate(), "name", others.front().name);
        auto* open = new QPushButton;
        open->setObjectName(QStringLiteral("duplicateOpen"));
        // A long name is cut to 220 pixels with an ellipsis so that it cannot stretch the row of
        // actions; the tooltip keeps it whole.
        open->setText(open->fontMetrics().elidedText(name, Qt::ElideRight, 220));
        open->setToolTip(name);
        setButtonKind(open, kolv::ButtonKind::text);
        dialog->actions()->addWidget(open);
        QObject::connect(open, &QPushButton::clicked, dialog, [dialog, id = others.front().id] {
            if (QWidget* page = RecordPages::customerPage(id)) openOverDialogs(dialog, page);
        });
    }
    auto* anyway = new QPushButton(editing ? s.saveAnyway() : s.addAnyway());
    anyway->setObjectName(QStringLiteral("duplicateAnyway"));
    setButtonKind(anyway, kolv::ButtonKind::filled);
    dialog->actions()->addWidget(anyway);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    // The flag has to be set before accept(), because the answer is worked out from it once the
    // dialog closes.
    QObject::connect(anyway, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    QFuture<bool> future = dialogAnswer(dialog, [answer](bool accepted) -> bool { return accepted && *answer; });
    dialog->open();
    return future;
}

} // namespace

// Names the first customer and counts the rest: one entry gives the bare name, two give the
// one-other wording, and four give the plural wording with n = 3. An empty list gives empty text.
QString otherCustomersText(const QWidget* context, const std::vector<Customer>& others) {
    if (others.empty()) return {};
    const S& s = S::of(context);
    const QString first = others.front().name;
    const int more = int(others.size()) - 1;
    if (more == 0) return first;
    return fill(fill(more == 1 ? s.andOneOtherTemplate() : s.andOthersTemplate(), "name", first), "n", QString::number(more));
}

QFuture<std::optional<qint64>> showCustomerForm(QWidget* context, const std::optional<Customer>& existing) {
    const S& s = S::of(context);
    ProviderScope* scope = ProviderScope::of(context);
    // Stays empty unless a save succeeds, so a cancelled form yields no id.
    auto result = std::make_shared<std::optional<qint64>>();
    const bool editing = existing.has_value();

    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("customerForm"));
    dialog->setTitle(editing ? s.editCustomer() : s.addCustomer());
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget;
    form->setFixedWidth(400);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* name = new FormField(QStringLiteral("customerName"), form);
    name->setLabel(s.nameRequired());
    // The stored limit of a customer's name.
    name->edit()->setMaxLength(150);
    column->addWidget(name);
    auto* mobile = new PhoneField(QStringLiteral("customerMobile"), form);
    mobile->setLabel(s.mobile(), true);
    // The country comes from the stored number when editing, if it can be told from it; otherwise
    // from the settings, if they have already been read; otherwise it stays LK. The form does not
    // wait for settings still loading.
    QString country = QStringLiteral("LK");
    if (existing && Phones::countryOf(existing->mobile)) country = *Phones::countryOf(existing->mobile);
    else if (scope)
        if (const auto row = scope->read(settingsStreamProvider); row.hasValue()) country = row.value().country;
    mobile->setCountry(country);
    column->addWidget(mobile);
    auto* address = new FormField(QStringLiteral("customerAddress"), form);
    address->setLabel(s.addressOptional());
    column->addWidget(address);
    auto* nic = new FormField(QStringLiteral("customerNic"), form);
    nic->setLabel(s.nicOptional());
    column->addWidget(nic);
    auto* failure = new QLabel(form);
    failure->setObjectName(QStringLiteral("customerFormError"));
    failure->setWordWrap(true);
    failure->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::error.name()));
    failure->hide();
    column->addWidget(failure);
    scroll->setWidget(form);
    scroll->setMinimumWidth(404);
    // The form asks for its own height plus 8, up to 420, and scrolls beyond that: a hint of 300
    // gives 308, a hint of 500 gives 420. The failure label is hidden by now and so is not
    // counted.
    scroll->setMinimumHeight(std::min(420, form->sizeHint().height() + 8));
    dialog->body()->addWidget(scroll);
    if (existing) {
        name->edit()->setText(existing->name);
        mobile->setText(Phones::editableText(existing->mobile));
        address->edit()->setText(existing->address.value_or(QString()));
        nic->edit()->setText(existing->nicNumber.value_or(QString()));
    }

    auto* cancel = new QPushButton(s.cancel());
    cancel->setObjectName(QStringLiteral("customerCancel"));
    setButtonKind(cancel, kolv::ButtonKind::text);
    auto* save = new QPushButton(s.save());
    save->setObjectName(QStringLiteral("customerSave"));
    setButtonKind(save, kolv::ButtonKind::filled);
    // Keeps the button from shrinking below 96 when its text is blanked and the spinner takes its
    // place.
    save->setMinimumWidth(96);
    auto* saveLayout = new QVBoxLayout(save);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new Spinner(18, save);
    spinner->hide();
    saveLayout->addWidget(spinner, 0, Qt::AlignCenter);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(save);

    // Shared because setSaving is copied into several callbacks, and all copies must see the same
    // flag.
    auto saving = std::make_shared<bool>(false);
    auto setSaving = [save, spinner, saving, dialog](bool on) {
        *saving = on;
        save->setEnabled(!on);
        save->setText(on ? QString() : S::of(dialog).save());
        spinner->setVisible(on);
    };
    // Expects saving to be on and `scope` to be set, both seen to by trySave. The number is the
    // one that was checked, passed in and not read again, while the other fields are read at this
    // moment.
    auto write = [dialog, scope, existing, name, mobile, address, nic, failure, result, setSaving](const QString& number) {
        CustomersCompanion c;
        c.name = name->text().trimmed();
        c.mobile = number;
        c.address = blankAsNone(address->text());
        c.nicNumber = blankAsNone(nic->text());
        auto repo = scope->read(customerRepoProvider);
        QFuture<qint64> done;
        // An update reports no id of its own, so a promise supplies the existing one. Adding and
        // editing then share the same success and failure handling below.
        if (existing) {
            auto p = std::make_shared<QPromise<qint64>>();
            p->start();
            done = p->future();
            whenDone(
                repo->update(existing->id, c), dialog,
                [p, id = existing->id] {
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
            done, dialog,
            [dialog, result, setSaving](qint64 id) {
                // The id is stored before accept(), since closing the dialog is what delivers the
                // result.
                setSaving(false);
                *result = id;
                dialog->accept();
            },
            [dialog, failure, setSaving](std::exception_ptr e) {
                // The dialog stays open with what was typed, so the user can press save again.
                reportUnhandled("saving a customer", e);
                setSaving(false);
                failure->setText(failureText(dialog, e));
                failure->show();
            });
    };
    auto trySave = [dialog, scope, existing, editing, name, mobile, failure, saving, setSaving, write] {
        if (*saving || !scope) return;
        const S& s = S::of(dialog);
        failure->hide();
        // Both fields are checked before returning, so an empty name does not keep the mobile
        // number from being checked in the same press.
        const bool nameOk = !name->text().trimmed().isEmpty();
        name->setError(nameOk ? std::nullopt : std::optional<QString>(s.required()));
        const bool mobileOk = !mobile->validate().has_value();
        if (!nameOk || !mobileOk) return;
        const auto number = Phones::normalize(mobile->text(), mobile->country());
        if (!number) return;
        // Saving from the look-up on: a second press cannot add the customer twice.
        setSaving(true);
        // An unchanged number skips the look-up, so correcting just the address of a customer who
        // shares a number does not raise the warning again.
        if (editing && existing->mobile == *number) return write(*number);
        whenDone(
            scope->read(customerRepoProvider)->findAllByMobile(*number), dialog,
            [dialog, existing, editing, number, setSaving, write](const std::vector<Customer>& found) {
                // The customer being edited does not count as a duplicate: if the look-up finds
                // ids 7 and 9 while 7 is edited, only 9 is left to warn about.
                std::vector<Customer> others;
                for (const Customer& c : found)
                    if (!existing || c.id != existing->id) others.push_back(c);
                if (others.empty()) return write(*number);
                // Saving stays on while the warning is open, and declining it makes the form
                // usable again with nothing written.
                whenDone(
                    confirmDuplicate(dialog, *number, others, editing), dialog,
                    [number, setSaving, write](bool anyway) {
                        if (anyway) write(*number);
                        else setSaving(false);
                    },
                    [setSaving](std::exception_ptr) { setSaving(false); });
            },
            [dialog, failure, setSaving](std::exception_ptr e) {
                // A failed look-up stops the save, as it is then unknown whether the number is
                // taken.
                reportUnhandled("checking a customer's number", e);
                setSaving(false);
                failure->setText(failureText(dialog, e));
                failure->show();
            });
    };
    QObject::connect(save, &QPushButton::clicked, dialog, trySave);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    auto future = dialogAnswer(dialog, result);
    dialog->open();
    name->edit()->setFocus();
    return future;
}

} // namespace varnoke
