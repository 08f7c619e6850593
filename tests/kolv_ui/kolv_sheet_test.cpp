/*
 * Opens a sheet on a 600 px high host and checks its size, its drag handle and the limits on its
 * height.
 */
#include "kolv_ui/kolv_sheet.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace varnoke {

TEST(KolvSheet, RisesFromTheBottomAndDragsBetween40And90Percent) {
    QWidget host;
    host.resize(800, 600);
    markDialogHost(&host);
    host.show();
    auto* sheet = new KolvSheet(&host);
    sheet->open();
    QWidget* panel = sheet->findChild<QWidget*>(QStringLiteral("dialogPanel"));
    ASSERT_TRUE(panel);
    // 420 is 70 % of 600; the bottom is 599 because QRect counts its last row as inside.
    EXPECT_EQ(panel->height(), 420);
    EXPECT_EQ(panel->geometry().bottom(), 599);
    EXPECT_EQ(panel->width(), 720);
    // Dragging the handle up by half the window stops at 90 %.
    QWidget* handle = sheet->handle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 10));
    // From y 10 to -290 is 300 px, half the host: 70 % + 50 % is held at 90 %, or 540 px.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, -290), handle->mapToGlobal(QPointF(10, -290)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    EXPECT_DOUBLE_EQ(sheet->heightFraction(), 0.9);
    EXPECT_EQ(panel->height(), 540);
    sheet->setHeightFraction(0.1);
    EXPECT_DOUBLE_EQ(sheet->heightFraction(), 0.4);
    sheet->reject();
}

} // namespace varnoke
