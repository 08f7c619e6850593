#pragma once

#include <QString>

namespace varnoke {

// What an inspection found in a usable shop database.
struct BackupInfo {
    QString shopName;  // settings row 1's shop name
};

// A shop database from elsewhere is inspected, staged in the data folder as a pending restore and
// swapped in the next time the shop database opens; the database it replaces stays beside it as a
// safety copy until a locked copy of it exists. All synchronous; failures the user can cause are
// RestoreException, file failures FileError.
namespace FullRestore {

inline constexpr int kOldestVersion = 4;
inline constexpr int kNewestVersion = 13;

QString liveFile(const QString& dataFolder);
QString pendingFile(const QString& dataFolder);
QString plainSafetyCopy(const QString& dataFolder);
QString lockedSafetyCopy(const QString& dataFolder);
// The pending file while it is being made.
QString pendingPartial(const QString& dataFolder);

// Checks, read-only and without running anything the file's schema carries, that the file is a
// whole shop database of an accepted version holding the shop's tables and nothing foreign, and
// says why not when it is not.
BackupInfo inspectBackup(const QString& file);
// Inspects the file again and makes the shop to be swapped in under the pending file's partial
// name: a new shop as the program makes one, at the newest version (an older file upgraded first,
// on a copy in memory), holding every row of the file's tables column by column, then the read
// indexes. Nothing of the file's own schema reaches it. A value the program cannot read back as
// its column's kind refuses the file as damaged. Disk failures are FileError; no partial file stays.
BackupInfo buildPending(const QString& file, const QString& dataFolder);
// Gives the made shop the pending name.
void commitPending(const QString& dataFolder);
// Both: the shop made and staged as the pending restore.
BackupInfo stageRestore(const QString& file, const QString& dataFolder);
// Swaps a staged restore in place of the shop database before it opens; a pending file that is
// not exactly as staging makes it is made again first. Never fails: every failure yields false.
// Runs on the database's worker, before the connection exists.
bool applyPendingRestore(const QString& dataFolder);
// Whether the PIN belongs to an active owner or admin of that database (any PIN when none has one).
bool ownerPinMatches(const QString& file, const QString& pin);

} // namespace FullRestore

} // namespace varnoke
