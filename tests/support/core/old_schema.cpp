/*
 * Builds a database file with the schema of an earlier version, and runs SQL on a file over a
 * connection of its own. The old schema is today's table descriptions less whatever came after the
 * version asked for, so a column added to them must also be entered in the list here, or it shows
 * up in every old database. Failed statements throw from execOn(), while queryText() gives an
 * empty string.
 */
#include "support/old_schema.h"

#include "data/db/tables.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <sqlite3.h>
#include <stdexcept>

namespace varnoke::test {

namespace {

// The version that introduced a column or a table; anything not listed was there from version 1.
int introducedIn(const QString& table, const QString& column) {
    static const QHash<QString, int> tables{{"refunds", 5}, {"refund_items", 5}, {"quotations", 11}, {"quotation_items", 11}};
    static const QHash<QString, int> columns{
        {"sales.discount_cents", 2},        {"sale_items.cost_at_sale_cents", 3}, {"settings.setup_done", 5},
        {"settings.show_help_tips", 5},     {"users.is_active", 5},               {"settings.country", 6},
        {"settings.auto_lock_minutes", 6},  {"settings.app_language", 7},         {"settings.bill_language", 7},
        {"settings.logo_png", 7},           {"settings.bill_note", 7},            {"sales.discount_percent", 7},
        {"held_carts.discount_percent", 7}, {"users.guide_seen", 8},              {"settings.logo_bw_png", 9},
        {"sales.cash_given_cents", 10},     {"settings.next_quotation_no", 11},   {"settings.quotation_days", 11},
        {"sale_items.name", 12},            {"quotation_items.name", 12},         {"payments.edited_at", 12},
        {"payments.edited_by", 12},         {"settings.roll_logo_colour", 12},    {"settings.a4_stamp", 12},
        {"settings.auto_update_check", 12}, {"sales.till_paid_cents", 12},        {"sales.note", 12},
        {"sales.edited_at", 12},            {"sales.edited_by", 12},              {"quotations.note", 12},
        {"held_carts.note", 12},            {"settings.jobs_on", 13},             {"sales.job_status", 13},
        {"sales.job_due", 13},              {"sales.job_status_at", 13},
    };
    // An empty column asks about the table itself. A new table's first columns need no entry,
    // since createOldDatabase() skips the whole table before looking at them.
    if (column.isEmpty()) return tables.value(table, 1);
    return columns.value(table + u'.' + column, 1);
}

} // namespace

void execOn(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    // Creates the file when there is none, which is how createOldDatabase() gets its database.
    sqlite3_open(file.toUtf8().constData(), &db);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    // The message is copied before SQLite's is freed, and the connection closed before the throw,
    // so a failure leaves nothing open.
    const QString message = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error((message + " in " + sql).toStdString());
}

// Gives the first column of the first row. No row and failed SQL both give an empty string, while
// a NULL gives "<null>".
QString queryText(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The program may hold the file a moment (a write, a copy): wait for it as any reader would.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        // The text belongs to the statement, so it is copied before the finalize below.
        const unsigned char* t = sqlite3_column_text(stmt, 0);
        out = t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QStringLiteral("<null>");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

QByteArray fileBytes(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString createOldDatabase(const QString& folder, int version) {
    const QString file = QDir(folder).filePath(QStringLiteral("varnoke.sqlite"));
    QStringList script;
    for (const TableInfo* t : schemaTables()) {
        if (introducedIn(t->sqlName, {}) > version) continue;
        // Works on a copy, as the shared description must keep all its columns. For version 4,
        // sales keeps discount_cents (2) but loses discount_percent (7), and refunds (5) is left
        // out altogether.
        TableInfo old = *t;
        old.columns.clear();
        for (const ColumnInfo& c : t->columns)
            if (introducedIn(t->sqlName, c.sqlName) <= version) old.columns.push_back(c);
        script << old.createSql();
    }
    // Names only the id, so the other columns take their defaults whatever the version has.
    script << QStringLiteral("INSERT INTO settings (id) VALUES (1);");
    script << QStringLiteral("PRAGMA user_version = %1;").arg(version);
    execOn(file, script.join(u'\n'));
    return file;
}

} // namespace varnoke::test
