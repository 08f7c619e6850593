#pragma once

#include "data/db/announcements.h"
#include "data/db/errors.h"
#include "data/db/sql_value.h"
#include "data/db/tables.h"
#include "domain/typed_text.h"

#include <QHash>
#include <QPair>

#include <functional>

#include <exception>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace varnoke {

// The rule of a column's texts: every table names its names, addresses and notes the same way.
TextRule textRuleOf(const ColumnInfo& column);
// The values as they are stored: names, addresses and notes cleaned (cleanedText).
void cleanTexts(const TableInfo& table, ColumnValues& values);

// The reasons of the write check, one per failing column, in column order ("• field: reason").
QStringList writeCheckFailures(const TableInfo& table, const ColumnValues& values, bool isInsert);
// Cleans the values' texts, then throws InvalidDataException with the user-facing message when
// the write check fails. The values' text is only built when the check fails.
void checkWrite(const TableInfo& table, ColumnValues& values, bool isInsert,
                const std::function<QString()>& valuesText);

// One column set from an SQL expression of the program's own over the row's stored values, such as
// {"stock_qty", "stock_qty + ?", {delta}}, so a change is made in place and none is lost.
struct SqlAssignment {
    QString column;
    QString expression;
    SqlParams params;
};

// The synchronous face of one SQLite connection. It lives on the database's worker thread; every
// statement of the shop runs through one of these, inside Database::run or Database::transaction.
// Writes through insert/update/deleteWhere pass the write check and announce their table; the
// program's own SQL (execute) announces nothing.
class Executor {
public:
    // The most statements kept prepared from select, forEachRow, selectValue and execute.
    static constexpr qsizetype kMostCached = 256;

    explicit Executor(sqlite3* db);
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    sqlite3* handle() const { return db_; }

    ResultSet select(const QString& sql, const SqlParams& params = {});
    // The same rows, each read in place as it is stepped, so a large table is never held whole.
    class RowView;
    void forEachRow(const QString& sql, const SqlParams& params, const std::function<void(const RowView&)>& onRow);
    // The first column of the first row, or NULL.
    SqlValue selectValue(const QString& sql, const SqlParams& params = {});
    // The program's own SQL: no write check, no announcement. Yields the changed row count.
    int execute(const QString& sql, const SqlParams& params = {});
    // Runs a script of several statements without parameters (no announcement).
    void executeScript(const QString& sql);

    template <class C> qint64 insert(const C& companion) {
        ColumnValues values;
        companion.collect(values);
        return insertValues(C::table(), std::move(values), [&] { return companion.toString(true); });
    }

    // Updates the rows that `where` selects (SQL with ? placeholders bound to `params`).
    template <class C> int update(const C& companion, const QString& where, const SqlParams& params = {}) {
        ColumnValues values;
        companion.collect(values);
        return updateValues(C::table(), std::move(values), where, params, [&] { return companion.toString(true); });
    }
    template <class C> int updateById(const C& companion, qint64 id) {
        return update(companion, QStringLiteral("id = ?"), {id});
    }
    // The same, with columns set from expressions besides the companion's present values. The
    // companion's values pass the write check; the expressions' columns must be the table's and
    // not also in the companion.
    template <class C>
    int update(const C& companion, const std::vector<SqlAssignment>& assignments, const QString& where,
               const SqlParams& params = {}) {
        ColumnValues values;
        companion.collect(values);
        return updateValues(C::table(), std::move(values), where, params, [&] { return companion.toString(true); }, assignments);
    }

    int deleteWhere(const TableInfo& table, const QString& where, const SqlParams& params = {});
    template <class Desc> int deleteWhere(const QString& where, const SqlParams& params = {}) {
        return deleteWhere(Desc::info(), where, params);
    }
    int deleteAll(const TableInfo& table) { return deleteWhere(table, QString()); }

    // Whole rows of one table, read with its reader.
    template <class Desc>
    std::vector<typename Desc::Row> selectRows(const QString& where = {}, const SqlParams& params = {},
                                               const QString& orderBy = {}) {
        return Desc::mapAll(select(selectSql(Desc::info(), where, orderBy), params));
    }
    template <class Desc>
    std::optional<typename Desc::Row> selectOne(const QString& where, const SqlParams& params = {}) {
        auto rows = select(selectSql(Desc::info(), where, {}) + QStringLiteral(" LIMIT 1"), params);
        if (rows.empty()) return std::nullopt;
        return Desc::map(rows.front());
    }
    // The one row that must exist: MissingRowException when there is none.
    template <class Desc>
    typename Desc::Row selectSingle(const QString& where, const SqlParams& params = {}) {
        auto row = selectOne<Desc>(where, params);
        if (!row) throw MissingRowException(Desc::sqlName());
        return *row;
    }

    // Runs f whole between BEGIN and COMMIT (ROLLBACK on any failure, which is rethrown). A nested
    // call becomes a savepoint. Announcements made inside are passed on when the outermost ends.
    template <class F> auto transaction(F&& f) -> std::invoke_result_t<F&, Executor&> {
        begin();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, Executor&>>) {
                f(*this);
                commit();
            } else {
                auto result = f(*this);
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }
    bool inTransaction() const { return depth_ > 0; }

    void announce(const QString& table, UpdateKind kind);
    // What is ready to pass on: nothing while a transaction is open.
    Announcement takeAnnouncements();

    qint64 lastInsertRowId() const;
    int changes() const;

    static QString selectSql(const TableInfo& table, const QString& where, const QString& orderBy);

private:
    qint64 insertValues(const TableInfo& t, ColumnValues values, const std::function<QString()>& text);
    int updateValues(const TableInfo& t, ColumnValues values, const QString& where, const SqlParams& params,
                     const std::function<QString()>& text, const std::vector<SqlAssignment>& assignments = {});
    sqlite3_stmt* prepare(const QString& sql);
    void bind(sqlite3_stmt* stmt, int index, const SqlValue& v, const QString& sql);
    int stepToEnd(sqlite3_stmt* stmt, const QString& sql);
    [[noreturn]] void fail(const QString& sql);
    void begin();
    void commit();
    void rollback();

    // Drops the statements used longest ago, keeping those being stepped.
    void trimCache();

    sqlite3* db_;
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        quint64 lastUse = 0;
    };
    // The program's texts are few; a text made per value (as a list of ids written out) would
    // otherwise stay prepared for the connection's life.
    QHash<QString, Cached> cache_;
    quint64 uses_ = 0;
    QHash<QPair<const TableInfo*, quint64>, sqlite3_stmt*> inserts_;  // by table and given columns
    int depth_ = 0;
    Announcement pending_;
};

// One stepped row of forEachRow; its columns are read where SQLite holds them, valid only while
// the row's handler runs.
class Executor::RowView {
public:
    explicit RowView(sqlite3_stmt* stmt) : stmt_(stmt) {}
    int size() const;
    QString name(int column) const;
    bool isNull(int column) const;
    // The integer value (0 for NULL), as sqlite3_column_int64 gives it.
    qint64 integer(int column) const;
    // The value as text in UTF-8, as SQLite writes it (an integer in decimal); empty for NULL.
    QByteArrayView utf8(int column) const;
    SqlValue value(int column) const;

private:
    sqlite3_stmt* stmt_;
};

} // namespace varnoke
