/*
 * Moves a shop between computers: it writes the database into an encrypted move file, stages
 * another shop's file to replace the current one, or empties this computer. The public operations
 * run as jobs on a move worker and block there on each database or locking future, so their steps
 * follow strictly in order. That order matters: an incoming shop is built and checked before the
 * current one is touched, and old backups are locked before the key file goes. Jobs share the
 * caller's database and fixed temporary names in the data folder.
 */
#include "data/backup/change_device.h"

#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/backup_settings.h"
#include "data/backup/move_file.h"
#include "data/backup/move_workers.h"
#include "data/backup/restore_steps.h"
#include "data/db/errors.h"
#include "data/owner_only.h"
#include "data/repos/user_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace varnoke {

namespace {

const QString kWrongOwnerPin = QStringLiteral("That PIN is not right.");
const QString kWrongBackupPin =
    QStringLiteral("That PIN doesn't open this backup. Use the owner's PIN of the shop it came from.");
const QString kKeyStays = QStringLiteral(
    "Varnoke could not remove this shop's backup key, so nothing was brought in. Close Varnoke, open it again and try once more.");

// Blocks the calling thread until the future is done. A failure stored in the future is thrown
// again here, for void futures by waitForFinished itself, so callers handle it with an ordinary
// try block.
template <class T> T wait(QFuture<T> f) {
    f.waitForFinished();
    if constexpr (!std::is_void_v<T>) return f.result();
}

QString in(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

// Locks every "<prefix>*.sqlite" directly in the folder into its ".varnoke" and removes the plain
// file once that worked, one after the other on this worker, waiting for each: a clearing that
// goes on while the program closes finishes whole, with nothing on the application's thread.
void lockPlainIn(const QString& folder, const QString& prefix, const ChangeDevice::LockOperation& lock) {
    const QDir dir(folder);
    if (!dir.exists()) return;
    // The listing is complete before the loop starts, so the files added and removed below do not
    // disturb it.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!fi.fileName().startsWith(prefix) || !fi.fileName().endsWith(QLatin1String(".sqlite"))) continue;
        const QString plain = fi.absoluteFilePath();
        // The 7 is the length of ".sqlite": "Varnoke-backup-a.sqlite" becomes
        // "Varnoke-backup-a.varnoke" in the same folder.
        const QString locked = plain.left(plain.size() - 7) + QStringLiteral(".varnoke");
        try {
            // The plain file goes only on a true answer; after false or an exception it remains
            // the one readable copy.
            if (wait(lock(plain, locked))) QFile::remove(plain);
        } catch (...) {
            // This one stays plain; the next may still lock.
        }
    }
}

QString today(const Clock& clock) { return clock().date().toString(QStringLiteral("yyyy-MM-dd")); }

// "<stem><ext>", or "<stem>-2<ext>", "-3" and so on: the first name not taken.
QString firstFree(const QString& folder, const QString& stem, const QString& ext = {}) {
    // With "A.varnoke" and "A-2.varnoke" present the result is "A-3.varnoke". The name is only
    // looked up, not reserved, so the caller has to create it soon.
    QString name = stem + ext;
    for (int n = 2; QFileInfo::exists(in(folder, name)); ++n) name = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(ext);
    return in(folder, name);
}

// Matches by prefix, so copies named "varnoke.before-update-..." count too, as does any ending
// after "varnoke.restore-pending".
bool isSafetyFile(const QString& name) {
    return name.startsWith(QLatin1String("varnoke.before-")) || name.startsWith(QLatin1String("varnoke.restore-pending"));
}

} // namespace

// The database is borrowed, not owned. It must outlive this object and also the jobs started from
// it, which keep the same pointer.
ChangeDevice::ChangeDevice(AppDatabase& db, QString dataFolder, LockOperation lock, Clock clock)
    : db_(&db), dataFolder_(std::move(dataFolder)), lock_(std::move(lock)), clock_(std::move(clock)) {}

// Makes a shop name fit for a file name: each run of characters other than ASCII letters and
// digits becomes one dash. "Ann's Café 2" gives "Ann-s-Caf-2", where the accented letter and the
// space after it share a dash. A name with no ASCII letter or digit gives "-", and an empty one
// stays empty.
QString ChangeDevice::namePart(const QString& shopName) {
    QString out;
    bool inRun = false;
    for (QChar c : shopName) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (plain) {
            out.append(c);
            inRun = false;
        } else if (!inRun) {
            out.append(QLatin1Char('-'));
            inRun = true;
        }
    }
    return out;
}

// Copies the open database into a single file. SQLite's VACUUM INTO accepts only a target that is
// absent or empty, so an earlier leftover is removed before the new file is created. It also
// refuses to work inside a transaction, hence run and not transaction.
void ChangeDevice::snapshot(AppDatabase& db, const QString& target) {
    RestoreSteps::remove(target);
    RestoreSteps::before(QStringLiteral("snapshot"), target);
    createOwnerOnlyFile(target);
    wait(db.run([target](Executor& ex) { ex.execute(QStringLiteral("VACUUM INTO ?"), {target}); }));
    syncFile(target);
}

QFuture<QString> ChangeDevice::makeMoveFile(const User& user, const QString& typed, const QString& folder,
                                            const QString& fileLabel, const QString& spareFolder) {
    // The job holds the PIN in one holder, wiped when it is done.
    const crypto::HeldPin held(typed);
    // The job works on copies of these members, so it does not read them from this object while
    // running.
    AppDatabase* db = db_;
    const QString data = dataFolder_;
    const Clock clock = clock_;
    return runOnMoveWorker([=]() -> QString {
        // A user without the owner role is refused before the PIN is looked at, with the same
        // message as a wrong PIN. Capturing by reference is sound here because wait keeps these
        // variables alive until the database work ends.
        const bool owner = user.role == UserRole::owner &&
                           wait(db->run([&](Executor& ex) { return UserRepo::verifyPin(ex, user.id, held.text()); })).has_value();
        if (!owner) throw RestoreException(kWrongOwnerPin);
        const Setting row = wait(db->run([](Executor& ex) { return AppDatabase::settingsRow(ex); }));
        // One reading of the clock serves both the file name and the header, so the two cannot
        // disagree around midnight.
        const QDateTime now = clock();
        const QString target = firstFree(
            folder, QStringLiteral("Varnoke-%1-%2-%3").arg(fileLabel, namePart(row.shopName), now.toString("yyyy-MM-dd")),
            QStringLiteral(".varnoke"));
        const QString plain = in(data, QStringLiteral("moving.plain.tmp"));
        const QString check = in(data, QStringLiteral("moving.check.tmp"));
        auto tidy = [&] {
            RestoreSteps::removeQuietly(plain);
            RestoreSteps::removeQuietly(check);
        };
        // The finished file is proved by use: it is decrypted again with the same PIN and the
        // result inspected before the spare copy is made. The spare is part of the job, so failing
        // to write it also fails the export.
        try {
            snapshot(*db, plain);
            MoveFile::write(target, MoveHeader{row.shopName, now}, held.text(), plain);
            MoveFile::decryptTo(target, held.text(), check);
            FullRestore::inspectBackup(check);
            const QString spare = in(data, spareFolder);
            RestoreSteps::makeFolder(spare);
            RestoreSteps::copy(target, in(spare, QFileInfo(target).fileName()));
        } catch (...) {
            // Whichever step failed, the target goes too, so the user is not left with a move file
            // that did not pass every step.
            RestoreSteps::removeQuietly(target);
            tidy();
            throw;
        }
        tidy();
        return target;
    });
}

// Clears in two stages, first the rows in one transaction, then the files. The flag in
// ClearingFailure tells them apart: false when the database stage failed, true when the rows are
// already gone and some files may remain.
void ChangeDevice::reset(bool keepOldBackups, bool removal) {
    const QString backups = in(dataFolder_, QStringLiteral("Backups"));
    // Locking comes first because BackupLock::lockTo needs the key file, which is deleted further
    // down. A backup that cannot be locked stays plain and is still kept with the folder.
    if (keepOldBackups && lock_) {
        lockPlainIn(backups, QStringLiteral("Varnoke-backup-"), lock_);
    }
    QString shopName;
    try {
        // The old name is read before the update overwrites it, since the kept backup folder is
        // named after it. Item tables are emptied before the tables they belong to, and users
        // last.
        shopName = wait(db_->transaction([](Executor& ex) {
            const QString name = AppDatabase::settingsRow(ex).shopName;
            for (const TableInfo* t : {&QuotationItemsTable::info(), &QuotationsTable::info(), &RefundItemsTable::info(),
                                       &RefundsTable::info(), &PaymentSalesTable::info(), &PaymentsTable::info(),
                                       &SaleItemsTable::info(), &SalesTable::info(), &HeldCartsTable::info(),
                                       &CustomersTable::info(), &ProductsTable::info(), &UsersTable::info()})
                ex.deleteAll(*t);
            SettingsCompanion c;
            c.shopName = QStringLiteral("My Shop");
            c.address = std::nullopt;
            c.phone = std::nullopt;
            c.logoPath = std::nullopt;
            c.logoPng = std::nullopt;
            c.logoBwPng = std::nullopt;
            c.billNote = std::nullopt;
            c.nextReceiptNo = qint64(1001);
            c.nextQuotationNo = qint64(1001);
            c.setupDone = false;
            c.showHelpTips = true;
            ex.update(c, QStringLiteral("id = 1"));
            return name;
        }));
    } catch (...) {
        throw ClearingFailure(false, errorText(std::current_exception()), {});
    }

    try {
        // SQLite refuses VACUUM within a transaction, so it runs after the commit. It rebuilds the
        // database file, so the deleted rows do not linger in its free pages.
        wait(db_->run([](Executor& ex) { ex.execute(QStringLiteral("VACUUM")); }));
        if (QFileInfo(backups).isDir()) {
            if (keepOldBackups) {
                const QString oldShops = in(dataFolder_, QStringLiteral("Old shops"));
                RestoreSteps::makeFolder(oldShops);
                RestoreSteps::renameFolder(
                    backups, firstFree(oldShops, QStringLiteral("Backups-%1-%2").arg(namePart(shopName), today(clock_))));
            } else {
                RestoreSteps::removeFolder(backups);
            }
        }
        for (const QFileInfo& f : QDir(dataFolder_).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            if (isSafetyFile(f.fileName())) RestoreSteps::remove(f.absoluteFilePath());
        RestoreSteps::before(QStringLiteral("remove"), BackupLock::keyFilePath(dataFolder_));
        // A false answer is turned into an exception so that it reaches the same report of
        // leftovers as the other steps.
        if (!BackupLock::forget(dataFolder_))
            throw FileError(QStringLiteral("Could not delete %1").arg(QDir::toNativeSeparators(BackupLock::keyFilePath(dataFolder_))));
        // Assigning nullopt makes these fields present but empty, which copyWith takes as an order
        // to clear them. The other settings, such as the last backup time, are kept.
        BackupSettings::Changes clear;
        clear.folderPath = std::nullopt;
        clear.bookmark = std::nullopt;
        RestoreSteps::before(QStringLiteral("write"), BackupSettings::filePath(dataFolder_));
        BackupSettings::load(dataFolder_).copyWith(clear).save(dataFolder_);
        if (removal) {
            RestoreSteps::removeFolder(in(dataFolder_, QStringLiteral("Old shops")));
            RestoreSteps::removeFolder(in(dataFolder_, QStringLiteral("Moved-away")));
        }
    } catch (...) {
        // What is left is found by looking at the disk again, not by remembering the failed step.
        // If removing the backups fails, the later steps never ran, so a key file that still
        // exists is listed as well.
        const QString cause = errorText(std::current_exception());
        std::vector<Leftover> left;
        if (QFileInfo::exists(backups)) left.push_back(Leftover::backups);
        for (const QFileInfo& f : QDir(dataFolder_).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            if (isSafetyFile(f.fileName())) {
                left.push_back(Leftover::safetyCopies);
                break;
            }
        if (QFileInfo::exists(BackupLock::keyFilePath(dataFolder_))) left.push_back(Leftover::backupKey);
        if (BackupSettings::load(dataFolder_).folderPath) left.push_back(Leftover::backupFolderChoice);
        if (removal) {
            if (QFileInfo::exists(in(dataFolder_, QStringLiteral("Old shops")))) left.push_back(Leftover::oldShops);
            if (QFileInfo::exists(in(dataFolder_, QStringLiteral("Moved-away")))) left.push_back(Leftover::movedAway);
        }
        throw ClearingFailure(true, cause, std::move(left));
    }
}

// The worker holds its own copy of this object, so the caller's may go while the job runs; the
// database itself is still shared.
QFuture<void> ChangeDevice::resetThisComputer(bool keepOldBackups) {
    return runOnMoveWorker([self = *this, keepOldBackups]() mutable { self.reset(keepOldBackups, false); });
}

// Nothing is locked or kept: the backups are deleted, and so are the "Old shops" and "Moved-away"
// folders that an ordinary reset leaves.
QFuture<void> ChangeDevice::removeEverything() {
    return runOnMoveWorker([self = *this]() mutable { self.reset(false, true); });
}

// Tries to leave a locked copy of the current shop, but a failure does not stop the caller. An
// earlier locked copy is removed first, even when there is no lock operation, and a false answer
// or an exception removes the new one. The plain snapshot is removed on every path.
void ChangeDevice::keepOldShopLocked(AppDatabase& db, const QString& dataFolder, const LockOperation& lock) {
    const QString locked = FullRestore::lockedSafetyCopy(dataFolder);
    const QString plain = in(dataFolder, QStringLiteral("before-restore.tmp"));
    try {
        RestoreSteps::remove(locked);
        RestoreSteps::remove(plain);
        if (lock) {
            snapshot(db, plain);
            RestoreSteps::before(QStringLiteral("lock"), locked);
            if (!wait(lock(plain, locked))) RestoreSteps::removeQuietly(locked);
        }
    } catch (...) {
        RestoreSteps::removeQuietly(locked);
    }
    RestoreSteps::removeQuietly(plain);
}

// Has to run while the current shop's key file still exists, since the locking depends on it. Its
// failures stay inside, so bringing in a shop goes on regardless.
void ChangeDevice::lockOrSetAsideOldBackups(const QString& dataFolder, const LockOperation& lock, const Clock& clock) {
    try {
        const QString backups = in(dataFolder, QStringLiteral("Backups"));
        if (lock) {
            lockPlainIn(backups, QStringLiteral("Varnoke-backup-"), lock);
            lockPlainIn(dataFolder, QStringLiteral("varnoke.before-update-"), lock);
        }
        // The folders are listed afresh instead of counting failed locks, which also covers a
        // missing lock operation: then every plain backup is found here and moved.
        QStringList left;
        for (const QString& folder : {backups, dataFolder}) {
            for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
                const QString n = f.fileName();
                if (n.endsWith(QLatin1String(".sqlite")) &&
                    (n.startsWith(QLatin1String("Varnoke-backup-")) || n.startsWith(QLatin1String("varnoke.before-update-"))))
                    left << f.absoluteFilePath();
            }
        }
        if (left.isEmpty()) return;
        const QString oldShops = in(dataFolder, QStringLiteral("Old shops"));
        RestoreSteps::makeFolder(oldShops);
        const QString aside =
            firstFree(oldShops, QStringLiteral("Readable-backups-before-restore-%1").arg(today(clock)));
        RestoreSteps::makeFolder(aside);
        for (const QString& f : left) RestoreSteps::rename(f, in(aside, QFileInfo(f).fileName()));
    } catch (...) {
        // Whatever was moved stays moved; the rest stays where it was.
    }
}

// Gathers the "Backups" folder and the copies made before updates into one folder under "Old
// shops", whatever their file ending, so locked copies move along with plain ones.
void ChangeDevice::keepOldBackupsAside(const QString& dataFolder, const QString& shopName, const Clock& clock) {
    try {
        const QString backups = in(dataFolder, QStringLiteral("Backups"));
        QStringList upgradeCopies;
        for (const QFileInfo& f : QDir(dataFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            if (f.fileName().startsWith(QLatin1String("varnoke.before-update-"))) upgradeCopies << f.absoluteFilePath();
        if (!QFileInfo(backups).isDir() && upgradeCopies.isEmpty()) return;
        const QString oldShops = in(dataFolder, QStringLiteral("Old shops"));
        RestoreSteps::makeFolder(oldShops);
        const QString kept = firstFree(oldShops, QStringLiteral("Backups-%1-%2").arg(namePart(shopName), today(clock)));
        // The rename itself creates the kept folder, so it must not be made beforehand; only
        // without a "Backups" folder is an empty one needed for the update copies.
        if (QFileInfo(backups).isDir()) RestoreSteps::renameFolder(backups, kept);
        else RestoreSteps::makeFolder(kept);
        for (const QString& f : upgradeCopies) RestoreSteps::rename(f, in(kept, QFileInfo(f).fileName()));
    } catch (...) {
        // Whatever was moved stays moved; the rest stays where it was.
    }
}

// The database is borrowed and must stay alive until the job ends. Failures before commitPending
// leave the current shop's data, backups and key as they were, apart from its locked safety copy,
// which may have been replaced.
QFuture<BackupInfo> ChangeDevice::bringData(const QString& dataFolder, AppDatabase& db, const QString& file,
                                            LockOperation lock, const QString& typed, Clock clock) {
    const crypto::HeldPin held(typed);
    AppDatabase* database = &db;
    return runOnMoveWorker([=]() -> BackupInfo {
        const QString work = in(dataFolder, QStringLiteral("bringing.tmp"));
        auto tidy = [&] {
            RestoreSteps::removeQuietly(work);
            RestoreSteps::removeQuietly(FullRestore::pendingPartial(dataFolder));
        };
        // Called between the long steps, the last time just before the staging. After
        // commitPending it is not asked again, so the key and the old backups are dealt with in
        // the same run.
        const auto stopIfClosing = [] {
            if (bringingInStopped()) throw BringingInStopped();
        };
        try {
            stopIfClosing();
            QString source = file;
            const bool moveFile = MoveFile::looksLikeMoveFile(file);
            const bool locked = !moveFile && BackupLock::looksLikeLockedBackup(file);
            if (moveFile) {
                // The header's content is not used; an exception from reading it ends the job
                // before the working file is written.
                MoveFile::readHeader(file);
                RestoreSteps::before(QStringLiteral("write"), work);
                MoveFile::decryptTo(file, held.text(), work);
                source = work;
            } else if (locked) {
                RestoreSteps::before(QStringLiteral("write"), work);
                wait(BackupLock::unlockTo(file, held.text(), work));
                source = work;
            }
            stopIfClosing();
            // The incoming shop is made anew and judged, and a plain file's PIN is read from what
            // was made, all before anything of the current shop is touched.
            const BackupInfo info = FullRestore::buildPending(source, dataFolder);
            stopIfClosing();
            // Move files and locked backups have already proved the PIN by being decrypted with
            // it. A plain database opens without one, so its owner's PIN is compared here.
            if (!moveFile && !locked && !FullRestore::ownerPinMatches(FullRestore::pendingPartial(dataFolder), held.text()))
                throw RestoreException(kWrongBackupPin);
            RestoreSteps::removeQuietly(work);
            const QString oldShopName =
                wait(database->run([](Executor& ex) { return AppDatabase::settingsRow(ex).shopName; }));
            // The current shop is locked before the incoming one is staged, so a swap after a cut
            // never takes an older shop's locked copy for this one's.
            keepOldShopLocked(*database, dataFolder, lock);
            stopIfClosing();
            FullRestore::commitPending(dataFolder);
            tidy();
            // Comes before forget, because these backups are locked under the key that is about to
            // be deleted.
            lockOrSetAsideOldBackups(dataFolder, lock, clock);
            // Both an exception and a false answer leave this false, so one test below covers the
            // two.
            bool forgotten = false;
            try {
                RestoreSteps::before(QStringLiteral("remove"), BackupLock::keyFilePath(dataFolder));
                forgotten = BackupLock::forget(dataFolder);
            } catch (...) {
            }
            if (!forgotten) {
                // The incoming shop must not lock its backups under this shop's key.
                RestoreSteps::removeQuietly(FullRestore::pendingFile(dataFolder));
                throw RestoreException(kKeyStays);
            }
            // Done only once the key is gone, so a failed removal leaves the "Backups" folder in
            // its place.
            keepOldBackupsAside(dataFolder, oldShopName, clock);
            return info;
        } catch (...) {
            tidy();
            throw;
        }
    });
}

} // namespace varnoke
