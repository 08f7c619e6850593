#include "data/backup/backup_lock.h"
#include "data/backup/backup_settings.h"
#include "data/backup/move_file.h"
#include "data/backup/restore_steps.h"
#include "data/atomic_file.h"
#include "data/db/errors.h"
#include "data/db_errors.h"
#include "data/repos/settings_repo.h"
#include "features/app_fixture.h"
#include "features/backup/bring_your_data.h"
#include "features/backup/flow_run.h"
#include "features/backup/leaving_flows.h"
#include "kolv_ui/kolv_dialog.h"
#include "l10n/strings.h"
#include "support/fake_pickers.h"
#include "support/keys_at_pace.h"
#include "support/old_schema.h"
#include "widgets/exit_hook.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <QScrollBar>

#include <gtest/gtest.h>
#include <sqlite3.h>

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
    // Set when the flow's future ends. Shared with its continuation, which can run after the
    // fixture is gone: a flow that waits on the application's own queue may end only when the
    // application does.
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);

    void SetUp() override {
        owner = app->setUp();
        test::logIn(app->scope(), owner);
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
        // A flow whose screen went ends cancelled.
        whenDone(flow, QCoreApplication::instance(), [ended = ended] { *ended = true; },
                 [ended = ended](std::exception_ptr) { *ended = true; });
    }
    void grab(const QString& name) { app->root->grab().save(test::picturePath(name + ".png")); }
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
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
    QStringList made = QDir(usb.path()).entryList({"*.varnoke"});
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(QFile::exists(data() + "/Moved-away/" + made.front()));
    EXPECT_EQ(app->scope().read(currentUserIdProvider), owner);

    // Again, and clear: the app comes back at setup with nobody logged in.
    *ended = false;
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
    bringShopIn(fresh.root->findChild<VarnokeApp*>(), fresh.scope(), false);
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
        *ended = false;
        pickers->answers = {std::nullopt};
        run(changeDevice(context(), app->scope()));
        if (at == 0) {
            press("explainDialog-cancel");
        } else {
            press("explainDialog-go");
            if (at == 1) press("pinCancel");
            else typePin("1234");
        }
        ASSERT_TRUE(waitUntil([&] { return *ended; }));
        EXPECT_FALSE(app->find<KolvDialog>());
    }
    // A wrong PIN is told and changes nothing.
    *ended = false;
    pickers->answers = {usb.path()};
    run(startNewShop(context(), app->scope()));
    press("explainDialog-go");
    typePin("9999");
    EXPECT_EQ(tellText(), "That PIN is not right.");
    press("tellOk");
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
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
    // Setup shows once the records are gone; the backups are moved after that.
    ASSERT_TRUE(waitUntil([&] { return *ended; }, 30000));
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
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
    EXPECT_TRUE(QFile::exists(data() + "/varnoke.sqlite"));
    EXPECT_EQ(app->scope().read(currentUserIdProvider), owner);
    EXPECT_FALSE(exitCode);
}

// Each flow's steps in their order, and the settings page gone while one of those before the
// clearing is under way: the flow ends there and nothing is cleared.
TEST_F(FlowTest, ThePageGoneDuringAStepEndsTheFlowAndClearsNothing) {
    const std::vector<std::string> moving = {"explain",        "readTheUserId",   "readTheUser",     "askThePin",
                                             "pickTheFolder",  "prepareTheMove",  "saveTheMoveFile", "askToClear"};
    struct Flow {
        const char* name;
        QFuture<void> (*start)(QWidget*, ProviderScope&);
        std::vector<std::string> steps;
    };
    const std::vector<Flow> flows = {
        {"changeDevice", changeDevice, moving},
        {"startNewShop", startNewShop, moving},
        {"removeFromThisComputer", removeFromThisComputer,
         {"confirmLeaving", "readTheUserId", "askThePin", "keepTheOwnersKey", "backUpToTheFolder", "pickTheFolder",
          "exportEverything", "askToClear"}},
    };
    QTemporaryDir backupFolder;
    BackupSettings::Changes c;
    c.folderPath = std::optional<QString>(backupFolder.path());
    BackupSettings::load(data()).copyWith(c).save(data());
    // Answers whatever the flow asks as the owner would, up to clearing.
    auto answer = [&] {
        if (auto* word = app->find<QLineEdit>("removeWordBox"); word && word->text().isEmpty()) QTest::keyClicks(word, "Ostrivane");
        if (auto* box = app->find<QLineEdit>("pinBox"); box && box->text().isEmpty()) {
            QTest::keyClicks(box, "1234");
            if (auto* ok = app->find<QPushButton>("pinOk")) QTest::mouseClick(ok, Qt::LeftButton);
        }
        for (const char* name : {"explainDialog-go", "leavingDialog-go", "savedDialog-go", "tellOk"})
            if (auto* b = app->find<QPushButton>(name); b && b->isEnabled()) QTest::mouseClick(b, Qt::LeftButton);
    };
    for (const Flow& flow : flows) {
        for (const std::string& gone : flow.steps) {
            SCOPED_TRACE(std::string(flow.name) + " " + gone);
            QPointer<QWidget> page = new QWidget(context());
            page->resize(context()->size());
            page->show();
            std::vector<std::string> started;
            setFlowStepHook([&](const char* step) {
                started.push_back(step);
                if (step == gone) delete page.data();
            });
            *ended = false;
            pickers->answers = {usb.path()};
            run(flow.start(page, app->scope()));
            EXPECT_TRUE(waitUntil([&] {
                answer();
                return *ended;
            }, 60000));
            setFlowStepHook({});
            EXPECT_FALSE(page);
            const auto upTo = std::find(flow.steps.begin(), flow.steps.end(), gone) + 1;
            EXPECT_EQ(started, std::vector<std::string>(flow.steps.begin(), upTo));
            // A dialog belongs to the window, not to the page: one still open is closed, and a
            // task still under way ends with its progress dialog.
            EXPECT_TRUE(waitUntil([&] {
                for (const char* name : {"explainDialog-cancel", "leavingDialog-cancel", "pinCancel", "savedDialog-cancel", "tellOk"})
                    if (auto* b = app->find<QPushButton>(name)) QTest::mouseClick(b, Qt::LeftButton);
                return !app->find<KolvDialog>();
            }, 60000));
            EXPECT_TRUE(QFile::exists(data() + "/varnoke.sqlite"));
            EXPECT_EQ(app->scope().read(currentUserIdProvider), owner);
            EXPECT_TRUE(app->shows(StartupGate::Shows::shell, 0));
            EXPECT_FALSE(exitCode);
        }
    }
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
    // The flow ends once the app has started again.
    EXPECT_TRUE(waitUntil([&] { return *ended; }));
}

// The shop's screens in `language` ("en" or "si").
void inLanguage(FlowTest& t, const QString& language) {
    test::await(SettingsRepo(*t.app->scope().read(appDatabaseProvider)).setAppLanguage(language));
    ASSERT_TRUE(waitUntil([&] { return S::of(t.context()).isSinhala() == (language == "si"); }));
}

// The flow tells that the shop cannot be read in the shop's language, never in SQLite's words, and
// ends once told.
void toldInPlainWords(FlowTest& t) {
    const QString text = t.tellText();
    EXPECT_TRUE(text.contains(S::of(t.context()).known(QString::fromUtf8(kDbUnreadableMessage)))) << text.toStdString();
    EXPECT_FALSE(text.contains("Sqlite", Qt::CaseInsensitive)) << text.toStdString();
    t.press("tellOk");
    ASSERT_TRUE(waitUntil([&] { return *t.ended; }));
}

// A clearing the database stops is told in plain words in the shop's language, never in SQLite's.
void clearingTheDatabaseStops(FlowTest& t, const QString& language) {
    ASSERT_NO_FATAL_FAILURE(inLanguage(t, language));
    t.pickers->answers = {t.usb.path()};
    t.run(changeDevice(t.context(), t.app->scope()));
    t.press("explainDialog-go");
    t.typePin("1234");
    // The move file is made; the records then refuse to go.
    ASSERT_TRUE(t.dialog("savedDialog", 30000));
    test::execOn(t.data() + "/varnoke.sqlite",
                 "CREATE TRIGGER stop BEFORE DELETE ON users BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
    t.press("savedDialog-go");
    ASSERT_NO_FATAL_FAILURE(toldInPlainWords(t));
    EXPECT_EQ(test::queryText(t.data() + "/varnoke.sqlite", "SELECT count(*) > 0 FROM users"), "1");
}

TEST_F(FlowTest, AClearingTheDatabaseStopsSaysSoInPlainWords) { clearingTheDatabaseStops(*this, "en"); }
TEST_F(FlowTest, AClearingTheDatabaseStopsSaysSoInPlainWordsInSinhala) { clearingTheDatabaseStops(*this, "si"); }

// The same when the database stops the copy for the move file: the flow says so and nothing is
// left behind, rather than ending without a word.
void copyTheDatabaseStops(FlowTest& t, const QString& language) {
    ASSERT_NO_FATAL_FAILURE(inLanguage(t, language));
    RestoreSteps::setHook([](const QString& kind, const QString&) {
        if (kind == "snapshot") throw SqliteException(SQLITE_IOERR, SQLITE_IOERR, QStringLiteral("disk I/O error"));
    });
    t.pickers->answers = {t.usb.path()};
    t.run(changeDevice(t.context(), t.app->scope()));
    t.press("explainDialog-go");
    t.typePin("1234");
    ASSERT_NO_FATAL_FAILURE(toldInPlainWords(t));
    EXPECT_TRUE(QDir(t.usb.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(t.app->scope().read(currentUserIdProvider), t.owner);
}

TEST_F(FlowTest, ACopyTheDatabaseStopsSaysSoInPlainWords) { copyTheDatabaseStops(*this, "en"); }
TEST_F(FlowTest, ACopyTheDatabaseStopsSaysSoInPlainWordsInSinhala) { copyTheDatabaseStops(*this, "si"); }

// A backup holding a value the program cannot read (a picture's bytes for a product's name) is
// refused once its PIN is given, in the shop's language, and nothing here changes.
void aValueItCannotReadRefusesTheFile(FlowTest& t, const QString& language) {
    ASSERT_NO_FATAL_FAILURE(inLanguage(t, language));
    QTemporaryDir other;
    {
        AppDatabase shop(other.path());
        test::await(shop.run([](Executor& ex) { ex.execute(QStringLiteral("INSERT INTO products (name) VALUES (x'c0ffee')")); }));
        test::await(shop.close());
    }
    const auto before = folderBytes(t.data());
    t.pickers->answers = {other.path() + "/varnoke.sqlite"};
    t.run(bringShopIn(t.context(), t.app->scope(), true));
    t.press("replaceDialog-go");
    t.typePin("4321");
    EXPECT_EQ(t.tellText(), S::of(t.context()).known("That backup file is damaged, so Varnoke cannot use it."));
    t.press("tellOk");
    ASSERT_TRUE(waitUntil([&] { return *t.ended; }));
    EXPECT_EQ(folderBytes(t.data()), before);
    EXPECT_EQ(t.app->scope().read(currentUserIdProvider), t.owner);
}

TEST_F(FlowTest, AValueItCannotReadRefusesTheFile) { aValueItCannotReadRefusesTheFile(*this, "en"); }
TEST_F(FlowTest, AValueItCannotReadRefusesTheFileInSinhala) { aValueItCannotReadRefusesTheFile(*this, "si"); }

TEST_F(FlowTest, BringingInFromSettingsAsksFirstAndRefusesWhatItCannotUse) {
    QTemporaryDir other;
    test::createOldDatabase(other.path(), 12);
    test::execOn(other.path() + "/varnoke.sqlite", "PRAGMA user_version = 14;");
    const auto before = folderBytes(data());
    // A newer shop is refused before any PIN is asked.
    pickers->answers = {other.path() + "/varnoke.sqlite"};
    run(bringShopIn(context(), app->scope(), true));
    EXPECT_EQ(tellText(), "That backup was made by a newer Varnoke. Update Varnoke first, then try again.");
    grab("cannot-use-en");
    press("tellOk");
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
    // Cancel at the question.
    test::execOn(other.path() + "/varnoke.sqlite", "PRAGMA user_version = 12;");
    *ended = false;
    pickers->answers = {other.path() + "/varnoke.sqlite"};
    run(bringShopIn(context(), app->scope(), true));
    ASSERT_TRUE(dialog("replaceDialog"));
    press("replaceDialog-cancel");
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
    EXPECT_EQ(folderBytes(data()), before);
    // The same file, confirmed: an old shop without owner PINs opens with any four digits.
    pickers->answers = {other.path() + "/varnoke.sqlite"};
    run(bringShopIn(context(), app->scope(), true));
    press("replaceDialog-go");
    typePin("4321");
    ASSERT_TRUE(app->shows(StartupGate::Shows::setup, 30000));
    EXPECT_TRUE(waitUntil([&] { return test::queryText(data() + "/varnoke.sqlite", "PRAGMA user_version") == "13"; }, 10000));
}

// A move file of "Far Stores" on a stick that answers slowly: a pipe that gives its bytes only
// once told (or after three seconds, whatever waits for it: a screen frozen on it).
struct SlowStick {
    QTemporaryDir folder;
    QString file;
    std::atomic<bool> give = false;
    std::thread serving;

    void start() {
        // The file is small, so each opening gets it whole in one write.
        {
            QFile snapshot(folder.filePath("snapshot"));
            ASSERT_TRUE(snapshot.open(QIODevice::WriteOnly));
            snapshot.write(QByteArray(100, 'x'));
        }
        const QString move = folder.filePath("Varnoke-Move-Far.varnoke");
        MoveFile::write(move, {"Far Stores", QDateTime::currentDateTime()}, "9999", folder.filePath("snapshot"), 10000);
        const QByteArray bytes = test::fileBytes(move);
        ASSERT_LT(bytes.size(), 4096);
        file = folder.filePath("slow.varnoke");
        const QByteArray slow = QFile::encodeName(file);
        ASSERT_EQ(mkfifo(slow.constData(), 0600), 0);
        serving = std::thread([this, bytes, slow] {
            for (int waited = 0; !give && waited < 3000; waited += 20) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The sniff and the header read each open the file once; never waits past 20 seconds. A
            // pause between them, so the second writing does not go to the sniff still closing.
            for (int i = 0; i < 2; ++i) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
                int fd = -1;
                for (int waited = 0; fd < 0 && waited < 20000; waited += 10) {
                    fd = ::open(slow.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (fd < 0) return;
                [[maybe_unused]] const auto n = ::write(fd, bytes.constData(), size_t(bytes.size()));
                ::close(fd);
            }
        });
    }
    ~SlowStick() {
        give = true;
        if (serving.joinable()) serving.join();
        // A reader still waiting on the pipe (only when something went wrong) hears its end.
        if (const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
    }
};

TEST_F(FlowTest, APickedFileIsReadBehindTheBusyDialogWhileTheScreenStaysLive) {
    SlowStick stick;
    stick.start();
    if (HasFatalFailure()) return;
    pickers->answers = {stick.file};
    run(bringShopIn(context(), app->scope(), true));
    const bool busyShown = bool(dialog("busyDialog", 5000));
    stick.give = true;
    EXPECT_TRUE(busyShown);
    KolvDialog* replace = dialog("replaceDialog", 30000);
    ASSERT_TRUE(replace);
    QStringList texts;
    for (QLabel* l : replace->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.join('\n').contains("\"Far Stores\"")) << texts.join('\n').toStdString();
    press("replaceDialog-cancel");
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
}

// The PIN typed while a slow file is looked at is in the PIN box that comes next; a scanner's
// code typed meanwhile is not.
TEST_F(FlowTest, APinTypedWhileTheFileIsLookedAtIsKeptForThePinBox) {
    SlowStick stick;
    stick.start();
    if (HasFatalFailure()) return;
    app->root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->root.get()));
    pickers->answers = {stick.file};
    run(bringShopIn(context(), app->scope(), false));
    ASSERT_TRUE(dialog("busyDialog", 5000));
    test::typeAtPace(app->root->windowHandle(), QStringLiteral("4790000000028"), 5);
    test::typeAtPace(app->root->windowHandle(), QStringLiteral("99"), 120, false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    test::typeAtPace(app->root->windowHandle(), QStringLiteral("876"), 120, false);
    stick.give = true;
    ASSERT_TRUE(dialog("pinDialog", 30000));
    QLineEdit* box = app->find<QLineEdit>("pinBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "9876");
    EXPECT_EQ(QApplication::focusWidget(), box);
    press("pinCancel");
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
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
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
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

    // The button of the backup section and the dialog it opens use one term.
    const std::pair<std::function<QFuture<void>()>, QString> doors[] = {
        {[&] { return changeDevice(context(), app->scope()); }, s.changeDevice()},
        {[&] { return startNewShop(context(), app->scope()); }, s.resetShop()},
    };
    for (const auto& [open, buttonText] : doors) {
        *ended = false;
        run(open());
        KolvDialog* d = dialog("explainDialog");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->findChild<QLabel*>("dialogTitle")->text(), buttonText);
        press("explainDialog-cancel");
        ASSERT_TRUE(waitUntil([&] { return *ended; }));
    }
}

// What a person would see cut off in a dialog: a text taller or wider than its room, a button
// narrower than its words, anything outside the panel or the window, buttons over each other.
// Text inside a scrolling column may run past the panel; the column must not scroll sideways.
QStringList clippedIn(KolvDialog* d) {
    QStringList faults;
    QWidget* panel = d->findChild<QWidget*>("dialogPanel");
    if (!panel) return {"no panel"};
    const QRect window = d->parentWidget()->rect();
    if (!window.contains(QRect(panel->mapTo(d->parentWidget(), QPoint()), panel->size())))
        faults << "the panel leaves the window";
    auto name = [](QWidget* w) {
        const auto* l = qobject_cast<QLabel*>(w);
        const auto* b = qobject_cast<QPushButton*>(w);
        return w->objectName() + " '" + (l ? l->text() : b ? b->text() : QString()).left(30) + "'";
    };
    auto inScroller = [panel](QWidget* w) {
        for (QWidget* p = w->parentWidget(); p && p != panel; p = p->parentWidget())
            if (qobject_cast<QScrollArea*>(p)) return true;
        return false;
    };
    for (QScrollArea* area : panel->findChildren<QScrollArea*>())
        if (area->horizontalScrollBar()->isVisible() || area->widget()->width() > area->viewport()->width())
            faults << "a column is wider than its room";
    QList<QRect> buttons;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(panel) || w->width() == 0) continue;
        const QRect r(w->mapTo(panel, QPoint()), w->size());
        if (!inScroller(w) && !panel->rect().contains(r)) faults << name(w) + " leaves the panel";
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const bool tooShort = l->wordWrap() && l->height() < l->heightForWidth(l->width());
            const bool tooNarrow = !l->wordWrap() && l->width() < l->sizeHint().width();
            if (tooShort || tooNarrow) faults << name(w) + " is cut off";
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (b->width() < b->sizeHint().width()) faults << name(w) + " is narrower than its text";
            for (const QRect& other : buttons)
                if (other.intersects(r)) faults << name(w) + " overlaps a button";
            buttons << r;
        }
    }
    return faults;
}

// Every dialog of these flows in both languages at a wide and a narrow window: grabbed for a
// look, and checked for anything cut off.
TEST_F(FlowTest, DialogsFitWideAndNarrowWindowsInBothLanguages) {
    QTemporaryDir other;
    const QString notABackup = other.filePath("varnoke.sqlite");
    {
        QFile f(notABackup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a note, not a shop");
    }
    for (const char* language : {"en", "si"}) {
        test::await(SettingsRepo(*app->scope().read(appDatabaseProvider)).setAppLanguage(language));
        ASSERT_TRUE(waitUntil([&] { return S::of(context()).isSinhala() == (QString(language) == "si"); }));
        // The narrowest is the smallest window the program allows.
        for (int width : {1280, 700, 360}) {
            const QString tag = QString("%1-%2").arg(language).arg(width);
            SCOPED_TRACE(tag.toStdString());
            app->root->resize(width, width > 1000 ? 800 : width > 500 ? 600 : 560);
            test::pump(100);
            auto look = [&](const QString& dialogName, const QString& shot) {
                KolvDialog* d = dialog(dialogName, 30000);
                ASSERT_TRUE(d) << dialogName.toStdString();
                test::pump(100);
                app->root->grab().save(test::picturePath("p16-" + shot + "-" + tag + ".png"));
                const QStringList faults = clippedIn(d);
                EXPECT_TRUE(faults.isEmpty()) << shot.toStdString() << ": " << faults.join("; ").toStdString();
            };

            // Starting again keeping the old shop: the longest explanation and saved texts.
            *ended = false;
            pickers->answers = {usb.path()};
            run(startNewShop(context(), app->scope()));
            look("explainDialog", "explain");
            press("explainDialog-go");
            typePin("1234");
            look("savedDialog", "saved");
            press("savedDialog-cancel");
            ASSERT_TRUE(waitUntil([&] { return *ended; }));

            // Removal, up to its saved dialog, which says where the export went; Not yet keeps all.
            *ended = false;
            pickers->answers = {usb.path()};
            run(removeFromThisComputer(context(), app->scope()));
            ASSERT_TRUE(dialog("leavingDialog"));
            QTest::keyClicks(app->find<QLineEdit>("removeWordBox"), "Ostrivane");
            look("leavingDialog", "leaving");
            press("leavingDialog-go");
            typePin("1234");
            look("savedDialog", "saved-removal");
            press("savedDialog-cancel");
            ASSERT_TRUE(waitUntil([&] { return *ended; }));

            const S& s = S::of(context());
            QWidget* busyDialog = showBusy(context(), s.clearingThisComputer());
            look("busyDialog", "busy");
            closeBusy(busyDialog);
            test::pump(50);

            *ended = false;
            pickers->answers = {notABackup};
            run(bringShopIn(context(), app->scope(), true));
            look("tellDialog", "cannot-use");
            EXPECT_EQ(app->find<KolvDialog>("tellDialog")->findChild<QLabel*>("dialogTitle")->text(), s.cannotUseFile());
            press("tellOk");
            ASSERT_TRUE(waitUntil([&] { return *ended; }));
        }
    }
}

} // namespace
} // namespace varnoke
