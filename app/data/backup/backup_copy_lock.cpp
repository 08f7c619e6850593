#include "data/backup/backup_copy_lock.h"

#include "data/repos/user_repo.h"

#include <QSet>

namespace varnoke {

QFuture<bool> lockBackupCopy(AppDatabase& db, const QString& dataFolder, const QString& plainFile,
                             const QString& lockedFile, PlainCopy plain) {
    // The job that reads the owners starts the lock itself: nothing goes on from the database's
    // worker through another thread, which may be the one waiting for this lock as the program ends.
    // A job the closing database drops unrun answers that it is closed.
    auto done = std::shared_ptr<QPromise<bool>>(new QPromise<bool>, [](QPromise<bool>* p) {
        if (!p->future().isFinished()) {
            p->setException(std::make_exception_ptr(DatabaseClosedException()));
            p->finish();
        }
        delete p;
    });
    done->start();
    QFuture<bool> answer = done->future();
    db.run([done, dataFolder, plainFile, lockedFile, plain](Executor& ex) {
        QSet<qint64> owners;
        QString shopName;
        try {
            for (const User& u : ex.selectRows<UsersTable>(QStringLiteral("is_active = 1"), {}, QStringLiteral("id")))
                if (UserRepo::isOwnerLike(u.role)) owners.insert(u.id);
            shopName = AppDatabase::settingsRow(ex).shopName;
        } catch (...) {
            done->setException(std::current_exception());
            done->finish();
            return;
        }
        BackupLock::lockInto(done, owners, dataFolder, lockedFile, plainFile, shopName, plain);
    });
    return answer;
}

} // namespace varnoke
