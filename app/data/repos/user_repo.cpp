/*
 * Keeps the users table and checks PINs in two layers: static functions that work on a caller's
 * Executor, and futures that run those same functions through the database. The futures that take
 * a PIN put it in a HeldPin, run the static part, and then pass the holder to the owner hook when
 * the user is an owner or admin. The hook call needs the job's result, so a refused PIN or a
 * failed write never reaches it. The last-owner count and the first-run setup each run in a
 * transaction, as their check and their write must hold together.
 */
#include "data/repos/user_repo.h"

#include "domain/rule_messages.h"

#include <QPromise>

#include <memory>

namespace varnoke {

LastOwnerException::LastOwnerException() : RuleError(msg::kLastOwner) {}
OwnerAlreadySetUpException::OwnerAlreadySetUpException() : RuleError(msg::kOwnerAlreadySetUp) {}

UserRepo::UserRepo(Database& db, OwnerPinHook ownerPinHook) : db_(&db), hook_(std::move(ownerPinHook)) {}

// Static, so that a continuation can call it with its own copy of the hook and needs no live repo.
// An empty hook is the constructor's default, and calling one would throw.
void UserRepo::callHook(const OwnerPinHook& hook, qint64 userId, const crypto::HeldPin& pin, bool onlyIfMissing) {
    if (!hook) return;
    try {
        hook(userId, pin, onlyIfMissing);
    } catch (...) {
        // The hook's trouble never changes the outcome of a PIN check or change.
    }
}

// An unknown id, an inactive user and a wrong PIN all give the same none, so the caller cannot
// tell them apart. The active test belongs in the query because a deactivated user keeps the row
// and its hash.
std::optional<User> UserRepo::verifyPin(Executor& ex, qint64 userId, const QString& pin) {
    auto user = ex.selectOne<UsersTable>(QStringLiteral("id = ? AND is_active = 1"), {userId});
    if (!user || !pinMatches(user->pinHash, pin)) return std::nullopt;
    return user;
}

User UserRepo::changePin(Executor& ex, qint64 userId, const QString& pin) {
    UsersCompanion c;
    c.pinHash = hashPin(pin);
    ex.updateById(c, userId);
    // Reads the row back because the caller needs the role to decide whether the hook is told.
    return byId(ex, userId);
}

qint64 UserRepo::addUser(Executor& ex, const QString& name, const QString& pin, UserRole role) {
    // A bad PIN is refused first; the name is then checked before the PIN is hashed, so a refused
    // name never shows a hash.
    if (!isValidPin(pin)) throw InvalidPinException();
    // This companion holds the name alone, and the text of a refusal is made from it, so there is
    // no hash in it to print.
    UsersCompanion named;
    named.name = name.trimmed();
    ColumnValues values;
    named.collect(values);
    checkWrite(UsersTable::info(), values, false, [&] { return named.toString(true); });
    // Trimmed as in the check above, so the name stored is the name that passed: "  Till 1 "
    // becomes "Till 1".
    return ex.insert(UsersCompanion::insert(name.trimmed(), role, hashPin(pin)));
}

void UserRepo::rename(Executor& ex, qint64 userId, const QString& name) {
    UsersCompanion c;
    c.name = name.trimmed();
    ex.updateById(c, userId);
}

void UserRepo::deactivate(Executor& ex, qint64 userId) {
    // Read and write in one transaction, so two removals can never both pass the count.
    ex.transaction([&](Executor& tx) {
        const User user = byId(tx, userId);
        // Other roles skip the count, since removing them cannot leave the shop without an owner
        // or admin.
        if (isOwnerLike(user.role)) {
            const qint64 owners =
                tx.selectValue(QStringLiteral("SELECT COUNT(*) FROM users WHERE is_active = 1 AND role IN ('owner', 'admin')"))
                    .toInt();
            // The count still includes an active user who is about to go: 2 leaves one and passes,
            // 1 would leave none and throws. The throw comes before the update, so nothing has
            // changed by then.
            if (owners < 2) throw LastOwnerException();
        }
        UsersCompanion c;
        c.isActive = false;
        tx.updateById(c, userId);
    });
}

User UserRepo::byId(Executor& ex, qint64 userId) { return ex.selectSingle<UsersTable>(QStringLiteral("id = ?"), {userId}); }

// Ordered by id, so a rename does not move anyone in the list.
std::vector<User> UserRepo::listActive(Executor& ex) {
    return ex.selectRows<UsersTable>(QStringLiteral("is_active = 1"), {}, QStringLiteral("id"));
}

void UserRepo::markGuideSeen(Executor& ex, qint64 userId) {
    UsersCompanion c;
    c.guideSeen = true;
    ex.updateById(c, userId);
}

User UserRepo::setUpOwner(Executor& ex, qint64 userId, const QString& name, const QString& pin) {
    User result;
    ex.transaction([&](Executor& tx) {
        // An empty hash marks the default owner who has no PIN yet. The test shares the
        // transaction with the writes, so a second setup finds the first one's PIN and is refused.
        if (!byId(tx, userId).pinHash.isEmpty()) throw OwnerAlreadySetUpException();
        rename(tx, userId, name);
        // Uses the same transaction as the rename, so if this throws the new name is undone as
        // well. The user is carried out through result because the lambda returns nothing.
        result = changePin(tx, userId, pin);
    });
    return result;
}

// The PIN's jobs hold it in one holder, wiped when the last of them is done.
QFuture<void> UserRepo::setUpOwner(qint64 userId, const QString& name, const QString& typed) {
    const crypto::HeldPin pin(typed);
    return continueOn(db_, db_->run([=](Executor& ex) { return setUpOwner(ex, userId, name, pin.text()); }),
                      [hook = hook_, pin](const User& user) {
                          // False for onlyIfMissing: the PIN is new, so whatever was kept for the
                          // old one has to be replaced.
                          if (isOwnerLike(user.role)) callHook(hook, user.id, pin, false);
                      });
}

QFuture<std::optional<User>> UserRepo::verifyPin(qint64 userId, const QString& typed) {
    const crypto::HeldPin pin(typed);
    return continueOn(db_, db_->run([=](Executor& ex) { return verifyPin(ex, userId, pin.text()); }),
                      [hook = hook_, pin](const std::optional<User>& user) {
                          // True here: the PIN is unchanged, so the hook need act only when
                          // nothing is kept for this user yet. The result then passes through as
                          // it came, none included.
                          if (user && isOwnerLike(user->role)) callHook(hook, user->id, pin, true);
                          return user;
                      });
}

QFuture<void> UserRepo::changePin(qint64 userId, const QString& typed) {
    const crypto::HeldPin pin(typed);
    return continueOn(db_, db_->run([=](Executor& ex) { return changePin(ex, userId, pin.text()); }),
                      [hook = hook_, pin](const User& user) {
                          if (isOwnerLike(user.role)) callHook(hook, user.id, pin, false);
                      });
}

QFuture<qint64> UserRepo::addUser(const QString& name, const QString& typed, UserRole role) {
    const crypto::HeldPin pin(typed);
    return continueOn(db_, db_->run([=](Executor& ex) { return addUser(ex, name, pin.text(), role); }),
                      [hook = hook_, pin, role](qint64 id) {
                          // The job gives back just the new id, so the role is captured from the
                          // call instead of read from a user.
                          if (isOwnerLike(role)) callHook(hook, id, pin, false);
                          return id;
                      });
}

QFuture<void> UserRepo::rename(qint64 userId, const QString& name) {
    return db_->run([=](Executor& ex) { rename(ex, userId, name); });
}

QFuture<void> UserRepo::deactivate(qint64 userId) {
    return db_->run([=](Executor& ex) { deactivate(ex, userId); });
}

QFuture<User> UserRepo::byId(qint64 userId) {
    return db_->run([=](Executor& ex) { return byId(ex, userId); });
}

QFuture<std::optional<User>> UserRepo::byIdAsOptional(qint64 userId) {
    // The optional is never empty: a missing id fails the future through byId, and any other id
    // gives its user.
    return db_->run([=](Executor& ex) { return std::optional<User>(byId(ex, userId)); });
}

QFuture<std::vector<User>> UserRepo::listActive() {
    return db_->run([](Executor& ex) { return listActive(ex); });
}

Watched<std::vector<User>> UserRepo::watchActive() {
    // Add, rename and deactivate all write to "users", so each leads to a fresh list, and a
    // deactivated user drops out of it.
    return db_->watch<std::vector<User>>({QStringLiteral("users")}, [](Executor& ex) { return listActive(ex); });
}

QFuture<void> UserRepo::markGuideSeen(qint64 userId) {
    return db_->run([=](Executor& ex) { markGuideSeen(ex, userId); });
}

} // namespace varnoke
