#pragma once

#include "providers/provider_scope.h"

#include <functional>

class QObject;

namespace varnoke {

// Calls `fn` on `context`'s thread `ms` from now, unless `context` has gone first: the waits of
// the program's exit. Tests give one whose time they move on themselves.
using Delay = std::function<void(int ms, QObject* context, std::function<void()> fn)>;
Delay timerDelay();  // Qt's single-shot timer
extern const Provider<Delay> delayProvider;

} // namespace varnoke
