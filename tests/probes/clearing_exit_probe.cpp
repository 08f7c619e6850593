// Ends the program while a clearing of this computer runs, as closing the window does:
// `clearing_exit_probe <data folder> <moment>`. The moment the event loop ends: "lock" while the
// old backups are being locked on the application's thread, "file" inside a file step of the
// clearing, "start" at once. Prints how the clearing stood once the shop database had closed.

#include "application.h"
#include "data/backup/change_device.h"
#include "data/backup/restore_steps.h"
#include "providers/providers.h"

#include <QSemaphore>
#include <QTimer>

#include <atomic>
#include <cstdio>

using namespace varnoke;

namespace {

QByteArray outcome(QFuture<void> clearing) {
    if (!clearing.isFinished()) return "unfinished";
    try {
        clearing.waitForFinished();
        return "finished";
    } catch (const ClearingFailure& f) {
        return "reported: " + f.cause.toUtf8();
    } catch (...) {
        return "failed";
    }
}

} // namespace

int main(int argc, char** argv) {
    VarnokeApplication app(argc, argv);
    if (argc != 3) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QByteArray moment = argv[2];
    QFuture<void> clearing;
    QSemaphore loopEnded;
    {
        AppDatabase db(folder);
        AppDatabase* shop = &db;
        auto quit = [] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); };
        std::atomic<bool> held = false;
        if (moment == "file") {
            RestoreSteps::setHook([&](const QString&, const QString&) {
                if (held.exchange(true)) return;
                quit();
                loopEnded.acquire();
            });
        }
        ChangeDevice clearer(db, folder, [shop, folder, moment, quit](const QString& plain, const QString& locked) {
            if (moment == "lock") quit();
            return lockBackupCopy(*shop, folder, plain, locked);
        });
        clearing = clearer.resetThisComputer(true);
        if (moment == "start") quit();
        app.exec();
        loopEnded.release();
    }
    RestoreSteps::setHook({});
    std::printf("%s\n", outcome(clearing).constData());
    std::fflush(stdout);
    return 0;
}
