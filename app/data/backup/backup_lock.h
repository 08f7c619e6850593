#pragma once

#include "data/backup/crypto.h"

#include "domain/clock.h"

#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace varnoke {

// The export's backup could not be locked: no active owner or admin holds a copy of the key.
class BackupKeyMissingException : public std::exception {
public:
    const char* what() const noexcept override { return "The backup could not be locked with the owner PIN."; }
};

// A failure of reading a backup, move or restore file, carrying one English message for the user.
class RestoreException : public std::runtime_error {
public:
    explicit RestoreException(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// What becomes of the plain file once its locked copy has its name: it goes in the same job, so a
// program that ends meanwhile, waiting for that job, never leaves both.
enum class PlainCopy { stays, goes };

// The shop's backup key and locked backups. One random data key per shop; each owner or admin holds
// a copy wrapped with a key derived from his or her PIN, in "backup_lock.json" in the data folder.
// A locked backup ("varnoke-backup-1") is the database encrypted under the data key, carrying the
// wraps of the owners who may open it. Derivations, encryption and large files run on workers.
namespace BackupLock {

inline constexpr const char* kFormat = "varnoke-backup-1";
inline constexpr int kIterations = 150000;

QString keyFilePath(const QString& dataFolder);

// Stores a fresh wrap of the data key for this user (a new key file first when there is no valid
// one). Every writer of one folder's key file takes its turn and loads the file on that turn.
QFuture<void> rememberOwnerPin(const QString& dataFolder, qint64 userId, crypto::HeldPin pin);
// True when a valid key file holds a well-formed wrap for this id.
bool hasOwner(const QString& dataFolder, qint64 userId);
// After this PIN was verified for the user: makes sure the stored wrap opens with it and gives the
// file's key, wrapping again when it does not. Never fails.
QFuture<void> confirmOwnerWrap(const QString& dataFolder, qint64 userId, crypto::HeldPin pin);
// Deletes the key file; true when it is gone.
bool forget(const QString& dataFolder);

// Locks the plain file into the locked one for those of the ids that hold a wrap: false when
// there is no valid key file or none of them has one; true once the locked file, read back and
// decrypted to the plain bytes, has its name. Other failures reach the caller.
QFuture<bool> lockTo(const QSet<qint64>& ownerIds, const QString& dataFolder, const QString& lockedFile,
                     const QString& plainFile, const QString& shopName, Clock clock = systemClock(),
                     PlainCopy plain = PlainCopy::stays);
// The same into `done`, for a job that learns the owners first and answers a future made before.
void lockInto(std::shared_ptr<QPromise<bool>> done, const QSet<qint64>& ownerIds, const QString& dataFolder,
              const QString& lockedFile, const QString& plainFile, const QString& shopName, PlainCopy plain,
              Clock clock = systemClock());

using LockCallback = std::function<QFuture<bool>(const QString& plainFile, const QString& lockedFile)>;
// Locks every "<prefix>*.sqlite" directly in the folder into its ".varnoke" and deletes the plain
// file when that worked; the number locked. Never fails.
QFuture<int> lockPlainIn(const QString& folder, const QString& prefix, LockCallback lock);

// Writes the plain database of a locked file that one of its wraps opens with the PIN. Fails with
// a RestoreException; writes nothing then.
QFuture<void> unlockTo(const QString& lockedFile, const QString& pin, const QString& outputFile);
// The shop name in a locked file's header; RestoreException on failure.
QString readShopName(const QString& lockedFile);
// True when the file's first 40 bytes carry the format tag. Never fails.
bool looksLikeLockedBackup(const QString& file);

// Eight hex digits naming this shop's own folder inside a shared backup folder, from its data key
// (a new shop has a new key, so a new folder); none without a valid key file.
std::optional<QString> shopFolderTag(const QString& dataFolder);

} // namespace BackupLock

} // namespace varnoke
