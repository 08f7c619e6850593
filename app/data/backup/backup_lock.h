#pragma once

#include <QFuture>
#include <QSet>
#include <QString>

#include <stdexcept>

namespace varnoke {

// A failure of reading a backup, move or restore file, carrying one English message for the user.
class RestoreException : public std::runtime_error {
public:
    explicit RestoreException(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace varnoke

namespace varnoke::BackupLock {

// The backup key's store. Until backups are built this keeps no key: no owner holds a copy,
// remembering a PIN stores nothing, and nothing can be locked.
bool hasOwner(const QString& dataFolder, qint64 userId);
QFuture<void> rememberOwnerPin(const QString& dataFolder, qint64 userId, const QString& pin);
QFuture<bool> lockTo(const QSet<qint64>& ownerIds, const QString& dataFolder, const QString& lockedFile,
                     const QString& plainFile, const QString& shopName);

} // namespace varnoke::BackupLock
