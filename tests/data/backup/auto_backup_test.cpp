/*
 * Runs AutoBackup over real temporary folders: one is the shop's data folder, the other plays the
 * stick the owner chose. The fixture passes in the snapshot, the change count, the setup state,
 * the clock and the locking as callbacks that read its own fields, so a test steers a run by
 * changing a field and calling run(). Settings travel between test and backup through the file in
 * the data folder. Tests that expect locked files from a run store an owner's PIN first, and every
 * test runs once in each of two time zones.
 */
#include "app_version.h"
#include "data/atomic_file.h"
#include "data/backup/auto_backup.h"
#include "data/db_errors.h"
#include "data/backup/backup_lock.h"
#include "support/core_util.h"
#include "support/file_bytes.h"
#include "support/folder_watch.h"
#include "support/zone_guard.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <system_error>

#include <ctime>

using namespace varnoke;
using test::await;
using test::read;
using test::write;
using test::ZoneGuard;

namespace {

// Sorted by name and without folders, so lists compared with it must be in name order. A missing
// folder gives an empty list.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// An AutoBackup over a data folder, with a database that is a few bytes the test changes.
class AutoBackupTest : public ::testing::TestWithParam<const char*> {
protected:
    // Must stay the first member: members are initialised in order, and `now` below is built in
    // local time, which needs the zone in place.
    ZoneGuard zone{GetParam()};
    QTemporaryDir dir;
    QTemporaryDir stick;
    QString data = dir.path();
    // Lies inside the data folder, but filesIn(data) does not show it because that lists files
    // only.
    QString local = dir.filePath(QStringLiteral("Backups"));
    // In New York the clocks leap from 02:00 to 03:00 half an hour after this time, so moving by
    // days crosses the change.
    QDateTime now = QDateTime(QDate(2024, 3, 10), QTime(1, 30), Qt::LocalTime);  // a DST day in New York
    // Serves both as the change count AutoBackup asks for and as text in the snapshot, so an
    // unlocked backup shows which state it was taken from.
    qint64 changes = 0;
    bool enabled = true;
    // Counts attempts, including those that fail, so it also shows when a run took no snapshot at
    // all.
    int snapshots = 0;
    bool failSnapshot = false;
    bool failLock = false;
    // While set, a snapshot writes its file at once but its future stays open until the test
    // finishes the promise. That keeps a run under way for as long as the test needs.
    std::shared_ptr<QPromise<void>> heldSnapshot;
    std::unique_ptr<AutoBackup> backup;

    void SetUp() override { make(); }

    // The callbacks capture the fixture and read its fields at each call, so a change made between
    // two runs counts without building a new object. The 30 is the number of daily backups the
    // pruning tests expect to remain.
    void make() {
        backup = std::make_unique<AutoBackup>(
            data,
            [this](const QString& target) -> QFuture<void> {
                ++snapshots;
                // The failure comes back inside the future, not as a throw from the callback, as
                // it would from work done elsewhere.
                if (failSnapshot) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("disk I/O error")));
                QFile f(target);
                if (!f.open(QIODevice::WriteOnly)) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("cannot open")));
                f.write("SQLite format 3 changes=" + QByteArray::number(changes));
                f.close();
                if (heldSnapshot) return heldSnapshot->future();
                return QtFuture::makeReadyFuture();
            },
            [this] { return QtFuture::makeReadyFuture(changes); }, [this] { return QtFuture::makeReadyFuture(enabled); },
            [this] { return now; }, FolderAccess{}, 30,
            [this](const QString& plain, const QString& locked) -> QFuture<bool> {
                // Fails before anything is written, so the plain file stays and no locked one
                // appears.
                if (failLock) return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(std::runtime_error("lock failed")));
                return BackupLock::lockTo({1}, data, locked, plain, QStringLiteral("Shop"), systemClock(), PlainCopy::goes);
            });
    }
    // Stores a key for owner 1, the same owner the locking callback names. Files locked after this
    // open with the PIN 1234.
    void ownerKey() { await(BackupLock::rememberOwnerPin(data, 1, QStringLiteral("1234"))); }
    BackupStatus run(bool force = false) { return await(backup->run(force)); }
    // Reads the clock at each call, so the paths built from it move with `now`. A test that needs
    // the path of an earlier day must keep it before it changes the clock.
    QString day() const { return AutoBackup::dayText(now.date()); }
    QString lockedToday() const { return QDir(local).filePath(QStringLiteral("Varnoke-backup-%1.varnoke").arg(day())); }
    QString plainToday() const { return QDir(local).filePath(QStringLiteral("Varnoke-backup-%1.sqlite").arg(day())); }
    void chooseFolder(const QString& path) {
        BackupSettings::Changes c;
        c.folderPath = std::optional<QString>(path);
        // Loads before saving, so what earlier runs recorded stays and only the folder changes.
        BackupSettings::load(data).copyWith(c).save(data);
    }
    QString shopFolder() const { return *backup->shopFolderIn(stick.path()); }
};

} // namespace

// Forcing a run does not get past an unfinished setup: the status is the default one, and neither
// the backup folder nor the settings file comes into being.
TEST_P(AutoBackupTest, SetupNotDoneWritesNothing) {
    enabled = false;
    EXPECT_EQ(run(true), BackupStatus{});
    EXPECT_FALSE(QDir(local).exists());
    EXPECT_FALSE(QFile::exists(BackupSettings::filePath(data)));
}

TEST_P(AutoBackupTest, WritesWhenForcedChangedOrMissingAndSkipsOtherwise) {
    ownerKey();
    // Today's file is already there, so the first run below cannot be explained by a missing
    // backup.
    write(lockedToday(), "from an earlier start");
    BackupStatus first = run();
    EXPECT_TRUE(first.madeBackup);  // a new object has no change count yet
    EXPECT_FALSE(first.needsOwner);
    EXPECT_EQ(first.copiedToFolder, std::nullopt);
    EXPECT_FALSE(QFile::exists(plainToday()));
    EXPECT_EQ(filesIn(local), QStringList{QFileInfo(lockedToday()).fileName()});
    const auto settings = BackupSettings::load(data);
    EXPECT_EQ(settings.lastBackupAt, now);

    // A run with nothing to do returns the last status again, madeBackup still true. Only the
    // snapshot count and the unchanged settings show that it rested.
    EXPECT_EQ(run(), first);
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(BackupSettings::load(data), settings);

    EXPECT_TRUE(run(true).madeBackup);
    changes = 3;
    EXPECT_TRUE(run().madeBackup);
    // Neither forced nor changed: today's file being gone is reason enough for the next run.
    QFile::remove(lockedToday());
    EXPECT_TRUE(run().madeBackup);
    // One each for the first run, the forced one, the changed count and the removed file; the
    // resting run added none.
    EXPECT_EQ(snapshots, 4);
    // Midnight passes without a change: the new day gets its own backup.
    now = QDateTime(QDate(2024, 3, 11), QTime(0, 0, 1), Qt::LocalTime);
    EXPECT_TRUE(run().madeBackup);
    EXPECT_EQ(filesIn(local), (QStringList{QStringLiteral("Varnoke-backup-2024-03-10.varnoke"), QStringLiteral("Varnoke-backup-2024-03-11.varnoke")}));
    // Unlocking with the PIN proves that the locked file holds the newest state: the count was
    // last set to 3.
    await(BackupLock::unlockTo(lockedToday(), QStringLiteral("1234"), dir.filePath(QStringLiteral("out"))));
    EXPECT_EQ(read(dir.filePath(QStringLiteral("out"))), "SQLite format 3 changes=3");
}

TEST_P(AutoBackupTest, WithoutAnOwnerKeyThePlainFileStaysUntilOneIsStored) {
    chooseFolder(stick.path());
    // A copy kept beside the database before an update. It is plain as well, so it has to be
    // locked once a key exists.
    write(dir.filePath(QStringLiteral("varnoke.before-update-from-v3.sqlite")), "v3");
    const BackupStatus s = run(true);
    EXPECT_TRUE(s.madeBackup);
    EXPECT_TRUE(s.needsOwner);
    EXPECT_EQ(s.copiedToFolder, std::nullopt);
    EXPECT_TRUE(QFile::exists(plainToday()));
    EXPECT_TRUE(BackupSettings::load(data).needsOwner);
    // A missing key is not a fault of the folder, so no folder error is recorded although nothing
    // was copied.
    EXPECT_FALSE(BackupSettings::load(data).lastExternalError);
    // Going back one day leaves a second plain file, dated 2024-03-09, for the later run to lock.
    now = now.addDays(-1);
    EXPECT_TRUE(run(true).needsOwner);  // yesterday's plain file too
    now = now.addDays(1);

    ownerKey();
    // With a key stored, this one run locks everything left plain: both days in Backups and the
    // copy from before the update. Each locked file takes the place of its plain one, and only
    // today's goes to the stick.
    const BackupStatus t = run(true);
    EXPECT_FALSE(t.needsOwner);
    EXPECT_EQ(t.copiedToFolder, true);
    EXPECT_EQ(filesIn(local), (QStringList{QStringLiteral("Varnoke-backup-2024-03-09.varnoke"), QStringLiteral("Varnoke-backup-2024-03-10.varnoke")}));
    EXPECT_EQ(filesIn(data), (QStringList{QStringLiteral("backup_lock.json"), QStringLiteral("backup_settings.json"),
                                          QStringLiteral("varnoke.before-update-from-v3.varnoke")}));
    EXPECT_EQ(filesIn(shopFolder()), QStringList{QStringLiteral("Varnoke-backup-2024-03-10.varnoke")});
    EXPECT_EQ(read(QDir(shopFolder()).filePath(QStringLiteral("Varnoke-backup-2024-03-10.varnoke"))), read(lockedToday()));
    EXPECT_EQ(BackupSettings::load(data).lastExternalAt, now);
}

// A failed copy must not cost the shop its local backup, and trying again must not cost a new
// snapshot. The snapshot count therefore stays at 1 through four different states of the folder.
TEST_P(AutoBackupTest, AMissingFolderIsRecordedAndRetriedUntilTheCopyWorks) {
    ownerKey();
    const QString gone = stick.filePath(QStringLiteral("unplugged"));
    chooseFolder(gone);
    const BackupStatus s = run();
    EXPECT_TRUE(s.madeBackup);
    EXPECT_EQ(s.copiedToFolder, false);
    EXPECT_EQ(s.folderError, QStringLiteral("The backup folder cannot be found"));
    EXPECT_TRUE(QFile::exists(lockedToday()));
    EXPECT_EQ(BackupSettings::load(data).lastExternalError, QStringLiteral("The backup folder cannot be found"));
    EXPECT_EQ(run().copiedToFolder, false);  // nothing changed, but the copy is tried again
    EXPECT_EQ(snapshots, 1);

    // A folder in which the shop's folder cannot be made says so, as a refused write does, without
    // the path or the system's words.
    QDir().mkpath(gone);
    {
        // A plain file bearing the name of the folder to be made stops its creation, whatever
        // rights the account has.
        QFile blocker(QDir(gone).filePath(QStringLiteral("Varnoke Backups")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const BackupStatus blocked = run();
    EXPECT_EQ(blocked.copiedToFolder, false);
    ASSERT_TRUE(blocked.folderError);
    EXPECT_EQ(*blocked.folderError, QString::fromUtf8(kChosenFolderReadOnlyMessage));
    EXPECT_EQ(BackupSettings::load(data).lastExternalError, QString::fromUtf8(kChosenFolderReadOnlyMessage));
    QFile::remove(QDir(gone).filePath(QStringLiteral("Varnoke Backups")));
    QDir(gone).removeRecursively();

    QDir().mkpath(gone);
    const BackupStatus t = run();
    // The local backup was made by the first run; this one had only the copy left to do.
    EXPECT_FALSE(t.madeBackup);
    EXPECT_EQ(t.copiedToFolder, true);
    EXPECT_EQ(snapshots, 1);
    EXPECT_FALSE(BackupSettings::load(data).lastExternalError);
    EXPECT_EQ(run(), t);  // and then it rests
}

// Thirty older days and today make 31, so exactly one day, 2024-02-01, has to go. It is an odd
// day, so it has a plain file besides the locked one, and both must go together.
TEST_P(AutoBackupTest, PrunesToThirtyDaysHereAndOnlyInThisShopsFolderThere) {
    ownerKey();
    chooseFolder(stick.path());
    const QString shared = stick.filePath(QStringLiteral("Varnoke Backups"));
    const QString otherShop = QDir(shared).filePath(QStringLiteral("Shop-0badcafe"));
    for (int i = 1; i <= 30; ++i) {
        const QString stem = QStringLiteral("Varnoke-backup-2024-02-%1").arg(i, 2, 10, QLatin1Char('0'));
        write(QDir(local).filePath(stem + QStringLiteral(".varnoke")), "old");
        if (i % 2) write(QDir(local).filePath(stem + QStringLiteral(".sqlite")), "old plain");
        write(QDir(shopFolder()).filePath(stem + QStringLiteral(".varnoke")), "old");
        // Files directly in the shared folder and in another shop's folder look just like this
        // shop's. Only their place tells the pruning to leave them.
        write(QDir(shared).filePath(stem + QStringLiteral(".varnoke")), "an older program's copy");
        write(QDir(otherShop).filePath(stem + QStringLiteral(".sqlite")), "another shop, plain");
    }
    write(QDir(local).filePath(QStringLiteral("Varnoke-backup-2024-01-01-before-1.2.0_1.varnoke")), "before");
    // Copies cut short on earlier days go from this shop's folder; another shop's are its own.
    write(QDir(shopFolder()).filePath(QStringLiteral("Varnoke-backup-2024-02-15.varnoke.partial")), "cut short");
    write(QDir(otherShop).filePath(QStringLiteral("Varnoke-backup-2024-02-15.varnoke.partial")), "cut short");
    failLock = true;  // the old plain files stay plain here, so pruning must take both of a day
    EXPECT_TRUE(run(true).madeBackup);
    failLock = false;
    // The second run locks today's file, which the checks below look for both here and by count on
    // the stick.
    EXPECT_TRUE(run(true).madeBackup);
    const QStringList kept = filesIn(local);
    EXPECT_FALSE(kept.contains(QStringLiteral("Varnoke-backup-2024-02-01.varnoke")));
    EXPECT_FALSE(kept.contains(QStringLiteral("Varnoke-backup-2024-02-01.sqlite")));
    EXPECT_TRUE(kept.contains(QStringLiteral("Varnoke-backup-2024-02-02.varnoke")));
    // Older than every daily backup, yet it stays: copies from before a new version are counted
    // apart from the daily ones.
    EXPECT_TRUE(kept.contains(QStringLiteral("Varnoke-backup-2024-01-01-before-1.2.0_1.varnoke")));
    EXPECT_TRUE(kept.contains(QFileInfo(lockedToday()).fileName()));
    EXPECT_EQ(filesIn(shopFolder()).size(), 30);
    EXPECT_FALSE(filesIn(shopFolder()).contains(QStringLiteral("Varnoke-backup-2024-02-01.varnoke")));
    EXPECT_EQ(filesIn(shared).size(), 30);      // left to older programs
    // Its 30 plain backups and the partial file, all untouched.
    EXPECT_EQ(filesIn(otherShop).size(), 31);   // never locked under this shop's key
    EXPECT_FALSE(QFile::exists(QDir(shopFolder()).filePath(QStringLiteral("Varnoke-backup-2024-02-15.varnoke.partial"))));
}

// The three retentions (Backups, this shop's folder on the stick, the before-version copies) under
// the clock as a shop meets it. A backup dated after the run's own says the clock is behind:
// nothing goes there, and the run's own backup never goes.
TEST_P(AutoBackupTest, RetentionKeepsTheRunsOwnBackupAndStopsWhileTheClockLooksBehind) {
    ownerKey();
    // The n days in a row that start at `from`: nov16 with 31 runs to 16 December.
    auto days = [](QDate from, int n) {
        QList<QDate> d;
        for (int i = 0; i < n; ++i) d << from.addDays(i);
        return d;
    };
    const QDate nov16(2026, 11, 16);
    const QDate dec17(2026, 12, 17);
    const QDate forward(2027, 6, 1);
    struct Case {
        const char* name;
        QDate today;
        QList<QDate> daily;   // here and on the stick
        QList<QDate> before;  // before-version copies
        int behindSoFar;      // earlier days the clock looked behind
        QList<QDate> gone;    // daily backups removed, here and on the stick
        QList<QDate> beforeGone;
        bool warns;
    };
    // Each run adds its own backup to those listed. On the 31st day 30 dailies and today's make
    // 31, so 17 November goes, and five before-version copies with the new one make six, so 16
    // November goes. In the last case 32 dailies shrink to 30: the forward one counts as oldest
    // and goes first, then 17 November; of the six before-version copies only the forward one
    // goes.
    const Case cases[] = {
        {"the clock a year behind", QDate(2025, 12, 17), days(nov16, 31), days(nov16, 5), 0, {}, {}, true},
        {"an ordinary day", dec17, days(QDate(2026, 12, 7), 10), days(nov16, 2), 0, {}, {}, false},
        {"the 31st day", dec17, days(nov16.addDays(1), 30), days(nov16, 5), 0, {nov16.addDays(1)}, {nov16}, false},
        {"set forward, back for 29 days", dec17, days(nov16.addDays(1), 30) << forward, days(nov16, 4) << forward, 28, {}, {}, true},
        {"set forward, back for 30 days", dec17, days(nov16.addDays(1), 30) << forward, days(nov16, 4) << forward, 29,
         {forward, nov16.addDays(1)}, {forward}, false},
    };
    const QString version = QStringLiteral("-before-1.3.0_20");
    // Names without their ending, so locked and plain files compare alike. It cuts at the last dot
    // because the version in a name has dots of its own.
    auto stems = [](const QString& folder, bool before) {
        QSet<QString> out;
        for (const QString& name : filesIn(folder))
            if (name.contains(QLatin1String("-before-")) == before) out.insert(name.left(name.lastIndexOf(u'.')));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are emptied for each case, but the AutoBackup object is kept, so the run
        // below is forced and does not depend on what it remembers.
        QDir(local).removeRecursively();
        QDir(stick.path()).removeRecursively();
        QDir().mkpath(stick.path());
        now = QDateTime(c.today, QTime(10, 0), Qt::LocalTime);
        // The expected sets begin with the run's own backup, which must survive in every case,
        // even when all the others carry later dates.
        QSet<QString> daily{QStringLiteral("Varnoke-backup-") + day()};
        QSet<QString> before{QStringLiteral("Varnoke-backup-") + day() + version};
        for (const QDate& d : c.daily) {
            const QString stem = QStringLiteral("Varnoke-backup-") + AutoBackup::dayText(d);
            write(QDir(local).filePath(stem + QStringLiteral(".varnoke")), "old");
            write(QDir(shopFolder()).filePath(stem + QStringLiteral(".varnoke")), "old");
            if (!c.gone.contains(d)) daily.insert(stem);
        }
        for (const QDate& d : c.before) {
            const QString stem = QStringLiteral("Varnoke-backup-%1-before-1.0.0_1").arg(AutoBackup::dayText(d));
            write(QDir(local).filePath(stem + QStringLiteral(".varnoke")), "old");
            if (!c.beforeGone.contains(d)) before.insert(stem);
        }
        BackupSettings s;
        s.folderPath = stick.path();
        s.lastVersion = QStringLiteral("1.2.5+19");
        // Records the days before today, oldest first; the run adds today itself. With 28 the list
        // starts at 19 November and today is the 29th day; with 29 today is the 30th and the
        // waiting ends.
        for (int i = c.behindSoFar; i >= 1; --i) s.daysClockBehind << AutoBackup::dayText(c.today.addDays(-i));
        s.save(data);

        // Both calls fall on one day, which must count once: counted twice, the case with 28
        // earlier days would reach 30 and lose its forward backups.
        EXPECT_TRUE(await(backup->beforeNewVersion()));
        const BackupStatus status = run(true);
        EXPECT_TRUE(status.madeBackup);
        EXPECT_EQ(status.copiedToFolder, true);
        EXPECT_EQ(stems(local, false), daily);
        EXPECT_EQ(stems(shopFolder(), false), daily);
        EXPECT_EQ(stems(local, true), before);
        const BackupSettings after = BackupSettings::load(data);
        EXPECT_EQ(after.lastBackupAt, now);
        EXPECT_EQ(after.lastExternalAt, now);
        EXPECT_EQ(AutoBackup::warningKindFor(after, now) == BackupWarning::clockBehind, c.warns);
    }
}

// A clock set forward for one day and then right again leaves a backup that sorts newest: the
// warning shows for 29 days, then that backup counts as the oldest and goes like any other.
TEST_P(AutoBackupTest, AClockSetForwardThenBackWarnsForAMonthAtMost) {
    ownerKey();
    now = QDateTime(QDate(2027, 6, 1), QTime(10, 0), Qt::LocalTime);
    // Kept as text now, because lockedToday() follows the clock, which is about to go back.
    const QString forward = lockedToday();
    EXPECT_TRUE(run().madeBackup);
    // On day n the list holds n days, so 30 - n remain: 29 on the first, 1 on the 29th. On day 30
    // there are 30 ordinary backups and the forward one, which goes as the oldest.
    for (int n = 1; n <= 31; ++n) {
        now = QDateTime(QDate(2026, 12, 16).addDays(n), QTime(10, 0), Qt::LocalTime);
        EXPECT_TRUE(run().madeBackup);
        const BackupSettings s = BackupSettings::load(data);
        EXPECT_EQ(AutoBackup::warningKindFor(s, now) == BackupWarning::clockBehind, n < 30) << n;
        if (n < 30) {
            EXPECT_EQ(AutoBackup::backupDaysUntilLaterGo(s), 30 - n) << n;
        }
        EXPECT_EQ(QFile::exists(forward), n < 30) << n;
        EXPECT_EQ(s.lastBackupAt, now);
    }
    // Day 31 brings another backup, and now the first ordinary one, of 17 December, has to go.
    EXPECT_EQ(filesIn(local).size(), 30);
    // Once no backup is dated ahead of the clock, the recorded days are cleared, so a later mishap
    // starts counting from nothing.
    EXPECT_EQ(BackupSettings::load(data).daysClockBehind, QStringList());
}

// The copies in the chosen folder save the shop when the computer fails: no other account may
// list, remove or plant them, whatever the umask; the chosen folder keeps its own rights.
TEST_P(AutoBackupTest, TheProgramsFoldersInTheChosenOneAreTheAccountsAlone) {
    // Keeps the permission bits only. If stat fails the structure is still zero, and a mode of 0
    // matches none of the expected ones.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    };
    ownerKey();
    ::chmod(QFile::encodeName(stick.path()).constData(), 0775);
    chooseFolder(stick.path());
    // This mask lets the group keep its write permission on new files and folders, so the narrow
    // modes below can only come from the program setting them.
    const mode_t before = ::umask(002);
    // The result is stored first, so that the mask is put back before the assertion, which may
    // leave the test.
    const bool copied = run(true).copiedToFolder.value_or(false);
    ::umask(before);
    ASSERT_TRUE(copied);
    const QString backups = QDir(stick.path()).filePath(QStringLiteral("Varnoke Backups"));
    EXPECT_EQ(modeOf(stick.path()), 0775u);
    EXPECT_EQ(modeOf(backups), 0700u);
    EXPECT_EQ(modeOf(shopFolder()), 0700u);
    EXPECT_EQ(modeOf(QDir(shopFolder()).filePath(QFileInfo(lockedToday()).fileName())), 0600u);
    // Opened by hand, or left by an earlier version: narrowed again at the next run.
    ::chmod(QFile::encodeName(backups).constData(), 0775);
    ::chmod(QFile::encodeName(shopFolder()).constData(), 0775);
    // A changed count and a new day give the next run something to copy, and with it a reason to
    // visit the folders it must narrow.
    ++changes;
    now = now.addDays(1);
    ASSERT_TRUE(run(true).copiedToFolder.value_or(false));
    EXPECT_EQ(modeOf(backups), 0700u);
    EXPECT_EQ(modeOf(shopFolder()), 0700u);
}

// Both shops use the same clock, so their files bear the same name and would overwrite each other
// in one folder. Each has its own data folder, and the shop folders derived from them must differ.
TEST_P(AutoBackupTest, TwoShopsInOneFolderKeepTheirOwnCopies) {
    ownerKey();
    chooseFolder(stick.path());
    ASSERT_TRUE(run(true).copiedToFolder.value_or(false));
    QTemporaryDir otherData;
    await(BackupLock::rememberOwnerPin(otherData.path(), 1, QStringLiteral("9999")));
    AutoBackup other(otherData.path(), [](const QString& t) {
        QFile f(t);
        f.open(QIODevice::WriteOnly);
        f.write("other shop");
        return QtFuture::makeReadyFuture(); }, [] { return QtFuture::makeReadyFuture(qint64(0)); },
        [] { return QtFuture::makeReadyFuture(true); }, [this] { return now; }, FolderAccess{}, 30,
        [&](const QString& plain, const QString& locked) {
            return BackupLock::lockTo({1}, otherData.path(), locked, plain, QStringLiteral("Other"), systemClock(), PlainCopy::goes);
        });
    BackupSettings::Changes c;
    c.folderPath = std::optional<QString>(stick.path());
    // Starts from default settings because the other shop has none saved yet.
    BackupSettings{}.copyWith(c).save(otherData.path());
    ASSERT_TRUE(await(other.run(true)).copiedToFolder.value_or(false));
    const QString mine = shopFolder();
    const QString theirs = *other.shopFolderIn(stick.path());
    EXPECT_NE(mine, theirs);
    const QString name = QFileInfo(lockedToday()).fileName();
    // The name is read from the locked file without a PIN, so it shows whose copy lies in which
    // folder.
    EXPECT_EQ(BackupLock::readShopName(QDir(mine).filePath(name)), QStringLiteral("Shop"));
    EXPECT_EQ(BackupLock::readShopName(QDir(theirs).filePath(name)), QStringLiteral("Other"));
}

// Takes one good run as the measure, then breaks the snapshot, the locking and the copy in turn.
// After each failure the files of the good run must still hold the same bytes.
TEST_P(AutoBackupTest, AFailedRunSaysSoAndLeavesTheLastBackupWhole) {
    ownerKey();
    chooseFolder(stick.path());
    const BackupStatus good = run(true);
    ASSERT_EQ(good.copiedToFolder, true);
    const QByteArray before = read(lockedToday());
    const QByteArray copy = read(QDir(shopFolder()).filePath(QFileInfo(lockedToday()).fileName()));
    const auto settings = BackupSettings::load(data);

    failSnapshot = true;
    const BackupStatus failed = run(true);
    EXPECT_TRUE(failed.failed);
    EXPECT_FALSE(failed.madeBackup);
    EXPECT_EQ(failed.copiedToFolder, std::nullopt);
    EXPECT_EQ(failed.failure, QStringLiteral("disk I/O error"));
    // The failed status is returned to the caller but not kept: lastStatus() still tells of the
    // last run that worked, and the settings keep its times.
    EXPECT_EQ(backup->lastStatus(), good);
    EXPECT_EQ(BackupSettings::load(data), settings);
    failSnapshot = false;

    // Locking and copying fail half-way through: the old files stay whole, no partial file is left.
    changes = 9;
    // Stops writing after 40 bytes in files whose path holds ".varnoke". The snapshot is spared,
    // so the run has a new plain backup and fails only in locking it.
    FileSeam::set(FileSeam::Fault{QStringLiteral(".varnoke"), 40, false, false});
    const BackupStatus half = run();
    FileSeam::set(std::nullopt);
    EXPECT_TRUE(half.madeBackup);
    EXPECT_EQ(half.folderError, QStringLiteral("The backup could not be locked, so nothing was copied to the backup folder."));
    // The locked file still holds the earlier state while the new one waits beside it as a plain
    // file; neither may be given up for the other.
    EXPECT_EQ(read(lockedToday()), before);
    EXPECT_TRUE(QFile::exists(plainToday()));  // kept, locked by the next run
    EXPECT_EQ(read(QDir(shopFolder()).filePath(QFileInfo(lockedToday()).fileName())), copy);
    for (const QString& f : filesIn(local) + filesIn(shopFolder())) EXPECT_FALSE(f.endsWith(QLatin1String(".partial"))) << f.toStdString();

    // Only the folder on the stick has "Shop-" in its path, so locking works here and just the
    // last step of the copy, the rename, fails.
    FileSeam::set(FileSeam::Fault{QStringLiteral("Shop-"), -1, false, true});
    changes = 10;
    const BackupStatus renameFails = run();
    FileSeam::set(std::nullopt);
    EXPECT_EQ(renameFails.copiedToFolder, false);
    EXPECT_EQ(renameFails.folderError, QString::fromUtf8(kChosenFolderReadOnlyMessage));
    EXPECT_EQ(read(QDir(shopFolder()).filePath(QFileInfo(lockedToday()).fileName())), copy);
    // This run could lock again, so the plain file left by the one before is gone although the
    // copy failed.
    EXPECT_FALSE(QFile::exists(plainToday()));
}

TEST_P(AutoBackupTest, RunsWaitTheirTurnAndASaveDuringARunSurvives) {
    ownerKey();
    heldSnapshot = std::make_shared<QPromise<void>>();
    heldSnapshot->start();
    auto first = backup->run(true);
    auto second = backup->run(true);
    ASSERT_TRUE(test::waitUntil([&] { return snapshots == 1; }));
    // Gives the second run time to start wrongly; without it the count of 1 might only mean that
    // it had not been reached yet.
    test::pump(100);
    EXPECT_EQ(snapshots, 1);
    chooseFolder(stick.path());  // the owner picks a folder while the run is busy
    auto held = heldSnapshot;
    // The member is cleared before the promise is finished, so the second run's snapshot completes
    // by itself instead of being held.
    heldSnapshot.reset();
    held->finish();
    EXPECT_TRUE(await(first).madeBackup);
    EXPECT_TRUE(await(second).madeBackup);
    EXPECT_EQ(snapshots, 2);
    // The run saved its own results after the folder was chosen. Had it written back the settings
    // it loaded at its start, the choice would be lost.
    EXPECT_EQ(BackupSettings::load(data).folderPath, stick.path());
}

TEST_P(AutoBackupTest, BeforeANewVersionKeepsACopyAndRecordsTheVersion) {
    const QString full = QString::fromLatin1(appVersion);
    struct Case {
        std::optional<QString> stored;
        bool setupDone;
        bool result;
        bool copy;
    };
    // The result and the copy are separate answers. A stored 1.3.0+21 is newer than the running
    // build, so a copy is kept but the result is false, while 1.3.0 without a build number counts
    // as older. No stored version, the same version or an unfinished setup gives neither. The
    // running version is recorded in each case.
    const std::vector<Case> cases{
        {QStringLiteral("1.2.5+19"), true, true, true}, {QStringLiteral("1.3.0+21"), true, false, true},
        {QStringLiteral("1.3.0"), true, true, true},    {std::nullopt, true, false, false},
        {full, true, false, false},                     {QStringLiteral("1.2.5+19"), false, false, false},
    };
    // Ends in .sqlite because no owner key is stored in this test, so the copy stays plain.
    const QString copyName = QStringLiteral("Varnoke-backup-%1-before-1.3.0_20.sqlite").arg(day());
    for (const Case& c : cases) {
        QDir(local).removeRecursively();
        BackupSettings s;
        s.lastVersion = c.stored;
        s.save(data);
        enabled = c.setupDone;
        EXPECT_EQ(await(backup->beforeNewVersion()), c.result) << c.stored.value_or("none").toStdString();
        EXPECT_EQ(QFile::exists(QDir(local).filePath(copyName)), c.copy) << c.stored.value_or("none").toStdString();
        EXPECT_EQ(BackupSettings::load(data).lastVersion, full);
    }
    // The newest five before-version copies stay.
    enabled = true;
    // Six old copies and the new one make seven, so the two oldest, of 1 and 2 January, have to
    // go.
    for (int i = 1; i <= 6; ++i) write(QDir(local).filePath(QStringLiteral("Varnoke-backup-2023-01-0%1-before-1.0.0_%1.varnoke").arg(i)), "b");
    BackupSettings s;
    s.lastVersion = QStringLiteral("1.2.5+19");
    s.save(data);
    EXPECT_TRUE(await(backup->beforeNewVersion()));
    EXPECT_EQ(filesIn(local).size(), 5);
    EXPECT_FALSE(filesIn(local).contains(QStringLiteral("Varnoke-backup-2023-01-02-before-1.0.0_2.varnoke")));
    EXPECT_TRUE(filesIn(local).contains(copyName));
}

// Five work files in four forms each, and two leftovers of a pending restore, must all go. A
// finished pending restore must stay, since it is still to be used, and so must a partial file
// whose name is not on the list.
TEST_P(AutoBackupTest, TidyUpRemovesWorkFilesAndPartialBackupsOnly) {
    // Each work file as its writer and SQLite leave it behind.
    for (const char* name : {"export-plain.tmp", "moving.plain.tmp", "moving.check.tmp", "bringing.tmp", "before-restore.tmp"})
        for (const char* form : {"", ".partial", "-journal", ".partial-journal"})
            write(dir.filePath(QString::fromLatin1(name) + QLatin1String(form)), "w");
    for (const char* form : {".partial", ".partial-journal"})
        write(dir.filePath(QStringLiteral("varnoke.restore-pending.sqlite") + QLatin1String(form)), "w");
    const QStringList kept = {QStringLiteral("varnoke.restore-pending.sqlite"), QStringLiteral("varnoke.sqlite.partial")};
    for (const QString& name : kept) write(dir.filePath(name), "kept");
    write(QDir(local).filePath(QStringLiteral("Varnoke-backup-2024-03-10.varnoke.partial")), "x");
    write(QDir(local).filePath(QStringLiteral("Varnoke-backup-2024-03-11.sqlite.partial")), "x");
    write(QDir(local).filePath(QStringLiteral("Varnoke-backup-2024-03-11.sqlite.partial-journal")), "x");
    // The whole backup shares its day with a partial one, so removing by day instead of by ending
    // would show here.
    write(QDir(local).filePath(QStringLiteral("Varnoke-backup-2024-03-10.varnoke")), "whole");
    backup->tidyUp();
    EXPECT_EQ(filesIn(data), kept);
    EXPECT_EQ(filesIn(local), QStringList{QStringLiteral("Varnoke-backup-2024-03-10.varnoke")});
}

TEST_P(AutoBackupTest, WarningsFirstMatchWins) {
    const QDateTime t = now;
    // The arguments are the folder, the last copy error, the time of the last copy, the time of
    // the last backup and whether an owner key is needed.
    auto with = [](std::optional<QString> folder, std::optional<QString> error, std::optional<QDateTime> external,
                   std::optional<QDateTime> backupAt, bool owner) {
        BackupSettings s;
        s.folderPath = folder;
        s.lastExternalError = error;
        s.lastExternalAt = external;
        s.lastBackupAt = backupAt;
        s.needsOwner = owner;
        return s;
    };
    const QString f = QStringLiteral("F:/");
    const QString e = QStringLiteral("gone");
    using W = BackupWarning;
    // Everything else is wrong here too, an error, a backup nine days old and no owner key, but
    // the missing folder comes first.
    EXPECT_EQ(AutoBackup::warningKindFor(with({}, e, {}, t.addDays(-9), true), t), W::noFolder);
    EXPECT_EQ(AutoBackup::warningKindFor(with(f, e, {}, t, false), t), W::unreachable);
    // The limit is inclusive: a failing copy warns at exactly 48 hours since the last good one.
    // One second less and the next matching warning shows instead.
    EXPECT_EQ(AutoBackup::warningKindFor(with(f, e, t.addSecs(-48 * 3600), t, false), t), W::unreachable);
    EXPECT_EQ(AutoBackup::warningKindFor(with(f, e, t.addSecs(-48 * 3600 + 1), t, true), t), W::needsOwner);
    // Exactly 72 hours without a backup warns, and it outranks the missing owner key, which is set
    // here as well.
    EXPECT_EQ(AutoBackup::warningKindFor(with(f, {}, {}, t.addSecs(-72 * 3600), true), t), W::notWorking);
    EXPECT_EQ(AutoBackup::warningKindFor(with(f, {}, {}, t.addSecs(-72 * 3600 + 1), false), t), std::nullopt);
    // No backup so far is not the same as an old one, so a new shop gets no warning.
    EXPECT_EQ(AutoBackup::warningKindFor(with(f, {}, {}, {}, false), t), std::nullopt);
    // A stamp from a clock once set ahead counts as due, not as a copy made in the days to come.
    EXPECT_EQ(AutoBackup::warningKindFor(with(f, e, t.addDays(20), t, false), t), W::unreachable);
    EXPECT_EQ(AutoBackup::warningKindFor(with(f, {}, {}, t.addDays(20), false), t), W::notWorking);
    // A single second ahead of the clock is enough.
    EXPECT_EQ(AutoBackup::warningKindFor(with(f, {}, {}, t.addSecs(1), false), t), W::notWorking);
    // The year is not padded to four digits, while month and day are padded to two.
    EXPECT_EQ(AutoBackup::dayText(QDate(987, 1, 2)), QStringLiteral("987-01-02"));
    // The plus sign, the space and the slash become underscores, so the text can be part of a file
    // name; dots stay.
    EXPECT_EQ(AutoBackup::versionText(QStringLiteral("1.3.0+20 beta/x")), QStringLiteral("1.3.0_20_beta_x"));
}

// Colombo lies ahead of UTC and New York behind it, with a clock change on the fixture's first
// day, so a day taken in UTC instead of local time would show. The tests further down belong to
// the suite as well.
INSTANTIATE_TEST_SUITE_P(Zones, AutoBackupTest, ::testing::Values("Asia/Colombo", "America/New_York"));

// Work that must go alone (a clearing) starts once a run under way has ended, and a run asked for
// meanwhile (the run of a closing window) waits for the work's end.
TEST_P(AutoBackupTest, WorkThatGoesAloneWaitsForARunAndHoldsTheNext) {
    ownerKey();
    heldSnapshot = std::make_shared<QPromise<void>>();
    heldSnapshot->start();
    QFuture<BackupStatus> before = backup->run(true);
    // A second promise, for the lone work, so the test decides separately when the run ends and
    // when that work ends.
    auto held = std::make_shared<QPromise<void>>();
    held->start();
    bool started = false;
    QFuture<void> alone = backup->runAlone([&started, held] {
        started = true;
        return held->future();
    });
    // Queued behind the lone work although the first run has not finished either, so the order of
    // asking is the order of going.
    QFuture<BackupStatus> after = backup->run(true);
    test::pump(100);
    EXPECT_FALSE(started);  // the run before it is still writing its copy
    heldSnapshot->finish();
    heldSnapshot.reset();
    ASSERT_TRUE(test::waitUntil([&] { return before.isFinished(); }));
    ASSERT_TRUE(test::waitUntil([&] { return started; }));
    // Taken once the lone work has begun; from here to its end the count must stand still, and the
    // waiting run then adds exactly one.
    const int snapshotsThen = snapshots;
    test::pump(100);
    EXPECT_FALSE(after.isFinished());
    EXPECT_EQ(snapshots, snapshotsThen);  // nothing written beside it
    held->finish();
    test::await(alone);
    EXPECT_TRUE(test::await(after).madeBackup);
    EXPECT_EQ(snapshots, snapshotsThen + 1);
}

// The backup folder may be a stick gone to sleep or a lost share: every call into it (looking for
// it, making the shop's folder, listing, removing, writing) runs on a worker, and while each of
// them stalls the window's thread goes on with its events.
TEST_P(AutoBackupTest, TheBackupFolderIsWorkedOnOffTheWindowsThread) {
    ownerKey();
    chooseFolder(stick.path());
    // Another shop's file on the stick, so its shared folder is already there when this shop makes
    // its own.
    write(QDir(stick.path()).filePath(QStringLiteral("Varnoke Backups/Shop-x/keep.txt")), "another shop's");
    ASSERT_TRUE(run(true).copiedToFolder.value_or(false));  // a first copy, so the next one lists and prunes
    // A new day gives the watched run a file to write besides the copy it finds there.
    now = now.addDays(1);
    // Each call stalls longer than the window may go without its events, so one made on the
    // window's thread shows in the gap; the bound leaves room for a loaded machine.
    test::FolderWatch watch(stick.path(), 1000);
    const BackupStatus s = run(true);
    EXPECT_EQ(s.copiedToFolder, true);
    // Shows that the watch saw the calls at all; without it, an empty list of calls on the
    // window's thread would prove nothing.
    EXPECT_GE(watch.calls(), 4);
    EXPECT_EQ(watch.onWindowThread(), QStringList());
    // One stalled call on this thread would leave a gap of at least 1000 ms, well above the bound.
    EXPECT_LT(watch.longestGapMs(), 700);
}
