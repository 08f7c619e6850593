#include "application.h"
#include "kolv_ui/kolv_theme.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    // Qt wants a private runtime folder; without one every test program warns about it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = "/tmp/varnoke-test-runtime-" + QByteArray::number(getuid());
        mkdir(dir.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    varnoke::VarnokeApplication app(argc, argv);
    // Every test draws and prints with the program's own fonts, whatever the machine has installed.
    varnoke::loadKolvFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
