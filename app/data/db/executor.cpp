/*
 * Runs SQL on one SQLite connection through kept prepared statements and turns SQLite's errors
 * into SqliteException. Free-form SQL goes through prepare, which keeps statements by text;
 * inserts keep theirs by table and set of columns. Table writes clean and check the given values,
 * run the statement, then record the table in pending_, which takeAnnouncements hands out once no
 * transaction is open. begin, commit and rollback share depth_, which picks between a real
 * transaction and a savepoint. Values must arrive in column order, as both the check and the
 * insert statements depend on it.
 */
#include "data/db/executor.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace varnoke {

namespace {
const char* kNotNullable = "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
const char* kRequired = "This value was required, but isn't present";
} // namespace

// The rule hangs on the SQL column name alone, whatever the table, so a new TEXT column called
// "note" is cleaned as lines without further setup.
TextRule textRuleOf(const ColumnInfo& column) {
    if (column.sqlType != QLatin1String("TEXT") || column.enumColumn) return TextRule::asGiven;
    const QString& n = column.sqlName;
    if (n == QLatin1String("name") || n == QLatin1String("shop_name")) return TextRule::name;
    if (n == QLatin1String("address") || n == QLatin1String("note") || n == QLatin1String("bill_note")) return TextRule::lines;
    return TextRule::asGiven;
}

void cleanTexts(const TableInfo& table, ColumnValues& values) {
    for (ColumnValue& v : values) {
        const TextRule rule = textRuleOf(table.columns[size_t(v.column)]);
        if (rule == TextRule::asGiven || !v.value.isText()) continue;
        const QString given = v.value.toText();
        QString clean = cleanedText(given, rule);
        if (clean != given) v.value = SqlValue(std::move(clean));
    }
}

// Walks columns and values side by side. With values for columns 1 and 3, column 0 finds none, 1
// matches, 2 moves next on to the second value, and 3 matches that. A value out of order would be
// passed over and its column taken as not given.
QStringList writeCheckFailures(const TableInfo& table, const ColumnValues& values, bool isInsert) {
    QStringList failures;
    size_t next = 0;  // values are in column order
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnInfo& c = table.columns[i];
        const SqlValue* given = nullptr;
        while (next < values.size() && size_t(values[next].column) < i) ++next;
        if (next < values.size() && size_t(values[next].column) == i) given = &values[next].value;
        if (c.enumColumn) continue;
        if (given) {
            if (given->isNull()) {
                if (!c.nullable) failures << c.field + QStringLiteral(": ") + QLatin1String(kNotNullable);
            } else if (c.maxLength > 0) {
                // A character outside the basic plane counts as two, so a limit of 10 holds five
                // emoji of that kind. Empty text is refused only in columns that have a limit.
                const qsizetype n = given->toText().size();  // UTF-16 code units
                if (n < 1)
                    failures << c.field + QStringLiteral(": Must at least be 1 characters long.");
                else if (n > c.maxLength)
                    failures << c.field + QStringLiteral(": Must at most be %1 characters long.").arg(c.maxLength);
            }
        } else if (isInsert && c.required) {
            // An update may leave a required column out, since the row keeps what it has.
            failures << c.field + QStringLiteral(": ") + QLatin1String(kRequired);
        }
    }
    return failures;
}

void checkWrite(const TableInfo& table, ColumnValues& values, bool isInsert,
                const std::function<QString()>& valuesText) {
    // Cleaning comes first so the length limits judge the text that will be stored; the caller's
    // values are changed in place.
    cleanTexts(table, values);
    const QStringList failures = writeCheckFailures(table, values, isInsert);
    if (failures.isEmpty()) return;
    QString message = QStringLiteral("Sorry, ") + valuesText() + QStringLiteral(" cannot be used for that because: \n");
    for (const QString& f : failures) message += QStringLiteral("• ") + f + u'\n';
    throw InvalidDataException(message);
}

Executor::Executor(sqlite3* db) : db_(db) {}

// The connection stays open here, but its statements must be gone before it is closed:
// sqlite3_close answers SQLITE_BUSY while one remains.
Executor::~Executor() {
    for (const Cached& c : std::as_const(cache_)) sqlite3_finalize(c.stmt);
    for (sqlite3_stmt* s : std::as_const(inserts_)) sqlite3_finalize(s);
}

void Executor::fail(const QString& sql) {
    // Must run before another call on the connection replaces the error. The mask keeps the
    // primary code: a unique violation, 2067 extended, gives 19 (SQLITE_CONSTRAINT).
    throw SqliteException(sqlite3_errcode(db_) & 0xff, sqlite3_extended_errcode(db_),
                          QString::fromUtf8(sqlite3_errmsg(db_)), sql);
}

sqlite3_stmt* Executor::prepare(const QString& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
        it->lastUse = ++uses_;
        // SQLite refuses to bind a statement that is still being stepped, so the reset comes
        // first. Clearing makes a parameter left unbound NULL instead of its last value. Callers
        // of the same text share one statement, so a row handler must not run its own query's text
        // again.
        sqlite3_reset(it->stmt);
        sqlite3_clear_bindings(it->stmt);
        return it->stmt;
    }
    if (cache_.size() >= kMostCached) trimCache();
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement of the text is compiled, as the tail is not asked for; several at
    // once belong in executeScript.
    if (sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        fail(sql);
    // Text holding only blanks or comments compiles without error but gives no statement.
    if (!stmt) throw SqliteException(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("empty statement"), sql);
    cache_.insert(sql, Cached{stmt, ++uses_});
    return stmt;
}

void Executor::trimCache() {
    // The older half goes at once, so trimming stays rare however many texts come.
    std::vector<quint64> uses;
    uses.reserve(size_t(cache_.size()));
    for (const Cached& c : std::as_const(cache_)) uses.push_back(c.lastUse);
    auto middle = uses.begin() + std::ptrdiff_t(uses.size() / 2);
    std::nth_element(uses.begin(), middle, uses.end());
    // The median of the last uses: for 3, 9, 5 and 7 it is 7, so 3 and 5 go while 7 and 9 stay.
    // The cache must not be empty here.
    const quint64 keepFrom = *middle;
    for (auto it = cache_.begin(); it != cache_.end();) {
        // A statement still being stepped (a caller's rows in their handler) stays.
        if (it->lastUse < keepFrom && !sqlite3_stmt_busy(it->stmt)) {
            sqlite3_finalize(it->stmt);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

// Parameter indexes start at 1, which is why callers pass i + 1.
void Executor::bind(sqlite3_stmt* stmt, int index, const SqlValue& v, const QString& sql) {
    int rc = SQLITE_OK;
    const auto& s = v.storage();
    if (std::holds_alternative<std::monostate>(s)) rc = sqlite3_bind_null(stmt, index);
    else if (auto p = std::get_if<qint64>(&s)) rc = sqlite3_bind_int64(stmt, index, *p);
    else if (auto p = std::get_if<double>(&s)) rc = sqlite3_bind_double(stmt, index, *p);
    else if (auto p = std::get_if<QString>(&s)) {
        const QByteArray u = p->toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, since u is gone before the statement is
        // stepped.
        rc = sqlite3_bind_text64(stmt, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (auto p = std::get_if<QByteArray>(&s)) {
        rc = sqlite3_bind_blob64(stmt, index, p->constData(), sqlite3_uint64(p->size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) fail(sql);
}

int Executor::stepToEnd(sqlite3_stmt* stmt, const QString& sql) {
    int rc;
    // Rows are dropped, but stepping on to the end lets a statement that returns some finish its
    // work.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        // The reset leaves the step's error on the connection, so fail can still read it.
        sqlite3_reset(stmt);
        fail(sql);
    }
    sqlite3_reset(stmt);
    // SQLite sets this count on INSERT, UPDATE and DELETE only; after a BEGIN, say, it is still
    // that of an earlier write.
    return sqlite3_changes(db_);
}

ResultSet Executor::select(const QString& sql, const SqlParams& params) {
    ResultSet out;
    std::shared_ptr<const ResultColumns> shared;
    forEachRow(sql, params, [&](const RowView& row) {
        const int n = row.size();
        // The column names are built at the first row and shared by the rest, so an empty result
        // carries none.
        if (!shared) {
            auto cols = std::make_shared<ResultColumns>();
            for (int i = 0; i < n; ++i) {
                const QString name = row.name(i);
                cols->names << name;
                // The first of two columns with one name wins: for id, name, id a lookup of "id"
                // gives 0.
                if (!cols->index.contains(name)) cols->index.insert(name, i);
            }
            shared = cols;
        }
        std::vector<SqlValue> values;
        values.reserve(size_t(n));
        for (int i = 0; i < n; ++i) values.push_back(row.value(i));
        out.emplace_back(shared, std::move(values));
    });
    return out;
}

// Hands over rows one at a time without collecting them. More params than placeholders fail with
// SQLite's range error; missing ones read as NULL.
void Executor::forEachRow(const QString& sql, const SqlParams& params, const std::function<void(const RowView&)>& onRow) {
    sqlite3_stmt* stmt = prepare(sql);
    for (size_t i = 0; i < params.size(); ++i) bind(stmt, int(i + 1), params[i], sql);
    // The cached statement is left reset however the rows' handler ends.
    struct Reset {
        sqlite3_stmt* stmt;
        ~Reset() { sqlite3_reset(stmt); }
    } reset{stmt};
    // One view serves the whole loop and reads whatever row the statement stands on, so a handler
    // must not keep it or its utf8 views after returning.
    const RowView row(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) onRow(row);
    if (rc != SQLITE_DONE) {
        sqlite3_reset(stmt);
        fail(sql);
    }
}

int Executor::RowView::size() const { return sqlite3_column_count(stmt_); }

QString Executor::RowView::name(int column) const { return QString::fromUtf8(sqlite3_column_name(stmt_, column)); }

// Ask this before reading the column as another type: SQLite leaves the type undefined after a
// conversion.
bool Executor::RowView::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// NULL reads as 0 and text by its leading digits, so "12ab" gives 12; isNull tells NULL from a
// real 0.
qint64 Executor::RowView::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

QByteArrayView Executor::RowView::utf8(int column) const {
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its size. NULL gives a null view.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(stmt_, column)) : QByteArrayView();
}

// Follows the type stored in the cell, not the declared one, so a single column may give different
// kinds from row to row.
SqlValue Executor::RowView::value(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return qint64(sqlite3_column_int64(stmt_, i));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)), sqlite3_column_bytes(stmt_, i));
    case SQLITE_BLOB: {
        const void* b = sqlite3_column_blob(stmt_, i);
        return QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(stmt_, i));
    }
    default: return SqlValue();
    }
}

// No row and a NULL in the first column give the same empty value. The whole result is read first,
// so a query that may match many rows should limit itself.
SqlValue Executor::selectValue(const QString& sql, const SqlParams& params) {
    ResultSet rows = select(sql, params);
    if (rows.empty()) return {};
    return rows.front().at(0);
}

// Announces nothing by itself; a caller that writes this way has to announce the table, as
// deleteWhere does.
int Executor::execute(const QString& sql, const SqlParams& params) {
    sqlite3_stmt* stmt = prepare(sql);
    for (size_t i = 0; i < params.size(); ++i) bind(stmt, int(i + 1), params[i], sql);
    return stepToEnd(stmt, sql);
}

void Executor::executeScript(const QString& sql) {
    char* err = nullptr;
    // Statements that ran before the failing one keep their effect unless a transaction around the
    // script is rolled back.
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        fail(sql);
    }
}

// The where and orderBy parts go into the text as they are, so values belong in ? parameters.
QString Executor::selectSql(const TableInfo& table, const QString& where, const QString& orderBy) {
    QString sql = QStringLiteral("SELECT * FROM \"") + table.sqlName + u'"';
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
    return sql;
}

qint64 Executor::insertValues(const TableInfo& t, ColumnValues values, const std::function<QString()>& text) {
    checkWrite(t, values, true, text);
    quint64 mask = 0;
    // One bit per given column: columns 0, 2 and 3 give 1 + 4 + 8 = 13. Column indexes must stay
    // below 64. The mask holds no order, so only values in column order match the placeholders of
    // a reused statement.
    for (const auto& v : values) mask |= quint64(1) << v.column;
    // One prepared statement per table and set of given columns, built once.
    const QPair<const TableInfo*, quint64> key{&t, mask};
    sqlite3_stmt* stmt = inserts_.value(key);
    QString sql;
    if (!stmt) {
        if (values.empty()) {
            sql = QStringLiteral("INSERT INTO \"") + t.sqlName + QStringLiteral("\" DEFAULT VALUES");
        } else {
            QStringList names, marks;
            for (const auto& v : values) {
                names << u'"' + t.columns[size_t(v.column)].sqlName + u'"';
                marks << QStringLiteral("?");
            }
            sql = QStringLiteral("INSERT INTO \"") + t.sqlName + QStringLiteral("\" (") + names.join(QStringLiteral(", ")) +
                  QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')';
        }
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail(sql);
        inserts_.insert(key, stmt);
    } else {
        sqlite3_clear_bindings(stmt);
    }
    for (size_t i = 0; i < values.size(); ++i) bind(stmt, int(i + 1), values[i].value, sql);
    stepToEnd(stmt, sql);
    announce(t.sqlName, UpdateKind::insert);
    return sqlite3_last_insert_rowid(db_);
}

int Executor::updateValues(const TableInfo& t, ColumnValues values, const QString& where,
                           const SqlParams& params, const std::function<QString()>& text,
                           const std::vector<SqlAssignment>& assignments) {
    if (values.empty() && assignments.empty()) return 0;  // nothing to write: no SQL at all
    if (!values.empty()) checkWrite(t, values, false, text);
    QStringList sets;
    for (const auto& v : values) sets << u'"' + t.columns[size_t(v.column)].sqlName + QStringLiteral("\" = ?");
    for (const auto& a : assignments) {
        const int column = t.indexOf(a.column);
        if (column < 0) throw std::invalid_argument(("No column " + a.column + " in " + t.sqlName).toStdString());
        for (const auto& v : values)
            if (v.column == column)
                throw std::invalid_argument(("Column " + a.column + " is set twice").toStdString());
        sets << u'"' + a.column + QStringLiteral("\" = (") + a.expression + u')';
    }
    QString sql = QStringLiteral("UPDATE \"") + t.sqlName + QStringLiteral("\" SET ") + sets.join(QStringLiteral(", "));
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    sqlite3_stmt* stmt = prepare(sql);
    int i = 1;
    for (const auto& v : values) bind(stmt, i++, v.value, sql);
    for (const auto& a : assignments)
        for (const auto& p : a.params) bind(stmt, i++, p, sql);
    for (const auto& p : params) bind(stmt, i++, p, sql);
    const int changed = stepToEnd(stmt, sql);
    if (changed > 0) announce(t.sqlName, UpdateKind::update);
    return changed;
}

int Executor::deleteWhere(const TableInfo& t, const QString& where, const SqlParams& params) {
    QString sql = QStringLiteral("DELETE FROM \"") + t.sqlName + u'"';
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    const int changed = execute(sql, params);
    if (changed > 0) announce(t.sqlName, UpdateKind::deletion);
    return changed;
}

void Executor::announce(const QString& table, UpdateKind kind) {
    const TableUpdate u{table, kind};
    if (pending_.contains(u)) return;  // already announced, with everything it widens to
    pending_.unite(widen({u}));
}

Announcement Executor::takeAnnouncements() {
    if (depth_ > 0) return {};
    Announcement out;
    out.swap(pending_);
    return out;
}

qint64 Executor::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
int Executor::changes() const { return sqlite3_changes(db_); }

void Executor::begin() {
    if (depth_ == 0) execute(QStringLiteral("BEGIN IMMEDIATE"));
    else execute(QStringLiteral("SAVEPOINT vk_%1").arg(depth_));
    ++depth_;
}

void Executor::commit() {
    --depth_;
    try {
        if (depth_ == 0) execute(QStringLiteral("COMMIT"));
        else execute(QStringLiteral("RELEASE vk_%1").arg(depth_));
    } catch (...) {
        ++depth_;  // the caller's rollback undoes it
        throw;
    }
}

void Executor::rollback() {
    --depth_;
    // A failed rollback (SQLite may already have rolled back) must not hide the first error.
    if (depth_ == 0) {
        if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        const QByteArray sp = QStringLiteral("ROLLBACK TO vk_%1; RELEASE vk_%1;").arg(depth_).toUtf8();
        sqlite3_exec(db_, sp.constData(), nullptr, nullptr, nullptr);
    }
}

} // namespace varnoke
