/*
 * Checks that dates are written in the language passed in and times in the zone the value carries,
 * with the process-wide locale and TZ changed so that a wrong source shows.
 */
#include "l10n/date_format.h"

#include <QLocale>

#include <ctime>

#include <gtest/gtest.h>

namespace varnoke {

TEST(DateFormat, UsesTheGivenLocaleNotTheDefault) {
    // With Sinhala as the default, a formatter that ignored its argument would fail the two
    // English expectations.
    QLocale::setDefault(QLocale(QLocale::Sinhala));
    const QDate day(2026, 12, 16);
    EXPECT_EQ(formatDate(day, QStringLiteral("dd MMM yyyy"), QStringLiteral("en")), QStringLiteral("16 Dec 2026"));
    EXPECT_EQ(formatDate(day, QStringLiteral("EEEE"), QStringLiteral("en_US")), QStringLiteral("Wednesday"));
    EXPECT_NE(formatDate(day, QStringLiteral("EEEE"), QStringLiteral("si")), QStringLiteral("Wednesday"));
    QLocale::setDefault(QLocale::c());
}

TEST(DateFormat, TimesAreTheLocalWallClock) {
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Asia/Colombo");  // UTC+5:30
    tzset();
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'765'870'200);  // 2025-12-16 07:30 UTC
    // 07:30 UTC plus 5:30 is 13:00, so 1:00 PM; the toUTC() copy below keeps its own zone and
    // stays 07:30.
    EXPECT_EQ(formatDate(at, QStringLiteral("h:mm a"), QStringLiteral("en")), QStringLiteral("1:00 PM"));
    EXPECT_EQ(formatDate(at.toUTC(), QStringLiteral("HH:mm"), QStringLiteral("en")), QStringLiteral("07:30"));
    EXPECT_EQ(languageLocale(QStringLiteral("si")), QStringLiteral("si"));
    EXPECT_EQ(languageLocale(QStringLiteral("xx")), QStringLiteral("en"));
    qputenv("TZ", oldZone);
    tzset();
}

} // namespace varnoke
