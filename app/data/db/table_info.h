#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace varnoke {

// What one column of a table is: the single source of a table's SQL, write check and reader.
struct ColumnInfo {
    QString sqlName;
    QString field;
    QString sqlType;
    bool nullable = false;
    bool required = false;  // an insert must give it (not null, no default, no automatic value)
    QString defaultSql;     // as written after DEFAULT; empty for none
    QString refTable;       // REFERENCES <refTable> (id); empty for none
    bool cascade = false;   // ... ON DELETE CASCADE
    int maxLength = 0;      // texts bounded to 1..maxLength; 0 for unbounded
    bool flag = false;
    bool enumColumn = false;
    bool autoId = false;    // PRIMARY KEY AUTOINCREMENT
    bool secret = false;    // never written into a message
};

struct TableInfo {
    QString sqlName;
    QString recordName;
    QString companionName;
    std::vector<ColumnInfo> columns;
    QStringList primaryKey;        // a table constraint, for tables without an AUTOINCREMENT id
    QList<QStringList> uniqueKeys;
    bool hasRowidField = false;    // the companion's trailing rowid field

    int indexOf(const QString& sqlName) const;
    const ColumnInfo& column(const QString& sqlName) const;
    QString columnDefinition(const ColumnInfo& c) const;
    QString createSql() const;
    QString addColumnSql(const QString& columnSqlName) const;
    // "t"."a" AS "t.a", ... for reading this table out of a join under a name.
    QString selectColumnsAs(const QString& nameInQueries) const;
};

} // namespace varnoke
