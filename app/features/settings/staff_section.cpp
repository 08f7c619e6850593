/*
 * Shows the active users as rows and lets the person at the screen add one, change a PIN or remove
 * one, each through its own dialog. The data flows one way: staffProvider delivers the list, the
 * constructor's listener stores it in users_, and rebuild() makes every row anew from it. The
 * three actions write through the user repository and never edit users_ or the rows themselves, so
 * what they changed shows up when the provider emits again. Their callbacks arrive later, when the
 * section or the dialog may be gone, which is why they hold QPointers.
 */
#include "features/settings/staff_section.h"

#include "data/db_errors.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "widgets/busy_button.h"
#include "widgets/error_line.h"
#include "widgets/form_field.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnoke {

namespace {

// The active users by id, for as long as somebody watches them.
const StreamProvider<std::vector<User>> staffProvider(
    "staffProvider", [](Ref& ref) { return streamOf(ref.watch(userRepoProvider)->watchActive()); }, true);

} // namespace

StaffSection::StaffSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("staffSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("staffTitle"));
    setTextStyle(title_, kolv::TextStyle::titleLarge);
    column->addWidget(title_);
    help_ = new QLabel(this);
    help_->setObjectName(QStringLiteral("staffHelp"));
    help_->setWordWrap(true);
    setTextStyle(help_, kolv::TextStyle::bodySmall);
    column->addWidget(help_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    column->addLayout(rows_);
    add_ = new QPushButton(kolvIcon(KolvIcon::personAdd, kolv::gold, 18), QString(), this);
    add_->setObjectName(QStringLiteral("staffAdd"));
    setButtonKind(add_, kolv::ButtonKind::outlined);
    connect(add_, &QPushButton::clicked, this, [this] { add(); });
    column->addWidget(add_, 0, Qt::AlignLeft);

    scope_ = ProviderScope::of(parent);
    if (scope_) {
        subs_.push_back(scope_->listenNow(staffProvider, [this](const AsyncValue<std::vector<User>>& list) {
            // A list that is still loading or has failed counts as empty, so no stale rows stay on
            // the screen.
            users_ = list.hasValue() ? list.value() : std::vector<User>();
            rebuild();
        }));
        // The "you" name and the missing Remove button depend on who is logged in, so a change of
        // user redraws the rows even when the list is the same.
        subs_.push_back(scope_->listen(currentUserIdProvider, [this](const std::optional<qint64>&) { rebuild(); }));
    }
    // Needed without a scope too: the labels and the Add button were created without text and get
    // it in rebuild().
    rebuild();
}

// Also serves as the language refresh: it sets the fixed texts again and then replaces all rows,
// since a row takes its strings only when it is created.
void StaffSection::rebuild() {
    const S& s = S::of(this);
    title_->setText(s.staffTitle());
    help_->setText(s.staffHelp());
    add_->setText(s.addAPerson());
    // takeAt() hands over the layout item but not the widget in it, so both have to be freed.
    // deleteLater() keeps the old row alive until control is back in the event loop, in case one
    // of its own signals led here.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // With nobody logged in this is empty, and an empty optional equals no id: no row is marked as
    // "you" and each one gets a Remove button.
    const std::optional<qint64> me = scope_ ? scope_->read(currentUserIdProvider) : std::nullopt;
    for (const User& user : users_) {
        const QString id = QString::number(user.id);
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("staffRow_") + id);
        // Without this attribute a plain QWidget does not paint the border its style sheet asks
        // for. The selector with the row's own name keeps that border off the labels and buttons
        // inside.
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("#staffRow_%1 { border-bottom: 1px solid %2; }").arg(id, kolv::rule.name()));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        auto* name = new QLabel(me == user.id ? s.nameYou(user.name) : user.name, row);
        name->setObjectName(QStringLiteral("staffName_") + id);
        setTextStyle(name, kolv::TextStyle::bodyLarge);
        names->addWidget(name);
        auto* role = new QLabel(UserRepo::isOwnerLike(user.role) ? s.roleOwner() : s.roleCashier(), row);
        role->setObjectName(QStringLiteral("staffRole_") + id);
        setTextStyle(role, kolv::TextStyle::bodySmall);
        names->addWidget(role);
        line->addLayout(names, 1);
        auto* pin = new QPushButton(s.changePin(), row);
        pin->setObjectName(QStringLiteral("staffChangePin_") + id);
        setButtonKind(pin, kolv::ButtonKind::text);
        // The user is captured by value, because users_ is replaced whenever the provider emits
        // and a reference into it would dangle by the time of the click.
        connect(pin, &QPushButton::clicked, this, [this, user] { changePin(user); });
        line->addWidget(pin);
        if (me != user.id) {
            auto* remove = new QPushButton(s.remove(), row);
            remove->setObjectName(QStringLiteral("staffRemove_") + id);
            setButtonKind(remove, kolv::ButtonKind::text);
            // The local button named remove hides the method of the same name, hence the explicit
            // this->.
            connect(remove, &QPushButton::clicked, this, [this, user] { this->remove(user); });
            line->addWidget(remove);
        }
        rows_->addWidget(row);
    }
}

void StaffSection::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(e);
}

// Keeps its dialog open until the write has succeeded, so after a failure the typed name, PIN and
// role are still there for another try.
void StaffSection::add() {
    if (!scope_) return;
    const S& s = S::of(this);
    auto* dialog = new KolvDialog(this);
    dialog->setObjectName(QStringLiteral("addPersonDialog"));
    dialog->setTitle(s.addAPerson());
    auto* name = new FormField(QStringLiteral("addPersonName"));
    name->setLabel(s.nameRequired());
    dialog->body()->addWidget(name);
    auto* pin = new FormField(QStringLiteral("addPersonPin"));
    pin->setLabel(s.pinFieldLabelRequired());
    pin->makePinField();
    dialog->body()->addWidget(pin);
    auto* roleLabel = new QLabel(s.canDo());
    setTextStyle(roleLabel, kolv::TextStyle::labelLarge);
    dialog->body()->addWidget(roleLabel);
    auto* role = new QComboBox;
    role->setObjectName(QStringLiteral("addPersonRole"));
    // The role travels as an int in the item data and is cast back to UserRole on submit, so the
    // order of the items is free to change. The first item added becomes the selected one, which
    // makes cashier the default.
    role->addItem(s.roleCashierChoice(), int(UserRole::cashier));
    role->addItem(s.roleOwnerChoice(), int(UserRole::owner));
    dialog->body()->addWidget(role);
    auto* failure = errorLine(QStringLiteral("addPersonFailure"));
    dialog->body()->addWidget(failure);
    auto* cancel = dialogButton(QStringLiteral("addPersonCancel"), s.cancel(), kolv::ButtonKind::text);
    auto* confirm = dialogButton(QStringLiteral("addPersonAdd"), s.add(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(confirm);
    connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);

    QPointer<StaffSection> self = this;
    auto submit = [self, dialog, name, pin, role, confirm, failure] {
        // The disabled button doubles as the "write is running" flag, so a second submit cannot
        // add the person twice.
        if (!self || !confirm->isEnabled()) return;
        // Both fields are checked before the return below, so two mistakes show together. Setting
        // an empty error id clears the message of an earlier try; a name made only of spaces
        // counts as missing.
        name->setErrorId(name->text().trimmed().isEmpty() ? std::optional<TextId>(TextId::typeAName) : std::nullopt);
        pin->setErrorId(isFourDigitPin(pin->text()) ? std::nullopt : std::optional<TextId>(TextId::type4Numbers));
        if (!name->error().isEmpty() || !pin->error().isEmpty()) return;
        confirm->setEnabled(false);
        // The dialog can be cancelled while the write runs. The callbacks therefore test this
        // pointer before they touch the dialog or its confirm and failure widgets.
        QPointer<KolvDialog> d = dialog;
        whenDone(
            self->scope_->read(userRepoProvider)->addUser(name->text(), pin->text(), UserRole(role->currentData().toInt())),
            dialog,
            [self, d](qint64) {
                if (d) d->accept();
                if (self) showSnackBar(self, S::of(self).personAdded());
            },
            [d, confirm, failure](std::exception_ptr e) {
                if (!d) return;
                confirm->setEnabled(true);
                failure->setText(failureText(d, e));
                failure->show();
            });
    };
    connect(confirm, &QPushButton::clicked, dialog, submit);
    dialog->open();
    name->setFocus();
}

// Unlike add(), this closes the dialog before the write starts, so success and failure alike are
// reported in a snack bar on the section.
void StaffSection::changePin(const User& user) {
    if (!scope_) return;
    const S& s = S::of(this);
    auto* dialog = new KolvDialog(this);
    dialog->setObjectName(QStringLiteral("newPinDialog"));
    dialog->setTitle(s.newPinFor(user.name));
    auto* pin = new FormField(QStringLiteral("newPin"));
    pin->setLabel(s.pinFieldLabel());
    pin->makePinField();
    dialog->body()->addWidget(pin);
    auto* cancel = dialogButton(QStringLiteral("newPinCancel"), s.cancel(), kolv::ButtonKind::text);
    auto* save = dialogButton(QStringLiteral("newPinSave"), s.save(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(save);
    connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    QPointer<StaffSection> self = this;
    auto submit = [self, dialog, pin, user] {
        if (!isFourDigitPin(pin->text())) {
            pin->setErrorId(TextId::type4Numbers);
            return;
        }
        // Copied out before accept(), since the field belongs to the dialog and should not be read
        // once that is closed.
        const QString typed = pin->text();
        dialog->accept();
        if (!self) return;
        whenDone(
            self->scope_->read(userRepoProvider)->changePin(user.id, typed), self.data(),
            [self, user] {
                if (self) showSnackBar(self, S::of(self).pinChanged(user.name));
            },
            [self](std::exception_ptr e) {
                if (self) showSnackBar(self, failureText(self, e));
            });
    };
    connect(save, &QPushButton::clicked, dialog, submit);
    dialog->open();
    pin->setFocus();
}

// Asks first, then deactivates. The rule about the last owner is not checked here: the repository
// reports it with an exception, which is turned into a message below.
void StaffSection::remove(const User& user) {
    if (!scope_) return;
    const S& s = S::of(this);
    auto* dialog = new KolvDialog(this);
    dialog->setObjectName(QStringLiteral("removePersonDialog"));
    dialog->setTitle(s.removeName(user.name));
    auto* text = new QLabel(s.removePersonText());
    text->setWordWrap(true);
    dialog->body()->addWidget(text);
    auto* keep = dialogButton(QStringLiteral("removeKeep"), s.keep(), kolv::ButtonKind::text);
    auto* confirm = dialogButton(QStringLiteral("removeConfirm"), s.remove(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(keep);
    dialog->actions()->addWidget(confirm);
    connect(keep, &QPushButton::clicked, dialog, &KolvDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &KolvDialog::accept);
    QPointer<StaffSection> self = this;
    // Both buttons end in finished, and only an accepted dialog goes on to the write.
    connect(dialog, &KolvDialog::finished, this, [self, user](bool accepted) {
        if (!accepted || !self) return;
        // Success needs no action here, because staffProvider lists active users only and the row
        // goes with its next list.
        whenDone(
            self->scope_->read(userRepoProvider)->deactivate(user.id), self.data(), [] {},
            [self](std::exception_ptr e) {
                if (!self) return;
                // An exception_ptr does not reveal its type, so it is thrown again to tell the
                // last-owner case, which has its own text, from everything else.
                try {
                    std::rethrow_exception(e);
                } catch (const LastOwnerException&) {
                    showSnackBar(self, S::of(self).lastOwner());
                } catch (...) {
                    showSnackBar(self, failureText(self, e));
                }
            });
    });
    dialog->open();
}

} // namespace varnoke
