#include "data/backup/backup_lock.h"
#include "data/backup/backup_settings.h"
#include "data/backup/move_file.h"
#include "data/backup/restore_steps.h"
#include "data/atomic_file.h"
#include "features/app_fixture.h"
#include "features/backup/bring_your_data.h"
#include "features/backup/leaving_flows.h"
#include "kolv_ui/kolv_dialog.h"
#include "l10n/strings.h"
#include "support/fake_pickers.h"
#include "support/old_schema.h"
#include "widgets/exit_hook.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

using test::AppFixture;
using test::PickersGuard;
using test::waitUntil;

QMap<QString, QByteArray> folderBytes(const QString& folder) {
    QMap<QString, QByteArray> m;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.endsWith("-journal")) continue;
        m.insert(QDir(folder).relativeFilePath(f), test::fileBytes(f));
    }
    return m;
}

// The app set up with a logged-in owner, and the flows driven as a person would.
struct FlowTest : ::testing::Test {
    std::unique_ptr<AppFixture> app = std::make_unique<AppFixture>();
    PickersGuard pickers;
    QTemporaryDir usb;
    qint64 owner = 0;
    std::optional<int> exitCode;
    bool ended = false;

    void SetUp() override {
        owner = app->setUp();
        app->scope().set(currentUserIdProvider, std::optional<qint64>(owner));
        ASSERT_TRUE(app->shows(StartupGate::Shows::shell));
        setExitHook([this](int code) { exitCode = code; });
    }
    void TearDown() override {
        setExitHook({});
        RestoreSteps::setHook({});
    }
    QString data() const { return app->dir.path(); }
    QWidget* context() { return app->root->findChild<VarnokeApp*>(); }

    KolvDialog* dialog(const QString& name, int ms = 10000) {
        KolvDialog* d = nullptr;
        waitUntil([&] { return (d = app->find<KolvDialog>(name)) != nullptr; }, ms);
        return d;
    }
    void press(const QString& name) {
        QPushButton* b = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (b = app->find<QPushButton>(name)) && b->isEnabled(); }, 10000)) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void typePin(const QString& pin) {
        QLineEdit* box = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (box = app->find<QLineEdit>("pinBox")) != nullptr; }));
        QTest::keyClicks(box, pin);
        press("pinOk");
    }
    QString tellText() {
        QLabel* l = nullptr;
        waitUntil([&] { return (l = app->find<QLabel>("tellBody")) != nullptr; }, 30000);
        return l ? l->text() : QString();
    }
    void run(QFuture<void> flow) {
        flow.then([this] { ended = true; }).onCanceled([this] { ended = true; });
    }
    void grab(const QString& name) { app->root->grab().save("/tmp/" + name + ".png"); }
};

TEST(RemoveWord, TheWordInAnyCaseAndBlanksAroundIt) {
    const std::pair<const char*, bool> cases[] = {{"Ostrivane", true}, {"  OSTRIVANE \t", true}, {"ostrivane", true},
                                                  {"Ostri vane", false}, {"Ostrivan", false}, {"", false}};
    for (const auto& [typed, ok] : cases) EXPECT_EQ(isRemoveWord(typed), ok) << typed;
}

TEST_F(FlowTest, ChangeDeviceNotYetKeepsEverythingThenClearingRestartsAtSetup) {
    pickers->answers = {usb.path(), usb.path()};
    run(changeDevice(context(), app->scope()));
    ASSERT_TRUE(dialog("explainDialog"));
    grab("explain-en");
    press("explainDialog-go");
    typePin("1234");
    ASSERT_TRUE(dialog("savedDialog", 30000));
    grab("saved-en");
    press("savedDialog-cancel");
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    QStringList made = QDir(usb.path()).entryList({"*.varnoke"});
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(QFile::exists(data() + "/Moved-away/" + made.front()));
    EXPECT_EQ(app->scope().read(currentUserIdProvider), owner);

    // Again, and clear: the app comes back at setup with nobody logged in.
    ended = false;
    run(changeDevice(context(), app->scope()));
    press("explainDialog-go");
    typePin("1234");
    press("savedDialog-go");
    ASSERT_TRUE(app->shows(StartupGate::Shows::setup, 30000));
    // Read beside the restarted app's own connection, which may hold the file for a moment.
    EXPECT_TRUE(waitUntil([&] {
        return test::queryText(data() + "/varnoke.sqlite", "SELECT shop_name || setup_done || (SELECT count(*) FROM sales) FROM settings") == "My Shop00";
    }, 10000));
    EXPECT_FALSE(QFile::exists(BackupLock::keyFilePath(data())));
    made = QDir(usb.path()).entryList({"*.varnoke"});
    ASSERT_EQ(made.size(), 2);

    // A fresh computer brings the file in from setup, without the replace question.
    AppFixture fresh;
    ASSERT_TRUE(fresh.shows(StartupGate::Shows::setup));
    pickers->answers = {usb.path() + "/" + made.front()};
    bringYourData(fresh.root->findChild<VarnokeApp*>(), fresh.scope(), false);
    QLineEdit* box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = fresh.find<QLineEdit>("pinBox")) != nullptr; }));
    QTest::keyClicks(box, "1234");
    QTest::mouseClick(fresh.find<QPushButton>("pinOk"), Qt::LeftButton);
    ASSERT_TRUE(fresh.shows(StartupGate::Shows::pin, 30000));
    EXPECT_TRUE(waitUntil([&] { return test::queryText(fresh.dir.path() + "/varnoke.sqlite", "SELECT shop_name FROM settings") == "Lanka Stores"; }, 10000));
    EXPECT_EQ(pickers->asked.back().confirmText, "Use this file");
    ASSERT_EQ(pickers->asked.back().groups.size(), 1u);
    EXPECT_EQ(pickers->asked.back().groups[0].extensions, (QStringList{"varnoke", "sqlite"}));
}

TEST_F(FlowTest, CancelAtEveryPromptChangesNothing) {
    const auto before = folderBytes(data());
    // Explain, PIN, folder.
    for (int at = 0; at < 3; ++at) {
        SCOPED_TRACE(at);
        ended = false;
        pickers->answers = {std::nullopt};
        run(changeDevice(context(), app->scope()));
        if (at == 0) {
            press("explainDialog-cancel");
        } else {
            press("explainDialog-go");
            if (at == 1) press("pinCancel");
            else typePin("1234");
        }
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        EXPECT_FALSE(app->find<KolvDialog>());
    }
    // A wrong PIN is told and changes nothing.
    ended = false;
    pickers->answers = {usb.path()};
    run(startNewShop(context(), app->scope()));
    press("explainDialog-go");
    typePin("9999");
    EXPECT_EQ(tellText(), "That PIN is not right.");
    press("tellOk");
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(folderBytes(data()), before);
    EXPECT_TRUE(QDir(usb.path()).isEmpty());
}

TEST_F(FlowTest, ResetThisShopKeepsTheOldOneInAFileAndItsBackupsAside) {
    QDir().mkpath(data() + "/Backups");
    QFile::copy(data() + "/varnoke.sqlite", data() + "/Backups/Varnoke-backup-2025-01-01.sqlite");
    pickers->answers = {usb.path()};
    run(startNewShop(context(), app->scope()));
    press("explainDialog-go");
    typePin("1234");
    ASSERT_TRUE(dialog("savedDialog", 30000));
    press("savedDialog-go");
    ASSERT_TRUE(app->shows(StartupGate::Shows::setup, 30000));
    const QStringList made = QDir(usb.path()).entryList({"Varnoke-Old-shop-Lanka-Stores-*.varnoke"});
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(QFile::exists(data() + "/Old shops/" + made.front()));
    QDirIterator kept(data() + "/Old shops", {"Varnoke-backup-2025-01-01.*"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_TRUE(kept.hasNext());
    EXPECT_FALSE(QFile::exists(data() + "/Backups"));
}

// Runs the removal with `backupFolder` chosen in settings up to the saved dialog; its text.
QString removeUpToSaved(FlowTest& t, const QString& backupFolder) {
    BackupSettings::Changes c;
    c.folderPath = std::optional<QString>(backupFolder);
    // An earlier run's copy is no proof that this one reached the folder.
    c.lastExternalAt = std::optional<QDateTime>(QDateTime::currentDateTime());
    BackupSettings::load(t.data()).copyWith(c).save(t.data());
    t.pickers->answers = {t.usb.path()};
    t.run(removeFromThisComputer(t.context(), t.app->scope()));
    if (!t.dialog("leavingDialog")) return "<no leaving dialog>";
    QLineEdit* word = t.app->find<QLineEdit>("removeWordBox");
    QPushButton* go = t.app->find<QPushButton>("leavingDialog-go");
    QTest::keyClicks(word, "Ostri vane");
    EXPECT_FALSE(go->isEnabled());
    word->clear();
    QTest::keyClicks(word, "  OSTRIVANE ");
    EXPECT_TRUE(go->isEnabled());
    t.grab("leaving-en");
    t.press("leavingDialog-go");
    t.typePin("1234");
    KolvDialog* saved = t.dialog("savedDialog", 60000);
    if (!saved) return "<no saved dialog>";
    t.grab("saved-removal-en");
    QString text;
    for (QLabel* l : saved->findChildren<QLabel*>("dialogBody")) text = l->text();
    return text;
}

TEST_F(FlowTest, RemovalSavesEverythingClearsAndEnds) {
    QTemporaryDir backupFolder;
    const QString text = removeUpToSaved(*this, backupFolder.path());
    EXPECT_TRUE(text.contains("Also backed up to your backup folder:\n" + QDir::toNativeSeparators(backupFolder.path())))
        << text.toStdString();
    EXPECT_FALSE(text.contains("couldn't be reached"));
    const auto backupBefore = folderBytes(backupFolder.path());
    EXPECT_FALSE(backupBefore.isEmpty());
    press("savedDialog-go");
    ASSERT_TRUE(dialog("tellDialog", 30000));
    grab("cleared-en");
    press("tellOk");
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
    EXPECT_EQ(folderBytes(backupFolder.path()), backupBefore);
    EXPECT_FALSE(QFile::exists(data() + "/Backups"));
    EXPECT_FALSE(QFile::exists(BackupLock::keyFilePath(data())));
    EXPECT_EQ(app->scope().read(currentUserIdProvider), std::nullopt);
    QDirIterator exported(usb.path(), {"*.varnoke"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_TRUE(exported.hasNext());
}

TEST_F(FlowTest, RemovalWithAnUnreachableBackupFolderSaysSoAndStillClears) {
    QTemporaryDir elsewhere;
    const QString notAFolder = elsewhere.filePath("plain-file");
    QFile f(notAFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString text = removeUpToSaved(*this, notAFolder);
    EXPECT_TRUE(text.contains("Your backup folder couldn't be reached, so keep the copy above.")) << text.toStdString();
    EXPECT_FALSE(text.contains("Also backed up"));
    // Not yet: the export stays and nothing is cleared.
    press("savedDialog-cancel");
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(QFile::exists(data() + "/varnoke.sqlite"));
    EXPECT_EQ(app->scope().read(currentUserIdProvider), owner);
    EXPECT_FALSE(exitCode);
}

TEST_F(FlowTest, AFailedClearingShowsWhatRemains) {
    QDir().mkpath(data() + "/Backups");
    QFile::copy(data() + "/varnoke.sqlite", data() + "/Backups/Varnoke-backup-2025-01-01.sqlite");
    RestoreSteps::setHook([](const QString& kind, const QString& p) {
        if (kind == "remove" && p.endsWith("Backups")) throw FileError("Could not delete Backups: permission denied");
    });
    pickers->answers = {usb.path()};
    run(changeDevice(context(), app->scope()));
    press("explainDialog-go");
    typePin("1234");
    press("savedDialog-go");
    const QString text = tellText();
    EXPECT_TRUE(text.contains("Could not delete Backups: permission denied")) << text.toStdString();
    EXPECT_TRUE(text.contains("Still on this computer:\nBackups")) << text.toStdString();
    grab("clearing-failed-en");
    press("tellOk");
    ASSERT_TRUE(app->shows(StartupGate::Shows::setup, 30000));
}

TEST_F(FlowTest, BringingInFromSettingsAsksFirstAndRefusesWhatItCannotUse) {
    QTemporaryDir other;
    test::createOldDatabase(other.path(), 12);
    test::execOn(other.path() + "/varnoke.sqlite", "PRAGMA user_version = 14;");
    const auto before = folderBytes(data());
    // A newer shop is refused before any PIN is asked.
    pickers->answers = {other.path() + "/varnoke.sqlite"};
    run(bringYourData(context(), app->scope(), true));
    EXPECT_EQ(tellText(), "That backup was made by a newer Varnoke. Update Varnoke first, then try again.");
    grab("cannot-use-en");
    press("tellOk");
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    // Cancel at the question.
    test::execOn(other.path() + "/varnoke.sqlite", "PRAGMA user_version = 12;");
    ended = false;
    pickers->answers = {other.path() + "/varnoke.sqlite"};
    run(bringYourData(context(), app->scope(), true));
    ASSERT_TRUE(dialog("replaceDialog"));
    press("replaceDialog-cancel");
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(folderBytes(data()), before);
    // The same file, confirmed: an old shop without owner PINs opens with any four digits.
    pickers->answers = {other.path() + "/varnoke.sqlite"};
    run(bringYourData(context(), app->scope(), true));
    press("replaceDialog-go");
    typePin("4321");
    ASSERT_TRUE(app->shows(StartupGate::Shows::setup, 30000));
    EXPECT_TRUE(waitUntil([&] { return test::queryText(data() + "/varnoke.sqlite", "PRAGMA user_version") == "13"; }, 10000));
}

TEST_F(FlowTest, DialogsInSinhala) {
    test::await(SettingsRepo(*app->scope().read(appDatabaseProvider)).setAppLanguage("si"));
    ASSERT_TRUE(waitUntil([&] { return S::of(context()).isSinhala(); }));
    const S& s = S::of(context());
    pickers->answers = {usb.path()};
    run(changeDevice(context(), app->scope()));
    ASSERT_TRUE(dialog("explainDialog"));
    grab("explain-si");
    press("explainDialog-go");
    typePin("1234");
    ASSERT_TRUE(dialog("savedDialog", 30000));
    grab("saved-si");
    press("savedDialog-cancel");
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    QWidget* b = showBusy(context(), s.openingYourData());
    test::pump(100);
    grab("busy-si");
    closeBusy(b);
    showBusy(context(), S::english().openingYourData());
    test::pump(100);
    grab("busy-en");
    KolvDialog::closeAll(context());
    tell(context(), s.cannotUseFile(), s.known("That move file is damaged."));
    test::pump(100);
    grab("cannot-use-si");
    EXPECT_EQ(tellText(), "ඒ මාරු කිරීමේ ෆයිල් එක කැඩිලා.");
    press("tellOk");
    run(removeFromThisComputer(context(), app->scope()));
    ASSERT_TRUE(dialog("leavingDialog"));
    grab("leaving-si");
    press("leavingDialog-cancel");
}

} // namespace
} // namespace varnoke
