/*
 * Shows a StartupProblemApp with the older-than-data text and checks that the label carries it and
 * that a click on the button reaches the callback.
 */
#include "features/startup_problem_screen.h"
#include "kolv_ui/kolv_theme.h"
#include "startup_check.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QTest>

using namespace varnoke;

TEST(StartupProblemScreen, ShowsTheTextAndCloses) {
    applyKolvTheme(*qApp);
    bool closed = false;
    StartupProblemApp screen(QString::fromUtf8(kOlderThanDataText), [&] { closed = true; });
    screen.resize(800, 600);
    screen.show();
    auto* text = screen.findChild<QLabel*>("problemText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QString::fromUtf8(kOlderThanDataText));
    auto* button = screen.findChild<QPushButton*>("closeButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Close Varnoke");
    screen.grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/startup_problem.png"));
    QTest::mouseClick(button, Qt::LeftButton);
    // No wait stands between the click and this check, so the callback has to run within the click
    // itself.
    EXPECT_TRUE(closed);
}
