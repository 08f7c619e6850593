#pragma once

#include "data/db/database.h"
#include "data/db/executor.h"
#include "data/db/tables.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace varnoke {

// The key of SQLite's NOCASE order: the UTF-8 bytes, with ASCII letters folded.
QByteArray nocaseKey(const QString& name);
// A set of ids as one bound value, for `x IN (SELECT value FROM json_each(?))`: the statement's
// text stays the same whatever the ids, so the connection keeps one prepared statement for it
// instead of one more for every different set.
QString idArray(const std::unordered_set<qint64>& ids);
inline constexpr const char* kInIdArray = " IN (SELECT value FROM json_each(?))";

// Every product, kept in memory beside one connection in the order the live search lists them
// (the name without regard to ASCII case, then the id), so the Sell screen's search answers with
// the products of its SQL without reading the whole table at each key. Nothing of it is written
// to the shop file.
//
// It lives on the database worker and follows the connection's own writes row by row (SQLite's
// update hook), and is read again whole when another connection changed the file or too much
// changed at once. It is read in steps after the first frame (buildInSteps), or whole at a first
// search that comes before.
class ProductSearchIndex {
public:
    // The index of the connection behind `ex`, made on first use; it ends with the connection.
    static ProductSearchIndex& of(Executor& ex);

    // The first `limit` products whose name, SKU or barcode is LIKE '%text%', in the search's
    // order; none for a blank text. No answer inside an open transaction or while the index is
    // still being read in steps: the SQL answers then. When `wanted` answers false (looked at every
    // kWantedEvery products), the search stops with what it found so far: nobody waits for it.
    static constexpr int kWantedEvery = 1024;
    std::optional<std::vector<Product>> search(Executor& ex, const QString& text, int limit,
                                               const std::function<bool()>& wanted = {});

    // Reads up to `rows` more products into the index being built; true once it is built.
    // Products this connection changes meanwhile are read again at the next search; another
    // connection's commit starts the reading over.
    bool buildSome(Executor& ex, qint64 rows);
    // Builds the index of `db`'s connection in steps on its worker, in its behind lane; done once
    // it is built or the reading stopped.
    static QFuture<void> buildInSteps(Database& db);

    // How often the whole index was read (for tests).
    int fullBuilds() const;

    ~ProductSearchIndex();
    struct Data;

private:
    ProductSearchIndex();
    // False when the index cannot answer now.
    bool bringUpToDate(Executor& ex);
    std::unique_ptr<Data> d_;
    std::unique_ptr<Data> building_;
    qint64 lastId_ = 0;
    qint64 buildVersion_ = -1;
};

} // namespace varnoke
