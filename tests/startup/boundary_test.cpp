/*
 * Throws from one timer callback and passes only if a later timer still fires, so the event loop
 * outlived the exception.
 */
#include "application.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace varnoke;

TEST(FailureBoundary, AnUnhandledThrowInAnEventKeepsTheProgramRunning) {
    bool after = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("nobody handles this"); });
    QTimer::singleShot(5, [&] { after = true; });
    EXPECT_TRUE(test::waitUntil([&] { return after; }));
}
