#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace varnoke {

// "Shop Data" beside the program file, when that folder exists: the program then runs portable.
std::optional<QString> portableDataFolder(const QString& programPath);
// The full path of the running program file.
QString runningProgramPath();
// The per-user folder, <user data>/Ostrivane/Varnoke, created with its parents when missing.
QString perUserDataFolder();
// The data folder: the portable one when there is one, else the per-user one.
QString varnokeDataDirectorySync();
QFuture<QString> varnokeDataDirectory();

} // namespace varnoke
