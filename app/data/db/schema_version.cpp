/*
 * Reads the schema version number out of a database file through a handle that cannot write, so
 * asking for it leaves the file as it was.
 */
#include "data/db/schema_version.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace varnoke {

const char* const kOlderThanDataText =
    "This Varnoke is older than your data.\n\nInstall the newest Varnoke to open it. Nothing has been changed.";

std::optional<int> schemaVersionOf(const QString& file) {
    if (!QFileInfo::exists(file)) return std::nullopt;
    sqlite3* db = nullptr;
    std::optional<int> version;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    // SQLite can hand back a handle even when opening fails, so it is closed on both paths;
    // closing a null one does nothing.
    sqlite3_close_v2(db);
    return version;
}

} // namespace varnoke
