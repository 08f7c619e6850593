#include "data/backup/full_restore.h"

namespace varnoke::FullRestore {

// Restoring arrives with the backups; until then no restore is ever staged.
bool applyPendingRestore(const QString&) { return false; }

} // namespace varnoke::FullRestore
