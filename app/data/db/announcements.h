#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace varnoke {

enum class UpdateKind { any, insert, update, deletion };

// One announced write: a table and the kind of write (any kind when none is known).
struct TableUpdate {
    QString table;
    UpdateKind kind = UpdateKind::any;
    bool operator==(const TableUpdate& o) const { return table == o.table && kind == o.kind; }
};
inline size_t qHash(const TableUpdate& u, size_t seed = 0) { return ::qHash(u.table, seed) ^ size_t(u.kind); }

using Announcement = QSet<TableUpdate>;

// "A deletion in <table> also counts as a deletion in <child>", one rule per ON DELETE CASCADE
// column, in schema order.
struct UpdateRule {
    QString table;
    UpdateKind kind;
    TableUpdate alsoCounts;
};
const QList<UpdateRule>& updateRules();

// The announced updates and everything the rules reach from them.
Announcement widen(const Announcement& announced);
QSet<QString> tablesOf(const Announcement& a);

} // namespace varnoke
