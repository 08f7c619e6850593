/*
 * Reports the rows written on one connection to the listeners of their tables. SQLite's update
 * hook and authorizer both lead to Data::tell, which calls the listeners and sets
 * heardSinceSettled. After a task, settle sees that mark and runs the catch-ups once no
 * transaction is open. dataVersionOf serves to notice commits by other connections.
 */
#include "data/db/row_changes.h"

#include "data/db/connection_attached.h"
#include "data/db/executor.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace varnoke {

struct RowChanges::Data {
    struct Heard {
        std::vector<std::string> tables;
        Listener listener;
    };
    std::vector<Heard> heard;
    std::vector<std::function<void(Executor&)>> settled;
    bool heardSinceSettled = false;
    RowChanges* owner = nullptr;

    bool isHeard(const char* table) const {
        if (!table) return false;
        for (const Heard& h : heard)
            for (const std::string& t : h.tables)
                if (t == table) return true;
        return false;
    }
    // Each entry hears a change once, even if it lists the table twice. Finished listeners are
    // only emptied in the loop and erased after it, so the iteration stays valid; for the same
    // reason a listener must not call listen from here.
    void tell(int kind, const char* table, long long rowid) {
        bool gone = false;
        for (Heard& h : heard)
            for (const std::string& t : h.tables)
                if (t == table) {
                    heardSinceSettled = true;
                    if (h.listener && !h.listener(kind, table, rowid)) {
                        h.listener = nullptr;
                        gone = true;
                    }
                    break;
                }
        if (gone) heard.erase(std::remove_if(heard.begin(), heard.end(), [](const Heard& h) { return !h.listener; }), heard.end());
    }
};

namespace {

void onRowChange(void* arg, int kind, const char* database, const char* table, sqlite3_int64 rowid) {
    // The hook also fires for temporary and attached databases, whose tables may share a name with
    // a heard one.
    if (std::strcmp(database, "main") != 0) return;
    static_cast<RowChanges::Data*>(arg)->tell(kind, table, rowid);
}

// SQLite asks about deleting a table right after allowing its drop: that one is told as a drop.
int authorize(void* arg, int action, const char* name, const char*, const char*, const char*) {
    // Carries the table's name from the drop request to the delete request that follows it.
    thread_local std::string dropping;
    if (action == SQLITE_DROP_TABLE) {
        dropping = name ? name : "";
        return SQLITE_OK;
    }
    const bool dropped = action == SQLITE_DELETE && name && dropping == name;
    // Cleared at any other request, so a later plain DELETE on the same table isn't taken for a
    // drop.
    dropping.clear();
    auto* d = static_cast<RowChanges::Data*>(arg);
    if (action != SQLITE_DELETE || !d->isHeard(name)) return SQLITE_OK;
    // For a delete, SQLITE_IGNORE doesn't refuse the statement; it only turns off the truncation,
    // which would skip the update hook.
    if (!dropped) return SQLITE_IGNORE;  // no truncation: row by row
    // The authorizer is called while the statement is prepared, so listeners hear this before the
    // table is gone. The rowid is 0 because no single row is meant.
    d->tell(SQLITE_DROP_TABLE, name, 0);
    return SQLITE_OK;
}

} // namespace

RowChanges::RowChanges() : d_(new Data) { d_->owner = this; }
RowChanges::~RowChanges() { delete d_; }

RowChanges& RowChanges::of(sqlite3* db) {
    return attachedTo<RowChanges>(db, "varnoke_row_changes", [] { return new RowChanges; }, [db](RowChanges& changes) {
        // A connection holds one update hook and one authorizer; setting either elsewhere would
        // silence these.
        sqlite3_update_hook(db, onRowChange, changes.d_);
        sqlite3_set_authorizer(db, authorize, changes.d_);
    });
}

void RowChanges::listen(std::vector<std::string> tables, Listener listener) {
    d_->heard.push_back({std::move(tables), std::move(listener)});
}

void RowChanges::whenSettled(std::function<void(Executor&)> catchUp) { d_->settled.push_back(std::move(catchUp)); }

void RowChanges::settle(Executor& ex) {
    sqlite3* db = ex.handle();
    // Inside a transaction the mark stays set, so a later settle does the work.
    if (!db || !sqlite3_get_autocommit(db)) return;
    Data& d = *RowChanges::of(db).d_;
    if (!d.heardSinceSettled) return;
    // Cleared before the catch-ups run, so heard rows that they write themselves are marked for
    // the next settle.
    d.heardSinceSettled = false;
    for (size_t i = 0; i < d.settled.size(); ++i) {
        try {
            d.settled[i](ex);
        } catch (...) {
            // What was not read stays marked and is read at its next use.
        }
    }
}

long long dataVersionOf(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    const long long version = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    // Finalized before the throw so the statement isn't leaked; after a failed prepare it is null,
    // which SQLite accepts.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        throw SqliteException(sqlite3_errcode(db), sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)),
                              QStringLiteral("PRAGMA data_version"));
    return version;
}

} // namespace varnoke
