/*
 * Builds the text of a SQLite failure, keeping SQLite's raw message apart from what(), and reads
 * failures back as text.
 */
#include "data/db/errors.h"

namespace varnoke {

SqliteException::SqliteException(int code, int extendedCode, const QString& message, const QString& sql)
    : std::runtime_error(QStringLiteral("SqliteException(%1): %2").arg(code).arg(message).toStdString()),
      code_(code), extendedCode_(extendedCode), message_(message), sql_(sql) {}

QString errorText(const std::exception& e) { return QString::fromStdString(e.what()); }

QString errorText(std::exception_ptr e) {
    if (!e) return {};
    try {
        // An exception_ptr shows its type only when it is rethrown and caught.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return errorText(ex);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace varnoke
