#include "app_root.h"
#include "application.h"
#include "kolv_ui/kolv_theme.h"
#include "support/core_util.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    varnoke::test::prepareTestProcess();
    varnoke::VarnokeApplication app(argc, argv);
    // Every test draws and prints with the program's own fonts, whatever the machine has installed.
    varnoke::loadKolvFonts();
    // Wired before the first test, so a test's own page or hook is never replaced by the first
    // app a later one builds.
    varnoke::wireProgram();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
