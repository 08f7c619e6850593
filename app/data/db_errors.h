#pragma once

#include <QString>

#include <exception>

class QObject;

namespace varnoke {

class S;

extern const char* const kDbBusyMessage;
extern const char* const kDbUnreadableMessage;
extern const char* const kDiskFullMessage;
// A failure in the folder the person chose (a backup or export folder, a stick, a share).
extern const char* const kChosenFolderFullMessage;
extern const char* const kChosenFolderReadOnlyMessage;
extern const char* const kChosenFolderGoneMessage;

// A database failure as a sentence a shopkeeper can act on (busy, cannot be read, the disk is
// full); other failures keep their text.
QString friendlyDbError(const QString& failureText);
QString friendlyDbError(std::exception_ptr failure);
QString friendlyDbError(const std::exception& failure);

// The one way from a failure to the words a person reads. A failure that carries a message meant
// for the user (a broken rule, a file that cannot be used) keeps it as it stands. A file that
// cannot be written is told by its place, never with its path or the system's words: this
// computer's disk is full, or the folder the person chose is full, cannot be written or was
// removed. Any other is worded by friendlyDbError. This is the English, as the text tables look it up.
QString failureMessage(std::exception_ptr failure);
// A copy error recorded for the backup folder as the words a person reads: the sentences above
// as they stand, and the system's words older versions recorded ("Could not write …: No space
// left on device") as the sentence they mean.
QString folderFailureMessage(const QString& recorded);
// Writes the failure in the system's own words to the log, with where it happened.
void logFailure(const char* where, std::exception_ptr failure);
// That message in the language of `s` (or of `context`): the table's sentence where it knows it.
QString failureText(const S& s, std::exception_ptr failure);
QString failureText(const QObject* context, std::exception_ptr failure);
// Whether the failure is the disk having no room for a write.
bool isDiskFull(std::exception_ptr failure);
// "Could not save: " and the failure's text, in the language of `context`.
QString couldNotSaveText(const QObject* context, std::exception_ptr failure);

} // namespace varnoke
