#pragma once

#include <QFuture>
#include <QString>

#include <functional>

namespace varnoke::FullRestore {

using LockFunction = std::function<QFuture<bool>(const QString& plainFile, const QString& lockedFile)>;

// Locks the plain copy of a replaced database. Until restore's safety copies are built there is
// nothing to lock: yields false and changes nothing.
QFuture<bool> lockOldSafetyCopy(const QString& dataFolder, LockFunction lock, const QString& pin);

} // namespace varnoke::FullRestore
