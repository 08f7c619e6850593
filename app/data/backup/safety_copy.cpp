#include "data/backup/safety_copy.h"

namespace varnoke::FullRestore {

QFuture<bool> lockOldSafetyCopy(const QString&, LockFunction, const QString&) { return QtFuture::makeReadyFuture(false); }

} // namespace varnoke::FullRestore
