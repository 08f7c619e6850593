#include "application.h"

#include "data/backup/move_workers.h"
#include "data/backup/worker.h"
#include "data/db/errors.h"
#include "printing/print_facility.h"
#include "providers/providers.h"

#include <QDebug>
#include <QThreadPool>

namespace varnoke {

int& readLocalZoneOnce(int& argc) {
#ifdef __GLIBC__
    // Before any thread starts: the environment is not safe to change under one.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
#endif
    return argc;
}

VarnokeApplication::VarnokeApplication(int& argc, char** argv) : QApplication(readLocalZoneOnce(argc), argv) {
    setOrganizationName(QStringLiteral("Ostrivane"));
    setApplicationName(QStringLiteral("Varnoke"));
}

VarnokeApplication::~VarnokeApplication() {
    // Move work waits on the pools below, so it ends before them; a shop being brought in stops
    // at its next step instead of being staged.
    stopBringingIn();
    finishMoveWork();
    // The shop database closes once the statements sent before the close have run: a bill
    // completed just before the window went is written before the process ends.
    if (std::optional<QFuture<void>> closing = pendingDatabaseClose()) closing->waitForFinished();
    QThreadPool::globalInstance()->waitForDone();
    // Backup work (key derivation, encryption) uses OpenSSL, which cleans up when the process ends.
    backupPool().waitForDone();
    // A print under way goes out whole (each of its questions to the print system is bounded);
    // its printer and document belong to the worker. A question for the printers owns nothing
    // and is never waited for: a look-up that never ends cannot keep the program alive.
    printPool().waitForDone();
    // A printed job's follower stops at the quit, or once its one read (bounded) has its answer.
    printFollowPool().waitForDone();
}

void reportUnhandled(const char* where, std::exception_ptr e) {
    qCritical().noquote() << "Unhandled failure in" << where << ":" << errorText(e);
}

bool VarnokeApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUnhandled("the event loop", std::current_exception());
    }
    return false;
}

} // namespace varnoke
