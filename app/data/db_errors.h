#pragma once

#include <QString>

#include <exception>

namespace varnoke {

extern const char* const kDbBusyMessage;
extern const char* const kDbUnreadableMessage;

// A database failure as a sentence a shopkeeper can act on; other failures keep their text.
QString friendlyDbError(const QString& failureText);
QString friendlyDbError(std::exception_ptr failure);
QString friendlyDbError(const std::exception& failure);

} // namespace varnoke
