/*
 * Asks for a 4-digit PIN in a dialog and hands the answer back as a future. askPin builds the
 * dialog, filters the field and, when it was given a check, stays open until the check accepts the
 * PIN or the dialog is closed. askOwnerPin supplies such a check: it asks the lock-out guard
 * first, has the user repo verify the PIN, reports the outcome to the guard and answers through a
 * promise. The busy flag and the result are shared pointers because the lambdas that use them
 * outlive the askPin call.
 */
#include "features/pin_prompt.h"

#include "data/db/database.h"
#include "data/db_errors.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/busy_button.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnoke {

QFuture<std::optional<QString>> askPin(QWidget* context, const QString& message, const QString& title, PinCheck check) {
    const S& s = S::of(context);

    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("pinDialog"));
    dialog->setTitle(title);
    auto* text = new QLabel(message);
    text->setObjectName(QStringLiteral("pinMessage"));
    text->setWordWrap(true);
    dialog->body()->addWidget(text);
    auto* label = new QLabel(s.pinFieldLabel());
    label->setStyleSheet(QStringLiteral("color: #9E9E9A; font-size: 12px;"));
    dialog->body()->addWidget(label);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("pinBox"));
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    dialog->body()->addWidget(field);
    auto* counter = new QLabel(QStringLiteral("0/4"));
    counter->setObjectName(QStringLiteral("pinCounter"));
    counter->setAlignment(Qt::AlignRight);
    counter->setStyleSheet(QStringLiteral("color: #9E9E9A; font-size: 11px;"));
    auto* error = new QLabel;
    error->setObjectName(QStringLiteral("pinError"));
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: #FF6B6B; font-size: 12px;"));
    error->hide();
    dialog->body()->addWidget(error);
    dialog->body()->addWidget(counter);
    auto* cancel = dialogButton(QStringLiteral("pinCancel"), s.cancel(), kolv::ButtonKind::text);
    auto* ok = dialogButton(QStringLiteral("pinOk"), s.ok(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(ok);

    // Only digits are let in, at most 4, whether typed or pasted.
    QObject::connect(field, &QLineEdit::textChanged, field, [field, counter](const QString& t) {
        // Pasting "12a345" leaves "1234", and the counter shows 4/4.
        QString digits;
        for (QChar c : t)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < 4) digits.append(c);
        if (digits != t) {
            // Unblocked, setText would send textChanged and run this filter again inside itself.
            // The counter needs no second signal, as it is set below from the cleaned digits.
            const QSignalBlocker block(field);
            field->setText(digits);
        }
        counter->setText(QStringLiteral("%1/4").arg(digits.size()));
    });

    auto busy = std::make_shared<bool>(false);
    auto result = std::make_shared<std::optional<QString>>();
    QPointer<KolvDialog> guard = dialog;
    auto submit = [guard, field, error, busy, result, check]() {
        // A second press while a check is running is dropped, so one typed PIN is not verified and
        // counted twice.
        if (!guard || *busy) return;
        const QString pin = field->text();
        if (pin.size() != 4) return;
        if (!check) {
            *result = pin;
            guard->accept();
            return;
        }
        *busy = true;
        auto refuse = [field, error](const QString& message) {
            // Emptying a filled field sends textChanged, which also puts the counter back to 0/4.
            field->clear();
            error->setText(message);
            error->show();
        };
        QFuture<std::optional<QString>> checking;
        try {
            // The check can throw before it returns a future. Neither callback below would then
            // run, so the busy flag has to be lowered in the catch, or later presses of OK would
            // be ignored.
            checking = check(pin);
        } catch (...) {
            *busy = false;
            refuse(failureText(guard, std::current_exception()));
            return;
        }
        // Bound to the dialog: a check still running when the dialog goes (auto-lock) is dropped.
        whenDone(
            checking, guard.data(),
            [guard, busy, result, refuse, pin](const std::optional<QString>& refusal) {
                *busy = false;
                // Cancel stays enabled during a check, so the dialog may already be finished when
                // the answer comes; a late acceptance must not fill the result then.
                if (!guard || guard->isFinished()) return;
                if (!refusal) {
                    *result = pin;
                    guard->accept();
                } else {
                    refuse(*refusal);
                }
            },
            [guard, busy, refuse](std::exception_ptr e) {
                *busy = false;
                if (!guard || guard->isFinished()) return;
                // A failing check (the database busy or unreadable) keeps the dialog open and says why.
                refuse(failureText(guard, e));
            });
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, submit);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [guard] {
        if (guard) guard->reject();
    });
    // The shared result stays empty unless submit stores an accepted PIN in it.
    auto future = dialogAnswer(dialog, result);
    dialog->open();
    field->setFocus();
    return future;
}

QFuture<std::optional<QString>> askOwnerPin(QWidget* context, ProviderScope& scope, const std::optional<QString>& message) {
    const std::optional<qint64> userId = scope.read(currentUserIdProvider);
    if (!userId) return QtFuture::makeReadyFuture(std::optional<QString>());
    // A user known not to manage is not asked at all; the PIN's own check settles the rest.
    if (const auto user = scope.read(currentUserProvider); user.hasValue() && user.value() && !UserRepo::isOwnerLike(user.value()->role))
        return QtFuture::makeReadyFuture(std::optional<QString>());
    // The check holds the guard and the repo by shared pointer, so a verification under way can
    // still finish and be counted after the asking widget is gone.
    const std::shared_ptr<PinGuard> guard = scope.read(pinGuardProvider);
    const std::shared_ptr<UserRepo> users = scope.read(userRepoProvider);
    const S& s = S::of(context);
    QPointer<QWidget> ctx = context;
    const qint64 id = *userId;
    QPointer<ProviderScope> sc = &scope;
    PinCheck check = [guard, users, id, ctx, sc](const QString& pin) -> QFuture<std::optional<QString>> {
        const S& s = S::of(ctx);
        // During a lock-out the PIN is not verified at all, not even a right one; the refusal
        // tells the seconds left.
        if (const int left = guard->secondsLeft(id); left > 0)
            return QtFuture::makeReadyFuture(std::optional<QString>(s.tooManyTries(left)));
        // whenDone reports through callbacks while a PinCheck must return a future, so a promise
        // joins the two. Both callbacks share it, which keeps it alive until one of them answers.
        auto answer = std::make_shared<QPromise<std::optional<QString>>>();
        answer->start();
        QFuture<std::optional<QString>> out = answer->future();
        // The count of wrong tries must follow every check, even when the screen that asked is gone.
        whenDone(
            users->verifyPin(id, pin), QCoreApplication::instance(),
            [guard, id, answer, sc, s = &s](const std::optional<User>& user) {
                // The guard is told of a right PIN even when the owner test below refuses, because
                // the PIN itself did match.
                if (user) {
                    guard->right(id);
                    // The action behind the PIN runs only for an owner, as the shop file has the
                    // user now, who is still the one logged in.
                    const bool stillOwner = UserRepo::isOwnerLike(user->role) && sc && !sc->disposed() &&
                                            sc->read(currentUserIdProvider) == std::optional<qint64>(id);
                    answer->addResult(stillOwner ? std::nullopt : std::optional<QString>(s->ownerPinMessage()));
                } else {
                    guard->wrong(id);
                    // Read after wrong(), so that a try which starts a lock-out shows the waiting
                    // time at once; with 0 seconds left the plain wrong-PIN text is used.
                    const int left = guard->secondsLeft(id);
                    answer->addResult(std::optional<QString>(left < 1 ? s->wrongPin() : s->tooManyTries(left)));
                }
                answer->finish();
            },
            [answer](std::exception_ptr e) {
                // A failed lookup says nothing about the PIN, so the guard is told neither right
                // nor wrong. The exception travels through the future to askPin, which shows it
                // and stays open.
                answer->setException(e);
                answer->finish();
            });
        return out;
    };
    return askPin(context, message.value_or(s.ownerPinMessage()), s.yourPin(), check);
}

} // namespace varnoke
