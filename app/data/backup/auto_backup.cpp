#include "data/backup/auto_backup.h"

namespace varnoke {

QFuture<BackupStatus> AutoBackup::run(bool) { return QtFuture::makeReadyFuture(BackupStatus{}); }

} // namespace varnoke
