#pragma once

#include "data/db/executor.h"
#include "data/db/schema_version.h"

#include <QHash>

namespace varnoke::migration {

inline constexpr int kSchemaVersion = kHighestSchemaVersion;

// Thrown when the stored version is newer than this program: the file is left as it is.
class DataTooNewException : public std::runtime_error {
public:
    DataTooNewException();
};

// Brings the open connection to the current schema: creation at version 0, the upgrade steps at
// 1 to 12, nothing at 13. The whole change and the new version are one transaction, so a failure
// leaves the file exactly as it was.
void migrate(Executor& ex);

void create(Executor& ex);
void upgrade(Executor& ex, int from);

void addColumnIfMissing(Executor& ex, const TableInfo& table, const QString& column);
// Rebuilds a table to its current definition. Columns in `newColumns` are not copied from the old
// table: they take the expression given for them, or their default.
void rebuildTable(Executor& ex, const TableInfo& table, const QSet<QString>& newColumns,
                  const QHash<QString, QString>& expressions);
QString nameOfProduct(const QString& table);
void normalizePhoneNumbers(Executor& ex);
// Indexes that speed up the shop's reads; they change no table and no stored value. The retired
// ones of earlier versions are dropped first.
void ensureIndexes(Executor& ex);
// The names of indexes earlier versions made and ensureIndexes drops.
const QStringList& retiredIndexes();

} // namespace varnoke::migration
