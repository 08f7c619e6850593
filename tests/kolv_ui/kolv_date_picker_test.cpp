/*
 * Checks the date picker from its range arithmetic up to the open dialog. Each screen test calls
 * pickDate on a shown host, finds the calendar and buttons by object name beneath it, clicks one,
 * and waits for the returned future to finish before reading the answer or ending. OK yields the
 * selected day and Cancel yields an empty optional.
 */
#include "kolv_ui/kolv_date_picker.h"

#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "support/test_util.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

#include <gtest/gtest.h>

namespace varnoke {

using test::waitUntil;

// The range is widened just enough to hold the opening day. Opening 12 days before 1 March 2026
// moves the lower end to 17 February and leaves the upper end alone; opening 3650 days ahead moves
// only the upper end.
TEST(KolvDatePicker, TheRangeTakesInTheOpeningDay) {
    const QDate today(2026, 3, 1);
    struct Case { QDate opening, first, last, lo, hi; };
    const Case cases[] = {
        {today.addDays(30), today, today.addDays(365), today, today.addDays(365)},
        {today.addDays(-12), today, today.addDays(365), today.addDays(-12), today.addDays(365)},  // past due day
        {today.addDays(3650), today, today.addDays(365), today, today.addDays(3650)},           // held far ahead
    };
    for (const Case& c : cases) {
        const auto [lo, hi] = datePickerRange(c.opening, c.first, c.last);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
}

class DatePickerScreen : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(800, 600);
        markDialogHost(&host);
        host.show();
    }
    // Null until a picker is open under the host, so tests look it up after pickDate.
    QCalendarWidget* calendar() { return host.findChild<QCalendarWidget*>(QStringLiteral("datePickerCalendar")); }
    QPushButton* button(const char* name) { return host.findChild<QPushButton*>(QString::fromLatin1(name)); }
    QWidget host;
    const Clock clock = test::middayClock();
};

TEST_F(DatePickerScreen, OpensAtAnOldDayAndAnswersTheChoice) {
    const QDate today = clock().date();
    auto future = pickDate(&host, today.addDays(-5), today, today.addDays(365), QStringLiteral("Ready by"));
    ASSERT_NE(calendar(), nullptr);
    EXPECT_EQ(calendar()->selectedDate(), today.addDays(-5));
    // QCalendarWidget keeps its selection inside its range, so the minimum must go back to the old
    // day as well, although the first day passed in is today.
    EXPECT_EQ(calendar()->minimumDate(), today.addDays(-5));
    calendar()->setSelectedDate(today.addDays(2));
    QTest::mouseClick(button("datePickerOk"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result(), today.addDays(2));
}

TEST_F(DatePickerScreen, CancelAnswersNothing) {
    const QDate today = clock().date();
    auto future = pickDate(&host, today, today, today.addDays(30));
    QTest::mouseClick(button("datePickerCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_FALSE(future.result().has_value());
}

// The month arrows are the kit's: drawn in its text colour, no other hue (the toolkit's are green).
TEST_F(DatePickerScreen, TheMonthArrowsAreTheKitsOwn) {
    // Applied before the picker is made, so its arrows are built under the theme.
    applyKolvTheme(*qApp);
    const QDate today = clock().date();
    auto future = pickDate(&host, today, today, today.addDays(365));
    ASSERT_NE(calendar(), nullptr);
    for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        auto* arrow = calendar()->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(arrow, nullptr) << name;
        const QImage image = arrow->icon().pixmap(arrow->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
        int ink = 0, foreign = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Pixels less than half opaque are mostly soft edges and count neither as ink nor
                // as foreign.
                if (c.alpha() < 128) continue;
                ++ink;
                // Each channel may differ by up to 24: against a value of 40, 64 passes and 65 is
                // foreign.
                if (std::abs(c.red() - kolv::text.red()) > 24 || std::abs(c.green() - kolv::text.green()) > 24 ||
                    std::abs(c.blue() - kolv::text.blue()) > 24)
                    ++foreign;
            }
        // An empty icon has no foreign pixels either, so some ink is required first.
        EXPECT_GT(ink, 10) << name;
        EXPECT_EQ(foreign, 0) << name << " has " << foreign << " of " << ink << " inked pixels off the kit's colour";
    }
    host.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/kolv_date_picker.png"));
    // Ends the pick before the fixture destroys the host.
    QTest::mouseClick(button("datePickerCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
}

} // namespace varnoke
