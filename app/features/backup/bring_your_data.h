#pragma once

#include "providers/provider_scope.h"

#include <QFuture>
#include <QWidget>

namespace varnoke {

// Replaces the shop on this computer with the one in a file the user picks (a move file, a locked
// backup or a plain database): the file is checked, the PIN of its shop's owner asked, the
// current shop kept locked, the incoming one staged, and the app restarts onto it. With
// `confirmReplace` the user confirms the replacement first. Completes when the flow ends or the
// app has restarted; stops quietly when the screen goes away meanwhile.
QFuture<void> bringShopIn(QWidget* context, ProviderScope& scope, bool confirmReplace);

} // namespace varnoke
