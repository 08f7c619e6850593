#pragma once

#include <QString>

namespace varnoke {

// The shop's files are for the account that runs the program alone: on Unix its folders are
// 0700 and its files 0600; elsewhere the per-user folder's rights stand and these do nothing.

// Makes `folder` with its parents when missing and leaves it (not its parents) 0700; false when
// it cannot be made.
bool makeOwnerOnlyFolder(const QString& folder);
// Creates `file` empty at 0600 when it does not exist, so a writer that keeps an existing file's
// rights (SQLite) never leaves it open to others, not even while it writes.
void createOwnerOnlyFile(const QString& file);
// `root` (a file or a folder) and everything under it: folders 0700, files 0600. For what an
// earlier start left open, and for files another writer made.
void keepOwnerOnly(const QString& root);

} // namespace varnoke
