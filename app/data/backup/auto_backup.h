#pragma once

#include "data/backup/backup_settings.h"
#include "data/backup/folder_access.h"
#include "domain/clock.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace varnoke {

// The outcome of one backup run.
struct BackupStatus {
    bool madeBackup = false;              // this run wrote a new local backup, there after retention
    std::optional<bool> copiedToFolder;   // true copied, false failed or refused, none not tried
    std::optional<QString> folderError;   // why the copy failed
    bool needsOwner = false;              // the settings' flag after this run
    bool failed = false;                  // the run itself failed (then nothing was copied)
    std::optional<QString> failure;       // its text
    bool diskFull = false;                // it failed for want of room on the disk

    bool operator==(const BackupStatus&) const = default;
};

// What the backup section and the warning strip point out, first match wins (clockBehind first:
// the others read the clock).
enum class BackupWarning { noFolder, unreachable, notWorking, needsOwner, clockBehind };

// The automatic backup of the live database: one backup per day in the data folder's "Backups"
// (rewritten during the day when the data changed), locked with the owners' PINs, the newest 30
// kept (never the one just written; none go while the clock looks behind), and copied into this
// shop's own folder inside the chosen backup folder. Runs are queued one after the other and
// never fail; everything runs on the UI thread as asynchronous steps, the
// snapshot on the database's worker and file work on short-lived workers.
class AutoBackup {
public:
    using Snapshot = std::function<QFuture<void>(const QString& targetFile)>;
    using ChangeCount = std::function<QFuture<qint64>()>;
    using IsEnabled = std::function<QFuture<bool>()>;
    // Locks the plain copy into the locked file: true once that has its name and the plain one is
    // gone, in the same job (PlainCopy::goes); false without an owner key.
    using LockCopy = std::function<QFuture<bool>(const QString& plainFile, const QString& lockedFile)>;

    AutoBackup(QString dataFolder, Snapshot snapshot, ChangeCount changeCount, IsEnabled isEnabled, Clock clock,
               FolderAccess folderAccess, int keep, LockCopy lockCopy);
    ~AutoBackup();

    QFuture<BackupStatus> run(bool force = false);
    // Starts `work` (on the UI thread) once the runs asked for before it have ended; runs asked
    // for meanwhile wait until it has ended. A clearing of this computer goes so: a run beside it
    // would write a readable copy into the backups while they are locked and put aside.
    QFuture<void> runAlone(std::function<QFuture<void>()> work);
    // At start, before the first run: keeps a copy named after this version when another version
    // ran last; true when that one was an older build (the caller says the program was updated).
    QFuture<bool> beforeNewVersion();
    // Deletes the work files left by an interrupted export, move or restore, and partial backups.
    void tidyUp();

    static bool isNewerBuild(const QString& storedVersion);
    static std::optional<BackupWarning> warningKindFor(const BackupSettings& settings, const QDateTime& now);
    // While backups dated after today are kept: how many more days with a backup before they
    // count as the oldest and the retention clears them.
    static int backupDaysUntilLaterGo(const BackupSettings& settings);
    // Whether a recorded copy error says the backup folder refused a copy it could reach (a full
    // stick, a folder without write access), rather than that it was not found or not locked.
    static bool folderRefused(const std::optional<QString>& copyError);

    const QString& dataFolder() const;
    QString localFolder() const;
    int keep() const;
    BackupStatus lastStatus() const;

    // File names: the day as year-month-day, the version with unsafe characters as '_'.
    static QString dayText(const QDate& day);
    static QString versionText(const QString& fullVersion);
    // The folder this shop's copies go to inside a chosen backup folder: "Varnoke Backups/Shop-<tag>"
    // (other shops sharing the folder have their own); none without a key file.
    std::optional<QString> shopFolderIn(const QString& chosenFolder) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace varnoke
