#pragma once

#include "features/login/auto_lock.h"

namespace varnoke::test {

// A test's own idle minute, put back when the test ends, however it ends: a short minute left
// behind by a failed assertion would lock the shell under a later test of the same program.
class AutoLockMinute {
public:
    explicit AutoLockMinute(int ms) : before_(AutoLock::minuteMs()) { AutoLock::setMinuteMs(ms); }
    ~AutoLockMinute() { AutoLock::setMinuteMs(before_); }
    AutoLockMinute(const AutoLockMinute&) = delete;
    AutoLockMinute& operator=(const AutoLockMinute&) = delete;

    void set(int ms) { AutoLock::setMinuteMs(ms); }

private:
    int before_;
};

} // namespace varnoke::test
