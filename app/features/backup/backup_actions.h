#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <optional>

namespace varnoke {

class ProviderScope;

// Lets the owner choose the backup folder ("Use for backups"), records it (clearing an old copy
// error) and runs a forced backup so that today's locked backup is copied there at once. Gives
// the folder, or none when the picker was cancelled; failures reach the caller.
QFuture<std::optional<QString>> pickBackupFolder(QWidget* context, ProviderScope& scope, const QString& startIn = {});

} // namespace varnoke
