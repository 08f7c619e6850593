/*
 * Tests a restore in two stages on real database files in a temporary folder: a chosen file is
 * inspected and staged under a pending name, and a later open swaps it in for the live shop and
 * keeps the replaced shop as a safety copy. The tests build shops with shared generators, alter
 * them with SQL or raw bytes, then compare digests, rows or whole folders before and after.
 * Failures are injected through two static seams, RestoreSteps for the steps of the swap and
 * FileSeam for file writes, and a test that sets one has to clear it before going on. The later
 * tests cover owner PINs, locking the safety copy and the cleaning of names.
 */
#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/full_restore.h"
#include "data/backup/restore_steps.h"
#include "data/backup/safety_copy.h"
#include "shop_files.h"
#include "shop_generator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

const QString kNotFound = "Varnoke could not find that file.";
const QString kDamaged = "That backup file is damaged, so Varnoke cannot use it.";
const QString kNotABackup = "That is not a Varnoke backup. Choose the \".varnoke\" file inside a \"Varnoke Export\" folder.";
const QString kNewer = "That backup was made by a newer Varnoke. Update Varnoke first, then try again.";
const QString kOlder = "That backup is from a much older Varnoke, so it cannot be used.";

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Gives each test its own temporary folder, removed when the fixture goes. `dir` has to stay
// declared before `data`, whose initializer already uses it.
class FullRestoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Only a path at this point: a test that needs the folder makes it with makeShop or mkpath.
    QString data = dir.filePath("data");
    QString path(const QString& name) const { return dir.filePath(name); }
    // The hook is static and often captures a test's locals by reference, so one left set would
    // outlive them and be called from the next test.
    void TearDown() override { RestoreSteps::setHook({}); }

    // A shop file made in its own folder, then adjusted with SQL.
    QString shopFile(const QString& name, const QString& sql = {}, const ShopSpec& spec = {}) {
        // Each name becomes a folder of its own, so shops made in one test do not overwrite each
        // other as long as the names differ.
        const QString file = makeShop(path(name), spec);
        if (!sql.isEmpty()) execOn(file, sql);
        return file;
    }
};

TEST_F(FullRestoreTest, InspectionAcceptsTheShopsVersionsAndRefusesAllElse) {
    // `make` is a function so that a file is built only when its case runs, under that case's
    // trace. `expected` has two meanings, chosen by `accepted`: the shop name read from the file,
    // or the message of the refusal.
    struct Case {
        const char* name;
        std::function<QString()> make;
        QString expected;  // the shop name, or the message
        bool accepted;
    };
    // Together the cases mark the limits: version 3 is too old, 4 is taken, 12 is taken and 14 is
    // too new. A foreign table, view or trigger refuses the file, but the shop whose spare table
    // was dropped again passes, because SQLite drops a table's indexes with it and nothing foreign
    // is left.
    const std::vector<Case> cases = {
        {"current", [&] { return shopFile("a"); }, "Kamal Stores", true},
        {"an index of another's", [&] { return shopFile("b", "CREATE INDEX extra_ix ON sales(total_cents, receipt_no);"); }, kNotABackup, false},
        {"indexes earlier versions made", [&] {
             // These index names are accepted although a current shop lacks them, while `extra_ix`
             // in the case above is refused. Two current indexes are dropped as well, so the file
             // has the older set in place of the new one.
             return shopFile("b2", "CREATE INDEX idx_sales_created ON sales (created_at); "
                                   "CREATE INDEX idx_payment_sales_sale_id ON payment_sales (sale_id); "
                                   "DROP INDEX idx_sales_open; CREATE INDEX idx_sales_pending ON sales (customer_id) WHERE payment_status = 'pending'; "
                                   "DROP INDEX idx_sales_job_list; "
                                   "CREATE INDEX idx_sales_jobs ON sales (job_status, job_due) WHERE job_status IS NOT NULL;");
         }, "Kamal Stores", true},
        {"without the read indexes", [&] {
             // A missing index loses no data, so it must not refuse a backup, unlike the missing
             // payment_sales table further down.
             return shopFile("b3", "DROP INDEX idx_sales_report; DROP INDEX idx_sale_items_lines; DROP INDEX idx_sales_job_list;");
         }, "Kamal Stores", true},
        {"the newest labelled version 12", [&] { return shopFile("b4", "PRAGMA user_version = 12;"); }, "Kamal Stores", true},
        {"no settings row", [&] { return shopFile("c", "DELETE FROM settings;"); }, kDamaged, false},
        {"version 4", [&] { QDir().mkpath(path("v4")); return createOldDatabase(path("v4"), 4); }, "My Shop", true},
        {"version 3", [&] { QDir().mkpath(path("v3")); return createOldDatabase(path("v3"), 3); }, kOlder, false},
        {"version 14", [&] { return shopFile("d", "PRAGMA user_version = 14;"); }, kNewer, false},
        {"missing", [&] { return path("nothing.sqlite"); }, kNotFound, false},
        {"text named .sqlite", [&] { writeAll(path("t.sqlite"), "just some words, not a database at all\n"); return path("t.sqlite"); }, kNotABackup, false},
        {"empty", [&] { writeAll(path("e.sqlite"), {}); return path("e.sqlite"); }, kNotABackup, false},
        {"another program", [&] { execOn(path("o.sqlite"), "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"); return path("o.sqlite"); }, kNotABackup, false},
        {"without payment_sales", [&] { return shopFile("f", "DROP TABLE payment_sales;"); }, kNotABackup, false},
        {"trigger", [&] { return shopFile("g", "CREATE TRIGGER t AFTER INSERT ON sales BEGIN DELETE FROM products; END;"); }, kNotABackup, false},
        {"view", [&] { return shopFile("h", "CREATE VIEW v AS SELECT * FROM sales;"); }, kNotABackup, false},
        {"extra table", [&] { return shopFile("i", "CREATE TABLE spare (x);"); }, kNotABackup, false},
        {"virtual table", [&] { return shopFile("j", "CREATE VIRTUAL TABLE s USING rtree(id, a, b);"); }, kNotABackup, false},
        {"version 4 upgraded by the program", [&] {
             // The folder must exist before createOldDatabase puts a file in it. openAsProgram
             // then upgrades that same file in place, so the path returned first still names it.
             QDir().mkpath(path("up4"));
             const QString f = createOldDatabase(path("up4"), 4);
             openAsProgram(path("up4"));
             return f;
         }, "My Shop", true},
        {"version 12", [&] { QDir().mkpath(path("v12")); return createOldDatabase(path("v12"), 12); }, "My Shop", true},
        {"index on a foreign table", [&] { return shopFile("k", "CREATE TABLE spare (x); CREATE INDEX sx ON spare(x); DROP TABLE spare;"); }, "Kamal Stores", true},
        {"damaged", [&] {
             // An index whose entries no longer match its table, as a torn write can leave it.
             const QString f = shopFile("l", "CREATE INDEX torn_ix ON products(name);");
             // Writing to sqlite_master changes only the index's declaration: it now claims
             // price_cents while its stored entries still hold names. `torn_ix` is also an index
             // the program does not make, yet the message expected is the one for damage, so
             // damage has to be found before the schema is judged.
             execOn(f, "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE INDEX torn_ix ON products(price_cents)' WHERE name = 'torn_ix';");
             return f;
         }, kDamaged, false},
    };
    // The fixed list is const, so the generated cases go into a copy. The copy is complete before
    // the loop below takes addresses into it.
    std::vector<Case> all = cases;
    // A shop the program itself upgraded from any version: its added columns stand at the end.
    for (int v = FullRestore::kOldestVersion; v < FullRestore::kNewestVersion; ++v) {
        // `v` is captured by value because the function runs after this loop has ended; a
        // reference would point to a variable that is gone. The version also goes into the folder
        // name and keeps the generated shops apart.
        all.push_back({"upgraded by the program", [&, v] {
                           const QString folder = path(QStringLiteral("upgraded%1").arg(v));
                           QDir().mkpath(folder);
                           const QString f = createOldDatabase(folder, v);
                           openAsProgram(folder);
                           return f;
                       }, "My Shop", true});
        // The same versions without the upgrade: the inspection has to accept the old layout as it
        // stands, and the byte comparison below means it may not upgrade the chosen file to do so.
        all.push_back({"older, upgraded here", [&, v] {
                           const QString folder = path(QStringLiteral("older%1").arg(v));
                           QDir().mkpath(folder);
                           return createOldDatabase(folder, v);
                       }, "My Shop", true});
    }
    for (const Case& c : all) {
        // Many generated cases share a name, so the position in the vector is added to tell which
        // version failed.
        SCOPED_TRACE(c.name + std::string(" ") + std::to_string(&c - all.data()));
        const QString file = c.make();
        // An inspection must leave the user's file as it was. The bytes are taken before and
        // compared after, for refused files too, and a journal left beside the file would show
        // that SQLite had begun to write to it.
        const QByteArray before = fileBytes(file);
        if (c.accepted) {
            EXPECT_EQ(FullRestore::inspectBackup(file).shopName, c.expected);
        } else {
            EXPECT_EQ(messageOf<RestoreException>([&] { FullRestore::inspectBackup(file); }), c.expected);
        }
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_FALSE(QFile::exists(file + "-journal"));
    }
}

// Either refusal is right here, since a crafted schema may fail as foreign or as damaged depending
// on which check meets it first. What counts is that it is refused and that its bytes stay the
// same.
TEST_F(FullRestoreTest, CraftedSchemasAreJudgedByWhatSqliteMakesOfThem) {
    for (const CraftedShop& c : craftedShops(path("crafted"))) {
        SCOPED_TRACE(c.name);
        const QByteArray before = fileBytes(c.file);
        const QString message = messageOf<RestoreException>([&] { FullRestore::inspectBackup(c.file); });
        EXPECT_TRUE(message == kNotABackup || message == kDamaged) << message.toStdString();
        EXPECT_EQ(fileBytes(c.file), before);
    }
}

// Files that pass for the program's own by what the inspection reads come back as the program
// makes a shop, staged and swapped in, or left pending by an earlier program and swapped in at
// the next start; a value the program cannot read refuses the file and changes nothing.
TEST_F(FullRestoreTest, ATamperedShopComesBackAsTheProgramMakesOneOrIsRefusedAsDamaged) {
    // Numbers a new data folder for each run, because an earlier run may have swapped its shop or
    // left files behind.
    int n = 0;
    for (const TamperedShop& c : tamperedShops(path("tampered"))) {
        for (const bool leftPending : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (leftPending ? ", left pending" : ", staged"));
            const QString folder = path(QStringLiteral("data%1").arg(n++));
            const QString live = makeShop(folder, {.name = "Current"});
            const QString current = shopDigest(live);
            const auto before = folderBytes(folder);
            try {
                if (leftPending) {
                    // Copying straight to the pending name goes round stageRestore, so only the
                    // checks made at the next open stand between this file and the live shop.
                    // QFile::copy does not overwrite, which is fine in a new folder.
                    QFile::copy(c.file, FullRestore::pendingFile(folder));
                } else if (c.afterwards) {
                    // `afterwards` is set for the files that can be repaired and empty for those
                    // to be refused, so it decides the expected result as well as giving further
                    // checks.
                    EXPECT_EQ(FullRestore::stageRestore(c.file, folder).shopName, "X");
                } else {
                    EXPECT_EQ(messageOf<RestoreException>([&] { FullRestore::stageRestore(c.file, folder); }), kDamaged);
                    // A refused staging may leave nothing behind, not even a partial file, so the
                    // whole folder is compared. Nothing is pending then, and `continue` skips the
                    // open.
                    EXPECT_EQ(folderBytes(folder), before);
                    continue;
                }
                // Opening the database is what applies the pending file, so the shop name read
                // next tells which of the two shops is live.
                AppDatabase db(folder);
                const QString shop = await(db.run([](Executor& ex) { return AppDatabase::settingsRow(ex).shopName; }));
                if (c.afterwards) {
                    EXPECT_EQ(shop, "X");
                    c.afterwards(db);
                } else {
                    // A pending file refused at the open is removed as well, otherwise each later
                    // start would meet it again. The current shop must still open and keep its
                    // digest.
                    EXPECT_EQ(shop, "Current");
                    EXPECT_EQ(shopDigest(live), current);
                    EXPECT_FALSE(QFile::exists(FullRestore::pendingFile(folder)));
                }
                // Waits for the close, so no connection is still using the folder when the last
                // check is made and the next run begins.
                await(db.close());
            } catch (const std::exception& e) {
                // Turns an exception into a failure of this one run, so the remaining files are
                // still tried.
                ADD_FAILURE() << e.what();
            }
            EXPECT_FALSE(QFile::exists(FullRestore::pendingFile(folder) + ".partial"));
        }
    }
}

// A shop the program made, with rows in every table, and one the program upgraded from the oldest
// version it takes (its added columns at the ends of their tables) come back row for row and
// value for value, kinds included, with their id counters.
TEST_F(FullRestoreTest, ARestoredShopHoldsEveryRowAndValueOfTheOneBackedUp) {
    bench::fillShop(path("made"), {.bills = 400, .lines = 1500, .products = 60, .customers = 30, .days = 40});
    const QString made = FullRestore::liveFile(path("made"));
    // The values are picked for kinds that a careless copy would change: a fraction, text outside
    // Latin, an empty blob beside a NULL, and a phone number that must stay text with its plus
    // sign. Deleting the product with the highest id leaves the id counter ahead of the rows, so a
    // counter worked out again from the rows would differ.
    execOn(made, "INSERT INTO quotations (user_id, customer_id, quotation_no, total_cents, discount_percent, valid_until, note) "
                 "VALUES (1, 2, 1001, 9900, 12.5, 1700000000, 'නිමල් ස්ටෝර්ස්');"
                 "INSERT INTO quotation_items (quotation_id, product_id, name, qty, price_cents) VALUES (1, 3, 'Tea', 2, 4950);"
                 "INSERT INTO held_carts (user_id, cart_slot, items_json, discount_percent, due_days) VALUES (1, 1, '[]', 2.25, 7);"
                 "UPDATE settings SET logo_png = x'89504e470d0a1a0a00', logo_bw_png = x'', bill_note = NULL, phone = '+94771234567';"
                 "DELETE FROM products WHERE id = (SELECT max(id) FROM products);");
    QDir().mkpath(path("old"));
    const QString upgraded = createOldDatabase(path("old"), FullRestore::kOldestVersion);
    // The same traps in the old layout: barcode '4791' is text made of digits, another barcode is
    // NULL, and the user deleted at the end had the highest id.
    execOn(upgraded, "INSERT INTO users (name, role, pin_hash) VALUES ('Owner', 'owner', ''), ('Gone', 'cashier', '');"
                     "INSERT INTO products (name, barcode, price_cents) VALUES ('Soap', '4791', 120), ('Rice', NULL, 25000);"
                     "INSERT INTO sales (user_id, receipt_no, total_cents) VALUES (1, 1001, 25120);"
                     "INSERT INTO sale_items (sale_id, product_id, qty, price_at_sale_cents) VALUES (1, 1, 1, 120), (1, 2, 1, 25000);"
                     "INSERT INTO customers (name, mobile) VALUES ('Nimal', '0771234567');"
                     "DELETE FROM users WHERE name = 'Gone';");
    openAsProgram(path("old"));
    int n = 0;
    for (const QString& source : {made, upgraded}) {
        SCOPED_TRACE(source.toStdString());
        // The comparison uses rowsByName and not shopDigest, because the upgraded source has its
        // added columns at the ends of its tables.
        const QString rows = rowsByName(source);
        // Two empty results would also be equal, so an empty reading of the source has to stop the
        // test here.
        ASSERT_FALSE(rows.isEmpty());
        const QString folder = path(QStringLiteral("data%1").arg(n++));
        makeShop(folder);
        FullRestore::stageRestore(source, folder);
        // The rows are compared once in the pending file and once after the open, which tells a
        // loss in staging from a loss in the swap.
        EXPECT_EQ(rowsByName(FullRestore::pendingFile(folder)), rows);
        openAsProgram(folder);
        EXPECT_EQ(rowsByName(FullRestore::liveFile(folder)), rows);
    }
}

TEST_F(FullRestoreTest, StagingCopiesWholeOrLeavesTheEarlierPendingFile) {
    const QString file = shopFile("in", {}, {.name = "Nimal"});
    // There is no live shop in this test. Staging needs only the folder.
    QDir().mkpath(data);
    EXPECT_EQ(FullRestore::stageRestore(file, data).shopName, "Nimal");
    const QByteArray staged = fileBytes(FullRestore::pendingFile(data));
    EXPECT_EQ(shopDigest(FullRestore::pendingFile(data)), shopDigest(file));

    const QString other = shopFile("other", {}, {.name = "Sunil", .bills = 40});
    // The fault applies to paths that contain this text, so the source can still be read and only
    // the write of the pending file fails. By then the new shop has passed inspection, and the
    // earlier pending file must still survive.
    FileSeam::set(FileSeam::Fault{.pathContains = "restore-pending", .failSync = true});
    EXPECT_THROW(FullRestore::stageRestore(other, data), FileError);
    // TearDown resets only the RestoreSteps hook, so the fault has to be cleared here or it would
    // hit the next staging.
    FileSeam::set(std::nullopt);
    EXPECT_EQ(fileBytes(FullRestore::pendingFile(data)), staged);
    EXPECT_FALSE(QFile::exists(FullRestore::pendingFile(data) + ".partial"));

    // The other way to fail: this file is turned away by the inspection, and the pending file must
    // again keep its bytes.
    writeAll(path("bad.sqlite"), "nope");
    EXPECT_EQ(messageOf<RestoreException>([&] { FullRestore::stageRestore(path("bad.sqlite"), data); }), kNotABackup);
    EXPECT_EQ(fileBytes(FullRestore::pendingFile(data)), staged);
}

TEST_F(FullRestoreTest, ApplyingSwapsInAndKeepsTheReplacedShop) {
    // The data folder does not even exist yet. Having nothing to apply is an ordinary false, not
    // an error.
    EXPECT_FALSE(FullRestore::applyPendingRestore(data));
    const QString live = makeShop(data, {.name = "Old"});
    const QString oldDigest = shopDigest(live);
    const QString incoming = shopFile("in", {}, {.name = "New", .bills = 5});
    const QString newDigest = shopDigest(incoming);

    // A pending file that no longer passes is dropped and the live shop stays.
    writeAll(FullRestore::pendingFile(data), "garbage");
    EXPECT_FALSE(FullRestore::applyPendingRestore(data));
    EXPECT_FALSE(QFile::exists(FullRestore::pendingFile(data)));
    EXPECT_EQ(shopDigest(live), oldDigest);

    // A pending file that cannot take the name puts the live one back.
    FullRestore::stageRestore(incoming, data);
    // Fails only the rename of the pending file. The live shop has already been moved aside at
    // that moment, so the swap must move it back or the folder would be left without a shop.
    RestoreSteps::setHook([](const QString& kind, const QString& p) {
        if (kind == "rename" && p.endsWith("restore-pending.sqlite")) throw FileError("no");
    });
    EXPECT_FALSE(FullRestore::applyPendingRestore(data));
    RestoreSteps::setHook({});
    EXPECT_EQ(shopDigest(live), oldDigest);
    // Unlike the garbage above, this pending file is good and only the step failed, so it stays
    // for another try. The next apply uses it without staging again.
    EXPECT_TRUE(QFile::exists(FullRestore::pendingFile(data)));

    // SQLite finds these side files by the database's name. Left in place, they would be taken as
    // belonging to the shop that is swapped in.
    writeAll(live + "-wal", "stale");
    writeAll(live + "-shm", "stale");
    EXPECT_TRUE(FullRestore::applyPendingRestore(data));
    EXPECT_EQ(shopDigest(live), newDigest);
    EXPECT_EQ(shopDigest(FullRestore::plainSafetyCopy(data)), oldDigest);
    for (const char* c : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(QFile::exists(live + c)) << c;
    EXPECT_FALSE(QFile::exists(FullRestore::pendingFile(data)));

    // With a locked copy of the replaced shop there, the plain one goes at once.
    FullRestore::stageRestore(shopFile("third", {}, {.name = "Third"}), data);
    // The content does not matter, only that a file has the locked copy's name: the readable copy
    // is then not needed and must not remain.
    writeAll(FullRestore::lockedSafetyCopy(data), "locked");
    EXPECT_TRUE(FullRestore::applyPendingRestore(data));
    EXPECT_FALSE(QFile::exists(FullRestore::plainSafetyCopy(data)));
    EXPECT_EQ(FullRestore::inspectBackup(live).shopName, "Third");

    // Cut off after the pending file took the name, before the readable copy went: the next
    // open lets it go.
    QFile::copy(live, FullRestore::plainSafetyCopy(data));
    writeAll(FullRestore::plainSafetyCopy(data) + "-wal", "stale");
    // False, since no restore was pending, yet the clean-up still has to happen on this path.
    EXPECT_FALSE(FullRestore::applyPendingRestore(data));
    EXPECT_FALSE(QFile::exists(FullRestore::plainSafetyCopy(data)));
    EXPECT_FALSE(QFile::exists(FullRestore::plainSafetyCopy(data) + "-wal"));
    EXPECT_TRUE(QFile::exists(FullRestore::lockedSafetyCopy(data)));
    EXPECT_EQ(FullRestore::inspectBackup(live).shopName, "Third");

    // No live database: the pending file simply takes the name.
    QFile::remove(live);
    // The locked copy goes too, because its presence would also explain a missing plain copy. With
    // both gone, the last check shows that no safety copy is made when there was no shop to
    // replace.
    QFile::remove(FullRestore::lockedSafetyCopy(data));
    FullRestore::stageRestore(incoming, data);
    EXPECT_TRUE(FullRestore::applyPendingRestore(data));
    EXPECT_EQ(shopDigest(live), newDigest);
    EXPECT_FALSE(QFile::exists(FullRestore::plainSafetyCopy(data)));
}

TEST_F(FullRestoreTest, ALiveShopWithAHotJournalSwapsOutWithItsLastCommit) {
    const QString live = makeShop(data, {.name = "Old"});
    const QString committed = shopDigest(live);
    // Cut off in the middle of a large write: copy the files as a crash would leave them.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(live).constData(), &db), SQLITE_OK);
        // A cache of 2 pages cannot hold 2000 products with names of 600 characters each, so
        // SQLite writes changed pages to the database file before any commit and keeps the old
        // pages in the journal. The transaction is left open on purpose.
        sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN; UPDATE settings SET shop_name = 'Half'; "
                         "INSERT INTO products (name) SELECT hex(randomblob(300)) FROM "
                         "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) SELECT i FROM n);",
                     nullptr, nullptr, nullptr);
        QDir().mkpath(path("crashed"));
        ASSERT_TRUE(QFile::exists(live + "-journal"));
        // Both files are copied while the transaction is open, and the journal keeps the name that
        // belongs to the database, since SQLite looks for it only there.
        QFile::copy(live, path("crashed/varnoke.sqlite"));
        QFile::copy(live + "-journal", path("crashed/varnoke.sqlite-journal"));
        // Puts the original back to its last commit, so the comparison below can show that the
        // copy really holds pages of the unfinished write.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QString crashed = path("crashed");
    ASSERT_NE(fileBytes(crashed + "/varnoke.sqlite"), fileBytes(live)) << "the write did not reach the file";
    FullRestore::stageRestore(shopFile("in", {}, {.name = "New"}), crashed);
    EXPECT_TRUE(FullRestore::applyPendingRestore(crashed));
    // The journal has to be rolled back before the old shop is moved. Moved without it, the safety
    // copy would keep the half-written pages; left under the live name, the journal could be
    // played into the new shop.
    EXPECT_EQ(shopDigest(FullRestore::plainSafetyCopy(crashed)), committed);
    EXPECT_EQ(FullRestore::inspectBackup(FullRestore::liveFile(crashed)).shopName, "New");
    EXPECT_FALSE(QFile::exists(FullRestore::liveFile(crashed) + "-journal"));
}

TEST_F(FullRestoreTest, EveryCutAndEveryFailureOfTheSwapLeavesAWholeShop) {
    const QString live = makeShop(data, {.name = "Old"});
    const QString oldDigest = shopDigest(live);
    const QString incoming = shopFile("in", {}, {.name = "New", .bills = 6});
    const QString newDigest = shopDigest(incoming);
    FullRestore::stageRestore(incoming, data);
    writeAll(live + "-journal", "");  // an empty leftover journal beside the live file
    const QString start = path("start");
    // The run below uses up the pending file, so the starting state is saved first for the runs
    // that fail at a chosen step.
    copyFolder(data, start);

    // Every state the folder passes through, as a cut-off run would leave it.
    std::vector<QString> cuts;
    // The hook is called at each step of the swap and copies the folder as it is at that moment.
    // cuts.size() is read before the push, so the snapshots are named cut0, cut1 and so on.
    RestoreSteps::setHook([&](const QString&, const QString&) {
        const QString snap = path(QStringLiteral("cut%1").arg(cuts.size()));
        copyFolder(data, snap);
        cuts.push_back(snap);
    });
    ASSERT_TRUE(FullRestore::applyPendingRestore(data));
    RestoreSteps::setHook({});
    // If the hook were hardly called, the loops below would pass without testing anything.
    ASSERT_GE(cuts.size(), 3u);

    // Opens the folder as the next start would, which may finish the swap or go back. Either shop
    // is right as long as it is whole, but once the new one is live the old one must be in the
    // safety copy.
    auto expectWhole = [&](const QString& folder) {
        openAsProgram(folder);
        const QString now = shopDigest(FullRestore::liveFile(folder));
        // Opening migrates nothing and adds nothing to a shop of this version.
        ASSERT_TRUE(now == oldDigest || now == newDigest) << folder.toStdString();
        if (now == newDigest) {
            EXPECT_EQ(shopDigest(FullRestore::plainSafetyCopy(folder)), oldDigest);
        }
    };
    for (const QString& cut : cuts) {
        SCOPED_TRACE(cut.toStdString());
        expectWhole(cut);
    }
    // Each step failing in turn: this open and the next one find a whole shop.
    for (size_t k = 0; k < cuts.size(); ++k) {
        SCOPED_TRACE(k);
        const QString run = path(QStringLiteral("fail%1").arg(k));
        copyFolder(start, run);
        size_t step = 0;
        // Only call number k throws. With k = 1 the first call passes, the second throws, and the
        // later ones pass because `step` has moved on, so the steps that undo the swap can do
        // their work.
        RestoreSteps::setHook([&](const QString&, const QString&) {
            if (step++ == k) throw FileError("cut");
        });
        // The result is not checked, since it depends on the step whether the swap still goes
        // through. The shop is checked at once, before any open could repair it, and again after
        // the next open.
        FullRestore::applyPendingRestore(run);
        RestoreSteps::setHook({});
        const QString now = shopDigest(FullRestore::liveFile(run));
        EXPECT_TRUE(now == oldDigest || now == newDigest);
        expectWhole(run);
    }
}

TEST_F(FullRestoreTest, OwnerPinsOfTheFileDecide) {
    const QString shop = shopFile("a", {}, {.ownerPin = "1234", .adminPin = "5678"});
    // A matching PIN is not enough: the cashier has the wrong role and the second owner is
    // inactive. Both have a proper hash, so only role and state can turn 1111 and 2222 away.
    execOn(shop, "INSERT INTO users (name, role, pin_hash) VALUES ('Cashier', 'cashier', '" +
                     UserRepo::hashPin("1111") + "'), ('Gone', 'owner', '" + UserRepo::hashPin("2222") +
                     "'); UPDATE users SET is_active = 0 WHERE name = 'Gone';");
    EXPECT_TRUE(FullRestore::ownerPinMatches(shop, "1234"));
    EXPECT_TRUE(FullRestore::ownerPinMatches(shop, "5678"));
    EXPECT_FALSE(FullRestore::ownerPinMatches(shop, "1111"));
    EXPECT_FALSE(FullRestore::ownerPinMatches(shop, "2222"));
    EXPECT_FALSE(FullRestore::ownerPinMatches(shop, "0000"));
    // Where no user has a PIN, there is nothing to compare with and any PIN is accepted, here
    // 9876.
    const QString open = shopFile("b", "UPDATE users SET pin_hash = '';");
    EXPECT_TRUE(FullRestore::ownerPinMatches(open, "9876"));
    // A file that is missing or is no database gives false and not an exception, so a caller can
    // treat it like a wrong PIN.
    EXPECT_FALSE(FullRestore::ownerPinMatches(path("missing.sqlite"), "1234"));
    writeAll(path("t.sqlite"), "text");
    EXPECT_FALSE(FullRestore::ownerPinMatches(path("t.sqlite"), "1234"));
}

TEST_F(FullRestoreTest, TheSafetyCopyIsLockedOnceAnOwnersPinFits) {
    QDir().mkpath(data);
    const QString plain = FullRestore::plainSafetyCopy(data);
    const QString locked = FullRestore::lockedSafetyCopy(data);
    int calls = 0;
    bool answer = true;
    // Stands in for the real locking. It reads `answer` by reference, so the test can switch
    // between success and refusal, and it writes the locked file only on success.
    FullRestore::LockFunction lock = [&](const QString& p, const QString& l) {
        ++calls;
        EXPECT_EQ(p, plain);
        if (answer) writeAll(l, "locked");
        return QtFuture::makeReadyFuture(answer);
    };
    // Without a safety copy there is nothing to lock, and the function must not be called even
    // though a PIN was given.
    EXPECT_FALSE(await(FullRestore::lockOldSafetyCopy(data, lock, "1234")));
    EXPECT_EQ(calls, 0);

    QFile::copy(makeShop(path("old")), plain);
    // A PIN that fits no owner of the old shop stops before the lock function, which the count at
    // the end confirms.
    EXPECT_FALSE(await(FullRestore::lockOldSafetyCopy(data, lock, "9999")));
    answer = false;
    EXPECT_FALSE(await(FullRestore::lockOldSafetyCopy(data, lock, "1234")));
    EXPECT_TRUE(QFile::exists(plain));
    // A lock that fails with an exception must come out as false and leave the readable copy in
    // place. This function does not add to `calls`.
    FullRestore::LockFunction failing = [](const QString&, const QString&) -> QFuture<bool> {
        return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(FileError("disk full")));
    };
    EXPECT_FALSE(await(FullRestore::lockOldSafetyCopy(data, failing, "1234")));
    answer = true;
    EXPECT_TRUE(await(FullRestore::lockOldSafetyCopy(data, lock, "1234")));
    EXPECT_FALSE(QFile::exists(plain));
    // The two calls are the one that answered false and the one that succeeded. The missing copy
    // and the wrong PIN never reached the function.
    EXPECT_EQ(calls, 2);

    // Both present: nothing more is locked.
    QFile::copy(makeShop(path("old2")), plain);
    EXPECT_FALSE(await(FullRestore::lockOldSafetyCopy(data, lock, "1234")));
    EXPECT_EQ(calls, 2);
}

} // namespace

namespace {

// A shop from outside may carry names no save lets through: they come in as a save stores them,
// the bills' own line names too; addresses and notes keep their line breaks.
TEST_F(FullRestoreTest, BroughtInNamesLoseControlAndDirectionMarks) {
    const QString file = shopFile("in", {}, {.name = "Nimal", .bills = 3});
    // char(8238) is U+202E, char(10) a line feed, char(0) a NUL, char(8294) U+2066.
    execOn(file, "UPDATE products SET name = char(8238) || 'eulb 00.05' WHERE id = 1;"
                 "INSERT INTO sale_items (sale_id, product_id, name, qty, price_at_sale_cents) "
                 "  VALUES (1, 1, 'Tea' || char(0) || char(10) || 'dust' || char(8294), 1, 250);"
                 "INSERT INTO customers (name, mobile, address) VALUES ('Silva' || char(9) || '& Sons' || char(127), "
                 "  '+94771234567', '12 Main St' || char(13) || char(10) || 'Colombo' || char(8238));"
                 "UPDATE users SET name = 'Ruwan' || char(155);"
                 "UPDATE settings SET shop_name = 'Shop' || char(10) || 'One', bill_note = 'Thanks' || char(10) || 'Come again';"
                 "UPDATE sales SET note = 'Call' || char(10) || 'first' || char(7);");
    QDir().mkpath(data);
    makeShop(data);
    FullRestore::stageRestore(file, data);
    openAsProgram(data);
    const QString live = FullRestore::liveFile(data);
    // Captures the live path, which stays the same after the second restore, so the same helper
    // reads that shop too.
    const auto one = [&](const char* sql) { return queryText(live, QString::fromUtf8(sql)); };
    EXPECT_EQ(one("SELECT name FROM products WHERE id = 1"), "eulb 00.05");
    // One distinct value means that no differing name is left among the lines. The NUL and the
    // line feed together become a single space.
    EXPECT_EQ(one("SELECT group_concat(DISTINCT name) FROM sale_items"), "Tea dust");
    // length() on text stops at a NUL, so the bytes are counted through a blob: 3 for "Tea", 1 for
    // the space and 4 for "dust" make 8.
    EXPECT_EQ(one("SELECT length(CAST(name AS BLOB)) FROM sale_items LIMIT 1"), "8");  // no NUL left inside
    EXPECT_EQ(one("SELECT group_concat(DISTINCT name) FROM customers"), "Silva & Sons");
    // The carriage return and line feed become one line feed, and the direction mark after them is
    // gone.
    EXPECT_EQ(one("SELECT group_concat(DISTINCT address) FROM customers"), "12 Main St\nColombo");
    EXPECT_EQ(one("SELECT group_concat(DISTINCT name) FROM users"), "Ruwan");
    // The same line feed is treated by field: in the shop name it becomes a space, in the bill
    // note it stays.
    EXPECT_EQ(one("SELECT shop_name || '|' || bill_note FROM settings"), "Shop One|Thanks\nCome again");
    EXPECT_EQ(one("SELECT group_concat(DISTINCT note) FROM sales"), "Call\nfirst");

    // A pending file that holds such names is made again before it takes the name.
    const QString again = shopFile("again", {}, {.name = "Sunil"});
    FullRestore::stageRestore(again, data);
    // The mark is put in after staging has already cleaned the file, so only the open itself can
    // remove it.
    execOn(FullRestore::pendingFile(data), "UPDATE products SET name = char(8238) || 'eulb' WHERE id = 1;");
    openAsProgram(data);
    EXPECT_EQ(one("SELECT name FROM products WHERE id = 1"), "eulb");
}

} // namespace
