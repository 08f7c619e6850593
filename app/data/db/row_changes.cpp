#include "data/db/row_changes.h"

#include "data/db/errors.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace varnoke {

struct RowChanges::Data {
    struct Heard {
        std::vector<std::string> tables;
        Listener listener;
    };
    std::vector<Heard> heard;
    RowChanges* owner = nullptr;

    bool isHeard(const char* table) const {
        if (!table) return false;
        for (const Heard& h : heard)
            for (const std::string& t : h.tables)
                if (t == table) return true;
        return false;
    }
    void tell(int kind, const char* table, long long rowid) {
        bool gone = false;
        for (Heard& h : heard)
            for (const std::string& t : h.tables)
                if (t == table) {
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

// Never destroyed: a connection may close while static objects are being torn down at exit.
std::mutex& registryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::unordered_map<sqlite3*, RowChanges*>& registry() {
    static auto* r = new std::unordered_map<sqlite3*, RowChanges*>;
    return *r;
}

void onRowChange(void* arg, int kind, const char* database, const char* table, sqlite3_int64 rowid) {
    if (std::strcmp(database, "main") != 0) return;
    static_cast<RowChanges::Data*>(arg)->tell(kind, table, rowid);
}

// SQLite asks about deleting a table right after allowing its drop: that one is told as a drop.
int authorize(void* arg, int action, const char* name, const char*, const char*, const char*) {
    thread_local std::string dropping;
    if (action == SQLITE_DROP_TABLE) {
        dropping = name ? name : "";
        return SQLITE_OK;
    }
    const bool dropped = action == SQLITE_DELETE && name && dropping == name;
    dropping.clear();
    auto* d = static_cast<RowChanges::Data*>(arg);
    if (action != SQLITE_DELETE || !d->isHeard(name)) return SQLITE_OK;
    if (!dropped) return SQLITE_IGNORE;  // no truncation: row by row
    d->tell(SQLITE_DROP_TABLE, name, 0);
    return SQLITE_OK;
}

void anchorFunction(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }

} // namespace

RowChanges::RowChanges() : d_(new Data) { d_->owner = this; }
RowChanges::~RowChanges() { delete d_; }

RowChanges& RowChanges::of(sqlite3* db) {
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        if (auto it = registry().find(db); it != registry().end()) return *it->second;
    }
    auto* changes = new RowChanges;
    auto drop = [](void* p) {
        auto* c = static_cast<RowChanges*>(p);
        {
            std::lock_guard<std::mutex> lock(registryMutex());
            for (auto it = registry().begin(); it != registry().end(); ++it)
                if (it->second == c) {
                    registry().erase(it);
                    break;
                }
        }
        delete c;
    };
    // Ends with the connection: SQLite drops the anchor function when it closes.
    if (sqlite3_create_function_v2(db, "varnoke_row_changes", 0, SQLITE_UTF8, changes, anchorFunction, nullptr, nullptr,
                                   drop) != SQLITE_OK) {
        delete changes;
        throw SqliteException(sqlite3_errcode(db), sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    }
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry()[db] = changes;
    }
    sqlite3_update_hook(db, onRowChange, changes->d_);
    sqlite3_set_authorizer(db, authorize, changes->d_);
    return *changes;
}

void RowChanges::listen(std::vector<std::string> tables, Listener listener) {
    d_->heard.push_back({std::move(tables), std::move(listener)});
}

} // namespace varnoke
