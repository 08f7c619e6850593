#pragma once

#include "providers/provider_scope.h"

#include <QFuture>
#include <QWidget>

#include <functional>

namespace varnoke {

// Bringing a shop in from a move file or a backup, which on success restarts the app. The
// backups part installs the real action; until then the call completes without doing anything.
using BringYourData = std::function<QFuture<void>(QWidget* context, ProviderScope& scope, bool confirmReplace)>;
void setBringYourData(BringYourData action);
QFuture<void> bringYourData(QWidget* context, ProviderScope& scope, bool confirmReplace);

} // namespace varnoke
