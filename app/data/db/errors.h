#pragma once

#include <QString>

#include <stdexcept>

namespace varnoke {

// A failure reported by SQLite, carrying SQLite's own message so its phrases can be recognised.
class SqliteException : public std::runtime_error {
public:
    SqliteException(int code, int extendedCode, const QString& message, const QString& sql = {});
    int code() const { return code_; }
    int extendedCode() const { return extendedCode_; }
    const QString& sqliteMessage() const { return message_; }
    const QString& sql() const { return sql_; }

private:
    int code_;
    int extendedCode_;
    QString message_;
    QString sql_;
};

// A write that the access layer refused before any SQL ran (the write check).
class InvalidDataException : public std::invalid_argument {
public:
    explicit InvalidDataException(const QString& message) : std::invalid_argument(message.toStdString()) {}
};

// A read that had to find exactly one row found none.
class MissingRowException : public std::runtime_error {
public:
    explicit MissingRowException(const QString& table)
        : std::runtime_error(QStringLiteral("No row of %1 was found.").arg(table).toStdString()) {}
};
// The bill operations' name for the same failure.

// Using the database after its close began.
class DatabaseClosedException : public std::runtime_error {
public:
    DatabaseClosedException() : std::runtime_error("The shop database is closed.") {}
};

// The text of any failure as a person would read it.
QString errorText(std::exception_ptr e);
QString errorText(const std::exception& e);

} // namespace varnoke
