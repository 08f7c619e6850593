/*
 * Replaces the plain safety copy in a data folder with a locked one, deleting the plain file only
 * after the lock function's future yields true.
 */
#include "data/backup/safety_copy.h"

#include "data/backup/full_restore.h"
#include "data/backup/restore_steps.h"
#include "data/db/database.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace varnoke::FullRestore {

QFuture<bool> lockOldSafetyCopy(const QString& dataFolder, LockFunction lock, const QString& pin) {
    try {
        const QString plain = plainSafetyCopy(dataFolder);
        const QString locked = lockedSafetyCopy(dataFolder);
        // With both files present the answer is false and neither is touched, so an existing
        // locked copy is not overwritten.
        if (!QFileInfo::exists(plain) || QFileInfo::exists(locked) || !lock) return QtFuture::makeReadyFuture(false);
        if (!ownerPinMatches(plain, pin)) return QtFuture::makeReadyFuture(false);
        return continueOn(
            QCoreApplication::instance(), lock(plain, locked),
            [plain](bool written) {
                // A failed write keeps the plain copy.
                if (!written) return false;
                RestoreSteps::remove(plain);
                return true;
            },
            [](std::exception_ptr) { return false; });
    } catch (...) {
        return QtFuture::makeReadyFuture(false);
    }
}

} // namespace varnoke::FullRestore
