#pragma once

#include "data/app_database.h"
#include "data/backup/backup_lock.h"

#include <QFuture>
#include <QString>

namespace varnoke {

// Locks a plain backup file for the shop's active owners and admins; true when it was written.
QFuture<bool> lockBackupCopy(AppDatabase& db, const QString& dataFolder, const QString& plainFile,
                             const QString& lockedFile, PlainCopy plain = PlainCopy::stays);

} // namespace varnoke
