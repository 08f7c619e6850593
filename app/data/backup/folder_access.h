#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace varnoke {

// Access to the backup folder that the owner chose. A platform that guards user-chosen folders
// would turn the folder into a stored permission token and back; on this one the path is enough.
class FolderAccess {
public:
    // The path to use, or none when the folder cannot be reached: here the path unchanged.
    QFuture<std::optional<QString>> resolve(const QString& folderPath, const std::optional<QString>& bookmark) const;
    // The folder's permission token: here none.
    QFuture<std::optional<QString>> createBookmark(const QString& folderPath) const;
};

} // namespace varnoke
