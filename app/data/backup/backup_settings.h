#pragma once

#include <QString>

namespace varnoke {

// What the automatic backup keeps between runs. Until backups are built only the defaults exist.
struct BackupSettings {
    bool needsOwner = false;  // backups wait for an owner's PIN: no owner holds the backup key

    // Never fails: the defaults when nothing is stored.
    static BackupSettings load(const QString& dataFolder);
};

} // namespace varnoke
