/*
 * Works the backup strip, the backup section in settings and the export button inside a running
 * owner's shell, and compares the words on screen with the key, settings and files on disk.
 * BackupShell holds the gestures the tests share; BackupScreens opens the shell before each test,
 * while ClockBehindScreens leaves that to the test, which must lay out old backups first. A test
 * that changes the settings file directly has to invalidate backupSettingsProvider before the
 * screens can follow. Most steps finish on the event loop, so the tests poll for the expected
 * words.
 */
#include "data/atomic_file.h"
#include "data/db_errors.h"
#include "data/backup/backup_lock.h"
#include "features/backup/backup_banner.h"
#include "features/backup/backup_runner.h"
#include "features/backup/backup_section.h"
#include "features/backup/full_export_button.h"
#include "features/owner_shell_fixture.h"
#include "kolv_ui/kolv_dialog.h"
#include "l10n/strings.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Both sentences are compared with the whole label or snack bar text, so a change to the program's
// English wording has to be made here too.
const QString kNeedsOwner = QStringLiteral("Sign in as the owner once so the backup can be locked.");
const QString kNoFolder = QStringLiteral("Pick a backup folder, so nothing is lost if this computer breaks.");
// The strip speaks once the start-up backup run has looked at the shop: seconds on a busy computer.
constexpr int kStartUpRunMs = 30000;

// SetUp and TearDown pair the saved flows with this list by index, so both must go through it in
// the same order.
constexpr BackupSection::Flow kFlows[] = {BackupSection::Flow::changeDevice, BackupSection::Flow::startNewShop,
                                         BackupSection::Flow::removeFromThisComputer};

// The owner's shell with what a person does on the backup screens.
struct BackupShell : OwnerShell {
    using OwnerShell::OwnerShell;
    QString data() const { return app.dir.path(); }
    // Gives an empty string when no such label is found, so it can be polled while the strip or
    // section is still to come. An empty result therefore does not tell a missing label from a
    // blank one.
    QString text(const QString& name) {
        auto* l = shown<QLabel>(name);
        return l ? l->text() : QString();
    }
    // Waits for the button first, since it may appear only after a rebuild. A failed ASSERT here
    // ends just this helper, not the test that called it, so the test runs on and may fail again
    // further down.
    void press(const QString& name) {
        waitUntil([&] { return shown<QAbstractButton>(name) != nullptr; });
        auto* b = shown<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Presses "Back up now" and gives the snack bar's words.
    QString backUpNow() {
        // The bar is emptied before the press; otherwise the wait could end on the words of an
        // earlier run. If nothing is said within 10 seconds the result is empty, and the caller's
        // comparison fails.
        auto* section = shown(QStringLiteral("backupSection"));
        showSnackBar(section, QString());
        press(QStringLiteral("backUpNow"));
        waitUntil([&] { return !snackBarText(section).isEmpty(); }, 10000);
        return snackBarText(section);
    }
};

struct BackupScreens : ::testing::Test, BackupShell {
    // The program's own flows, put back when the test ends: a later test of the same process
    // opens the real ones.
    std::vector<std::function<void(QWidget*)>> programFlows;
    // The flows are saved before the shell opens and before a test can replace one.
    void SetUp() override {
        for (auto f : kFlows) programFlows.push_back(BackupSection::leavingFlow(f));
        openShell();
    }
    // gtest runs this after a failed assertion in the test body too. The loop goes by what was
    // saved, so a SetUp that stopped early puts back no flow it never read.
    void TearDown() override {
        for (size_t i = 0; i < programFlows.size(); ++i) BackupSection::setLeavingFlow(kFlows[i], programFlows[i]);
    }
};

// The computer's clock a year behind the shop's backups, as after a dead clock battery.
struct ClockBehindScreens : ::testing::TestWithParam<const char*>, BackupShell {
    // The override goes in through the base constructor, so it is there before openShell. The
    // clock stands still: each reading is 17 December 2025, 10:00, and a backup made under it is
    // named 2025-12-17.
    ClockBehindScreens()
        : BackupShell([] {
              return QList<ProviderOverride>{clockProvider.overrideWith(
                  [](Ref&) { return Clock([] { return QDateTime(QDate(2025, 12, 17), QTime(10, 0)); }); })};
          }) {}
};

} // namespace

// One long story whose steps build on each other: no folder, no key, a cancelled and then a chosen
// folder, a stick that refuses, a stick that is gone, and last a local backup that fails. A step
// moved elsewhere would meet different settings and different words.
TEST_F(BackupScreens, TheOwnerBacksUpChoosesAFolderAndHearsEachOutcome) {
    int moved = 0;
    BackupSection::setLeavingFlow(BackupSection::Flow::changeDevice, [&](QWidget* context) {
        // The count shows that the button ran the flow once; the widget handed over must lie
        // inside a ProviderScope, since a flow reads its providers from there.
        ++moved;
        EXPECT_NE(ProviderScope::of(context), nullptr);
    });
    // An empty function stands for a flow that does not exist, which must hide the block belonging
    // to it.
    BackupSection::setLeavingFlow(BackupSection::Flow::startNewShop, {});
    BackupSection::setLeavingFlow(BackupSection::Flow::removeFromThisComputer, {});
    // The strip says what is missing, and the owner may fix it.
    ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("backupBannerText")) == kNoFolder; }, kStartUpRunMs));
    EXPECT_NE(shown(QStringLiteral("backupBannerChevron")), nullptr);

    openSettings();
    EXPECT_EQ(text(QStringLiteral("backupFolder")), QStringLiteral("Backup folder: not chosen yet"));
    EXPECT_EQ(text(QStringLiteral("backupWarning")), kNoFolder);
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("chooseBackupFolder"))->text(), QStringLiteral("Choose backup folder"));
    // Only blocks whose flow exists are shown.
    EXPECT_NE(shown(QStringLiteral("changeDevice")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("resetShop")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("removeFromComputer")), nullptr);
    press(QStringLiteral("changeDevice"));
    EXPECT_EQ(moved, 1);

    // The PIN that opened settings stored the owner's key; without it the backup stays plain.
    ASSERT_TRUE(waitUntil([&] { return BackupLock::hasOwner(data(), owner); }));
    pump(200);
    // The key has to be seen on disk before it is forgotten. If it were still being stored, it
    // could land after this line, and the next backup would be locked instead of asking for the
    // owner.
    ASSERT_TRUE(BackupLock::forget(data()));
    EXPECT_EQ(backUpNow(), kNeedsOwner);
    test::await(BackupLock::rememberOwnerPin(data(), owner, QStringLiteral("1234")));
    EXPECT_EQ(backUpNow(), QStringLiteral("Backed up."));
    ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("lastBackup")).startsWith(QStringLiteral("Last backup: ")); }));

    // Cancelling the picker changes nothing and runs nothing.
    press(QStringLiteral("chooseBackupFolder"));
    // No answer was queued for the picker, which counts as a cancel. The pump leaves time for a
    // folder to be saved by mistake.
    pump(200);
    ASSERT_EQ(pickers->asked.size(), 1u);
    EXPECT_EQ(pickers->asked[0].confirmText, QStringLiteral("Use for backups"));
    EXPECT_FALSE(BackupSettings::load(data()).folderPath);

    pickers->answers.push_back(stick.path());
    press(QStringLiteral("chooseBackupFolder"));
    const bool folderShown = waitUntil([&] { return text(QStringLiteral("backupFolder")) == QStringLiteral("Backup folder: ") + stick.path(); }, 10000);
    // On failure the extra words tell the causes apart: how often the picker was asked, which
    // folder was saved, and how many sections exist.
    ASSERT_TRUE(folderShown) << text(QStringLiteral("backupFolder")).toStdString() << " / " << pickers->asked.size() << " saved "
                             << BackupSettings::load(data()).folderPath.value_or("none").toStdString() << " sections "
                             << app.root->findChildren<BackupSection*>().size();
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("chooseBackupFolder"))->text(), QStringLiteral("Change folder"));
    ASSERT_TRUE(waitUntil([&] {
        // The copy lies two levels down: the shared folder, then one folder for this shop, then
        // the locked file. Without NoDotAndDotDot the entries "." and ".." would be counted as
        // shops.
        const QDir shared(QDir(stick.path()).filePath(QStringLiteral("Varnoke Backups")));
        const QStringList shops = shared.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // The copy has its name and its run has ended (it notes when it last copied), so taking the
        // folder away below cannot land inside that run.
        return shops.size() == 1 && QDir(shared.filePath(shops[0])).entryList({QStringLiteral("*.varnoke")}, QDir::Files).size() == 1 &&
               BackupSettings::load(data()).lastExternalAt;
    }, 20000));
    EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("backupWarning")).isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("backupBanner")) == nullptr; }));

    // A full stick is there but refuses the copy, and says why in the person's words; a missing
    // one cannot be found.
    FileSeam::set(FileSeam::Fault{QStringLiteral("Shop-"), 10});
    const QString full = backUpNow();
    // The fault is set for the whole process, so it is lifted before anything else writes.
    FileSeam::set(std::nullopt);
    const QString stickFull = QString::fromUtf8(kChosenFolderFullMessage);
    EXPECT_EQ(full, QStringLiteral("Backed up on this computer, but your backup folder refused the copy: ") + stickFull);
    // Moves the last good copy three days back and leaves the saved refusal in place. The file is
    // written past the provider, hence the invalidate before the section is read.
    BackupSettings::Changes longAgo;
    longAgo.lastExternalAt = std::optional<QDateTime>(QDateTime::currentDateTime().addDays(-3));
    BackupSettings::load(data()).copyWith(longAgo).save(data());
    app.scope().invalidate(backupSettingsProvider);
    EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("backupWarning")) == QStringLiteral("Your backup folder refused the last copy: ") + stickFull; }))
        << text(QStringLiteral("backupWarning")).toStdString();
    // Deleting the folder plays the part of a stick pulled out: the saved path stays but leads
    // nowhere.
    QDir(stick.path()).removeRecursively();
    EXPECT_EQ(backUpNow(), QStringLiteral("Backed up on this computer, but Varnoke can't find your backup folder."));
    EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("backupWarning")) == QStringLiteral("Varnoke can't find your backup folder. Is the USB stick plugged in?"); }));

    // The run itself fails: the words do not follow the last good run.
    QDir(QDir(data()).filePath(QStringLiteral("Backups"))).removeRecursively();
    // A plain file now has the name of the backup folder, so the folder cannot be made again and
    // the run fails at home. The stick is still missing as well, yet the words must be about the
    // failed run.
    QFile blocker(QDir(data()).filePath(QStringLiteral("Backups")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(backUpNow(), QStringLiteral("Could not back up just now."));
    // A failed run must give the button back. The lookup is tested for null first, because the
    // section may be rebuilding.
    EXPECT_TRUE(waitUntil([&] { return shown<QPushButton>(QStringLiteral("backUpNow")) && shown<QPushButton>(QStringLiteral("backUpNow"))->isEnabled(); }));
    app.shoot(shown(QStringLiteral("backupSection")), QStringLiteral("backup-section-en"));
}

TEST_F(BackupScreens, CashiersAreToldToAskAndAdminsSeeNoOwnerBlocks) {
    // With the flow in place, a missing block at the end of the test can only come from the role,
    // not from an absent flow.
    BackupSection::setLeavingFlow(BackupSection::Flow::changeDevice, [](QWidget*) {});
    const qint64 cashier = test::await(UserRepo(app.db()).addUser(QStringLiteral("Kamal"), QStringLiteral("5555"), UserRole::cashier));
    test::logIn(app.scope(), cashier);
    const bool told = waitUntil([&] { return text(QStringLiteral("backupBannerText")) == kNoFolder + QStringLiteral(" Ask the owner to fix this."); }, kStartUpRunMs);
    ASSERT_TRUE(told) << text(QStringLiteral("backupBannerText")).toStdString() << " banners " << app.root->findChildren<BackupBanner*>().size()
                      << " manage " << app.scope().read(canManageProvider);
    EXPECT_EQ(shown(QStringLiteral("backupBannerChevron")), nullptr);
    QTest::mouseClick(shown(QStringLiteral("backupBanner")), Qt::LeftButton);
    // Time for a PIN box to open, if the strip wrongly answered the cashier's press.
    pump(200);
    EXPECT_EQ(shown(QStringLiteral("pinBox")), nullptr);

    // The admin's row is inserted directly, and changePin then gives it a PIN.
    const qint64 admin = test::await(app.db().run([](Executor& ex) {
        const qint64 id = ex.insert(UsersCompanion::insert(QStringLiteral("Admin"), UserRole::admin, QString()));
        return id;
    }));
    test::await(UserRepo(app.db()).changePin(admin, QStringLiteral("1234")));
    test::logIn(app.scope(), admin);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("backupBannerChevron")) != nullptr; }));
    openSettings();
    EXPECT_NE(shown(QStringLiteral("backUpNow")), nullptr);
    // An admin may run a backup, as the line above shows, but moving the shop is left to the
    // owner.
    EXPECT_EQ(shown(QStringLiteral("changeDevice")), nullptr);
}

// The folder is already chosen here, so the strip's remaining complaint is the missing key. One
// PIN typed from the strip has to store the key, clear needsOwner and copy to the stick; the strip
// going away marks the end of that, and only then is the disk read.
TEST_F(BackupScreens, FixingTheOwnerWarningStoresTheKeyAndBacksUp) {
    BackupSettings s;
    s.folderPath = stick.path();
    s.needsOwner = true;
    s.save(data());
    app.scope().invalidate(backupSettingsProvider);
    ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("backupBannerText")) == kNeedsOwner; }, kStartUpRunMs));
    QTest::mouseClick(shown(QStringLiteral("backupBanner")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown<QLineEdit>(QStringLiteral("pinBox")) != nullptr; }));
    QTest::keyClicks(shown<QLineEdit>(QStringLiteral("pinBox")), QStringLiteral("1234"));
    QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("pinOk")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("backupBanner")) == nullptr; }, 10000));
    EXPECT_TRUE(BackupLock::hasOwner(data(), owner));
    EXPECT_FALSE(BackupSettings::load(data()).needsOwner);
    EXPECT_TRUE(BackupSettings::load(data()).lastExternalAt);
}

TEST_F(BackupScreens, TheExportButtonAsksThePinOnceAndSaysWhereItWent) {
    openSettings();
    // Opening settings stores the owner's key, so the test waits for it and then removes it;
    // otherwise the button would ask for no PIN.
    ASSERT_TRUE(waitUntil([&] { return BackupLock::hasOwner(data(), owner); }));
    pump(200);
    ASSERT_TRUE(BackupLock::forget(data()));
    // No key: a wrong PIN stops with the message and writes no key.
    press(QStringLiteral("saveFullCopy"));
    ASSERT_TRUE(waitUntil([&] { return shown<QLineEdit>(QStringLiteral("pinBox")) != nullptr; }));
    EXPECT_EQ(text(QStringLiteral("pinMessage")), QStringLiteral("To lock the backup file, type your owner PIN."));
    QTest::keyClicks(shown<QLineEdit>(QStringLiteral("pinBox")), QStringLiteral("9999"));
    QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("pinOk")), Qt::LeftButton);
    auto* button = shown<FullDataExportButton>(QStringLiteral("fullDataExportButton"));
    ASSERT_TRUE(waitUntil([&] { return snackBarText(button) == QStringLiteral("Wrong PIN. Try again."); }));
    EXPECT_FALSE(QFile::exists(BackupLock::keyFilePath(data())));
    // The PIN comes before the picker: a refused PIN must not get as far as asking for a folder.
    EXPECT_TRUE(pickers->asked.empty());
    // The button has to be free again before the second press.
    EXPECT_TRUE(waitUntil([&] { return !button->busy(); }));

    // The right PIN stores the key, then the picker opens; cancelling ends quietly.
    press(QStringLiteral("saveFullCopy"));
    ASSERT_TRUE(waitUntil([&] { return shown<QLineEdit>(QStringLiteral("pinBox")) != nullptr; }));
    QTest::keyClicks(shown<QLineEdit>(QStringLiteral("pinBox")), QStringLiteral("1234"));
    QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("pinOk")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pickers->asked.size() == 1; }));
    EXPECT_EQ(pickers->asked[0].confirmText, QStringLiteral("Export here"));
    EXPECT_TRUE(BackupLock::hasOwner(data(), owner));
    ASSERT_TRUE(waitUntil([&] { return !button->busy(); }));

    // Holding a key, no PIN is asked.
    pickers->answers.push_back(stick.path());
    // Clears the earlier words, so the wait sees only this export's message.
    showSnackBar(button, QString());
    press(QStringLiteral("saveFullCopy"));
    ASSERT_TRUE(waitUntil([&] { return snackBarText(button).startsWith(QStringLiteral("Saved to ")); }, 15000));
    const QStringList made = QDir(stick.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].startsWith(QStringLiteral("Varnoke Export ")));
    EXPECT_EQ(snackBarText(button),
              QStringLiteral("Saved to ") + QDir::toNativeSeparators(QDir(stick.path()).filePath(made[0])) +
                  QStringLiteral(". The backup is locked with the owner PIN, but the spreadsheets aren't, so keep this folder private."));
    // No key was removed since the last PIN, so the export must have gone through without a box.
    EXPECT_EQ(shown(QStringLiteral("pinBox")), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !button->busy(); }));
}

TEST_F(BackupScreens, SinhalaScreens) {
    test::await(SettingsRepo(app.db()).setBothLanguages(QStringLiteral("si")));
    // Flows that do nothing are enough to make the owner's blocks appear, so the picture of the
    // section shows their Sinhala words too.
    BackupSection::setLeavingFlow(BackupSection::Flow::changeDevice, [](QWidget*) {});
    BackupSection::setLeavingFlow(BackupSection::Flow::startNewShop, [](QWidget*) {});
    BackupSection::setLeavingFlow(BackupSection::Flow::removeFromThisComputer, [](QWidget*) {});
    // This one wait covers both the change of language and the start-up backup run.
    ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("backupBannerText")) == S::sinhala().warnNoFolder(); }, kStartUpRunMs));
    app.shoot(shown(QStringLiteral("backupBanner")), QStringLiteral("backup-banner-si"));
    openSettings();
    EXPECT_EQ(text(QStringLiteral("backupFolder")), S::sinhala().backupFolderNotChosen());
    app.shoot(shown(QStringLiteral("backupSection")), QStringLiteral("backup-section-si"));
    // Called directly, so no older version has to be written into the settings to bring the
    // message up.
    showUpdatedMessage(shown(QStringLiteral("backupSection")));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("updatedMessage")) != nullptr; }));
    app.shoot(app.root.get(), QStringLiteral("updated-message-si"));
}

// The owner backs up: no backup goes, and the section and the strip say that the later-dated
// backups are kept, and after how many more days of backups they go.
TEST_P(ClockBehindScreens, BackingUpKeepsEveryBackupAndSaysToSetTheDate) {
    const QDir local(QDir(data()).filePath(QStringLiteral("Backups")));
    QDir().mkpath(local.path());
    // Makes 31 backups dated 2026-11-16 to 2026-12-16, all later than the clock's 2025-12-17. They
    // are written before openShell, so the start-up run already finds them. Each file closes at
    // the end of its turn, which puts its bytes on disk in time.
    for (int i = 0; i < 31; ++i) {
        QFile f(local.filePath(QStringLiteral("Varnoke-backup-%1.varnoke").arg(QDate(2026, 11, 16).addDays(i).toString(Qt::ISODate))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a real backup");
    }
    openShell();
    const bool sinhala = QLatin1String(GetParam()) == QLatin1String("si");
    if (sinhala) {
        test::await(SettingsRepo(app.db()).setBothLanguages(QStringLiteral("si")));
        // The expected words below are Sinhala, so the shell must have switched before settings
        // opens.
        ASSERT_TRUE(waitUntil([&] { return S::of(app.root.get()).isSinhala(); }));
    }
    const S& s = sinhala ? S::sinhala() : S::english();
    openSettings();
    EXPECT_EQ(backUpNow(), s.backedUp());
    // One backup dated by the slow clock exists by now, and the sentence must then say 29 more
    // days.
    const QString kept = fillText(s.warnClockBehindTemplate(), "n", QStringLiteral("29"));
    EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("backupWarning")) == kept; }))
        << text(QStringLiteral("backupWarning")).toStdString();
    app.shoot(shown(QStringLiteral("backupSection")), QStringLiteral("backup-section-clock-behind-") + QLatin1String(GetParam()));
    // Back in the shell, the strip says the same.
    press(QStringLiteral("settingsBack"));
    EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("backupBannerText")) == kept; }))
        << text(QStringLiteral("backupBannerText")).toStdString();
    app.shoot(app.root.get(), QStringLiteral("backup-banner-clock-behind-") + QLatin1String(GetParam()));
    const QStringList files = local.entryList({QStringLiteral("*.varnoke")}, QDir::Files);
    // The 31 later-dated files plus the one for 2025-12-17. The start-up run and the button share
    // that day's name, so together they add one file, not two.
    EXPECT_EQ(files.size(), 32);
    EXPECT_TRUE(files.contains(QStringLiteral("Varnoke-backup-2025-12-17.varnoke")));
}

// The value picks the language and also ends the picture names, so the two runs do not overwrite
// each other's pictures.
INSTANTIATE_TEST_SUITE_P(Languages, ClockBehindScreens, ::testing::Values("en", "si"));
