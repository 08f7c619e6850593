#pragma once

#include <QString>

namespace varnoke {

// What an inspection found in a usable shop database.
struct BackupInfo {
    QString shopName;  // settings row 1's shop name, or empty without that row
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

// Checks, read-only and without running anything the file's schema carries, that the file is a
// whole shop database of an accepted version holding the shop's tables and nothing foreign.
BackupInfo inspectBackup(const QString& file);
// Inspects the file again and copies it whole to the pending name.
BackupInfo stageRestore(const QString& file, const QString& dataFolder);
// Swaps a staged restore in place of the shop database before it opens. Never fails: every
// failure yields false. Runs on the database's worker, before the connection exists.
bool applyPendingRestore(const QString& dataFolder);
// Whether the PIN belongs to an active owner or admin of that database (any PIN when none has one).
bool ownerPinMatches(const QString& file, const QString& pin);

} // namespace FullRestore

} // namespace varnoke
