/*
 * Opens database files of older, current and newer versions and checks what opening does to them.
 * Old files are built by the test helpers, filled through a separate connection, then opened as
 * AppDatabase, which upgrades them to version 13. Since work is queued on the database and
 * awaited, upgrade errors show up in the awaited result and not in the constructor. Other tests
 * cover the copy made before an upgrade, two openings that race, and a file that cannot be
 * written.
 */
#include "data/app_database.h"
#include "data/repos/user_repo.h"
#include "support/old_schema.h"
#include "support/core_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using namespace varnoke;
using test::execOn;
using test::queryText;

namespace {

QStringList columnsOf(AppDatabase& db, const QString& table) {
    return test::await(db.run([table](Executor& ex) {
        QStringList names;
        for (const auto& r : ex.select("PRAGMA table_info(" + table + ")")) names << r.textOf("name");
        return names;
    }));
}

// Every table of the current schema has all its columns, by name.
void expectCurrentSchema(AppDatabase& db) {
    for (const TableInfo* t : schemaTables()) {
        QStringList expected;
        for (const auto& c : t->columns) expected << c.sqlName;
        QStringList actual = columnsOf(db, t->sqlName);
        // ALTER TABLE adds columns at the end, so an upgraded table can order them differently
        // from a new one. Sorting both lists leaves the order out of the comparison.
        expected.sort();
        actual.sort();
        EXPECT_EQ(actual, expected) << t->sqlName.toStdString();
    }
    // A new schema version means changing this 13 and the other version numbers in these tests,
    // including the 14 that stands for newer data.
    EXPECT_EQ(test::await(db.run([](Executor& ex) { return ex.selectValue("PRAGMA user_version").toInt(); })), 13);
}

} // namespace

class UpgradePath : public ::testing::TestWithParam<int> {};

TEST_P(UpgradePath, ReachesTheCurrentSchemaKeepingData) {
    const int version = GetParam();
    QTemporaryDir dir;
    const QString file = test::createOldDatabase(dir.path(), version);
    // Sale 1 (12000) is paid with no payment row. Sale 2 (5000) is paid through payment 1, linked
    // in payment_sales. The till_paid_cents checks below rest on this difference.
    execOn(file, "INSERT INTO users (name, role, pin_hash) VALUES ('Asha', 'owner', 'salt:hash');"
                 "INSERT INTO products (name, price_cents) VALUES ('Tea', 12000);"
                 "INSERT INTO customers (name, mobile) VALUES ('Nimal', '0771234567');"
                 "INSERT INTO sales (user_id, total_cents, payment_status, receipt_no) VALUES (1, 12000, 'paid', 1001);"
                 "INSERT INTO sales (user_id, total_cents, payment_status, receipt_no) VALUES (1, 5000, 'paid', 1002);"
                 "INSERT INTO payments (user_id, total_amount_cents) VALUES (1, 5000);"
                 "INSERT INTO payment_sales (payment_id, sale_id, amount_applied_cents) VALUES (1, 2, 5000);");
    // Three lines that differ in their product: one that exists, none, and id 99, which was not
    // inserted. The upgrade has to find a name for each.
    if (version < 12) {
        execOn(file, "INSERT INTO sale_items (sale_id, product_id, qty, price_at_sale_cents) VALUES (1, 1, 1, 12000);"
                     "INSERT INTO sale_items (sale_id, product_id, qty, price_at_sale_cents) VALUES (1, NULL, 1, 1);"
                     "INSERT INTO sale_items (sale_id, product_id, qty, price_at_sale_cents) VALUES (1, 99, 1, 1);");
    }
    {
        // The inner block destroys db before the copy is examined.
        AppDatabase db(dir.path());
        expectCurrentSchema(db);
        const auto users = test::await(db.run([](Executor& ex) { return ex.selectRows<UsersTable>(); }));
        ASSERT_EQ(users.size(), 1u);
        EXPECT_EQ(users[0].name, "Asha");
        // The INSERT above gives no is_active, so this value comes from the column's default.
        EXPECT_TRUE(users[0].isActive);
        const Setting s = test::await(db.run([](Executor& ex) { return AppDatabase::settingsRow(ex); }));
        EXPECT_EQ(s.nextQuotationNo, 1001);
        EXPECT_EQ(s.country, "LK");
        // A shop whose users already hold PINs counts as set up.
        if (version < 5) {
            EXPECT_TRUE(s.setupDone);
        }
        const auto sales = test::await(db.run([](Executor& ex) { return ex.selectRows<SalesTable>({}, {}, "id"); }));
        ASSERT_EQ(sales.size(), 2u);
        if (version < 12) {
            // Paid without later payments: paid at the till. Paid through a payment: nothing at the till.
            EXPECT_EQ(sales[0].tillPaidCents, 12000);
            EXPECT_EQ(sales[1].tillPaidCents, 0);
            // Read in id order to match the insert order: product 1 gives its own name, Tea, while
            // the NULL product and the unknown 99 both fall back to Item.
            const auto items = test::await(db.run([](Executor& ex) { return ex.selectRows<SaleItemsTable>({}, {}, "id"); }));
            ASSERT_EQ(items.size(), 3u);
            EXPECT_EQ(items[0].name, "Tea");
            EXPECT_EQ(items[1].name, "Item");
            EXPECT_EQ(items[2].name, "Item");
        }
        EXPECT_FALSE(sales[0].jobStatus.has_value());
    }
    // The copy taken before the upgrade is the old file as it was.
    const QString copy = QDir(dir.path()).filePath(QStringLiteral("varnoke.before-update-from-v%1.sqlite").arg(version));
    ASSERT_TRUE(QFileInfo::exists(copy));
    // The copy must still carry the old number, so it has to be taken before the upgrade changes
    // user_version.
    EXPECT_EQ(queryText(copy, "PRAGMA user_version"), QString::number(version));
    EXPECT_EQ(queryText(copy, "SELECT COUNT(*) FROM sales"), "2");
    // A leftover .partial file would mean that the copy was not finished under its final name.
    EXPECT_FALSE(QFileInfo::exists(copy + ".partial"));
}

// The pairs 4 and 5, and 11 and 12, sit on both sides of the version tests in the body. 12 is the
// last version before the current one.
INSTANTIATE_TEST_SUITE_P(FromVersions, UpgradePath, ::testing::Values(1, 4, 5, 7, 11, 12));

TEST(Upgrade, StepsAddNothingTwice) {
    // A version-12 file that already has the jobs columns (an earlier, partly applied attempt).
    QTemporaryDir dir;
    const QString file = test::createOldDatabase(dir.path(), 12);
    // Only one column is added by hand here, so the upgrade has to pass over it and still add
    // whatever else is missing.
    execOn(file, "ALTER TABLE settings ADD COLUMN \"jobs_on\" INTEGER NOT NULL DEFAULT 0 CHECK (\"jobs_on\" IN (0, 1));");
    AppDatabase db(dir.path());
    expectCurrentSchema(db);
}

TEST(Upgrade, FailureLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const QString file = test::createOldDatabase(dir.path(), 7);
    // A column that step 8 adds already exists: the upgrade fails part-way.
    execOn(file, "ALTER TABLE users ADD COLUMN guide_seen INTEGER NOT NULL DEFAULT 0;"
                 "INSERT INTO users (name, role, pin_hash) VALUES ('A', 'owner', 'x');");
    // Joins the text of the schema into one string, so a table or column left behind by the failed
    // upgrade would change it.
    const QString schemaBefore = queryText(file, "SELECT group_concat(sql, ';') FROM sqlite_master");
    {
        AppDatabase db(dir.path());
        // The constructor stands outside EXPECT_THROW, so the failure must come from the first
        // awaited call.
        EXPECT_THROW(test::await(db.ensureDefaultOwner()), SqliteException);
        // It stays failed the same way; nothing half-done was kept.
        EXPECT_THROW(test::await(db.ensureDefaultOwner()), SqliteException);
    }
    // Read after db is gone, from a separate connection, so this is what the file itself holds.
    EXPECT_EQ(queryText(file, "PRAGMA user_version"), "7");
    EXPECT_EQ(queryText(file, "SELECT group_concat(sql, ';') FROM sqlite_master"), schemaBefore);
}

TEST(Upgrade, NewerDataIsRefusedUntouched) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("varnoke.sqlite");
    // One version above the current 13, the smallest step that counts as newer.
    execOn(file, "CREATE TABLE x (a); PRAGMA user_version = 14;");
    // The bytes are compared whole, so even a changed header field would fail the test.
    const QByteArray before = test::fileBytes(file);
    {
        AppDatabase db(dir.path());
        try {
            test::await(db.ensureDefaultOwner());
            FAIL() << "opened";
        } catch (const migration::DataTooNewException& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("This Varnoke is older than your data."));
        }
    }
    EXPECT_EQ(test::fileBytes(file), before);
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("varnoke.before-update-from-v14.sqlite")));
}

TEST(Upgrade, TwoCopiesOpeningAtOnceUpgradeOnce) {
    // 0: a new data folder; 7: an old file. A few rounds, since the two openings race.
    for (int version : {0, 7}) {
        for (int round = 0; round < 4; ++round) {
            QTemporaryDir dir;
            if (version) test::createOldDatabase(dir.path(), version);
            AppDatabase first(dir.path());
            AppDatabase second(dir.path());
            const auto versionOf = [](Executor& ex) { return ex.selectValue("PRAGMA user_version").toInt(); };
            // Both calls are started before either is awaited, so the two openings can overlap.
            // Awaiting a first would remove the race.
            auto a = first.run(versionOf);
            auto b = second.run(versionOf);
            EXPECT_EQ(test::await(a), 13) << version << "/" << round;
            EXPECT_EQ(test::await(b), 13) << version << "/" << round;
            const auto rows = test::await(first.run([](Executor& ex) { return ex.selectRows<SettingsTable>(); }));
            ASSERT_EQ(rows.size(), 1u) << version << "/" << round;
            // A second settings row would mean that both openings had filled in the defaults.
            EXPECT_EQ(rows[0].id, 1);
            expectCurrentSchema(second);
            // Both then make sure the shop has an owner: one is added.
            auto ownerA = first.ensureDefaultOwner();
            auto ownerB = second.ensureDefaultOwner();
            // The two calls must give the same result, and the single user row below shows that
            // the later one found the owner already added.
            EXPECT_EQ(test::await(ownerA), test::await(ownerB));
            EXPECT_EQ(test::await(first.run([](Executor& ex) { return ex.selectRows<UsersTable>(); })).size(), 1u);
        }
    }
}

// Makes a file read-only for this program while it lives (root ignores permissions, so it also
// marks the file immutable where it can).
struct ReadOnlyFile {
    QString file;
    bool immutable = false;
    explicit ReadOnlyFile(const QString& f) : file(f) {
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // The flag is set only if chattr ran and returned 0. Where the tool is missing or the file
        // system refuses, it stays false and holds() reports it.
        if (geteuid() == 0) immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), file}) == 0;
    }
    // For an ordinary user the permissions are enough, while root needs the immutable mark.
    bool holds() const { return geteuid() != 0 || immutable; }
    ~ReadOnlyFile() {
        // The mark must go first: an immutable file refuses a change of permissions and cannot be
        // deleted with the temporary folder.
        if (immutable) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), file});
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
};

TEST(ReadIndexes, AReadOnlyFileWithoutThemIsStillRead) {
    QTemporaryDir dir;
    {
        // Builds a current file with an owner, then drops the indexes whose names match, so the
        // next opening finds them missing.
        AppDatabase db(dir.path());
        test::await(db.ensureDefaultOwner());
        test::await(db.run([](Executor& ex) {
            for (const auto& r : ex.select("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"))
                ex.execute("DROP INDEX " + r.textOf("name"));
        }));
        // Closed before the file becomes read-only, so that the second AppDatabase does its own
        // opening.
        test::await(db.close());
    }
    const QString file = QDir(dir.path()).filePath("varnoke.sqlite");
    // Declared after dir and before the second db, so it is undone once that db is gone and before
    // the folder is removed. This also happens when the test is skipped.
    ReadOnlyFile readOnly(file);
    if (!readOnly.holds()) GTEST_SKIP() << "cannot make a file read-only here";
    AppDatabase db(dir.path());
    const Setting s = test::await(db.run([](Executor& ex) { return AppDatabase::settingsRow(ex); }));
    EXPECT_EQ(s.shopName, "My Shop");
    // The one active user is the default owner added before the file was locked.
    EXPECT_EQ(test::await(UserRepo(db).listActive()).size(), 1u);
    test::await(db.close());
}

TEST(BackupBeforeUpdate, OneCopyPerVersionNeverOverwritten) {
    QTemporaryDir dir;
    const QString file = test::createOldDatabase(dir.path(), 7);
    const QString copy = QDir(dir.path()).filePath("varnoke.before-update-from-v7.sqlite");
    QFile existing(copy);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // This text is not a database, so replacing or rewriting the file would show at once in its
    // bytes.
    existing.write("earlier copy");
    existing.close();
    AppDatabase::backupBeforeUpdate(file);
    EXPECT_EQ(test::fileBytes(copy), QByteArray("earlier copy"));

    // With the earlier copy out of the way, the same call now makes a real one that still says
    // version 7.
    QFile::remove(copy);
    AppDatabase::backupBeforeUpdate(file);
    EXPECT_EQ(queryText(copy, "PRAGMA user_version"), "7");

    // Nothing to upgrade: no copy for a current, an empty or a missing file.
    QTemporaryDir other;
    const QString current = QDir(other.path()).filePath("varnoke.sqlite");
    execOn(current, "CREATE TABLE x (a); PRAGMA user_version = 13;");
    AppDatabase::backupBeforeUpdate(current);
    AppDatabase::backupBeforeUpdate(QDir(other.path()).filePath("missing.sqlite"));
    // The listing shows both that no copy was made and that asking about missing.sqlite did not
    // create it.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files), QStringList{"varnoke.sqlite"});
}

TEST(Rebuild, KeepsIndexesOfTheTable) {
    QTemporaryDir dir;
    const QString file = test::createOldDatabase(dir.path(), 11);
    // SQLite drops a table's indexes together with the table, so this extra index on sale_items
    // shows whether they are carried over when the table is rebuilt.
    execOn(file, "CREATE INDEX old_items_sale ON sale_items (sale_id);");
    AppDatabase db(dir.path());
    expectCurrentSchema(db);
    // expectCurrentSchema has awaited work on db, so the upgrade is over before this separate read
    // of the file.
    EXPECT_EQ(queryText(db.filePath().isEmpty() ? file : db.filePath(),
                        "SELECT COUNT(*) FROM sqlite_master WHERE name = 'old_items_sale'"),
              "1");
}
