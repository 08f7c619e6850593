#include "data/backup/move_workers.h"
#include "data/backup/worker.h"
#include "support/core_util.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QThreadPool>

// The storage and rules tests run without widgets: a GUI application for the pictures (logos),
// named as the program names itself, and the workers ended before it goes.
int main(int argc, char** argv) {
    varnoke::test::prepareTestProcess();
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
