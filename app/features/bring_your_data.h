#pragma once

#include "providers/provider_scope.h"

#include <QFuture>
#include <QWidget>

#include <functional>

namespace varnoke {

// Bringing a shop in from a file, as Settings (confirming the replacement first) and setup offer
// it. The backup family's flow is put in place by wireProgram; until then nothing happens.
using BringYourData = std::function<QFuture<void>(QWidget* context, ProviderScope& scope, bool confirmReplace)>;
QFuture<void> bringYourData(QWidget* context, ProviderScope& scope, bool confirmReplace);

// Puts `action` in place and gives back the one it replaces (tests put theirs in, then that one back).
BringYourData setBringYourData(BringYourData action);

} // namespace varnoke
