#pragma once

#include "data/backup/crypto.h"
#include "data/db/database.h"
#include "domain/pin_hash.h"
#include "domain/rule_error.h"

#include <QFuture>

#include <functional>
#include <optional>
#include <vector>

namespace varnoke {

// Deactivating the last active owner or admin.
class LastOwnerException : public RuleError {
public:
    LastOwnerException();
};

// First-run setup aimed at an owner who already holds a PIN (a shop set up before).
class OwnerAlreadySetUpException : public RuleError {
public:
    OwnerAlreadySetUpException();
};

// Told an owner's or admin's PIN whenever it is set or verified, so the backup key can be kept
// for that owner. Called on the thread that owns the database, never awaited; its failures are
// its own.
// The PIN comes in its holder: a hook that keeps it for later work keeps the holder.
using OwnerPinHook = std::function<void(qint64 userId, const crypto::HeldPin& pin, bool onlyIfMissing)>;

// The shop's staff. Rows are never deleted: a person who leaves is made inactive, and the shop
// always keeps at least one active owner or admin.
class UserRepo {
public:
    explicit UserRepo(Database& db, OwnerPinHook ownerPinHook = {});

    static bool isOwnerLike(UserRole role) { return role == UserRole::owner || role == UserRole::admin; }
    static QString hashPin(const QString& pin, const std::optional<QString>& salt = std::nullopt) {
        return varnoke::hashPin(pin, salt);
    }
    static QString newSalt() { return newPinSalt(); }
    static bool pinMatches(const QString& stored, const QString& pin) { return varnoke::pinMatches(stored, pin); }

    // The active user with that id when the PIN matches, else none.
    QFuture<std::optional<User>> verifyPin(qint64 userId, const QString& pin);
    QFuture<void> changePin(qint64 userId, const QString& pin);
    QFuture<qint64> addUser(const QString& name, const QString& pin, UserRole role);
    QFuture<void> rename(qint64 userId, const QString& name);
    // LastOwnerException when this would leave no active owner or admin.
    QFuture<void> deactivate(qint64 userId);
    // Active or not; MissingRowException when there is none.
    QFuture<User> byId(qint64 userId);
    // The same, as an optional made on the worker. Qt 6.4 can run a then() continuation twice, and
    // crash, when it is attached in one thread while the worker ends its future: setContinuation
    // runs it at once and keeps it, and the worker's runContinuation runs the kept one again.
    QFuture<std::optional<User>> byIdAsOptional(qint64 userId);
    QFuture<std::vector<User>> listActive();
    Watched<std::vector<User>> watchActive();
    QFuture<void> markGuideSeen(qint64 userId);
    // First-run setup's owner: names the default owner (the one without a PIN) and gives them the
    // PIN, in one transaction. OwnerAlreadySetUpException, with nothing written, when that user
    // already holds a PIN: setup may never take over an owner who has one.
    QFuture<void> setUpOwner(qint64 userId, const QString& name, const QString& pin);

    // The same work inside a caller's run or transaction.
    static std::optional<User> verifyPin(Executor& ex, qint64 userId, const QString& pin);
    static User changePin(Executor& ex, qint64 userId, const QString& pin);
    static qint64 addUser(Executor& ex, const QString& name, const QString& pin, UserRole role);
    static void rename(Executor& ex, qint64 userId, const QString& name);
    static void deactivate(Executor& ex, qint64 userId);
    static User byId(Executor& ex, qint64 userId);
    static std::vector<User> listActive(Executor& ex);
    static void markGuideSeen(Executor& ex, qint64 userId);
    static User setUpOwner(Executor& ex, qint64 userId, const QString& name, const QString& pin);

private:
    static void callHook(const OwnerPinHook& hook, qint64 userId, const crypto::HeldPin& pin, bool onlyIfMissing);

    Database* db_;
    OwnerPinHook hook_;
};

} // namespace varnoke
