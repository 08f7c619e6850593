/*
 * Brings an open database to kSchemaVersion. migrate reads user_version and, inside one
 * transaction, either builds all tables with create or runs the steps of upgrade that the stored
 * version lacks, then writes the new version. Columns and tables come from the current TableInfo
 * definitions, not from those of the version being upgraded, so a table made by an early step may
 * already have columns that a later step adds.
 */
#include "data/db/migrations.h"

#include "data/db/phone_seam.h"
#include "data/db/schema_version.h"

namespace varnoke::migration {

DataTooNewException::DataTooNewException() : std::runtime_error(kOlderThanDataText) {}

namespace {

// The name must be one that tableInfoByName knows, because its result is dereferenced at once.
const TableInfo& table(const char* name) { return *tableInfoByName(QString::fromLatin1(name)); }

// For columns the table surely lacks at that step: SQLite rejects adding a column that exists,
// which would roll back the whole upgrade.
void addColumn(Executor& ex, const char* tableName, const char* column) {
    ex.execute(table(tableName).addColumnSql(QString::fromLatin1(column)));
}

void createTable(Executor& ex, const char* tableName) { ex.execute(table(tableName).createSql()); }

// Old bill and quotation lines take their name from the product. The payments rebuild gets no
// expressions, so edited_at and edited_by start at their defaults.
void upgradeTo12(Executor& ex) {
    rebuildTable(ex, table("sale_items"), {QStringLiteral("name")},
                 {{QStringLiteral("name"), nameOfProduct(QStringLiteral("sale_items"))}});
    rebuildTable(ex, table("quotation_items"), {QStringLiteral("name")},
                 {{QStringLiteral("name"), nameOfProduct(QStringLiteral("quotation_items"))}});
    rebuildTable(ex, table("payments"), {QStringLiteral("edited_at"), QStringLiteral("edited_by")}, {});
    const std::pair<const char*, const char*> added[] = {
        {"settings", "roll_logo_colour"}, {"settings", "a4_stamp"}, {"settings", "auto_update_check"},
        {"sales", "till_paid_cents"},     {"sales", "note"},        {"sales", "edited_at"},
        {"sales", "edited_by"},           {"quotations", "note"},   {"held_carts", "note"},
    };
    // A file from before version 11 has just had quotations created with its current columns, note
    // among them, so a plain ALTER TABLE would fail there.
    for (const auto& [t, c] : added) addColumnIfMissing(ex, table(t), QString::fromLatin1(c));
    // Needs till_paid_cents from the loop above. A paid bill of 5000 cents with no payment_sales
    // row counts as paid at the till and gets 5000; one with a linked payment keeps the column's
    // default.
    ex.execute(QStringLiteral(
        "UPDATE sales SET till_paid_cents = total_cents WHERE payment_status = 'paid' "
        "AND NOT EXISTS (SELECT 1 FROM payment_sales ps WHERE ps.sale_id = sales.id)"));
}

} // namespace

void migrate(Executor& ex) {
    // A current file never goes back, so it is known without a write lock (a read-only file stays readable).
    const auto storedVersion = [](Executor& e) { return int(e.selectValue(QStringLiteral("PRAGMA user_version")).toInt()); };
    const int seen = storedVersion(ex);
    // Checked here as well as at start-up: the quick look there can fail, and a restart skips it.
    if (seen > kSchemaVersion) throw DataTooNewException();
    if (seen == kSchemaVersion) return;
    // Another copy may be upgrading the same file: the version counts only once the write lock is held.
    ex.transaction([&](Executor& tx) {
        // Read again inside the transaction: if two copies both saw 11 and the other finished
        // first, this one reads 13 and returns from the lambda without running any step twice.
        const int stored = storedVersion(tx);
        if (stored > kSchemaVersion) throw DataTooNewException();
        if (stored == kSchemaVersion) return;
        if (stored == 0) create(tx);
        else upgrade(tx, stored);
        tx.execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    });
    // Upgrades write through the program's own SQL and announce nothing.
    ex.takeAnnouncements();
}

void create(Executor& ex) {
    for (const TableInfo* t : schemaTables()) ex.execute(t->createSql());
    // The one settings row has id 1 (the INTEGER PRIMARY KEY's DEFAULT is not applied by SQLite).
    SettingsCompanion row = SettingsCompanion::insert();
    row.id = 1;
    // Unlike the upgrade's SQL, this insert passes the write check and announces its table;
    // migrate discards that announcement at its end.
    ex.insert(row);
}

// Each step tests `from` by itself, so the steps add up: from 10, those for 11, 12 and 13 run.
// Versions 3 and 4 take the same path. A new step belongs after the existing ones, with
// kSchemaVersion raised to match.
void upgrade(Executor& ex, int from) {
    if (from < 2) addColumn(ex, "sales", "discount_cents");
    if (from < 3) addColumn(ex, "sale_items", "cost_at_sale_cents");
    if (from < 5) {
        addColumn(ex, "settings", "setup_done");
        addColumn(ex, "settings", "show_help_tips");
        addColumn(ex, "users", "is_active");
        createTable(ex, "refunds");
        createTable(ex, "refund_items");
        // A shop whose staff already hold PINs has been set up; setup must not take over an owner.
        ex.execute(QStringLiteral("UPDATE settings SET setup_done = 1 WHERE EXISTS "
                                  "(SELECT 1 FROM users WHERE pin_hash IS NOT NULL AND pin_hash <> '')"));
    }
    if (from < 6) {
        addColumn(ex, "settings", "country");
        addColumn(ex, "settings", "auto_lock_minutes");
    }
    if (from < 7) {
        addColumn(ex, "settings", "app_language");
        addColumn(ex, "settings", "bill_language");
        addColumn(ex, "settings", "logo_png");
        addColumn(ex, "settings", "bill_note");
        addColumn(ex, "sales", "discount_percent");
        addColumn(ex, "held_carts", "discount_percent");
    }
    if (from < 8) addColumn(ex, "users", "guide_seen");
    if (from < 9) addColumn(ex, "settings", "logo_bw_png");
    if (from < 10) addColumn(ex, "sales", "cash_given_cents");
    if (from < 11) {
        addColumn(ex, "settings", "next_quotation_no");
        addColumn(ex, "settings", "quotation_days");
        createTable(ex, "quotations");
        createTable(ex, "quotation_items");
    }
    if (from < 12) upgradeTo12(ex);
    if (from < 13) {
        addColumnIfMissing(ex, table("settings"), QStringLiteral("jobs_on"));
        addColumnIfMissing(ex, table("sales"), QStringLiteral("job_status"));
        addColumnIfMissing(ex, table("sales"), QStringLiteral("job_due"));
        addColumnIfMissing(ex, table("sales"), QStringLiteral("job_status_at"));
    }
    // Runs after all schema steps, and only for files older than the country column, which is why
    // a fixed country is passed for their numbers.
    if (from < 6) normalizePhoneNumbers(ex);
}

void addColumnIfMissing(Executor& ex, const TableInfo& t, const QString& column) {
    // Asks the file itself which columns the table has, since the definition in `t` already lists
    // the new one.
    const ResultSet rows = ex.select(QStringLiteral("PRAGMA table_info(") + t.sqlName + u')');
    for (const ResultRow& r : rows)
        if (r.textOf(QStringLiteral("name")) == column) return;
    ex.execute(t.addColumnSql(column));
}

// Builds a copy under a temporary name, fills it, drops the old table and gives the copy its name.
// Within migrate this transaction is a savepoint of the outer one.
void rebuildTable(Executor& ex, const TableInfo& t, const QSet<QString>& newColumns,
                  const QHash<QString, QString>& expressions) {
    ex.transaction([&](Executor& tx) {
        // Collected before the drop, which removes the table's indexes and triggers too. Automatic
        // indexes have no SQL and come back with the table's own definition.
        QStringList keep;
        for (const ResultRow& r : tx.select(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND "
                                                           "type IN ('index', 'trigger') AND sql IS NOT NULL"),
                                            {t.sqlName}))
            keep << r.textOf(QStringLiteral("sql"));
        const QString temp = QStringLiteral("tmp_for_copy_") + t.sqlName;
        TableInfo copy = t;
        copy.sqlName = temp;
        tx.execute(copy.createSql());
        QStringList targets, sources;
        for (const ColumnInfo& c : t.columns) {
            if (newColumns.contains(c.sqlName)) {
                // A new column without an expression is left out of both lists, so the INSERT
                // gives it its default. The two lists must stay equal in length and order, as they
                // are matched by position.
                if (!expressions.contains(c.sqlName)) continue;
                sources << expressions.value(c.sqlName);
            } else {
                sources << u'"' + c.sqlName + u'"';
            }
            targets << u'"' + c.sqlName + u'"';
        }
        // The SELECT reads the old table under its real name, so an expression such as
        // nameOfProduct's can refer to that table's columns.
        tx.execute(QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %3 FROM \"%4\"")
                       .arg(temp, targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")), t.sqlName));
        tx.execute(QStringLiteral("DROP TABLE \"%1\"").arg(t.sqlName));
        tx.execute(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(temp, t.sqlName));
        // Run after the rename, because their SQL names the original table; triggers therefore
        // don't fire during the copy.
        for (const QString& sql : keep) tx.execute(sql);
    });
}

// Gives a subquery for use in a SELECT over `tableName`, tying each line to its product. When the
// product is gone or product_id is NULL, the name becomes 'Item', so the result is never NULL.
QString nameOfProduct(const QString& tableName) {
    return QStringLiteral("COALESCE((SELECT p.name FROM products p WHERE p.id = ") + tableName +
           QStringLiteral(".product_id), 'Item')");
}

void normalizePhoneNumbers(Executor& ex) {
    for (const ResultRow& r : ex.select(QStringLiteral("SELECT id, mobile FROM customers"))) {
        const QString stored = r.textOf(QStringLiteral("mobile"));
        const auto normal = normalizePhoneForUpgrade(stored, QStringLiteral("LK"));
        // A number that can't be read stays as typed, and one already in stored form is not
        // written again.
        if (normal && *normal != stored)
            ex.execute(QStringLiteral("UPDATE customers SET mobile = ? WHERE id = ?"), {*normal, r.intOf(QStringLiteral("id"))});
    }
    const ResultSet settings = ex.select(QStringLiteral("SELECT phone FROM settings WHERE id = 1"));
    if (settings.empty()) return;
    const SqlValue phone = settings.front().value(QStringLiteral("phone"));
    // A shop without a phone keeps its NULL or empty value.
    if (phone.isNull() || phone.toText().isEmpty()) return;
    const auto normal = normalizePhoneForUpgrade(phone.toText(), QStringLiteral("LK"));
    if (normal && *normal != phone.toText())
        ex.execute(QStringLiteral("UPDATE settings SET phone = ? WHERE id = 1"), {*normal});
}

} // namespace varnoke::migration
