#pragma once

#include <QDateTime>

#include <functional>

namespace varnoke {

// "Now" as a repository or screen sees it; tests give a fixed one.
using Clock = std::function<QDateTime()>;
inline Clock systemClock() {
    return [] { return QDateTime::currentDateTime(); };
}

} // namespace varnoke
