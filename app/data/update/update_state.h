#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace varnoke::UpdateState {

// The time of the last update check, from "update_check.json" in the data folder; none when the
// file is missing or unreadable or holds no time.
std::optional<QDateTime> lastCheck(const QString& dataFolder);
// Records the time of a check; never fails (a file that cannot be written is left as it was).
void saveLastCheck(const QString& dataFolder, const QDateTime& time);

} // namespace varnoke::UpdateState
