/*
 * Counts wrong PINs per user and, at the limit, swaps the count for a lock end time; an expired
 * lock is dropped when secondsLeft next looks.
 */
#include "domain/pin_guard.h"

namespace varnoke {

int PinGuard::secondsLeft(qint64 userId) {
    const auto it = lockedUntil_.constFind(userId);
    if (it == lockedUntil_.constEnd()) return 0;
    const qint64 ms = clock_().msecsTo(*it);
    // Adding 999 rounds up: 1 ms gives 1, 1001 ms gives 2.
    if (ms > 0) return int((ms + 999) / 1000);
    lockedUntil_.remove(userId);
    return 0;
}

void PinGuard::wrong(qint64 userId) {
    const int count = wrongCounts_.value(userId, 0) + 1;
    if (count < kTriesBeforeLock) {
        wrongCounts_.insert(userId, count);
        return;
    }
    wrongCounts_.remove(userId);
    lockedUntil_.insert(userId, clock_().addSecs(kLockSeconds));
}

void PinGuard::right(qint64 userId) {
    wrongCounts_.remove(userId);
    lockedUntil_.remove(userId);
}

} // namespace varnoke
