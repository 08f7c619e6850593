#pragma once

#include "providers/provider_scope.h"

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace varnoke {

// A test of a typed PIN: nothing accepts it, a text refuses it with that message.
using PinCheck = std::function<QFuture<std::optional<QString>>(const QString& pin)>;

// Asks for a 4-digit PIN in a kit dialog over `context`'s window: the typed PIN, or none on
// Cancel, a press outside, or the dialog taken away (auto-lock). With a check, a refused PIN
// keeps the dialog open with the message under the field.
QFuture<std::optional<QString>> askPin(QWidget* context, const QString& message, const QString& title,
                                       PinCheck check = {});

// Asks the logged-in user's own PIN ("Your PIN") and checks it with the shared lock-out: the
// accepted PIN, or none (nobody logged in, a user who cannot manage, Cancel, taken away by
// auto-lock, or another user logged in by the time it is answered).
QFuture<std::optional<QString>> askOwnerPin(QWidget* context, ProviderScope& scope,
                                            const std::optional<QString>& message = std::nullopt);

} // namespace varnoke
