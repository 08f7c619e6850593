#include "data/backup/backup_copy_lock.h"

#include "data/backup/backup_lock.h"
#include "data/repos/user_repo.h"

#include <QSet>

namespace varnoke {

QFuture<bool> lockBackupCopy(AppDatabase& db, const QString& dataFolder, const QString& plainFile,
                             const QString& lockedFile) {
    struct Owners {
        QSet<qint64> ids;
        QString shopName;
    };
    auto read = db.run([](Executor& ex) {
        Owners o;
        for (const User& u : ex.selectRows<UsersTable>(QStringLiteral("is_active = 1"), {}, QStringLiteral("id")))
            if (UserRepo::isOwnerLike(u.role)) o.ids.insert(u.id);
        o.shopName = AppDatabase::settingsRow(ex).shopName;
        return o;
    });
    return read
        .then([dataFolder, plainFile, lockedFile](const Owners& o) {
            return BackupLock::lockTo(o.ids, dataFolder, lockedFile, plainFile, o.shopName);
        })
        .unwrap();
}

} // namespace varnoke
