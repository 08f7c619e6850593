/*
 * Tests making a move file, clearing a computer and bringing another shop in, against real shops
 * in temporary folders. Each fixture test starts with an open database, runs one of these
 * operations under a fixed clock, then compares files, digests or query results. Failures are
 * forced through a file fault or a hook that is told of the restore steps; both are shared state,
 * so they must be cleared before other work. A shop brought in is staged first, so its tests close
 * the database and open the folder again before they look for the new shop.
 */
#include "data/atomic_file.h"
#include "data/backup/backup_copy_lock.h"
#include "data/backup/backup_lock.h"
#include "data/backup/backup_settings.h"
#include "data/backup/change_device.h"
#include "data/backup/move_file.h"
#include "data/backup/restore_steps.h"
#include "shop_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// A wrong PIN and an admin's correct PIN get the same message.
const QString kWrongOwnerPin = "That PIN is not right.";

// The date ends up in file and folder names, so the expected names below hold 2025-06-09.
const QDateTime kNow(QDate(2025, 6, 9), QTime(10, 30));
Clock fixedClock() {
    return [] { return kNow; };
}

// QFile does not create missing folders when it opens a file, so the parent is made first. An
// existing file is replaced.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// A live shop in a data folder, open as the program holds it.
class ChangeDeviceTest : public ::testing::Test {
protected:
    // The order of these members matters: data is built from dir, and db comes last so that it is
    // destroyed before the temporary folder is deleted.
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    std::unique_ptr<AppDatabase> db;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString in(const QString& name) const { return QDir(data).filePath(name); }

    void SetUp() override { open(data, {.name = "Kamal & Sons (Pvt) Ltd.", .ownerPin = "1234", .adminPin = "5678"}); }
    // The hook and the fault go first, so that one left by a failed test cannot strike the closing
    // here or the next test. A test may have closed the database itself, hence the check.
    void TearDown() override {
        RestoreSteps::setHook({});
        FileSeam::set(std::nullopt);
        if (db) await(db->close());
    }
    // Close the current database before calling this again: the new one is constructed before the
    // assignment lets the old one go.
    void open(const QString& folder, const ShopSpec& spec) {
        makeShop(folder, spec);
        db = std::make_unique<AppDatabase>(folder);
    }
    // Leaves db null, so a test must assign a new database before it uses lockOp, user or bring
    // again.
    void close() {
        await(db->close());
        db.reset();
    }
    // The returned function holds a plain pointer to the current database. Make a new one after db
    // is replaced, and keep the database alive until the operation has ended.
    ChangeDevice::LockOperation lockOp(const QString& folder) {
        AppDatabase* d = db.get();
        return [d, folder](const QString& plain, const QString& locked) { return lockBackupCopy(*d, folder, plain, locked); };
    }
    User user(qint64 id) { return await(db->run([id](Executor& ex) { return UserRepo::byId(ex, id); })); }
    // The things a shop keeps beside its database.
    void addKeptFiles(const QString& folder) {
        await(BackupLock::rememberOwnerPin(folder, 1, "1234"));
        QDir().mkpath(QDir(folder).filePath("Backups"));
        // A real copy of the shop and not filler text, because a clearing that keeps the backups
        // has to turn it into a locked file.
        QFile::copy(QDir(folder).filePath("varnoke.sqlite"), QDir(folder).filePath("Backups/Varnoke-backup-2025-06-08.sqlite"));
        QFile::copy(QDir(folder).filePath("varnoke.sqlite"), QDir(folder).filePath("varnoke.before-update-from-v12.sqlite"));
        writeAll(QDir(folder).filePath("varnoke.restore-pending.sqlite"), "old staging");
        writeAll(QDir(folder).filePath("Old shops/kept.varnoke"), "kept");
        writeAll(QDir(folder).filePath("Moved-away/kept.varnoke"), "moved");
        // Fields left unset in the changes keep what was loaded, so just the folder choice is
        // replaced.
        BackupSettings::Changes c;
        c.folderPath = std::optional<QString>(path("usb"));
        BackupSettings::load(folder).copyWith(c).save(folder);
    }
};

TEST_F(ChangeDeviceTest, NameParts) {
    // Each run of characters other than ASCII letters and digits becomes one hyphen: " & " gives
    // "-", and so does the full stop at the end. A Sinhala word and the space after it merge into
    // a single hyphen, which leaves "-Stores".
    const std::pair<QString, QString> cases[] = {
        {"Kamal & Sons (Pvt) Ltd.", "Kamal-Sons-Pvt-Ltd-"}, {"", ""}, {"සුමනා Stores", "-Stores"}, {"A1--b", "A1-b"}};
    for (const auto& [name, part] : cases) EXPECT_EQ(ChangeDevice::namePart(name), part) << name.toStdString();
}

TEST_F(ChangeDeviceTest, MakesAVerifiedMoveFileWithASpareCopy) {
    ChangeDevice cd(*db, data, {}, fixedClock());
    QDir().mkpath(path("usb"));
    // The first and third calls ask for the same name on the same day, so the third gets "-2". The
    // second has its own label and never clashes. The double hyphen before the date is the one
    // that ends the name part plus the separator.
    const QString first = await(cd.makeMoveFile(user(1), "1234", path("usb")), 30000);
    const QString second = await(cd.makeMoveFile(user(1), "1234", path("usb"), "Old-shop", "Old shops"), 30000);
    const QString third = await(cd.makeMoveFile(user(1), "1234", path("usb")), 30000);
    EXPECT_EQ(QFileInfo(first).fileName(), "Varnoke-Move-Kamal-Sons-Pvt-Ltd--2025-06-09.varnoke");
    EXPECT_EQ(QFileInfo(second).fileName(), "Varnoke-Old-shop-Kamal-Sons-Pvt-Ltd--2025-06-09.varnoke");
    EXPECT_EQ(QFileInfo(third).fileName(), "Varnoke-Move-Kamal-Sons-Pvt-Ltd--2025-06-09-2.varnoke");
    // The spare copy takes the final name, with its "-2", and matches byte for byte. Without a
    // folder argument it goes to "Moved-away".
    EXPECT_EQ(fileBytes(in("Moved-away/" + QFileInfo(third).fileName())), fileBytes(third));
    EXPECT_EQ(fileBytes(in("Old shops/" + QFileInfo(second).fileName())), fileBytes(second));

    const MoveHeader h = MoveFile::readHeader(first);
    EXPECT_EQ(h.shop, "Kamal & Sons (Pvt) Ltd.");
    EXPECT_EQ(h.created, kNow);
    // Opening the file with the owner's PIN and comparing digests shows that the whole shop
    // travelled, not just a readable header.
    MoveFile::decryptTo(first, "1234", path("out.sqlite"));
    close();
    EXPECT_EQ(shopDigest(path("out.sqlite")), shopDigest(in("varnoke.sqlite")));
    for (const char* work : {"moving.plain.tmp", "moving.check.tmp"}) EXPECT_FALSE(QFile::exists(in(work))) << work;
}

TEST_F(ChangeDeviceTest, AMoveFileIsRefusedOrUndoneWholly) {
    ChangeDevice cd(*db, data, {}, fixedClock());
    QDir().mkpath(path("usb"));
    // A wrong PIN, and an admin's right one.
    EXPECT_EQ(messageOf<RestoreException>([&] { await(cd.makeMoveFile(user(1), "4321", path("usb"))); }), kWrongOwnerPin);
    // The PIN is right for user 2, who is the admin, so this shows that the role is checked as
    // well as the PIN.
    EXPECT_EQ(messageOf<RestoreException>([&] { await(cd.makeMoveFile(user(2), "5678", path("usb"))); }), kWrongOwnerPin);
    // Any failure after the name was chosen takes the half-made file away.
    for (const QString& where : {QString("moving.check.tmp"), QString("Moved-away")}) {
        SCOPED_TRACE(where.toStdString());
        // The first round fails on the work file used for checking, the second on the folder of
        // the spare copy. The fault must be lifted before the next round.
        FileSeam::set(FileSeam::Fault{where, 100});
        EXPECT_THROW(await(cd.makeMoveFile(user(1), "1234", path("usb")), 30000), FileError);
        FileSeam::set(std::nullopt);
    }
    // Both failed rounds aimed at this folder, so a single leftover from either would show here.
    EXPECT_TRUE(QDir(path("usb")).isEmpty());
    for (const char* work : {"moving.plain.tmp", "moving.check.tmp"}) EXPECT_FALSE(QFile::exists(in(work))) << work;
}

TEST_F(ChangeDeviceTest, ClearingKeepsTheMachinesChoicesAndStartsTheShopAgain) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        // The first round emptied the shop, so the second needs a fresh one. The database is
        // closed before its folder is deleted, since an open file can block that.
        if (keep) {
            close();
            QDir(data).removeRecursively();
            open(data, {.name = "Kamal & Sons (Pvt) Ltd.", .ownerPin = "1234", .adminPin = "5678"});
        }
        // Each value differs from what a new shop has, so the check below can tell kept from
        // reset: language and paper size must survive, while the quotation number 1500 must return
        // to 1001.
        execOn(in("varnoke.sqlite"), "UPDATE settings SET app_language = 'si', receipt_paper_size = 'A4', next_quotation_no = 1500, address = 'Main St', bill_note = 'Thanks';");
        addKeptFiles(data);
        ChangeDevice cd(*db, data, lockOp(data), fixedClock());
        await(cd.resetThisComputer(keep), 30000);
        const QString live = in("varnoke.sqlite");
        close();
        // Three counts joined as text, so "000" means that users, sales and products are all
        // empty.
        EXPECT_EQ(queryText(live, "SELECT count(*) FROM users") + queryText(live, "SELECT count(*) FROM sales") +
                      queryText(live, "SELECT count(*) FROM products"),
                  "000");
        // In SQLite, joining NULL with || makes the whole result NULL, so the two columns that
        // should now be empty go through coalesce and show as "none".
        EXPECT_EQ(queryText(live, "SELECT shop_name || '|' || app_language || '|' || receipt_paper_size || '|' || next_receipt_no || '|' || next_quotation_no || '|' || setup_done || '|' || show_help_tips || '|' || coalesce(address, 'none') || '|' || coalesce(bill_note, 'none') FROM settings WHERE id = 1"),
                  "My Shop|si|A4|1001|1001|0|1|none|none");
        EXPECT_FALSE(QFile::exists(in("Backups")));
        EXPECT_FALSE(QFile::exists(in("varnoke.before-update-from-v12.sqlite")));
        EXPECT_FALSE(QFile::exists(in("varnoke.restore-pending.sqlite")));
        EXPECT_FALSE(QFile::exists(BackupLock::keyFilePath(data)));
        EXPECT_FALSE(BackupSettings::load(data).folderPath);
        EXPECT_TRUE(QFile::exists(in("Old shops/kept.varnoke")));
        EXPECT_TRUE(QFile::exists(in("Moved-away/kept.varnoke")));
        // The folder carries the old shop's name, although the settings already say "My Shop" by
        // now. With keep the backup is there as a locked .varnoke file; without it there is none.
        // A plain .sqlite copy must not be there in either round.
        const QString kept = in("Old shops/Backups-Kamal-Sons-Pvt-Ltd--2025-06-09");
        EXPECT_EQ(QFile::exists(kept + "/Varnoke-backup-2025-06-08.varnoke"), keep);
        EXPECT_FALSE(QFile::exists(kept + "/Varnoke-backup-2025-06-08.sqlite"));
        // The next round and the part after the loop both need an open database.
        db = std::make_unique<AppDatabase>(data);
    }
    // Removing everything takes the kept shops and moved-away files too.
    addKeptFiles(data);
    ChangeDevice cd(*db, data, lockOp(data), fixedClock());
    await(cd.removeEverything(), 30000);
    EXPECT_FALSE(QFile::exists(in("Old shops")));
    EXPECT_FALSE(QFile::exists(in("Moved-away")));
    EXPECT_FALSE(QFile::exists(in("Backups")));
}

TEST_F(ChangeDeviceTest, AFailedClearingSaysHowFarItGot) {
    addKeptFiles(data);
    {
        // The records cannot go: nothing is cleared.
        close();
        // The trigger aborts the deletion of a user, and its text has to reach the cause that the
        // caller sees.
        execOn(in("varnoke.sqlite"), "CREATE TRIGGER stop BEFORE DELETE ON users BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
        db = std::make_unique<AppDatabase>(data);
        ChangeDevice cd(*db, data, lockOp(data), fixedClock());
        try {
            await(cd.resetThisComputer());
            ADD_FAILURE() << "cleared";
        } catch (const ClearingFailure& f) {
            EXPECT_FALSE(f.recordsCleared);
            EXPECT_TRUE(f.cause.contains("disk I/O error")) << f.cause.toStdString();
        }
        close();
        // Both users are still there, and so is the key file: a clearing that fails on the records
        // must leave the key alone, or the shop would remain without its backup key.
        EXPECT_EQ(queryText(in("varnoke.sqlite"), "SELECT count(*) FROM users"), "2");
        EXPECT_TRUE(QFile::exists(BackupLock::keyFilePath(data)));
        // The trigger has to go, or the second half would fail on the records again and never
        // reach the files.
        execOn(in("varnoke.sqlite"), "DROP TRIGGER stop;");
        db = std::make_unique<AppDatabase>(data);
    }
    // The backups cannot go: the records went, and what remains is named.
    RestoreSteps::setHook([](const QString& kind, const QString& p) {
        // Throwing from the hook stands in for a refusal by the file system. The path test limits
        // it to the Backups folder, so the earlier steps run as usual.
        if (kind == "remove" && p.endsWith("Backups")) throw FileError("Could not delete Backups: permission denied");
    });
    ChangeDevice cd(*db, data, lockOp(data), fixedClock());
    try {
        await(cd.removeEverything(), 30000);
        ADD_FAILURE() << "cleared";
    } catch (const ClearingFailure& f) {
        EXPECT_TRUE(f.recordsCleared);
        EXPECT_EQ(f.cause, "Could not delete Backups: permission denied");
        // The list holds the step that failed and those still to come, not just Backups. The
        // comparison also fixes their order.
        EXPECT_EQ(f.remaining, (std::vector<Leftover>{Leftover::backups, Leftover::safetyCopies, Leftover::backupKey,
                                                      Leftover::backupFolderChoice, Leftover::oldShops, Leftover::movedAway}));
    }
}

// Bringing in: the incoming shops and what the current one keeps.
class BringDataTest : public ChangeDeviceTest {
protected:
    // Digests of the current shop and the incoming one. Later tests use them to tell which of the
    // two a folder holds.
    QString oldDigest;
    QString newDigest;
    QString incomingMove;
    void SetUp() override {
        ChangeDeviceTest::SetUp();
        // With the owner's PIN remembered, the old shop can be locked when it is set aside. One
        // test forgets the key again to take the other path.
        await(BackupLock::rememberOwnerPin(data, 1, "1234"));
        QDir().mkpath(in("Backups"));
        QFile::copy(in("varnoke.sqlite"), in("Backups/Varnoke-backup-2025-06-08.sqlite"));
        oldDigest = shopDigest(in("varnoke.sqlite"));
        const QString other = makeShop(path("other"), {.name = "Sunil", .ownerPin = "9999", .bills = 7});
        newDigest = shopDigest(other);
        incomingMove = path("Varnoke-Move-Sunil.varnoke");
        // Locked with the incoming owner's PIN, 9999, which differs from the current owner's 1234,
        // so mixing up the two shows at once.
        MoveFile::write(incomingMove, {"Sunil", kNow}, "9999", other, 10000);
    }
    // An empty folder means the fixture's own data folder. For another folder, db must already be
    // open on that one, and it has to stay open until the future is done.
    QFuture<BackupInfo> bring(const QString& file, const QString& pin, const QString& folder = {}) {
        const QString f = folder.isEmpty() ? data : folder;
        return ChangeDevice::bringData(f, *db, file, lockOp(f), pin, fixedClock());
    }
};

TEST_F(BringDataTest, BringsAMoveFileInAndKeepsTheOldShopLocked) {
    writeAll(in("varnoke.before-update-from-v12.varnoke"), "the old shop before its upgrade, locked");
    EXPECT_EQ(await(bring(incomingMove, "9999"), 30000).shopName, "Sunil");
    EXPECT_FALSE(QFile::exists(in("bringing.tmp")));
    // The key belonged to the old owner's PIN, so it must not stay for the new shop.
    EXPECT_FALSE(QFile::exists(BackupLock::keyFilePath(data)));
    // The old shop's backups, locked, are kept aside as a reset keeps them: the new shop's first
    // backups take none of their names.
    EXPECT_FALSE(QFile::exists(in("Backups")));
    const QString kept = in("Old shops/Backups-Kamal-Sons-Pvt-Ltd--2025-06-09");
    // The plain backup was locked on its way here, while the copy from before the upgrade was
    // locked already and keeps its name.
    EXPECT_EQ(QDir(kept).entryList(QDir::Files, QDir::Name),
              (QStringList{"Varnoke-backup-2025-06-08.varnoke", "varnoke.before-update-from-v12.varnoke"}));
    EXPECT_FALSE(QFile::exists(in("varnoke.before-update-from-v12.varnoke")));
    // The incoming shop takes its place at the next start, so the digests are compared after
    // opening the folder the way the program does.
    close();
    openAsProgram(data);
    EXPECT_EQ(shopDigest(in("varnoke.sqlite")), newDigest);
    EXPECT_FALSE(QFile::exists(in("varnoke.before-restore.sqlite")));
    // The key file is gone by now, yet the old owner's PIN still opens the old shop: the locked
    // copy does not depend on that file.
    await(BackupLock::unlockTo(in("varnoke.before-restore.varnoke"), "1234", path("old.sqlite")));
    EXPECT_EQ(shopDigest(path("old.sqlite")), oldDigest);
}

TEST_F(BringDataTest, WithoutAnOwnerKeyTheOldShopStaysReadableAside) {
    // Without a key nothing can be locked, so the old shop and its backups must stay as plain
    // files instead of being lost.
    BackupLock::forget(data);
    // A plain backup whose owners have no PIN opens with any four digits.
    const QString open = makeShop(path("open"), {.name = "Open"});
    execOn(open, "UPDATE users SET pin_hash = '';");
    EXPECT_EQ(await(bring(open, "0000"), 30000).shopName, "Open");
    EXPECT_FALSE(QFile::exists(in("varnoke.before-restore.varnoke")));
    EXPECT_TRUE(QFile::exists(in("Old shops/Readable-backups-before-restore-2025-06-09/Varnoke-backup-2025-06-08.sqlite")));
    close();
    openAsProgram(data);
    EXPECT_EQ(shopDigest(in("varnoke.before-restore.sqlite")), oldDigest);
}

TEST_F(BringDataTest, RefusedFilesChangeNothing) {
    const QString plainOther = path("other/varnoke.sqlite");
    // Starts from a sound shop and changes one thing with SQL, so the refusal can be put down to
    // that change.
    auto make = [&](const QString& name, const QString& sql) {
        const QString f = makeShop(path(name), {.name = "X", .ownerPin = "9999"});
        execOn(f, sql);
        return f;
    };
    writeAll(path("note.sqlite"), "plain words");
    struct Case {
        const char* name;
        QString file;
        QString pin;
        QString message;
    };
    // Wrong PINs get a different text for a move file and a plain backup. The plain case uses
    // 1234, the current owner's PIN, which must not open another shop. A trigger makes a database
    // count as no backup at all, so it shares the message of the text file.
    const std::vector<Case> cases = {
        {"move file, wrong pin", incomingMove, "9998", "That PIN doesn't open this file. Use the PIN of the owner who made it."},
        {"plain, wrong pin", plainOther, "1234", "That PIN doesn't open this backup. Use the owner's PIN of the shop it came from."},
        {"text", path("note.sqlite"), "9999", "That is not a Varnoke backup. Choose the \".varnoke\" file inside a \"Varnoke Export\" folder."},
        {"trigger", make("t", "CREATE TRIGGER t AFTER UPDATE ON settings BEGIN DELETE FROM sales; END;"), "9999", "That is not a Varnoke backup. Choose the \".varnoke\" file inside a \"Varnoke Export\" folder."},
        {"newer", make("n", "PRAGMA user_version = 14;"), "9999", "That backup was made by a newer Varnoke. Update Varnoke first, then try again."},
    };
    // Taken once and compared after each case, so a file left behind by one refusal is caught at
    // once.
    const auto before = folderBytes(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf<RestoreException>([&] { await(bring(c.file, c.pin), 30000); }), c.message);
        EXPECT_EQ(folderBytes(data), before);
    }
    // The current key cannot be let go: the staged shop goes again.
    RestoreSteps::setHook([](const QString& kind, const QString& p) {
        // This failure comes after the incoming shop was staged. Going on would pair the new shop
        // with the old key, so the staging has to be undone, and the user gets a message of its
        // own instead of "busy".
        if (kind == "remove" && p.endsWith("backup_lock.json")) throw FileError("busy");
    });
    EXPECT_EQ(messageOf<RestoreException>([&] { await(bring(incomingMove, "9999"), 30000); }),
              "Varnoke could not remove this shop's backup key, so nothing was brought in. Close Varnoke, open it again and try once more.");
    EXPECT_FALSE(QFile::exists(in("varnoke.restore-pending.sqlite")));
}

TEST_F(BringDataTest, CraftedShopsAreRefusedPlainOrInAMoveFileAndTheShopStillOpens) {
    const auto before = folderBytes(data);
    for (const CraftedShop& c : craftedShops(path("crafted"))) {
        const QString moved = c.file + ".varnoke";
        // The file is written with the PIN that opens it, so wrapping the shop gives no reason to
        // refuse it: the refusal must come from what is inside.
        MoveFile::write(moved, {"X", kNow}, "9999", c.file, 10000);
        for (const QString& file : {c.file, moved}) {
            SCOPED_TRACE(std::string(c.name) + " " + file.toStdString());
            EXPECT_THROW(await(bring(file, "9999"), 30000), RestoreException);
            EXPECT_EQ(folderBytes(data), before);
        }
    }
    // Equal bytes are not the last word: the folder must also open as at a start and still hold
    // the old shop.
    close();
    openAsProgram(data);
    EXPECT_EQ(shopDigest(in("varnoke.sqlite")), oldDigest);
}

// Brought in plain or in a move file, a tampered shop comes in as the program makes a shop, and a
// value the program cannot read refuses the file, leaving the data folder as it was.
TEST_F(BringDataTest, ATamperedShopIsBroughtInAsTheProgramMakesOneOrRefusedAsDamaged) {
    const QString start = path("start");
    // The folder is copied with its database closed, so that each case can begin from the same
    // complete files.
    close();
    copyFolder(data, start);
    int n = 0;
    for (const TamperedShop& c : tamperedShops(path("tampered"))) {
        const QString moved = c.file + ".varnoke";
        MoveFile::write(moved, {"X", kNow}, "9999", c.file, 10000);
        for (const QString& file : {c.file, moved}) {
            SCOPED_TRACE(std::string(c.name) + " " + file.toStdString());
            // The counter gives each case and file form a folder of its own, so nothing brought in
            // earlier can affect the next result.
            const QString run = path(QStringLiteral("run%1").arg(n++));
            copyFolder(start, run);
            db = std::make_unique<AppDatabase>(run);
            try {
                // A case without an afterwards check is one that must be refused. The others must
                // come in and then pass their own check.
                if (!c.afterwards) {
                    const auto before = folderBytes(run);
                    EXPECT_EQ(messageOf<RestoreException>([&] { await(bring(file, "9999", run), 30000); }),
                              "That backup file is damaged, so Varnoke cannot use it.");
                    EXPECT_EQ(folderBytes(run), before);
                } else {
                    EXPECT_EQ(await(bring(file, "9999", run), 30000).shopName, "X");
                    close();
                    db = std::make_unique<AppDatabase>(run);
                    c.afterwards(*db);
                }
            } catch (const std::exception& e) {
                // Recording the error here lets the remaining cases run.
                ADD_FAILURE() << e.what();
            }
            close();
        }
    }
}

TEST_F(BringDataTest, EveryCutAndEveryFailureLeavesTheOldShopOrTheNewOneWhole) {
    const QString start = path("start");
    close();
    copyFolder(data, start);

    // Follows a run from `folder`, then opens it as the next start would.
    auto expectWhole = [&](const QString& folder) {
        openAsProgram(folder);
        const QString now = shopDigest(QDir(folder).filePath("varnoke.sqlite"));
        // Inside a lambda a failed ASSERT leaves just the lambda, so the caller goes on to the
        // next folder.
        ASSERT_TRUE(now == oldDigest || now == newDigest);
        if (now == newDigest) {
            const QString plain = QDir(folder).filePath("varnoke.before-restore.sqlite");
            const QString locked = QDir(folder).filePath("varnoke.before-restore.varnoke");
            // A cut can fall before or after the old shop was locked, so either form is accepted,
            // but one of them must hold the old shop complete. The unlocked copy goes beside the
            // folder, not into it.
            if (QFile::exists(locked)) {
                await(BackupLock::unlockTo(locked, "1234", folder + "-old.sqlite"));
                EXPECT_EQ(shopDigest(folder + "-old.sqlite"), oldDigest);
            } else {
                EXPECT_EQ(shopDigest(plain), oldDigest);
            }
        }
    };

    std::vector<QString> cuts;
    const QString run = path("run");
    copyFolder(start, run);
    db = std::make_unique<AppDatabase>(run);
    // Copies the folder at each reported step, which gives the state that a sudden stop at that
    // moment would leave.
    RestoreSteps::setHook([&](const QString&, const QString&) {
        const QString snap = path(QStringLiteral("cut%1").arg(cuts.size()));
        copyFolder(run, snap);
        cuts.push_back(snap);
    });
    await(bring(incomingMove, "9999", run), 30000);
    // The hook must go before the cuts are opened: steps taken then would add to the list while
    // the loop below walks through it.
    RestoreSteps::setHook({});
    close();
    // Guards against an empty or very short list, with which the loops below would pass without
    // testing much.
    ASSERT_GE(cuts.size(), 5u);
    for (const QString& cut : cuts) {
        SCOPED_TRACE(cut.toStdString());
        expectWhole(cut);
    }
    expectWhole(run);

    for (size_t k = 0; k < cuts.size(); ++k) {
        SCOPED_TRACE(k);
        const QString f = path(QStringLiteral("fail%1").arg(k));
        copyFolder(start, f);
        db = std::make_unique<AppDatabase>(f);
        size_t step = 0;
        // Fails one step per run. With k = 2 the calls numbered 0 and 1 pass, the third throws and
        // later ones pass again, so the cleaning up that follows a failure can do its work.
        RestoreSteps::setHook([&](const QString&, const QString&) {
            if (step++ == k) throw FileError("cut");
        });
        try {
            // Whether the error reaches the caller does not matter here; the state of the folder
            // afterwards does.
            await(bring(incomingMove, "9999", f), 30000);
        } catch (...) {
        }
        // The hook refers to step, which ends with this round, so it must not outlive it.
        RestoreSteps::setHook({});
        close();
        expectWhole(f);
    }
}

} // namespace
