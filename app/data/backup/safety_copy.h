#pragma once

#include <QFuture>
#include <QString>

#include <functional>

namespace varnoke::FullRestore {

using LockFunction = std::function<QFuture<bool>(const QString& plainFile, const QString& lockedFile)>;

// Once a PIN of an owner of the replaced database is known, locks its plain safety copy and
// deletes it; true when that happened. Never fails: every failure yields false.
QFuture<bool> lockOldSafetyCopy(const QString& dataFolder, LockFunction lock, const QString& pin);

} // namespace varnoke::FullRestore
