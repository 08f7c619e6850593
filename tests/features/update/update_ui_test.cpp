/*
 * Drives the whole app from the outside, as a person would, to test how an update is found,
 * offered, downloaded and installed. The fixture runs a loopback server with a signed manifest,
 * and the tests click through the widgets and then look at the labels, the server's hit counts,
 * the files on disk, the recorded launch and the recorded exit code. The order matters: publish
 * the routes and write the last check, then start(), logIn() and openSettings(), as each of these
 * waits for a state the next one needs. The clock is shared with the running app and moves only
 * when a test moves it, while the timers run in real but shortened time.
 */
#include "features/update/update_ui.h"

#include "app_root.h"
#include "data/iso_time.h"
#include "data/update/update_installer.h"
#include "data/update/update_state.h"
#include "features/app_shell.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "support/https_test_server.h"
#include "support/recording_launcher.h"
#include "support/shop_root.h"
#include "support/test_util.h"
#include "widgets/exit_hook.h"
#include "widgets/restart_scope.h"
#include "widgets/snack_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace varnoke;
using namespace varnoke::test;
using Route = HttpsTestServer::Route;
using namespace std::chrono_literals;

namespace {

// Goes both into the service's config and into the signer, so a published manifest is accepted
// only while the two use the same bytes.
const QByteArray kPrefix = "Varnoke-update-v1\n";
const QString kManifest = QStringLiteral("/varnoke/update/latest.json");
// Last-check times are set relative to this, so "23 hours ago" is exact and does not depend on how
// long a test takes.
const QDateTime kNow(QDate(2025, 6, 10), QTime(10, 30));

// The target must fit the manifest a test publishes: windowsPortable takes the /p.zip entry and
// windowsSetup the /s.exe entry. With the other entry alone, there is an offer but nothing to
// download.
struct Options {
    bool updatesOn = true;
    bool failingBackup = false;
    UpdateTarget target = UpdateTarget::windowsPortable;
};

// The whole app over a shop in a temporary folder, with the update service pointed at a
// loopback server, a fixed clock, and the installer and the exit replaced.
class UpdateUiTest : public ::testing::Test {
protected:
    // Puts the timings, the seams and the exit hook in place before the widget tree exists, so the
    // app has them from its first moment. It returns once the startup gate has left its spinner.
    // An ASSERT that fails in here ends this function only, not the test that called it.
    void start(Options options = {}) {
        if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) applyKolvTheme(*a);
        // The waits in the tests lean on these numbers: pump(1000) spans at least three check
        // periods, and pump(900) outlasts the 600 ms exit delay, so an exit that was going to
        // happen would have been recorded by then.
        UpdateUiTimings::set({.firstCheck = 150ms, .checkEvery = 300ms, .backupWait = 4000ms, .exitDelay = 600ms});
        UpdateInstallSeam::setTargetHere(options.target);
        UpdateInstallSeam::setLauncher(&launcher);
        UpdateInstallSeam::setDownloadFolder(downloads());
        // Records the exit in place of ending the test process. The time is -1 unless the test
        // started sinceInstall before its click.
        setExitHook([this](int code) {
            exitCodes.append(code);
            exitAfterMs = sinceInstall.isValid() ? sinceInstall.elapsed() : -1;
        });
        const QString folder = dir.path();
        UpdateConfig config;
        config.manifestUrl = server.url(kManifest);
        config.publicKey = signer.publicKey();
        config.signingPrefix = kPrefix;
        config.appVersion = QStringLiteral("1.3.0+20");
        config.extraTrustedCertificates = {server.certificate()};
        // Copies the pointer, not the time, so a test that changes *clock changes what the running
        // app reads.
        auto now = clock;
        // Both factories capture by value or not at all, never the fixture or a reference to a
        // local, so they stay valid whenever the scope runs them after start() has returned.
        root = std::make_unique<RestartScope>(
            [](ProviderScope& scope, QWidget* parent) { return new VarnokeApp(scope, parent); },
            [folder, config, options, now] {
                QList<ProviderOverride> o{
                    appDatabaseProvider.overrideWith([folder](Ref& ref) { return openShopDatabase(ref, folder); }),
                    dataDirectoryFutureProvider.overrideWith([folder](Ref&) { return QtFuture::makeReadyFuture(folder); }),
                    clockProvider.overrideWith([now](Ref&) -> Clock { return [now] { return *now; }; }),
                    updateServiceProvider.overrideWith([config, options](Ref&) {
                        // Updates switched off means a null service, not one that refuses, so the
                        // app must cope with having no service at all.
                        return options.updatesOn ? std::make_shared<UpdateService>(config) : nullptr;
                    }),
                };
                // The override gives a future that has already finished with an exception. The
                // promise has to be started before the exception is set and finished after it, or
                // whoever waits on the future would not see it complete.
                if (options.failingBackup)
                    o.append(autoBackupProvider.overrideWith([](Ref&) -> QFuture<std::shared_ptr<AutoBackup>> {
                        QPromise<std::shared_ptr<AutoBackup>> p;
                        p.start();
                        p.setException(std::make_exception_ptr(std::runtime_error("no backups here")));
                        p.finish();
                        return p.future();
                    }));
                return o;
            });
        root->resize(1280, 900);
        root->show();
        // A new shop starts in setup; the pictures reopen the same one.
        ASSERT_TRUE(waitUntil([&] { return gate() && gate()->shows() != StartupGate::Shows::spinner; }));
    }
    // The app goes first, while the launcher and the hook it may still call exist. The seams are
    // global and would otherwise keep a pointer to this fixture's launcher and leak into the next
    // test.
    void TearDown() override {
        root.reset();
        setExitHook({});
        UpdateInstallSeam::setLauncher(nullptr);
        UpdateInstallSeam::setTargetHere(std::nullopt);
        UpdateInstallSeam::setDownloadFolder(std::nullopt);
        UpdateUiTimings::set({});
    }

    ProviderScope& scope() { return *root->scope(); }
    AppDatabase& db() { return *scope().read(appDatabaseProvider); }
    StartupGate* gate() { return root->findChild<StartupGate*>(); }
    template <class W = QWidget> W* find(const QString& name) { return test::shownIn<W>(root.get(), name); }
    // Throws when the button is not shown, so the test fails with the button's name rather than on
    // a null pointer. The click is delivered before this returns, which lets callers check
    // immediate effects on the next line.
    void click(const QString& name) {
        auto* b = find<QAbstractButton>(name);
        if (!b) throw std::runtime_error(("no button " + name).toStdString());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // A label that is not shown reads as empty, so this can be polled before the label exists. A
    // wait for "text is no longer X" must therefore also rule out the empty string.
    QString text(const QString& name) {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QString();
    }

    // Setup done, and `role` logged in (an owner with PIN 1234 exists in every case).
    void logIn(UserRole role = UserRole::owner, bool autoCheck = true) {
        const qint64 owner = setUpShop(db(), {.name = std::nullopt});
        if (!autoCheck) {
            await(SettingsRepo(db()).setAutoUpdateCheck(false));
            // The shell reads the switch from the settings stream, which follows the write a moment later.
            ASSERT_TRUE(waitUntil([&] {
                const auto row = scope().read(settingsStreamProvider);
                return row.hasValue() && !row.value().autoUpdateCheck;
            }));
        }
        // Any other role is added beside the owner, not in the owner's place, so PIN 1234 still
        // opens settings and a test can switch to the owner later.
        qint64 id = owner;
        if (role != UserRole::owner) {
            UserRepo users(db());
            id = await(users.addUser(QStringLiteral("Kamal"), QStringLiteral("5678"), role));
            await(users.markGuideSeen(id));
        }
        test::logIn(scope(), id);
        ASSERT_TRUE(waitUntil([&] { return gate()->shows() == StartupGate::Shows::shell; }));
    }
    // Needs the shell to be showing, so call it after logIn(). Settings sit behind a PIN box,
    // which is answered with the owner's PIN.
    void openSettings() {
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("headerSettings")) != nullptr; }));
        pump(50);
        click(QStringLiteral("headerSettings"));
        ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>(QStringLiteral("pinBox")) != nullptr; }));
        QTest::keyClicks(find<QLineEdit>(QStringLiteral("pinBox")), QStringLiteral("1234"));
        click(QStringLiteral("pinOk"));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("updatesSection")) != nullptr; }));
        pump(50);
    }

    // Builds the JSON from the current package, so the hash and size match only if the routes
    // serve those same bytes. The app under test is build 20: manifest(21) is a newer version with
    // a portable file, manifest(20) is the same build, and manifest(21, false, true) has a setup
    // file only.
    QByteArray manifest(int build, bool withPortable = true, bool withSetup = false) {
        QByteArray files;
        const auto entry = [&](const char* key, const char* path) {
            return "\"" + QByteArray(key) + R"(":{"url":")" + server.url(path).toEncoded() + R"(","sha256":")" +
                   QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + R"(","size":)" +
                   QByteArray::number(package.size()) + "}";
        };
        // Joining the parts puts a comma only between two entries, so the JSON stays valid with
        // none, one or both.
        QList<QByteArray> parts;
        if (withPortable) parts << entry("windowsPortable", "/p.zip");
        if (withSetup) parts << entry("windowsSetup", "/s.exe");
        files = parts.join(',');
        return R"({"release":"1.4.0","version":"1.4.0+)" + QByteArray::number(build) + R"(","build":)" +
               QByteArray::number(build) + R"(,"notes":{"en":["Faster bills","Sinhala receipts"],"si":["වේගවත් බිල්"]},"files":{)" +
               files + "}}";
    }
    // Signs exactly the bytes it serves. It resets all three routes, so a test that wants a stall,
    // a slow body or a wrong signature sets that route after calling this. The setup file has no
    // route here and needs its own.
    void publish(const QByteArray& bytes) {
        server.setRoute(kManifest, Route{.body = bytes});
        server.setRoute(kManifest + ".sig", Route{.body = signer.signatureText(kPrefix, bytes)});
        server.setRoute("/p.zip", Route{.body = package});
    }
    void writeLastCheck(const QDateTime& t) { UpdateState::saveLastCheck(dir.path(), t); }
    // Looks the strip up directly and asks for its visibility, so a strip that exists but is
    // hidden counts as not shown.
    bool bannerShown() {
        auto* b = root->findChild<QWidget*>(QStringLiteral("updateBanner"));
        return b && b->isVisible();
    }
    // Counts requests for the manifest only, so one check adds one however many other files it
    // fetches.
    int checks() { return server.hits(kManifest); }
    QString downloads() const { return dir.filePath(QStringLiteral("downloads/Varnoke update")); }
    // Gives an empty list for a folder that does not exist yet, so "nothing downloaded" needs no
    // special case. A partial file is listed too, which the cancel test relies on.
    QStringList downloaded() const { return QDir(downloads()).entryList(QDir::Files); }
    QStringList backups() const { return QDir(dir.filePath(QStringLiteral("Backups"))).entryList(QDir::Files); }
    // Up to the offer in settings, then Download and install.
    void startDownload() {
        // Stamping the check as just made keeps the automatic one away, so the offer comes from
        // the click on checkNow. The manifest and the file's route must be set before this is
        // called.
        writeLastCheck(kNow);
        start(options);
        logIn();
        openSettings();
        click(QStringLiteral("checkNow"));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("downloadAndInstall")) != nullptr; }, 15000));
        click(QStringLiteral("downloadAndInstall"));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("updateDownloadDialog")) != nullptr; }));
    }
    // Read by startDownload() alone. A direct call to start() uses its own argument, so changing
    // this member has no effect there.
    Options options;

    HttpsTestServer server;
    TestSigner signer;
    QTemporaryDir dir;
    std::shared_ptr<QDateTime> clock = std::make_shared<QDateTime>(kNow);
    // 200000 bytes is about 0.19 MB, which the download button rounds to "0.2 MB". The manifest's
    // hash and size are taken from here.
    QByteArray package = HttpsTestServer::generatedBytes(0, 200000);
    RecordingLauncher launcher;
    QList<int> exitCodes;
    QElapsedTimer sinceInstall;
    qint64 exitAfterMs = -1;
    // Declared last so that it is destroyed first, before the server, the folder and the launcher
    // that the app uses.
    std::unique_ptr<RestartScope> root;
};

// A check that has not answered yet holds off the ones coming due meanwhile: the last check's
// time is written only when it ends.
TEST_F(UpdateUiTest, AnAutomaticCheckUnderWayHoldsOffTheNext) {
    publish(manifest(21));
    // Replaces the manifest route just published: the request is counted but gets no answer, so
    // the check stays open for the rest of the test.
    server.setRoute(kManifest, Route{.mode = Route::Mode::stallHeaders});
    writeLastCheck(kNow.addSecs(-23 * 3600));
    start();
    logIn();
    ASSERT_TRUE(waitUntil([&] { return checks() >= 1; }, 10000));
    pump(1500);  // five periods of the test's timer
    EXPECT_EQ(checks(), 1);
}

TEST_F(UpdateUiTest, TheStripChecksByItselfAtMostOnceIn23Hours) {
    publish(manifest(21));
    writeLastCheck(kNow.addSecs(-22 * 3600));
    start();
    logIn();
    // The first check came due and held off, taking the file's time; then a few periodic ones.
    ASSERT_TRUE(waitUntil([&] { return scope().read(lastUpdateCheckProvider).has_value(); }, 10000));
    EXPECT_EQ(scope().read(lastUpdateCheckProvider), kNow.addSecs(-22 * 3600));
    pump(1000);
    EXPECT_EQ(checks(), 0);
    EXPECT_FALSE(bannerShown());

    // Changes the file under the running app, and the next periodic tick picks it up. Exactly 23
    // hours is already due, while the 22 hours above were not.
    writeLastCheck(kNow.addSecs(-23 * 3600));
    ASSERT_TRUE(waitUntil([&] { return bannerShown(); }, 10000));
    EXPECT_EQ(text("updateBannerText"), "A new Varnoke (1.4.0) is ready.");
    EXPECT_EQ(scope().read(lastUpdateCheckProvider), kNow);
    // The provider and the file are checked apart, and the file gets a wait because it may be
    // written a little after the strip appears.
    EXPECT_TRUE(waitUntil([&] { return UpdateState::lastCheck(dir.path()) == kNow; }));
    // The check it just made holds off the next ones.
    const int after = checks();
    pump(1000);
    EXPECT_EQ(checks(), after);

    // Later hides the strip for this run, not the offer.
    click(QStringLiteral("updateBannerLater"));
    EXPECT_FALSE(bannerShown());
    EXPECT_TRUE(scope().read(availableUpdateProvider));
}

TEST_F(UpdateUiTest, AFutureLastCheckAlsoHoldsOffAndSwitchedOffNothingRuns) {
    publish(manifest(21));
    writeLastCheck(kNow.addSecs(3600));
    start();
    logIn(UserRole::owner, /*autoCheck=*/false);
    // Three days old would be due, so from here on only the switch holds the check back. Until now
    // the time an hour ahead did so as well.
    writeLastCheck(kNow.addDays(-3));
    pump(1200);
    EXPECT_EQ(checks(), 0);
    EXPECT_FALSE(bannerShown());
}

TEST_F(UpdateUiTest, ACashierNeverSeesTheStripAndSeeOpensSettingsForAnOwner) {
    publish(manifest(21));
    start();
    logIn(UserRole::cashier);
    // No last check was written, so the first one is due at once. The offer is found under a
    // cashier's login too; only the strip is withheld.
    ASSERT_TRUE(waitUntil([&] { return scope().read(availableUpdateProvider).has_value(); }, 10000));
    pump(200);
    EXPECT_FALSE(bannerShown());

    // The owner was created before the cashier and has id 1. The strip then appears from the offer
    // already held, without a restart.
    test::logIn(scope(), 1);
    ASSERT_TRUE(waitUntil([&] { return bannerShown(); }));
    click(QStringLiteral("updateBannerSee"));
    EXPECT_TRUE(waitUntil([&] { return find<QLineEdit>(QStringLiteral("pinBox")) != nullptr; }));
}

TEST_F(UpdateUiTest, UpdatesOffNoConnectionAndTheSectionSaysSo) {
    publish(manifest(21));
    start({.updatesOn = false});
    logIn();
    pump(800);
    openSettings();
    // Stricter than checks(): not even a connection may be opened, though the pump covers the
    // first check and at least two periods.
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(text("updatesVersion"), "Varnoke V1.3.0 (build 20)");
    EXPECT_EQ(text("updatesOff"), "This copy of Varnoke does not check for updates.");
    EXPECT_EQ(find(QStringLiteral("checkNow")), nullptr);
    EXPECT_EQ(find(QStringLiteral("autoUpdateCheck")), nullptr);
    EXPECT_FALSE(bannerShown());
}

TEST_F(UpdateUiTest, CheckNowWordsEachResultAndKeepsAnOfferWhileOffline) {
    writeLastCheck(kNow);  // no automatic check gets in the way
    start();
    logIn();
    openSettings();
    // The last check is read after the section is built.
    EXPECT_TRUE(waitUntil([&] { return text("lastChecked") == "Last checked 10 Jun 2025, 10:30 AM"; }))
        << text("lastChecked").toStdString();
    auto* box = find<QCheckBox>(QStringLiteral("autoUpdateCheck"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isChecked());
    // Clicks near the left edge, on the box itself, because a check box wider than its text does
    // not react to a click in its empty middle.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return !await(db().run([](Executor& ex) { return AppDatabase::settingsRow(ex); })).autoUpdateCheck; }));

    // Moves the clock a minute so each check leaves its own time, clicks, and sees the button busy
    // at once. The button is looked up afresh on every poll, so one rebuilt meanwhile does no
    // harm. Returns false if it is still disabled after 15 seconds.
    const auto checkNow = [&] {
        *clock = clock->addSecs(60);
        click(QStringLiteral("checkNow"));
        EXPECT_EQ(find<QPushButton>(QStringLiteral("checkNow"))->text(), "Checking…");
        EXPECT_FALSE(find<QPushButton>(QStringLiteral("checkNow"))->isEnabled());
        return waitUntil([&] { return find<QPushButton>(QStringLiteral("checkNow"))->isEnabled(); }, 15000);
    };
    // A check that fails still counts as made: the shown time moves from 10:30 to 10:31.
    server.setRoute(kManifest, Route{.status = 404});
    ASSERT_TRUE(checkNow());  // the check runs with the switch off
    EXPECT_EQ(text("updateResult"), "The update on the Ostrivane website is not ready yet. Try again later.");
    EXPECT_EQ(text("lastChecked"), "Last checked 10 Jun 2025, 10:31 AM");

    publish(manifest(21));
    // A genuine signature by the right key, but for build 22's bytes, so it does not match the
    // manifest served.
    server.setRoute(kManifest + ".sig", Route{.body = signer.signatureText(kPrefix, manifest(22))});
    ASSERT_TRUE(checkNow());
    EXPECT_EQ(text("updateResult"), "The update couldn't be checked, so it wasn't used. Try again later.");

    publish(manifest(21));
    ASSERT_TRUE(checkNow());
    // A check that succeeds also clears the line left by the failed one before it.
    EXPECT_EQ(find(QStringLiteral("updateResult")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("downloadAndInstall")) != nullptr; }));
    EXPECT_EQ(text("updateOfferTitle"), "Varnoke 1.4.0 is ready");
    QStringList notes;
    for (QLabel* l : root->findChildren<QLabel*>(QStringLiteral("updateNote"))) notes << l->text();
    EXPECT_EQ(notes, QStringList({"•  Faster bills", "•  Sinhala receipts"}));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("downloadAndInstall"))->text(), "Download and install (0.2 MB)");

    // The internet goes away: the offer stays and no line shows.
    server.shutDown();
    ASSERT_TRUE(checkNow());
    EXPECT_TRUE(find(QStringLiteral("updateOffer")));
    EXPECT_EQ(find(QStringLiteral("updateResult")), nullptr);
}

TEST_F(UpdateUiTest, AnOfferForTheOtherFormOnlySaysSoAndTheSameBuildClearsIt) {
    publish(manifest(21, /*withPortable=*/false, /*withSetup=*/true));
    start();
    logIn();
    openSettings();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("noUpdateFile")) != nullptr; }, 10000));
    EXPECT_EQ(text("noUpdateFile"), "There is no update file for this computer yet. Ask Ostrivane.");
    EXPECT_EQ(find(QStringLiteral("downloadAndInstall")), nullptr);

    // The app's own build number is not newer, so this answer must take away the offer found
    // before, not merely add none.
    publish(manifest(20));
    click(QStringLiteral("checkNow"));
    ASSERT_TRUE(waitUntil([&] { return text("updateResult") == "You have the newest Varnoke."; }, 15000));
    EXPECT_EQ(find(QStringLiteral("updateOffer")), nullptr);
    EXPECT_FALSE(scope().read(availableUpdateProvider));
}

TEST_F(UpdateUiTest, DownloadBackUpAskAndInstallThenTheProgramEnds) {
    publish(manifest(21));
    // Ten pieces of 20000 bytes, 30 ms apart, take about 300 ms, long enough to catch a percentage
    // between start and end.
    server.setRoute("/p.zip", Route{.body = package, .mode = Route::Mode::trickle, .trickleBytes = 20000, .trickleMs = 30});
    startDownload();
    ASSERT_TRUE(waitUntil([&] {
        const QString t = text("downloadStatus");
        return t.startsWith("Downloading… ") && t != "Downloading… 0%";
    }));
    EXPECT_TRUE(find<QProgressBar>(QStringLiteral("downloadProgress"))->value() > 0);
    // Listed while the download is still running, so a backup made after it shows up as a longer
    // list.
    const QStringList before = backups();

    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("updateInstallDialog")) != nullptr; }, 20000));
    EXPECT_EQ(find(QStringLiteral("updateDownloadDialog")), nullptr);
    EXPECT_EQ(downloaded(), QStringList({"Varnoke-1.4.0-build21-Windows-Portable.zip"}));
    // A new backup was made before the question.
    EXPECT_GT(backups().size(), before.size());
    EXPECT_EQ(text("updateInstallText"),
              "Your shop is backed up. Varnoke now closes, puts the new version in its folder and opens again.");
    EXPECT_EQ(launcher.calls, 0);

    // Started before the click, so the measured time covers the whole wait from the click to the
    // exit hook.
    sinceInstall.start();
    click(QStringLiteral("updateInstallNow"));
    EXPECT_EQ(launcher.calls, 1);
    EXPECT_EQ(launcher.program, "powershell.exe");
    // The path must directly follow the -Zip switch. indexOf gives -1 when it is absent, and the
    // check below stops the test before zip + 1 would read the wrong argument.
    const int zip = int(launcher.arguments.indexOf("-Zip"));
    ASSERT_GE(zip, 0);
    EXPECT_EQ(launcher.arguments[zip + 1],
              QDir::toNativeSeparators(QDir(downloads()).filePath("Varnoke-1.4.0-build21-Windows-Portable.zip")));
    EXPECT_TRUE(QFile::exists(QDir(downloads()).filePath("varnoke-update.ps1")));
    EXPECT_TRUE(exitCodes.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.isEmpty(); }, 5000));
    EXPECT_EQ(exitCodes, QList<int>({0}));
    // The delay is 600 ms; the lower bound leaves 50 ms for a timer that fires a little early, the
    // upper one room for a slow machine.
    EXPECT_GE(exitAfterMs, 550);
    EXPECT_LT(exitAfterMs, 3000);
}

TEST_F(UpdateUiTest, AFailedBackupIsToldAndLaterKeepsEverything) {
    publish(manifest(21, false, true));
    options.target = UpdateTarget::windowsSetup;
    options.failingBackup = true;
    server.setRoute("/s.exe", Route{.body = package});
    startDownload();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("updateInstallDialog")) != nullptr; }, 20000));
    EXPECT_EQ(text("updateInstallText"), "Your shop could not be backed up just now. Varnoke now closes and the update starts: "
                                         "press Update, then Finish.");
    click(QStringLiteral("updateInstallLater"));
    // Longer than the exit delay, so an exit wrongly set going by Later would show up in
    // exitCodes.
    pump(900);
    EXPECT_EQ(launcher.calls, 0);
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_TRUE(find(QStringLiteral("updateOffer")));
    EXPECT_EQ(downloaded(), QStringList({"Varnoke-1.4.0-build21-Windows-Setup.exe"}));
}

TEST_F(UpdateUiTest, ADownloadFailureShowsInTheDialogAndCancelStopsAtOnce) {
    QByteArray bad = manifest(21);
    // The hash is spoiled before signing, so the manifest itself is accepted and the mismatch
    // comes to light only once the file has arrived.
    bad.replace(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex(), QByteArray(64, '0'));
    publish(bad);
    startDownload();
    ASSERT_TRUE(waitUntil([&] { return text("downloadStatus").startsWith("The update could not"); }, 15000));
    EXPECT_EQ(text("downloadStatus"), "The update could not be downloaded: the file did not arrive whole");
    EXPECT_FALSE(find(QStringLiteral("downloadProgress")));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("downloadCancel"))->text(), "Close");
    click(QStringLiteral("downloadCancel"));
    pump(300);
    EXPECT_EQ(find(QStringLiteral("updateDownloadDialog")), nullptr);
    EXPECT_EQ(find(QStringLiteral("updateInstallDialog")), nullptr);
    EXPECT_TRUE(downloaded().isEmpty());

    // A slow download, cancelled half-way.
    publish(manifest(21));
    // 100 pieces of 2000 bytes, 30 ms apart, take about three seconds, so the cancel lands well
    // before the end.
    server.setRoute("/p.zip", Route{.body = package, .mode = Route::Mode::trickle, .trickleBytes = 2000, .trickleMs = 30});
    click(QStringLiteral("downloadAndInstall"));
    // The empty text is ruled out because it only means the dialog's label is not there yet.
    ASSERT_TRUE(waitUntil([&] { return text("downloadStatus") != "" && text("downloadStatus") != "Downloading… 0%"; }));
    click(QStringLiteral("downloadCancel"));
    EXPECT_EQ(find(QStringLiteral("updateDownloadDialog")), nullptr);
    pump(500);
    EXPECT_EQ(find(QStringLiteral("updateInstallDialog")), nullptr);
    EXPECT_TRUE(downloaded().isEmpty());
    EXPECT_EQ(launcher.calls, 0);

    // The dialog closed from outside (as auto-lock closes every dialog) stops the download too.
    click(QStringLiteral("downloadAndInstall"));
    ASSERT_TRUE(waitUntil([&] { return !downloaded().isEmpty(); }));  // the partial file
    KolvDialog::closeAll(root.get());
    // Waits, unlike the check on Cancel's dialog above, as the partial file may be removed a
    // moment after the dialog closes.
    EXPECT_TRUE(waitUntil([&] { return downloaded().isEmpty(); }));
    pump(300);
    EXPECT_EQ(find(QStringLiteral("updateInstallDialog")), nullptr);
}

TEST_F(UpdateUiTest, AnInstallerThatCannotStartIsToldInASnackBar) {
    publish(manifest(21));
    startDownload();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("updateInstallDialog")) != nullptr; }, 20000));
    // Set after the download, so everything up to the launch works and the launch alone reports
    // failure. The program must then stay open, which the pump past the exit delay checks.
    launcher.answer = false;
    click(QStringLiteral("updateInstallNow"));
    EXPECT_TRUE(waitUntil([&] {
        return snackBarText(find(QStringLiteral("updatesSection"))) ==
               "The update could not be downloaded: could not start powershell.exe";
    }));
    pump(900);
    EXPECT_TRUE(exitCodes.isEmpty());
}

TEST(UpdateSizes, OneDecimalUnderTenMegabytes) {
    EXPECT_EQ(updateSizeText(5242880), "5.0 MB");
    EXPECT_EQ(updateSizeText(26214400), "25 MB");
    // One byte short of 10 MB (10 × 1048576 = 10485760): the choice of format goes by the bytes,
    // not the rounded figure, so this still has a decimal and reads "10.0 MB", while the next byte
    // gives "10 MB".
    EXPECT_EQ(updateSizeText(10485759), "10.0 MB");
    EXPECT_EQ(updateSizeText(10485760), "10 MB");
}

} // namespace

namespace {

// Pictures of the strip, the section and the dialog in both languages, for looking at by hand:
// --gtest_also_run_disabled_tests --gtest_filter='*Pictures*'; written to pictures/varnoke-update-*.png beside the test program.
TEST_F(UpdateUiTest, DISABLED_Pictures) {
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("si")}) {
        // Closes the earlier app before start() opens the same folder again; assigning the new one
        // over it would have both alive for a moment.
        root.reset();
        publish(manifest(21));
        server.setRoute("/p.zip", Route{.body = package, .mode = Route::Mode::stallBody});
        // Written on every round, since the check in the round before stamped the file with kNow
        // and would hold off this one.
        writeLastCheck(kNow.addDays(-2));
        start();
        logIn();
        await(SettingsRepo(db()).setAppLanguage(language));
        ASSERT_TRUE(waitUntil([&] { return bannerShown(); }, 10000));
        pump(300);
        root->grab().save(test::picturePath("varnoke-update-strip-" + language + ".png"));
        openSettings();
        auto* section = find(QStringLiteral("updatesSection"));
        section->grab().save(test::picturePath("varnoke-update-section-" + language + ".png"));
        click(QStringLiteral("downloadAndInstall"));
        ASSERT_TRUE(waitUntil([&] { return text("downloadStatus") != "" && find<QProgressBar>("downloadProgress")->value() > 0; }));
        pump(200);
        root->grab().save(test::picturePath("varnoke-update-downloading-" + language + ".png"));
        click(QStringLiteral("downloadCancel"));
        // The same length as the real package but other bytes, so the download runs to its end and
        // fails on the hash.
        server.setRoute("/p.zip", Route{.body = QByteArray(package.size(), 'x')});
        click(QStringLiteral("downloadAndInstall"));
        // The button's word changes from Cancel when the download fails. Comparing with the
        // language's own word lets one wait serve both languages.
        ASSERT_TRUE(waitUntil([&] { return find<QPushButton>("downloadCancel")->text() != S::forLanguage(language).cancel(); }, 10000));
        pump(200);
        root->grab().save(test::picturePath("varnoke-update-failed-" + language + ".png"));
    }
    root.reset();
    start({.updatesOn = false});
    logIn();
    openSettings();
    find(QStringLiteral("updatesSection"))->grab().save(test::picturePath(QStringLiteral("varnoke-update-off-en.png")));
}

TEST_F(UpdateUiTest, PressedButtonsKeepTheSettingsPageWhereItWas) {
    writeLastCheck(kNow);
    start();
    root->resize(1280, 560);  // a page taller than its window
    // Qt reports no focus widget without an active window, so the focus check at the end of the
    // loop needs this.
    QApplication::setActiveWindow(root.get());
    logIn();
    openSettings();
    for (const char* name : {"checkNow", "backUpNow"}) {
        SCOPED_TRACE(name);
        auto* b = find<QPushButton>(QString::fromLatin1(name));
        ASSERT_TRUE(b);
        QScrollArea* area = nullptr;
        // Climbs from the button to the nearest scroll area around it, the one whose position
        // could jump.
        for (QWidget* w = b->parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
        ASSERT_TRUE(area);
        // Scrolled down to the button, as a person reaches it.
        area->ensureWidgetVisible(b);
        pump(50);
        const int at = area->verticalScrollBar()->value();
        // At the very top a jump upwards could not be seen, so the test insists on a page that is
        // really scrolled.
        ASSERT_GT(at, 0);
        QTest::mouseClick(b, Qt::LeftButton);
        pump(50);
        // Checked here and again when the work is done. Disabling a focused button makes Qt pass
        // the focus on, and a scroll area scrolls to the widget that gets it, so either moment
        // could move the page.
        EXPECT_EQ(area->verticalScrollBar()->value(), at) << "pressed";
        ASSERT_TRUE(waitUntil([&] {
            auto* again = find<QPushButton>(QString::fromLatin1(name));
            return again && again->isEnabled();
        }, 20000));
        pump(100);
        EXPECT_EQ(area->verticalScrollBar()->value(), at) << "done";
        // The focus must be back on the button, looked up again in case the section was rebuilt
        // while it worked.
        EXPECT_EQ(QApplication::focusWidget(), find<QPushButton>(QString::fromLatin1(name)));
    }
}

} // namespace
