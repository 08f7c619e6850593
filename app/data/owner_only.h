#pragma once

#include <QString>
#include <QStringList>

#include <system_error>

namespace varnoke {

// The shop's files are for the account that runs the program alone: on Unix its folders are
// 0700 and its files 0600; elsewhere the per-user folder's rights stand and these do nothing.

// Makes `folder` with its parents when missing and leaves it (not its parents) 0700; false when
// it cannot be made.
bool makeOwnerOnlyFolder(const QString& folder);
// Makes `names` under `base` as a path of folders, each one made when missing and narrowed to
// 0700 at every call; `base` (the person's own choice) is left as it is. The system's reason
// when one cannot be made. A file system without Unix rights keeps its own and is no error.
std::error_code makeOwnerOnlyFolders(const QString& base, const QStringList& names);
// Creates `file` empty at 0600 when it does not exist, so a writer that keeps an existing file's
// rights (SQLite) never leaves it open to others, not even while it writes.
void createOwnerOnlyFile(const QString& file);
// `root` (a file or a folder) and everything under it: folders 0700, files 0600. For what an
// earlier start left open, and for files another writer made.
void keepOwnerOnly(const QString& root);

} // namespace varnoke
