#include "features/billing/till_fixture.h"
#include "features/today/today_screen.h"

#include <QLocale>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// A shop that never closes the program: the Today tab follows the calendar across midnight,
// whether it is shown then, another tab is, or the till is locked; a day the person picked stays.
class TodayAcrossMidnight : public TillTest {
protected:
    QString text(const QString& name) {
        auto* label = w<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    QString dayText(const QDate& d) { return QLocale(QLocale::English).toString(d, QStringLiteral("d MMMM yyyy")); }
    void showToday() {
        app.scope().set(shellTabProvider, 0);
        ASSERT_TRUE(waitUntil([&] { return app.find<TodayScreen>() != nullptr && text(QStringLiteral("todayTitle")) != "<none>"; }));
        pump(50);
    }
    // Two seconds before the next midnight, then past it.
    QDate crossMidnight() {
        const QDate next = clock().date().addDays(1);
        setClock(QDateTime(next, QTime(0, 0)).addSecs(-2));
        return next;
    }
    bool shows(const QString& title, const QDate& day, int ms = 6000) {
        return waitUntil([&] { return text(QStringLiteral("todayTitle")) == title && text(QStringLiteral("todayDayLabel")) == dayText(day); }, ms);
    }
};

TEST_F(TodayAcrossMidnight, TodayFollowsTheCalendarUnlessADayWasPicked) {
    // Shown at midnight: it turns by itself.
    QDate next = crossMidnight();
    showToday();
    ASSERT_TRUE(shows(QStringLiteral("Today"), next.addDays(-1), 1000));
    EXPECT_TRUE(shows(QStringLiteral("Today"), next)) << text(QStringLiteral("todayDayLabel")).toStdString();

    // On another tab at midnight: back on Today it is the new day.
    app.scope().set(shellTabProvider, 1);
    ASSERT_TRUE(waitUntil([&] { return app.find<TodayScreen>() == nullptr; }));
    next = crossMidnight();
    pump(2600);
    showToday();
    EXPECT_TRUE(shows(QStringLiteral("Today"), next, 1000)) << text(QStringLiteral("todayDayLabel")).toStdString();

    // Locked over midnight and logged in again.
    click(QStringLiteral("headerLock"));
    ASSERT_TRUE(app.shows(StartupGate::Shows::pin));
    next = crossMidnight();
    pump(2600);
    logIn(owner);
    showToday();
    EXPECT_TRUE(shows(QStringLiteral("Today"), next, 1000)) << text(QStringLiteral("todayDayLabel")).toStdString();

    // A day the person picked is kept across midnight.
    click(QStringLiteral("todayPreviousDay"));
    const QDate picked = next.addDays(-1);
    const QString pickedTitle = QLocale(QLocale::English).toString(picked, QStringLiteral("dddd, d MMM"));
    ASSERT_TRUE(shows(pickedTitle, picked, 1000));
    crossMidnight();
    pump(2600);
    EXPECT_TRUE(shows(pickedTitle, picked, 1000)) << text(QStringLiteral("todayTitle")).toStdString();
}

} // namespace
