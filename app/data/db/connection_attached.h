#pragma once

#include "data/db/errors.h"

#include <QString>

#include <sqlite3.h>

#include <mutex>
#include <unordered_map>
#include <utility>

namespace varnoke {

// One T per connection, made by `make` on first use and deleted when SQLite closes the connection:
// it drops the anchor function `name` then, which owns the object. `setUp(T&)` runs once, after
// the object is registered. Worker-thread use; the registry itself is locked.
template <class T, class Make, class SetUp>
T& attachedTo(sqlite3* db, const char* name, Make make, SetUp setUp) {
    struct Registry {
        std::mutex mutex;
        std::unordered_map<sqlite3*, T*> objects;
    };
    // Never destroyed: a connection may close while static objects are being torn down at exit.
    static auto* registry = new Registry;
    {
        std::lock_guard<std::mutex> lock(registry->mutex);
        if (auto it = registry->objects.find(db); it != registry->objects.end()) return *it->second;
    }
    T* made = make();
    auto anchor = [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); };
    auto drop = [](void* p) {
        auto* object = static_cast<T*>(p);
        {
            std::lock_guard<std::mutex> lock(registry->mutex);
            for (auto it = registry->objects.begin(); it != registry->objects.end(); ++it)
                if (it->second == object) {
                    registry->objects.erase(it);
                    break;
                }
        }
        delete object;
    };
    if (sqlite3_create_function_v2(db, name, 0, SQLITE_UTF8, made, anchor, nullptr, nullptr, drop) != SQLITE_OK) {
        delete made;
        throw SqliteException(sqlite3_errcode(db), sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    }
    {
        std::lock_guard<std::mutex> lock(registry->mutex);
        registry->objects[db] = made;
    }
    setUp(*made);
    return *made;
}

} // namespace varnoke
