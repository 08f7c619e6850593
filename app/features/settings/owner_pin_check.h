#pragma once

#include "providers/provider_scope.h"

#include <QFuture>
#include <QWidget>

#include <optional>

namespace varnoke {

// Asks the logged-in user's own PIN ("Your PIN") and checks it with the shared lock-out: the
// accepted PIN, or none (nobody logged in, Cancel, or taken away by auto-lock).
QFuture<std::optional<QString>> askOwnerPin(QWidget* context, ProviderScope& scope,
                                            const std::optional<QString>& message = std::nullopt);

} // namespace varnoke
