#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace varnoke {

class ProviderScope;

// A test of a typed PIN: nothing accepts it, a text refuses it with that message.
using PinCheck = std::function<QFuture<std::optional<QString>>(const QString& pin)>;

// Asks for a 4-digit PIN in a kit dialog over `context`'s window: the typed PIN, or none on
// Cancel, a press outside, or the dialog taken away (auto-lock). With a check, a refused PIN
// keeps the dialog open with the message under the field.
QFuture<std::optional<QString>> askPin(QWidget* context, const QString& message, const QString& title,
                                       PinCheck check = {});

// Lets the owner choose the backup folder ("Use for backups"), records it (clearing an old copy
// error) and runs a forced backup so that today's locked backup is copied there at once. Gives
// the folder, or none when the picker was cancelled; failures reach the caller.
QFuture<std::optional<QString>> pickBackupFolder(QWidget* context, ProviderScope& scope, const QString& startIn = {});

} // namespace varnoke
