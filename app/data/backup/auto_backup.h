#pragma once

#include "domain/clock.h"

#include <QFuture>
#include <QString>

#include <functional>

namespace varnoke {

// Access to the backup folder that the owner chose.
class FolderAccess {};

struct BackupStatus {};

// The automatic backup of the live database. Until backups are built a run writes nothing.
class AutoBackup {
public:
    using Snapshot = std::function<QFuture<void>(const QString& targetFile)>;
    using ChangeCount = std::function<QFuture<qint64>()>;
    using IsEnabled = std::function<QFuture<bool>()>;
    using LockCopy = std::function<QFuture<bool>(const QString& plainFile, const QString& lockedFile)>;

    AutoBackup(QString dataFolder, Snapshot snapshot, ChangeCount changeCount, IsEnabled isEnabled, Clock clock,
               FolderAccess folderAccess, int keep, LockCopy lockCopy)
        : dataFolder_(std::move(dataFolder)), snapshot_(std::move(snapshot)), changeCount_(std::move(changeCount)),
          isEnabled_(std::move(isEnabled)), clock_(std::move(clock)), folderAccess_(folderAccess), keep_(keep),
          lockCopy_(std::move(lockCopy)) {}

    QFuture<BackupStatus> run(bool force = false);
    const QString& dataFolder() const { return dataFolder_; }
    int keep() const { return keep_; }

private:
    QString dataFolder_;
    Snapshot snapshot_;
    ChangeCount changeCount_;
    IsEnabled isEnabled_;
    Clock clock_;
    FolderAccess folderAccess_;
    int keep_;
    LockCopy lockCopy_;
};

} // namespace varnoke
