#pragma once

#include "data/app_database.h"
#include "data/backup/full_restore.h"
#include "data/db/tables.h"
#include "domain/clock.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

namespace varnoke {

// What a clearing that stopped part-way left on this computer.
enum class Leftover { backups, safetyCopies, backupKey, backupFolderChoice, oldShops, movedAway };

// A clearing of this computer that failed. Before the shop's records went nothing was cleared;
// after, `remaining` names what is still here.
class ClearingFailure : public std::runtime_error {
public:
    ClearingFailure(bool recordsCleared, QString cause, std::vector<Leftover> remaining)
        : std::runtime_error(cause.toStdString()), recordsCleared(recordsCleared), cause(std::move(cause)),
          remaining(std::move(remaining)) {}
    bool recordsCleared;
    QString cause;
    std::vector<Leftover> remaining;
};

// The file and database work behind moving a shop out, starting a new one, removing it from this
// computer and bringing one in. Each operation runs on a move worker (key derivations, encryption
// and inspections take seconds on a large shop), which the shop database waits for before it
// closes; statements go through the shop database's worker and every file operation through
// RestoreSteps.
class ChangeDevice {
public:
    // Locks a plain database file into a locked one; true when it wrote it.
    using LockOperation = std::function<QFuture<bool>(const QString& plainFile, const QString& lockedFile)>;

    ChangeDevice(AppDatabase& db, QString dataFolder, LockOperation lock = {}, Clock clock = systemClock());

    // A verified move file of the shop in `folder`, with a spare copy in the data folder's
    // `spareFolder`; the path written. Only an owner's right PIN is taken.
    QFuture<QString> makeMoveFile(const User& user, const QString& pin, const QString& folder,
                                  const QString& fileLabel = QStringLiteral("Move"),
                                  const QString& spareFolder = QStringLiteral("Moved-away"));
    // Clears this computer's shop; fails with ClearingFailure.
    QFuture<void> resetThisComputer(bool keepOldBackups = false);
    // The same, and the kept old shops and moved-away files too.
    QFuture<void> removeEverything();

    // Opens the chosen move file, locked backup or plain database with the PIN, keeps the current
    // shop locked, stages the incoming one and forgets the current backup key; the staged shop's
    // information. On a RestoreException nothing of the current shop has changed.
    static QFuture<BackupInfo> bringData(const QString& dataFolder, AppDatabase& db, const QString& file,
                                         LockOperation lock, const QString& pin, Clock clock = systemClock());

    // A name part made of a shop name: every run of characters other than ASCII letters and
    // digits becomes one hyphen.
    static QString namePart(const QString& shopName);

    // The synchronous steps, for a caller already on a worker.
    static void snapshot(AppDatabase& db, const QString& target);
    static void keepOldShopLocked(AppDatabase& db, const QString& dataFolder, const LockOperation& lock);
    static void lockOrSetAsideOldBackups(const QString& dataFolder, const LockOperation& lock, const Clock& clock);
    // Moves the old shop's locked backups into "Old shops" as a reset does, so the incoming shop
    // writes none of their names. Never fails.
    static void keepOldBackupsAside(const QString& dataFolder, const QString& shopName, const Clock& clock);

private:
    void reset(bool keepOldBackups, bool removal);

    AppDatabase* db_;
    QString dataFolder_;
    LockOperation lock_;
    Clock clock_;
};

} // namespace varnoke
