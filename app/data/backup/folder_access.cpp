/*
 * Answers at once with finished futures: the path comes back unchanged whatever the bookmark, and
 * no token is ever made.
 */
#include "data/backup/folder_access.h"

namespace varnoke {

QFuture<std::optional<QString>> FolderAccess::resolve(const QString& folderPath, const std::optional<QString>&) const {
    return QtFuture::makeReadyFuture(std::optional<QString>(folderPath));
}

QFuture<std::optional<QString>> FolderAccess::createBookmark(const QString&) const {
    return QtFuture::makeReadyFuture(std::optional<QString>());
}

} // namespace varnoke
