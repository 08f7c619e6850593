#pragma once

#include "data/db/database.h"
#include "data/db/executor.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace varnoke {

// SQLite's LIKE without an escape character: % any run, _ one character, ASCII letters matched
// without regard to case, every other character as it stands.
bool sqlLike(QStringView value, QStringView pattern);

// What the bill search looks through, kept in memory beside one connection: every distinct line
// name once, each line's name (one number, by the line's id: 2 bytes, 4 past 65,535 names), each
// bill's time, customer, receipt number and the ids its lines have (16 bytes), the bills newest
// first (4 bytes each), and each customer's name and mobile. It answers the bill and job
// searches with the same bills as the search's SQL (saleSearch), without reading a million line
// names per search; a window of the bills list walks the bills newest first only until the
// window is full. Nothing of it is ever written to the shop file.
//
// It lives on the database worker and follows the connection's own writes row by row (SQLite's
// update hook; deletions are made row by row for it), and is read again whole when another
// connection changed the file or too much changed at once. It is built in steps after the first
// frame (buildInSteps), and read again in steps when a list finds it out of date; a direct use
// (matching) that comes before reads it whole.
class SaleSearchIndex {
public:
    // The index of the connection behind `ex`, made on first use; it ends with the connection.
    static SaleSearchIndex& of(Executor& ex);

    // The bills that saleSearch(text) selects, in no set order; none when the text is blank.
    std::optional<std::vector<qint64>> matching(Executor& ex, const QString& text);
    // The same, created at or after `since`, newest first (creation time, then id).
    std::optional<std::vector<qint64>> matchingNewestFirst(Executor& ex, const QString& text,
                                                           const std::optional<QDateTime>& since);
    // A bill's place in that order: its creation time (Unix seconds) and id.
    struct Place {
        qint64 createdAt = 0;
        qint64 id = 0;
    };
    // The first `most` of those that come after `after`: the walk through the bills stops there,
    // so a window costs what its own bills cost, not what the whole history does.
    std::optional<std::vector<qint64>> matchingNewestFirst(Executor& ex, const QString& text,
                                                           const std::optional<QDateTime>& since,
                                                           const std::optional<Place>& after, size_t most);
    // The creation time (Unix seconds) of a bill the index knows; 0 when unknown.
    qint64 createdAtOf(qint64 saleId) const;

    // How often the whole index was read (for tests).
    int fullBuilds() const;
    // Rows this connection changed that the index has yet to read again (for tests).
    size_t rowsToReadAgain() const;
    // Rows changed since the index was last brought up to date, past which it reads them at the
    // end of the writing task instead of holding them until the next search.
    static constexpr size_t kCatchUpAbove = 256;

    // Whether the whole index has been read once.
    bool isBuilt() const;
    // Whether a search through the index costs only the search now: it is read and nothing waits
    // that would make it read everything again (another connection's commit, too many changes at
    // once). Until then the lists search with the search's SQL; when the index was being read in
    // steps, that reading starts again behind the till.
    bool answersNow(Executor& ex);
    // Reads up to `rows` more rows into the index being built; true once it is built. Rows this
    // connection changes meanwhile are read again at the next search; another connection's
    // commit starts the reading over.
    bool buildSome(Executor& ex, qint64 rows);
    // Builds the index of `db`'s connection in steps on its worker, each short enough that a
    // search or a write queued meanwhile hardly waits.
    static QFuture<void> buildInSteps(Database& db);

    ~SaleSearchIndex();
    struct Data;

private:
    explicit SaleSearchIndex(sqlite3* db);
    struct Query;
    void bringUpToDate(Executor& ex);
    // After a task that wrote: many changed rows are read now, while still few.
    void settle(Executor& ex);
    void install(Data&& fresh, qint64 version, bool inTransaction);
    // The index brought up to date and the search's names and customers marked; none when the
    // text is blank.
    const Query* prepare(Executor& ex, const QString& text);
    bool matches(const Query& q, qint64 saleId) const;
    std::unique_ptr<Data> d_;
    std::unique_ptr<Query> query_;
    // The index being read in steps: the table it is at (sales, customers, lines) and the last id read.
    std::unique_ptr<Data> building_;
    int stage_ = 0;
    qint64 lastId_ = 0;
    qint64 buildVersion_ = -1;
    // The database whose worker reads the index in steps, once buildInSteps was called; whether
    // those steps are going on.
    Database* steppedOn_ = nullptr;
    bool stepping_ = false;
};

} // namespace varnoke
