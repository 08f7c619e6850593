#pragma once

#include "domain/clock.h"

#include <QDateTime>
#include <QHash>

namespace varnoke {

// The lock-out after wrong PINs, per user, in memory only: the fifth wrong PIN in a row locks that
// user for 30 seconds. One guard is shared by the log-in screen and the owner PIN prompt, so their
// wrong tries add up. Used on the user-interface thread only.
class PinGuard {
public:
    static constexpr int kTriesBeforeLock = 5;
    static constexpr int kLockSeconds = 30;

    explicit PinGuard(Clock clock = systemClock()) : clock_(std::move(clock)) {}

    // Whole seconds left of the user's running lock, rounded up; 0 when there is none.
    int secondsLeft(qint64 userId);
    // One more wrong PIN in a row; the fifth starts the lock.
    void wrong(qint64 userId);
    // A right PIN: count and lock are cleared.
    void right(qint64 userId);

private:
    Clock clock_;
    QHash<qint64, int> wrongCounts_;
    QHash<qint64, QDateTime> lockedUntil_;
};

} // namespace varnoke
