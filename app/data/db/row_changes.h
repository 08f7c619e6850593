#pragma once

#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace varnoke {

class Executor;

// The rows one connection writes, heard through its one update hook, for those that keep a
// result up to date by the rows changed instead of reading it again. Deletions from a heard table
// go row by row (the authorizer turns SQLite's truncation off), so every row is told; a heard
// table dropped is told once, as SQLITE_DROP_TABLE. Writes of other connections are not heard:
// listeners compare PRAGMA data_version. Made on first use on the worker; ends with the connection.
class RowChanges {
public:
    // kind is SQLITE_INSERT, SQLITE_UPDATE, SQLITE_DELETE or SQLITE_DROP_TABLE.
    // A listener answers false once it no longer listens; it is then dropped.
    using Listener = std::function<bool(int kind, const char* table, long long rowid)>;
    static RowChanges& of(sqlite3* db);
    void listen(std::vector<std::string> tables, Listener listener);
    // Runs `catchUp` on the worker after a task of the database in which a heard row changed,
    // once no transaction is open: what follows the rows can then read them while they are few,
    // instead of keeping them all until its next use.
    void whenSettled(std::function<void(Executor&)> catchUp);
    // Called by the database after each task.
    static void settle(Executor& ex);
    ~RowChanges();  // by the connection's close only

    struct Data;

private:
    RowChanges();
    Data* d_;
};

// The connection's PRAGMA data_version, which moves when another connection commits to the file.
long long dataVersionOf(sqlite3* db);

} // namespace varnoke
