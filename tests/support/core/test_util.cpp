#include "support/core_util.h"

#include <QLocale>

#include <sys/stat.h>
#include <unistd.h>

namespace varnoke::test {

void prepareTestProcess() {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = "/tmp/varnoke-test-runtime-" + QByteArray::number(getuid());
        mkdir(dir.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A run may ask for another time zone than the build's (scripts/midnight.sh); the programs a
    // test starts inherit it.
    QByteArray zone = qgetenv("VARNOKE_TEST_ZONE");
#ifdef VARNOKE_TEST_TZ
    // Else the build's zone, so a test's day is the shop's whatever the machine's zone.
    if (zone.isEmpty() && qEnvironmentVariableIsEmpty("TZ")) zone = VARNOKE_TEST_TZ;
#endif
    if (!zone.isEmpty()) {
        qputenv("TZ", zone);
        tzset();
    }
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

} // namespace varnoke::test
