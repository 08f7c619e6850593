#pragma once

#include "domain/clock.h"
#include "repo_fixture.h"
#include "support/zone_guard.h"

#include <QDateTime>

namespace varnoke::test {

// A fresh database, a clock the test sets, and a time zone from the test's parameter: the date
// tests run in a zone without daylight saving and in one with it.
class ZonedRepoTest : public RepoTest, public ::testing::WithParamInterface<const char*> {
protected:
    ZoneGuard zone{GetParam()};
    QDateTime now;
    Clock clock = [this] { return now; };

    static QDateTime at(const QDate& d, int hour, int minute = 0, int second = 0) {
        return QDateTime(d, QTime(hour, minute, second));
    }
};

inline const char* const kZones[] = {"Asia/Colombo", "America/New_York"};

} // namespace varnoke::test

#define VK_ZONED_SUITE(Suite) INSTANTIATE_TEST_SUITE_P(Zones, Suite, ::testing::ValuesIn(varnoke::test::kZones))
