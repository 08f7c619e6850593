/*
 * Spreads an announced write to the tables that cascades change with it. The rules are read once
 * from the schema, one per cascading column, and widen follows them to any depth.
 */
#include "data/db/announcements.h"

#include "data/db/tables.h"

namespace varnoke {

const QList<UpdateRule>& updateRules() {
    static const QList<UpdateRule> rules = [] {
        QList<UpdateRule> r;
        for (const TableInfo* t : schemaTables())
            for (const ColumnInfo& c : t->columns)
                if (c.cascade)
                    r.append({c.refTable, UpdateKind::deletion, {t->sqlName, UpdateKind::deletion}});
        return r;
    }();
    return rules;
}

Announcement widen(const Announcement& announced) {
    QList<TableUpdate> work(announced.begin(), announced.end());
    Announcement result;
    // If b cascades from a and c from b, a deletion in a yields all three. Skipping entries
    // already in the result ends the loop when cascades form a circle.
    while (!work.isEmpty()) {
        TableUpdate entry = work.takeLast();
        result.insert(entry);
        for (const UpdateRule& rule : updateRules()) {
            if (rule.table != entry.table) continue;
            const bool fits = entry.kind == UpdateKind::any || rule.kind == UpdateKind::any || entry.kind == rule.kind;
            if (fits && !result.contains(rule.alsoCounts)) work.append(rule.alsoCounts);
        }
    }
    return result;
}

QSet<QString> tablesOf(const Announcement& a) {
    QSet<QString> out;
    for (const auto& u : a) out.insert(u.table);
    return out;
}

} // namespace varnoke
