#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace varnoke::test {

// Runs a test in another local time zone and puts the old one back afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard() {
        if (had_) qputenv("TZ", old_);
        else qunsetenv("TZ");
        tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    bool had_;
    QByteArray old_;
};

} // namespace varnoke::test
