#pragma once

#include <QString>

#include <functional>

// The file operations of restoring, bringing a shop in and clearing this computer, one call per
// rename, removal, copy or snapshot, so that a test can stop the work before any one of them
// (copying the folder as a cut-off run would leave it, or failing that step).
namespace varnoke::RestoreSteps {

// Called before every operation with its kind ("rename", "remove", "copy", "snapshot", "folder")
// and the file it changes. Throwing fails that operation. Real runs never set it.
using Hook = std::function<void(const QString& kind, const QString& path)>;
void setHook(Hook hook);
void before(const QString& kind, const QString& path);

// Renames over `to` in one step, made durable (FileError on failure).
void rename(const QString& from, const QString& to);
// Deletes a file when it is there; FileError when it stays.
void remove(const QString& path);
// The same, answering whether the file is gone, for clean-ups whose failure changes nothing.
bool removeQuietly(const QString& path);
// Copies through "<to>.partial", flushed, renamed over `to`.
void copy(const QString& from, const QString& to);
// Creates a folder with its parents; FileError on failure.
void makeFolder(const QString& path);
// Deletes a folder with everything in it when it is there; FileError when it stays.
void removeFolder(const QString& path);
// Moves a folder to a new name.
void renameFolder(const QString& from, const QString& to);

} // namespace varnoke::RestoreSteps
