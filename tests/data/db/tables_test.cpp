/*
 * Checks the table descriptions, companions and record readers without opening a database. Rows
 * are built by hand from name and value pairs, then mapped to records, while companions are turned
 * into column values and passed to the write checks. The expected SQL, messages and texts are
 * written out in full in many places, so a change in wording or column order shows up here. The
 * last test follows how a deletion in one table is announced for the tables that depend on it.
 */
#include "data/db/executor.h"
#include "data/db/tables.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace varnoke;

namespace {

// Builds a row as a query would give it: shared column names with an index from name to position,
// and the values in the same order.
ResultRow rowOf(const QList<QPair<QString, SqlValue>>& cells) {
    auto cols = std::make_shared<ResultColumns>();
    std::vector<SqlValue> values;
    for (const auto& [k, v] : cells) {
        // The position is the number of names so far, so this must come before the name is
        // appended: the first cell gets 0, the second 1.
        cols->index.insert(k, int(cols->names.size()));
        cols->names << k;
        values.push_back(v);
    }
    return ResultRow(cols, values);
}

// Gives a cell for each sales column, NULL unless set below. With the prefix "s" the names become
// "s.id", "s.user_id" and so on, as in a join.
QList<QPair<QString, SqlValue>> saleCells(const QString& prefix) {
    const QString p = prefix.isEmpty() ? QString() : prefix + u'.';
    QList<QPair<QString, SqlValue>> cells;
    for (const ColumnInfo& c : SalesTable::info().columns) cells.append({p + c.sqlName, SqlValue()});
    // A name that matches no column changes nothing and gives no error, so a misspelt one leaves
    // its cell NULL.
    auto set = [&](const char* name, SqlValue v) {
        for (auto& cell : cells)
            if (cell.first == p + QLatin1String(name)) cell.second = v;
    };
    set("id", 7);
    set("user_id", 2);
    set("total_cents", 1500);
    set("discount_cents", 0);
    set("payment_method", "cash");
    set("till_paid_cents", 1500);
    set("payment_status", "paid");
    set("created_at", 1700000000);
    return cells;
}

} // namespace

TEST(TableSql, CreateStatementsFollowTheStorageRules) {
    // Flags are integers with a CHECK for 0 or 1, and times are whole seconds, with the current
    // time as default.
    EXPECT_EQ(UsersTable::info().createSql(),
              "CREATE TABLE IF NOT EXISTS \"users\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
              "\"name\" TEXT NOT NULL, \"role\" TEXT NOT NULL, \"pin_hash\" TEXT NOT NULL, "
              "\"is_active\" INTEGER NOT NULL DEFAULT 1 CHECK (\"is_active\" IN (0, 1)), "
              "\"guide_seen\" INTEGER NOT NULL DEFAULT 0 CHECK (\"guide_seen\" IN (0, 1)), "
              "\"created_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)));");
    // A key of two columns is written as a table constraint at the end, and the cascades here are
    // what the deletion rules in the last test mirror.
    EXPECT_EQ(PaymentSalesTable::info().createSql(),
              "CREATE TABLE IF NOT EXISTS \"payment_sales\" ("
              "\"payment_id\" INTEGER NOT NULL REFERENCES payments (id) ON DELETE CASCADE, "
              "\"sale_id\" INTEGER NOT NULL REFERENCES sales (id) ON DELETE CASCADE, "
              "\"amount_applied_cents\" INTEGER NOT NULL, PRIMARY KEY (payment_id, sale_id));");
    EXPECT_EQ(HeldCartsTable::info().createSql(),
              "CREATE TABLE IF NOT EXISTS \"held_carts\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
              "\"user_id\" INTEGER NOT NULL REFERENCES users (id), \"cart_slot\" INTEGER NOT NULL, "
              "\"items_json\" TEXT NOT NULL, \"discount_cents\" INTEGER NOT NULL DEFAULT 0, "
              "\"discount_percent\" REAL NULL, \"customer_id\" INTEGER NULL REFERENCES customers (id), "
              "\"payment_method\" TEXT NOT NULL DEFAULT 'cash', \"due_days\" INTEGER NULL, "
              "\"updated_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), "
              "\"note\" TEXT NULL, UNIQUE (user_id, cart_slot));");
    // Only the start and end of this long statement are compared. The id has a default of 1 and no
    // AUTOINCREMENT, with the key given at the end.
    const QString settings = SettingsTable::info().createSql();
    EXPECT_TRUE(settings.startsWith("CREATE TABLE IF NOT EXISTS \"settings\" (\"id\" INTEGER NOT NULL DEFAULT 1, "
                                    "\"shop_name\" TEXT NOT NULL DEFAULT 'My Shop', \"address\" TEXT NULL, "));
    EXPECT_TRUE(settings.endsWith("\"jobs_on\" INTEGER NOT NULL DEFAULT 0 CHECK (\"jobs_on\" IN (0, 1)), PRIMARY KEY (id));"));
    EXPECT_EQ(SalesTable::info().addColumnSql("job_status"), "ALTER TABLE sales ADD COLUMN \"job_status\" TEXT NULL;");
}

TEST(TableSql, SchemaOrderAndFieldCounts) {
    QStringList names;
    for (const TableInfo* t : schemaTables()) names << t->sqlName;
    // Tables come after the ones they refer to: held_carts follows users and customers, and
    // payment_sales follows both payments and sales.
    EXPECT_EQ(names.join(','), "settings,users,products,customers,held_carts,sales,sale_items,payments,payment_sales,"
                               "refunds,refund_items,quotations,quotation_items");
    // These counts fail when a column is added or removed, a reminder to look at the upgrade steps
    // as well.
    EXPECT_EQ(SalesTable::info().columns.size(), 22u);
    EXPECT_EQ(SettingsTable::info().columns.size(), 23u);
}

// One row of the table below. values is a function, so the companion is collected when the loop
// reaches the case, and insert chooses between the rules for a new row and those for an update.
struct WriteCheckCase {
    const char* label;
    std::function<ColumnValues()> values;
    const TableInfo* table;
    bool insert;
    QStringList failures;
};

TEST(WriteCheck, ReasonsPerColumnInOrder) {
    // These helpers turn a companion into the column values the check takes. Absent fields add no
    // entry, which is how the check can tell them from NULL.
    auto users = [](UsersCompanion c) { ColumnValues v; c.collect(v); return v; };
    auto customers = [](CustomersCompanion c) { ColumnValues v; c.collect(v); return v; };
    auto items = [](SaleItemsCompanion c) { ColumnValues v; c.collect(v); return v; };
    const QString req = "This value was required, but isn't present";
    const QString notNull = "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
    // Lacks name and pin_hash. The other columns have defaults or are numbered by SQLite, so the
    // insert case reports just those two, in column order and by field name (pinHash, not
    // pin_hash).
    UsersCompanion roleOnly;
    roleOnly.role = UserRole::cashier;
    UsersCompanion activeOnly;
    // An update may leave out required columns, so this one field passes with no failures.
    activeOnly.isActive = false;
    UsersCompanion emptyName;
    // A default QString counts here as text of length 0 and not as NULL, so the minimum length is
    // what fails.
    emptyName.name = QString();
    RefundsCompanion noMethod;
    noMethod.saleId = 1;
    noMethod.userId = 1;
    noMethod.amountCents = 5;
    SalesCompanion nullStatus = SalesCompanion::insert(1);
    // nullopt writes an explicit NULL, unlike an untouched field, and customer_id accepts it.
    nullStatus.customerId = std::nullopt;
    ProductsCompanion nullName = ProductsCompanion::insert("x");
    // Despite its label, this case also ends in the length rule, since an empty QString does not
    // become NULL.
    nullName.name = QString();
    const std::vector<WriteCheckCase> cases = {
        {"insert without name and pin", [&] { return users(roleOnly); }, &UsersTable::info(), true,
         {"name: " + req, "pinHash: " + req}},
        {"update of is_active alone", [&] { return users(activeOnly); }, &UsersTable::info(), false, {}},
        {"update to empty name", [&] { return users(emptyName); }, &UsersTable::info(), false,
         {"name: Must at least be 1 characters long."}},
        {"name of 150", [&] { return users(UsersCompanion::insert(QString(150, 'a'), UserRole::owner, "x")); },
         &UsersTable::info(), true, {}},
        {"name of 151", [&] { return users(UsersCompanion::insert(QString(151, 'a'), UserRole::owner, "x")); },
         &UsersTable::info(), true, {"name: Must at most be 150 characters long."}},
        {"mobile of 20", [&] { return customers(CustomersCompanion::insert("A", QString(20, '1'))); },
         &CustomersTable::info(), true, {}},
        {"mobile of 21", [&] { return customers(CustomersCompanion::insert("A", QString(21, '1'))); },
         &CustomersTable::info(), true, {"mobile: Must at most be 20 characters long."}},
        {"line name of 151", [&] { return items(SaleItemsCompanion::insert(1, QString(151, 'x'), 1, 1)); },
         &SaleItemsTable::info(), true, {"name: Must at most be 150 characters long."}},
        {"refund without method",
         [&] { ColumnValues v; noMethod.collect(v); return v; }, &RefundsTable::info(), true, {"paymentMethod: " + req}},
        {"null into nullable column", [&] { ColumnValues v; nullStatus.collect(v); return v; }, &SalesTable::info(), true, {}},
        {"null into not-null column", [&] { ColumnValues v; nullName.collect(v); return v; }, &ProductsTable::info(), false,
         {"name: Must at least be 1 characters long."}},
    };
    // The companions are captured by reference and live until the test ends, so calling values()
    // here is valid. Lists are compared whole, so the order of the reasons counts.
    for (const auto& c : cases) EXPECT_EQ(writeCheckFailures(*c.table, c.values(), c.insert), c.failures) << c.label;

    // A NULL for a NOT NULL column, given as a raw value.
    ColumnValues nullPrice{{UsersTable::info().indexOf("name"), SqlValue()}};
    // A raw SqlValue() is a real NULL, and this is the one case that gets the not-nullable reason
    // in place of the length one.
    EXPECT_EQ(writeCheckFailures(UsersTable::info(), nullPrice, false), QStringList{"name: " + notNull});
}

TEST(WriteCheck, MessageHidesThePinHashAndPictures) {
    UsersCompanion c;
    c.name = QString();
    c.pinHash = QStringLiteral("0123456789abcdef:deadbeef");
    ColumnValues v;
    c.collect(v);
    try {
        // The text of the companion is passed as a function, and toString(true) is the form that
        // hides private values. The empty name makes the check fail, so the message must be built.
        checkWrite(UsersTable::info(), v, false, [&] { return c.toString(true); });
        FAIL() << "write check passed";
    } catch (const InvalidDataException& e) {
        const QString m = QString::fromUtf8(e.what());
        // The hidden field still shows that it was set, Value(hidden), which differs from
        // Value.absent().
        EXPECT_EQ(m, "Sorry, UsersCompanion(id: Value.absent(), name: Value(), role: Value.absent(), "
                     "pinHash: Value(hidden), isActive: Value.absent(), guideSeen: Value.absent(), "
                     "createdAt: Value.absent()) cannot be used for that because: \n"
                     "• name: Must at least be 1 characters long.\n");
        EXPECT_FALSE(m.contains("deadbeef"));
    }
    SettingsCompanion s;
    s.logoPng = QByteArray("\x89PNG-secret", 11);
    EXPECT_TRUE(s.toString(true).contains("logoPng: Value(hidden)"));
    // The size of the picture must not appear either. The array above is 11 bytes long.
    EXPECT_FALSE(s.toString(true).contains("11 bytes"));
}

TEST(Records, EqualityHashAndText) {
    const ResultRow row = rowOf(saleCells({}));
    // The same row is mapped twice into separate records, so equality has to come from the fields.
    const Sale a = SalesTable::map(row);
    const Sale b = SalesTable::map(row);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    Sale c = a;
    c.note = QStringLiteral("x");
    EXPECT_NE(a, c);
    const QString text = a.toString();
    EXPECT_TRUE(text.startsWith("Sale(id: 7, userId: 2, customerId: null, receiptNo: null, totalCents: 1500, "));
    // Text shows an enum with its type name, while the JSON below holds the bare stored word.
    EXPECT_TRUE(text.contains("paymentStatus: PaymentStatus.paid"));
    EXPECT_TRUE(text.endsWith("jobStatus: null, jobDue: null, jobStatusAt: null)"));
    // The row stores seconds and the JSON gives milliseconds: 1700000000 * 1000.
    EXPECT_EQ(a.toJson().value("createdAt").toInteger(), 1700000000000LL);
    EXPECT_EQ(a.toJson().value("paymentStatus").toString(), "paid");

    // Pictures compare by content, not by buffer.
    QList<QPair<QString, SqlValue>> cells;
    // Each column starts as 0, then pictures get bytes and TEXT columns get "t", so that the
    // values suit the column types. The _png test comes first and takes precedence over the type.
    for (const ColumnInfo& col : SettingsTable::info().columns) cells.append({col.sqlName, SqlValue(0)});
    for (auto& cell : cells) {
        if (cell.first.endsWith("_png")) cell.second = QByteArray("\x01\x02\x03", 3);
        else if (SettingsTable::info().column(cell.first).sqlType == "TEXT") cell.second = QStringLiteral("t");
    }
    const Setting s1 = SettingsTable::map(rowOf(cells));
    const Setting s2 = SettingsTable::map(rowOf(cells));
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(qHash(s1), qHash(s2));
    Setting s3 = s1;
    // Writing through data() detaches the shared buffer, so s3 now holds 9, 2, 3 while s1 keeps 1,
    // 2, 3.
    s3.logoPng->data()[0] = 9;
    EXPECT_NE(s1, s3);

    const PaymentSale ps{4, 5, 600};
    EXPECT_EQ(ps.toString(), "PaymentSale(paymentId: 4, saleId: 5, amountAppliedCents: 600)");
}

TEST(Companions, ThreeStatesAndTheirColumns) {
    // A field is absent, set to NULL or set to a value. Absent fields give no column, so a fresh
    // companion is empty.
    SalesCompanion c;
    EXPECT_TRUE(c.isEmpty());
    c.dueDate = std::nullopt;
    // Setting nullopt lists the column with a NULL value, which is how an update clears it.
    EXPECT_EQ(c.toColumns(), (QList<QPair<QString, SqlValue>>{{"due_date", SqlValue()}}));
    EXPECT_EQ(SalesCompanion::insert(3).toColumns(), (QList<QPair<QString, SqlValue>>{{"user_id", 3}}));
    SalesCompanion job;
    job.jobStatus = JobStatus::inProgress;
    // Enums are stored by name with exact case, the form that the reader accepts.
    EXPECT_EQ(job.toColumns(), (QList<QPair<QString, SqlValue>>{{"job_status", "inProgress"}}));
    job.jobStatus = std::nullopt;
    EXPECT_EQ(job.toColumns(), (QList<QPair<QString, SqlValue>>{{"job_status", SqlValue()}}));
    // The absent id takes no place in the list, so name is at 0 and role at 1.
    EXPECT_EQ(UsersCompanion::insert("A", UserRole::cashier, "h").toColumns().at(1), (QPair<QString, SqlValue>{"role", "cashier"}));

    const QString text = CustomersCompanion::insert("Nimal", "+94771234567").toString();
    EXPECT_EQ(text, "CustomersCompanion(id: Value.absent(), name: Value(Nimal), mobile: Value(+94771234567), "
                    "address: Value.absent(), nicNumber: Value.absent(), createdAt: Value.absent())");
    EXPECT_TRUE(PaymentSalesCompanion::insert(1, 2, 3).toString().endsWith(", rowid: Value.absent())"));
    EXPECT_EQ(SalesCompanion::insert(3), SalesCompanion::insert(3));
    EXPECT_NE(SalesCompanion::insert(3), SalesCompanion::insert(4));
}

TEST(Readers, PrefixFlagsEnumsAndMissingValues) {
    const Sale plain = SalesTable::map(rowOf(saleCells({})));
    const Sale prefixed = SalesTable::map(rowOf(saleCells("s")), "s");
    // The prefix serves only to find the cells and leaves no trace in the record.
    EXPECT_EQ(plain, prefixed);
    EXPECT_FALSE(plain.dueDate.has_value());
    EXPECT_EQ(plain.createdAt.toSecsSinceEpoch(), 1700000000);
    // The stored seconds are one moment in time, and the reader presents it in the local zone.
    EXPECT_EQ(plain.createdAt.timeSpec(), Qt::LocalTime);

    // Replaces one cell, so the three results below differ in job_status alone.
    auto withJob = [](SqlValue status) {
        auto cells = saleCells({});
        for (auto& c : cells)
            if (c.first == "job_status") c.second = status;
        return rowOf(cells);
    };
    EXPECT_EQ(SalesTable::map(withJob("inProgress")).jobStatus, JobStatus::inProgress);
    EXPECT_EQ(SalesTable::map(withJob("ready")).jobStatus, JobStatus::ready);
    // The comparison respects case, and an unknown word throws instead of being read as no status.
    EXPECT_THROW(SalesTable::map(withJob("inprogress")), std::invalid_argument);

    auto missingMethod = saleCells({});
    // Removes the cell altogether, unlike a NULL in it: a required column that the row does not
    // have is an error.
    missingMethod.removeIf([](const auto& c) { return c.first == "payment_method"; });
    EXPECT_THROW(SalesTable::map(rowOf(missingMethod)), std::invalid_argument);
    // Reading without the prefix the row was written with finds nothing.
    EXPECT_THROW(SalesTable::map(rowOf(saleCells("s"))), std::invalid_argument);
    // No cell starts with "c.", and mapOptional answers that with an empty result where map would
    // throw. This suits the side of an outer join that found no match.
    EXPECT_FALSE(CustomersTable::mapOptional(rowOf(saleCells("s")), "c").has_value());

    // is_active is 2 to show that a nonzero number reads as true, while guide_seen is 0 and reads
    // as false.
    QList<QPair<QString, SqlValue>> user{{"id", 1}, {"name", "A"}, {"role", "stock"}, {"pin_hash", ""},
                                          {"is_active", 2}, {"guide_seen", 0}, {"created_at", 1}};
    const User u = UsersTable::map(rowOf(user));
    EXPECT_TRUE(u.isActive);
    EXPECT_FALSE(u.guideSeen);
    EXPECT_EQ(u.role, UserRole::stock);
    // Index 2 is the role cell. The capital letter makes it an unknown role.
    user[2].second = "Owner";
    EXPECT_THROW(UsersTable::map(rowOf(user)), std::invalid_argument);
}

TEST(Announcements, DeletionsWidenByTheCascadeRules) {
    // Writes the widened set as one line: ":d" for a deletion, ":*" for any kind, and ":w" for
    // both insert and update. Sorting removes the order of the result, and as '_' sorts before
    // 's', sale_items comes before sales.
    auto widened = [](QString table, UpdateKind kind) {
        QStringList out;
        for (const auto& u : widen({{table, kind}})) out << u.table + (u.kind == UpdateKind::deletion ? ":d" : u.kind == UpdateKind::any ? ":*" : ":w");
        out.sort();
        return out.join(' ');
    };
    // Deleting a sale also removes its lines and payment links in the database, so readers of
    // those tables must hear of it too.
    EXPECT_EQ(widened("sales", UpdateKind::deletion), "payment_sales:d sale_items:d sales:d");
    EXPECT_EQ(widened("payments", UpdateKind::deletion), "payment_sales:d payments:d");
    EXPECT_EQ(widened("refunds", UpdateKind::deletion), "refund_items:d refunds:d");
    EXPECT_EQ(widened("sales", UpdateKind::insert), "sales:w");
    EXPECT_EQ(widened("quotations", UpdateKind::update), "quotations:w");
    // Any kind may include a deletion, so the child table is added as deleted while quotations
    // itself keeps its kind.
    EXPECT_EQ(widened("quotations", UpdateKind::any), "quotation_items:d quotations:*");
    EXPECT_EQ(widened("held_carts", UpdateKind::deletion), "held_carts:d");
    // One rule per parent and child pair: two for sales and one each for payments, refunds and
    // quotations, 2 + 1 + 1 + 1 = 5.
    EXPECT_EQ(updateRules().size(), 5);
}
