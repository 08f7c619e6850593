#include "data/backup/move_workers.h"
#include "data/backup/worker.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLocale>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

// The storage and rules tests run without widgets: a GUI application for the pictures (logos),
// named as the program names itself, and the workers ended before it goes.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = "/tmp/varnoke-test-runtime-" + QByteArray::number(getuid());
        mkdir(dir.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        QGuiApplication::setOrganizationName(QStringLiteral("Ostrivane"));
        QGuiApplication::setApplicationName(QStringLiteral("Varnoke"));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        varnoke::finishMoveWork();
        QThreadPool::globalInstance()->waitForDone();
        varnoke::backupPool().waitForDone();
    }
    return result;
}
