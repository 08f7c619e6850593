#include "data/backup/backup_lock.h"

namespace varnoke::BackupLock {

bool hasOwner(const QString&, qint64) { return false; }

QFuture<void> rememberOwnerPin(const QString&, qint64, const QString&) { return QtFuture::makeReadyFuture(); }

QFuture<bool> lockTo(const QSet<qint64>&, const QString&, const QString&, const QString&, const QString&) {
    return QtFuture::makeReadyFuture(false);
}

} // namespace varnoke::BackupLock
