/*
 * Has the logged-in user's PIN checked by handing askPin a function that it can call for a typed
 * PIN. That function asks the guard about a lock-out, then has the repository verify the PIN, and
 * reports the outcome back to the guard. Its answer is none for a right PIN, otherwise the message
 * to show.
 */
#include "features/settings/owner_pin_check.h"

#include "features/backup/backup_actions.h"
#include "l10n/strings.h"
#include "providers/providers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>

namespace varnoke {

QFuture<std::optional<QString>> askOwnerPin(QWidget* context, ProviderScope& scope, const std::optional<QString>& message) {
    const std::optional<qint64> userId = scope.read(currentUserIdProvider);
    if (!userId) return QtFuture::makeReadyFuture(std::optional<QString>());
    const std::shared_ptr<PinGuard> guard = scope.read(pinGuardProvider);
    const std::shared_ptr<UserRepo> users = scope.read(userRepoProvider);
    const S& s = S::of(context);
    QPointer<QWidget> ctx = context;
    const qint64 id = *userId;
    // Shares ownership of the guard and the repository, and keeps the user's id as it was when the
    // question was asked.
    PinCheck check = [guard, users, id, ctx](const QString& pin) -> QFuture<std::optional<QString>> {
        const S& s = S::of(ctx);
        // During a lock-out the PIN is not verified and not counted as another wrong try.
        if (const int left = guard->secondsLeft(id); left > 0)
            return QtFuture::makeReadyFuture(std::optional<QString>(s.tooManyTries(left)));
        auto answer = std::make_shared<QPromise<std::optional<QString>>>();
        answer->start();
        QFuture<std::optional<QString>> out = answer->future();
        // The count of wrong tries must follow every check, even when the screen that asked is gone.
        whenDone(
            users->verifyPin(id, pin), QCoreApplication::instance(),
            [guard, id, answer, s = &s](const std::optional<User>& user) {
                if (user) {
                    guard->right(id);
                    answer->addResult(std::optional<QString>());
                } else {
                    guard->wrong(id);
                    // Read after wrong(), because this very try may have started the lock-out.
                    const int left = guard->secondsLeft(id);
                    answer->addResult(std::optional<QString>(left < 1 ? s->wrongPin() : s->tooManyTries(left)));
                }
                answer->finish();
            },
            [answer](std::exception_ptr e) {
                answer->setException(e);
                answer->finish();
            });
        return out;
    };
    return askPin(context, message.value_or(s.ownerPinMessage()), s.yourPin(), check);
}

} // namespace varnoke
