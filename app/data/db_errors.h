#pragma once

#include <QString>

#include <exception>

class QObject;

namespace varnoke {

class S;

extern const char* const kDbBusyMessage;
extern const char* const kDbUnreadableMessage;
extern const char* const kDiskFullMessage;

// A database failure as a sentence a shopkeeper can act on (busy, cannot be read, the disk is
// full); other failures keep their text.
QString friendlyDbError(const QString& failureText);
QString friendlyDbError(std::exception_ptr failure);
QString friendlyDbError(const std::exception& failure);

// The one way from a failure to the words a person reads. A failure that carries a message meant
// for the user (a broken rule, a file that cannot be used or written) keeps it as it stands, but
// a full disk is told as one sentence wherever it strikes; any other is worded by friendlyDbError. This is the English, as the text tables look it up.
QString failureMessage(std::exception_ptr failure);
// That message in the language of `s` (or of `context`): the table's sentence where it knows it.
QString failureText(const S& s, std::exception_ptr failure);
QString failureText(const QObject* context, std::exception_ptr failure);
// Whether the failure is the disk having no room for a write.
bool isDiskFull(std::exception_ptr failure);
// "Could not save: " and the failure's text, in the language of `context`.
QString couldNotSaveText(const QObject* context, std::exception_ptr failure);

} // namespace varnoke
