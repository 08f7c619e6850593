#include "data/backup/backup_settings.h"

namespace varnoke {

BackupSettings BackupSettings::load(const QString&) { return {}; }

} // namespace varnoke
