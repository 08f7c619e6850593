/*
 * Drives the whole app with synthetic keys and clicks through start, first-run setup, PIN log-in,
 * the tabbed shell, auto-lock and restart, and checks what a person would then see. A test builds
 * a fixture over a fresh folder, waits until the startup gate shows the state it expects, and only
 * then looks up widgets and types. Log-in goes either through the PIN pad or straight into the
 * scope when the pad is not the subject. Database work runs on a worker and reaches the widgets
 * through the event loop, so a change is followed by a wait or a pump before it is checked. The
 * language and the settings page factory outlast a single fixture, so tests that change them put
 * them back at the end.
 */
#include "app_fixture.h"
#include "auto_lock_minute.h"

#include "data/db_errors.h"
#include "data/repos/report_day_figures.h"
#include "data/repos/product_search_index.h"
#include "data/repos/search_index.h"

#include "features/app_shell.h"
#include "features/login/auto_lock.h"
#include "features/login/pin_screen.h"
#include "features/pin_prompt.h"
#include "features/settings/settings_screen.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"
#include "l10n/strings.h"
#include "support/keys_at_pace.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"

#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

namespace varnoke {
namespace {

using test::AppFixture;
using Shows = StartupGate::Shows;

QString errorOf(AppFixture& app) {
    auto* e = app.find<QLabel>(QStringLiteral("pinError"));
    return e ? e->text() : QStringLiteral("<none>");
}

// The owner's row exists before setup is finished, and the gate must hand out that row's id. Tests
// that add a second user before calling setUp() rely on this: the owner is already in the list and
// keeps the first place.
TEST(StartGate, NewDataFolderAddsOneOwnerAndShowsSetup) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    AppDatabase* db = app.scope().read(appDatabaseProvider);
    const auto users = test::await(UserRepo(*db).listActive());
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].name, "Owner");
    EXPECT_EQ(app.gate()->ownerId(), users[0].id);
    EXPECT_TRUE(app.find<QWidget>(QStringLiteral("setupScreen")));
}

// The folder is made in the `prepare` callback, which runs before the root is built, so the very
// first attempt to open the database already meets it.
TEST(StartGate, UnopenableDatabaseShowsTheReasonAndClose) {
    // A folder in place of the database file: SQLite cannot open it.
    AppFixture app([](const QString& folder) { QDir(folder).mkdir(QStringLiteral("varnoke.sqlite")); });
    ASSERT_TRUE(app.shows(Shows::failure));
    auto* text = app.find<QLabel>(QStringLiteral("failureText"));
    ASSERT_TRUE(text);
    // The text is compared untranslated: with a database that cannot be opened there is no stored
    // language to read.
    EXPECT_EQ(text->text(), QString::fromUtf8(kDbUnreadableMessage));
    EXPECT_TRUE(app.find<QPushButton>(QStringLiteral("closeButton")));
}

// Another program's write lock on the shop file, held until released.
struct WriteLock {
    // Null once released, so that a second release() does nothing harmful. BusyStart releases by
    // hand and the destructor calls release() again: the rollback is then skipped, and
    // sqlite3_close_v2 accepts a null handle.
    sqlite3* db = nullptr;
    explicit WriteLock(const QString& file) {
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the
        // first write. Another connection that tries to write then gets "busy" until the ROLLBACK
        // in release().
        EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void release() {
        if (db) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        db = nullptr;
    }
    ~WriteLock() { release(); }
};

// A set-up shop in `language` whose staff list is empty, so the first start has to write.
void shopNeedingAnOwner(const QString& folder, const QString& language) {
    // Setup is completed first and the staff deleted after it. Once the lock is gone, the start
    // therefore has an owner to add but no setup to show, and goes to the PIN screen.
    AppDatabase db(folder);
    test::await(SettingsRepo(db).completeSetup(QStringLiteral("Lanka Stores"), std::nullopt, std::nullopt, QStringLiteral("LK")));
    test::await(db.customStatement(QStringLiteral("UPDATE settings SET app_language = ?"), {language}));
    test::await(db.customStatement(QStringLiteral("DELETE FROM users")));
    // Awaited, so this connection is finished with the file before the caller takes its own lock
    // on it.
    test::await(db.close());
}

// The parameter is the language code stored in the shop's settings before the app starts.
class BusyStart : public ::testing::TestWithParam<const char*> {};

TEST_P(BusyStart, ShowsTheWholeMessageAndTryAgainOpensTheShopOnceFree) {
    const QString language = QString::fromLatin1(GetParam());
    // Declared before the app because the `prepare` callback fills it while the app is being
    // constructed. It is also destroyed after the app, so a test that stops early still takes the
    // app down under the lock.
    std::unique_ptr<WriteLock> lock;
    AppFixture app([&](const QString& folder) {
        shopNeedingAnOwner(folder, language);
        lock = std::make_unique<WriteLock>(QDir(folder).filePath(QStringLiteral("varnoke.sqlite")));
    });
    // Far longer than the default of 5000 ms, as the start may wait for the lock for some time
    // before it gives up.
    ASSERT_TRUE(app.shows(Shows::failure, 20000));
    auto* text = app.find<QLabel>(QStringLiteral("failureText"));
    ASSERT_TRUE(text);
    // known() looks up the translation of a message that is passed around in English, so the same
    // line serves both languages.
    EXPECT_EQ(text->text(), S::forLanguage(language).known(QString::fromUtf8(kDbBusyMessage)));
    for (int width : {1280, 700}) {
        app.root->resize(width, 760);
        test::pump(30);
        // The label's rectangle in the root's coordinates. It has to lie wholly inside the window
        // at the wide and the narrow size, or part of the message would be out of sight.
        const QRect inWindow(text->mapTo(app.root.get(), QPoint(0, 0)), text->size());
        EXPECT_TRUE(app.root->rect().contains(inWindow)) << width;
        // A wrapped label needs more height as it gets narrower. Comparing with heightForWidth at
        // its present width shows that the layout gave it room for all its lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width;
        // Several lines, not the first one cut off.
        EXPECT_GT(text->height(), 2 * text->fontMetrics().height()) << width;
    }
    app.root->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/start_busy_") + language +
                          QStringLiteral(".png"));
    auto* retry = app.find<QPushButton>(QStringLiteral("retryButton"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), "Try again");
    EXPECT_TRUE(app.find<QPushButton>(QStringLiteral("closeButton")));

    // The lock has to go before the click, or the second attempt would meet the same busy file.
    lock->release();
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(app.shows(Shows::pin, 10000));
    // Exactly one: the blocked start left no owner behind, and the retry added one and not two.
    EXPECT_EQ(test::await(UserRepo(*app.scope().read(appDatabaseProvider)).listActive()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Languages, BusyStart, ::testing::Values("en", "si"));

TEST(PinLogIn, RightPinOpensShellAndLockReturns) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    ASSERT_TRUE(app.shows(Shows::pin));
    // One active user: the pad shows at once, without "Not you?".
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("pinHello")) != nullptr; }));
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("pinHello"))->text(), "Hello, Nimal");
    EXPECT_FALSE(app.find<QPushButton>(QStringLiteral("notYou")));
    // No Enter follows: the fourth digit by itself starts the check.
    app.typeDigits(app.find<PinScreen>(), QStringLiteral("1234"));
    ASSERT_TRUE(app.shows(Shows::shell));
    EXPECT_EQ(app.scope().read(currentUserIdProvider), owner);

    auto* shell = app.find<AppShell>();
    ASSERT_TRUE(shell);
    // Moves away from the first tab, so that the 0 read after the second log-in proves a reset and
    // not just an untouched default.
    app.scope().set(shellTabProvider, 3);
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QWidget>(QStringLiteral("headerLock")) != nullptr; }));
    QTest::mouseClick(app.find<QWidget>(QStringLiteral("headerLock")), Qt::LeftButton);
    ASSERT_TRUE(app.shows(Shows::pin));
    // Locking clears the user id in the scope as well as changing the screen, so nothing that
    // reads the id still takes the owner to be at the till.
    EXPECT_FALSE(app.scope().read(currentUserIdProvider));
    test::pump(20);  // a person's next key comes a moment later
    // A new log-in opens on Today again.
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("pinHello")) != nullptr; }));
    app.typeDigits(app.find<PinScreen>(), QStringLiteral("1234"));
    ASSERT_TRUE(app.shows(Shows::shell));
    test::pump(20);
    EXPECT_EQ(app.scope().read(shellTabProvider), 0);
    ASSERT_TRUE(app.find<AppShell>());
    EXPECT_EQ(app.find<AppShell>()->shell()->selectedIndex(), 0);
}

// The limit is five wrong tries: the first four say only that the PIN is wrong, the fifth starts a
// wait of 30 seconds.
TEST(PinLogIn, WrongPinsLockTheUserOutWithACountdown) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    app.setUp();
    ASSERT_TRUE(app.shows(Shows::pin));
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("pinHello")) != nullptr; }));
    auto* pin = app.find<PinScreen>();
    for (int i = 1; i <= 4; ++i) {
        app.typeDigits(pin, QStringLiteral("9999"));
        // The next four digits may only be typed once the check has ended and the pad is empty, or
        // they could run into the try before them.
        ASSERT_TRUE(test::waitUntil([&] { return !pin->busy() && pin->typedPin().isEmpty(); }));
        EXPECT_EQ(errorOf(app), "Wrong PIN. Try again.") << i;
    }
    app.typeDigits(pin, QStringLiteral("9999"));
    ASSERT_TRUE(test::waitUntil([&] { return errorOf(app).startsWith("Too many"); }));
    EXPECT_EQ(errorOf(app), "Too many wrong tries. Please wait 30 seconds.");
    // During the wait a digit is refused and refreshes the wait text.
    QTest::keyClick(pin, Qt::Key_1);
    EXPECT_TRUE(pin->typedPin().isEmpty());
    // The countdown is read by polling. About a second after "30" it says 29, and a second later
    // 28; either will do, so a slow machine that misses the 29 still passes within the 2500 ms.
    EXPECT_TRUE(test::waitUntil([&] { return errorOf(app).contains("29") || errorOf(app).contains("28"); }, 2500));
}

TEST(PinLogIn, NamesAreChosenByButtonOrNumberKey) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    // A second active user makes the PIN screen open on the list of names and not on a pad. Kamal
    // is number 2, as the owner's row was there from the start.
    const qint64 kamal = app.addUser(QStringLiteral("Kamal"), QStringLiteral("1111"));
    app.setUp();
    ASSERT_TRUE(app.shows(Shows::pin));
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("whoIsSelling")) != nullptr; }));
    auto* pin = app.find<PinScreen>();
    QTest::keyClick(pin, Qt::Key_0);  // nobody is number 0
    EXPECT_TRUE(app.find<QLabel>(QStringLiteral("whoIsSelling")));
    QTest::keyClick(pin, Qt::Key_2);
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("pinHello")) != nullptr; }));
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("pinHello"))->text(), "Hello, Kamal");
    // Backspace removes one digit, Escape empties the PIN.
    app.typeDigits(pin, QStringLiteral("111"));
    // Three digits are one short of a PIN, so no check starts and the editing keys can be tried:
    // 111 becomes 11, then nothing.
    QTest::keyClick(pin, Qt::Key_Backspace);
    EXPECT_EQ(pin->typedPin(), "11");
    QTest::keyClick(pin, Qt::Key_Escape);
    EXPECT_EQ(pin->typedPin(), "");
    // Going back to the names drops the choice made by key, so that the second half can choose by
    // button.
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("notYou")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("whoIsSelling")) != nullptr; }));
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("userButton%1").arg(kamal)), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QPushButton>(QStringLiteral("pinKey1")) != nullptr; }));
    // The key is looked up again for each click, so the loop does not rest on a pointer kept
    // across changes of the pad.
    for (int i = 0; i < 4; ++i) QTest::mouseClick(app.find<QPushButton>(QStringLiteral("pinKey1")), Qt::LeftButton);
    ASSERT_TRUE(app.shows(Shows::shell));
    EXPECT_EQ(app.scope().read(currentUserIdProvider), kamal);
    // A cashier gets no Settings button.
    ASSERT_TRUE(test::waitUntil([&] { return app.scope().read(currentUserProvider).hasValue(); }));
    // Taken by findChild because find() gives only shown widgets and would return null for a
    // hidden button. isVisibleTo then asks whether it would be seen within the root.
    EXPECT_FALSE(app.root->findChild<QWidget*>(QStringLiteral("headerSettings"))->isVisibleTo(app.root.get()));
}

TEST(PinLogIn, OneUsersWaitStaysWithThatUser) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 kamal = app.addUser(QStringLiteral("Kamal"), QStringLiteral("1111"));
    app.setUp();
    ASSERT_TRUE(app.shows(Shows::pin));
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("whoIsSelling")) != nullptr; }));
    auto* pin = app.find<PinScreen>();
    QTest::keyClick(pin, Qt::Key_1);
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("pinHello")) != nullptr; }));
    // Five wrong tries reach the limit for Nimal alone; the try limit is kept for each user and
    // not for the till.
    for (int i = 0; i < 5; ++i) {
        app.typeDigits(pin, QStringLiteral("9999"));
        ASSERT_TRUE(test::waitUntil([&] { return !pin->busy() && pin->typedPin().isEmpty(); }));
    }
    ASSERT_TRUE(errorOf(app).startsWith("Too many"));
    // Kamal takes the till while Nimal waits: Kamal's pad shows no wait and stays clear.
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("notYou")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("whoIsSelling")) != nullptr; }));
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("userButton%1").arg(kamal)), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("pinHello")) != nullptr; }));
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("pinHello"))->text(), "Hello, Kamal");
    // Here the wait is meant to run out. At 1600 ms it is longer than one second's step of the
    // countdown, so a countdown still running for Nimal would have written its text on Kamal's pad
    // by then.
    EXPECT_FALSE(test::waitUntil([&] { return !errorOf(app).isEmpty(); }, 1600)) << errorOf(app).toStdString();
    // Digits are refused during a wait, so the two that stay show that Kamal has none. Two are too
    // few to start a check.
    app.typeDigits(pin, QStringLiteral("11"));
    EXPECT_EQ(pin->typedPin(), "11");
}

TEST(PinLogIn, AFailedCheckClearsBusyAndSaysWhyWithoutCountingATry) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    ASSERT_TRUE(app.shows(Shows::pin));
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("pinHello")) != nullptr; }));
    // Another connection holds the write lock: the check's read still works, so make the check
    // itself fail by closing the database under the screen.
    test::await(app.scope().read(appDatabaseProvider)->close());
    auto* pin = app.find<PinScreen>();
    app.typeDigits(pin, QStringLiteral("1234"));
    // The fourth digit started a check that cannot succeed. The pad must still come out of its
    // busy state, or no further key would be taken.
    ASSERT_TRUE(test::waitUntil([&] { return !pin->busy(); }));
    EXPECT_TRUE(pin->typedPin().isEmpty());
    // The label has to give some reason, but not the one for a wrong PIN, because the check never
    // got as far as comparing.
    EXPECT_FALSE(errorOf(app).isEmpty());
    EXPECT_NE(errorOf(app), "Wrong PIN. Try again.");
    EXPECT_EQ(app.scope().read(pinGuardProvider)->secondsLeft(owner), 0);
    // Typing works again at once.
    QTest::keyClick(pin, Qt::Key_1);
    EXPECT_EQ(pin->typedPin(), "1");
}

// A scanner's code typed at "Who is selling?" or on a pad: its digits choose nobody, check no PIN
// and count no try, whatever code it is, whatever the scanner sends after it and however late a
// busy thread reads its keys; the person then gets their own tries and logs in. The cashier's PIN
// is the start of the shop's own codes.
TEST(PinLogIn, AScanChoosesNobodyAndChecksNoPin) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 kamal = app.addUser(QStringLiteral("Kamal"), QStringLiteral("4790"));
    const qint64 owner = app.setUp();
    ASSERT_TRUE(app.shows(Shows::pin));
    app.root->activateWindow();
    // Keys are sent to the window here and not to a widget, so they take the path of real keys
    // through focus. That needs the window to be active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    QWindow* window = app.root->windowHandle();
    // The same helper types for the person and the scanner; only the gap differs, 120 here against
    // 5 in `scans`. That pace is what sets a scan apart from a person's digits.
    auto person = [&](const QString& keys) { test::typeAtPace(window, keys, 120, false); };
    auto chooser = [&] { return app.find<QLabel>(QStringLiteral("whoIsSelling")) != nullptr; };
    auto scans = [&](const QStringList& codes, test::End end) {
        // `codes` and `end` are copied, since the returned function is stored in a case and runs
        // long after this call has returned. The window and the app outlive the cases and are
        // taken by reference.
        return [&, codes, end] {
            for (const QString& code : codes) {
                test::typeAtPace(window, code, 5, end);
                test::pump(20);
            }
        };
    };
    const QString local = QStringLiteral("4790000000028");
    // Stands for a busy thread: the whole code is queued, `readFirst` of its keys are read, and
    // the rest come late. With 4 the keys read first are 4790, exactly the cashier's PIN, so a
    // full PIN is in before the rest of the code is seen.
    auto late = [&](int readFirst) {
        return [&, readFirst] {
            test::queueAtPace(window, local, 5, test::End::enter, readFirst);
            test::pump(20);
        };
    };
    // One run of the loop below. Either `chooseFirst` or `number` is filled: a scan on a pad needs
    // its user chosen before it, and a scan at the list of names leaves the choice to be made
    // after it.
    struct Case {
        const char* what;
        const char* chooseFirst;  // the user's number the person types before the scan, if any
        std::function<void()> scan;
        // Who must end up logged in, and whose tries are counted.
        qint64 user;
        const char* number;  // and after it
        const char* pin;
    };
    // Each code would do something if its digits were taken as typed. In 1123400000005 the first 1
    // would choose the owner and 1234 would log him in. In the pair for the cashier, 4790 is the
    // right PIN and the 4791 of the second code a wrong one, so a count of tries would show too.
    const Case cases[] = {
        {"at the chooser, a code starting with the owner's number and PIN", "",
         scans({QStringLiteral("1123400000005")}, test::End::enter), owner, "1", "1234"},
        {"on the owner's pad, a code starting with the PIN", "1", scans({QStringLiteral("1234000000005")}, test::End::enter),
         owner, "", "1234"},
        {"on the owner's pad, a code ended by nothing", "1", scans({QStringLiteral("1234000000005")}, test::End::none), owner,
         "", "1234"},
        {"on the cashier's pad, two local codes", "2", scans({local, QStringLiteral("4791001000011")}, test::End::enter), kamal,
         "", "4790"},
        {"on the cashier's pad, a code ended by Tab", "2", scans({local}, test::End::tab), kamal, "", "4790"},
        {"on the cashier's pad, a code ended by nothing", "2", scans({local}, test::End::none), kamal, "", "4790"},
        {"on the cashier's pad, read late after its 2nd key", "2", late(2), kamal, "", "4790"},
        {"on the cashier's pad, read late after its 4th key", "2", late(4), kamal, "", "4790"},
    };
    const std::shared_ptr<PinGuard> guard = app.scope().read(pinGuardProvider);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass ends by locking from the header, so the next begins at the list of names with
        // nobody chosen.
        ASSERT_TRUE(test::waitUntil(chooser));
        person(QString::fromLatin1(c.chooseFirst));
        c.scan();
        auto* pin = app.find<PinScreen>();
        ASSERT_TRUE(pin);
        // The list of names must still be there if the person had chosen nobody, and must be gone
        // if they had. A scan may change neither.
        EXPECT_EQ(chooser(), QByteArray(c.chooseFirst).isEmpty()) << "the scan chose a user";
        EXPECT_TRUE(pin->typedPin().isEmpty()) << pin->typedPin().toStdString();
        EXPECT_FALSE(app.scope().read(currentUserIdProvider)) << "the scan logged someone in";
        EXPECT_FALSE(pin->busy()) << "the scan checked a PIN";
        // Both answers mean that no check has reported: there is no shown error label, or there is
        // one with no text.
        EXPECT_TRUE(errorOf(app) == QStringLiteral("<none>") || errorOf(app).isEmpty()) << "the scan checked a PIN";
        person(QString::fromLatin1(c.number));
        ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("pinHello")) != nullptr; }));
        // Four wrong tries of the person's own do not lock them out: the scan counted none.
        for (int i = 1; i <= 4; ++i) {
            person(QStringLiteral("9999"));
            ASSERT_TRUE(test::waitUntil([&] { return !pin->busy() && pin->typedPin().isEmpty(); }));
            EXPECT_EQ(errorOf(app), "Wrong PIN. Try again.") << i;
        }
        // Had the scan counted even one try, the four above would have made five and started the
        // wait.
        EXPECT_EQ(guard->secondsLeft(c.user), 0);
        // The right PIN must also clear the four wrong tries. The next case can have the same
        // user, and four more on top of four would pass the limit of five.
        person(QString::fromLatin1(c.pin));
        ASSERT_TRUE(app.shows(Shows::shell));
        EXPECT_EQ(app.scope().read(currentUserIdProvider), c.user);
        ASSERT_TRUE(test::waitUntil([&] { return app.find<QWidget>(QStringLiteral("headerLock")) != nullptr; }));
        QTest::mouseClick(app.find<QWidget>(QStringLiteral("headerLock")), Qt::LeftButton);
        ASSERT_TRUE(app.shows(Shows::pin));
    }
}

TEST(AppShellTabs, JobsComingAndGoingKeepsTheTab) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    // Puts the user into the scope without the PIN pad, which the PinLogIn tests cover.
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    auto* shell = app.find<AppShell>();
    EXPECT_EQ(shell->tabs().size(), 5);
    app.scope().set(shellTabProvider, 2);  // Bills
    test::pump(20);
    EXPECT_EQ(shell->shell()->currentPage()->objectName(), "billsScreen");
    auto settings = app.scope().read(settingsRepoProvider);
    test::await(settings->setJobsOn(true));
    ASSERT_TRUE(test::waitUntil([&] { return shell->tabs().size() == 6; }));
    // The stored index follows the page and not the number. Jobs comes in at index 2, in front of
    // Bills, so Bills moves from 2 to 3 and the stored index with it.
    EXPECT_EQ(app.scope().read(shellTabProvider), 3);
    EXPECT_EQ(shell->shell()->currentPage()->objectName(), "billsScreen");
    app.scope().set(shellTabProvider, 2);  // Jobs
    test::pump(20);
    test::await(settings->setJobsOn(false));
    ASSERT_TRUE(test::waitUntil([&] { return shell->tabs().size() == 5; }));
    // The chosen tab itself has gone this time. The shell falls back to Today rather than stay at
    // index 2, where Bills would now be.
    EXPECT_EQ(app.scope().read(shellTabProvider), 0);
    EXPECT_EQ(shell->shell()->currentPage()->objectName(), "page-today");
    // A stored index beyond the list shows Today.
    app.scope().set(shellTabProvider, 9);
    test::pump(20);
    EXPECT_EQ(shell->shell()->selectedIndex(), 0);
}

TEST(AppShellTabs, JobsTabCarriesTheCountOfJobsDue) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    test::await(app.scope().read(settingsRepoProvider)->setJobsOn(true));
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    auto* shell = app.find<AppShell>();
    // The badge of the Jobs item, found by matching an item's place with tabs(). With no such item
    // the result is empty, which does not equal 0, so a check for 0 also proves that the item is
    // there.
    auto jobsBadge = [&]() -> std::optional<qint64> {
        for (const auto& section : shell->shell()->sections())
            for (int i = 0; i < section.items.size(); ++i)
                if (shell->tabs().value(i) == MenuTab::jobs) return section.items[i].badge;
        return std::nullopt;
    };
    ASSERT_TRUE(test::waitUntil([&] { return shell->tabs().size() == 6; }));
    EXPECT_EQ(jobsBadge(), 0);
    // Counted back from the app's own clock, which a test can override. Two whole days make the
    // job overdue at whatever hour the test runs.
    const QDateTime due = app.scope().read(clockProvider)().addDays(-2);
    test::await(app.scope().read(appDatabaseProvider)->run([owner, due](Executor& ex) {
        auto job = SalesCompanion::insert(owner);
        job.jobStatus = JobStatus::pending;
        job.jobDue = due;
        ex.insert(job);
    }));
    EXPECT_TRUE(test::waitUntil([&] { return jobsBadge() == 1; }));
}

TEST(AppShellTabs, ASaleLeavesTheJobsCountAlone) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    test::await(app.scope().read(settingsRepoProvider)->setJobsOn(true));
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    // The count must have its first value before the listener below is added, or the ordinary
    // first loading would be recorded as a fault.
    ASSERT_TRUE(test::waitUntil([&] {
        return app.scope().read(jobsOnProvider) && app.scope().read(jobsDueCountProvider).hasValue();
    }));
    std::vector<QString> seen;
    // The subscription lives as long as `sub`. It is declared after `seen` and so destroyed before
    // it, which keeps the callback from writing into a vector that is gone.
    auto sub = app.scope().listen(jobsDueCountProvider, [&seen](const AsyncValue<int>& v) {
        seen.push_back(v.isLoading() ? QStringLiteral("loading") : v.hasValue() ? QString::number(v.value()) : QStringLiteral("error"));
    });
    CheckoutArgs sale;
    sale.userId = owner;
    sale.lines = {CartLine{std::nullopt, QStringLiteral("Tea"), 1, 12000, std::nullopt}};
    test::await(app.scope().read(saleRepoProvider)->checkout(sale));
    // The settings row (its receipt counter) has changed and been read again.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto row = app.scope().read(settingsStreamProvider);
        // 1002 is the counter after this one sale, so the row just read is the one the checkout
        // wrote and not the one from before.
        return row.hasValue() && row.value().nextReceiptNo == 1002;
    }));
    // Gives a late recount time to arrive. The loop also passes when nothing was reported, as a
    // count that is not read again is just as good.
    test::pump(100);
    // The count may be read again for the new bill, but it never goes back to loading.
    for (const QString& v : seen) EXPECT_EQ(v, "0");
}

TEST(AppShellTabs, LanguageChangeReTextsWithoutLoggingOut) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    auto* shell = app.find<AppShell>();
    ASSERT_EQ(shell->shell()->navButtons().first()->text(), "TODAY");
    test::await(app.scope().read(settingsRepoProvider)->setAppLanguage(QStringLiteral("si")));
    ASSERT_TRUE(test::waitUntil([&] { return shell->shell()->navButtons().first()->text() == S::sinhala().navToday(); }));
    // The same object as before: the shell changed its texts in place. A rebuilt shell would lose
    // whatever was open in it.
    EXPECT_EQ(app.find<AppShell>(), shell);
    EXPECT_EQ(app.scope().read(currentUserIdProvider), owner);
    // The default QLocale belongs to the whole process, so the switch back to English below
    // matters to the tests that run after this one.
    EXPECT_EQ(QLocale().language(), QLocale::Sinhala);
    test::await(app.scope().read(settingsRepoProvider)->setAppLanguage(QStringLiteral("en")));
    ASSERT_TRUE(test::waitUntil([&] { return shell->shell()->navButtons().first()->text() == "TODAY"; }));
}

TEST(AppShellTabs, HeaderNamesShowOnlyInWideWindows) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    ASSERT_TRUE(test::waitUntil([&] { return app.scope().read(canManageProvider); }));
    // Kept from findChild, as the label is looked at again after it has been hidden, when find()
    // would no longer give it.
    auto* shop = app.root->findChild<QLabel*>(QStringLiteral("headerShopName"));
    ASSERT_TRUE(test::waitUntil([&] { return shop->isVisibleTo(app.root.get()); }));
    EXPECT_EQ(shop->text(), "LANKA STORES");
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("headerUserName"))->text(), "NIMAL");
    EXPECT_TRUE(app.root->findChild<QWidget*>(QStringLiteral("headerSettings"))->isVisibleTo(app.root.get()));
    // 700 is narrow enough for the bottom bar; the fixture starts at 1280, where the names are
    // shown.
    app.root->resize(700, 800);
    test::pump(20);
    EXPECT_FALSE(shop->isVisibleTo(app.root.get()));
    EXPECT_EQ(app.find<AppShell>()->shell()->form(), KolvShell::Form::bottomBar);
}

TEST(OwnerPin, SettingsAsksTheOwnersPinAndCancelGivesNothing) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    int opened = 0;
    // Replaces the real settings screen by a bare widget and counts how often one is asked for, so
    // that "not opened" can be checked as a number.
    AppShell::setSettingsPageFactory([&opened] {
        ++opened;
        auto* p = new QWidget;
        p->setObjectName(QStringLiteral("settingsScreen"));
        return p;
    });
    ASSERT_TRUE(test::waitUntil([&] { return app.find<AppShell>() != nullptr; }));
    QPointer<AppShell> shell = app.find<AppShell>();
    shell->openSettings();
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QPushButton>(QStringLiteral("pinCancel")) != nullptr; }));
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("pinCancel")), Qt::LeftButton);
    // Lets the event loop run, so that a page opened late after the cancel would be counted before
    // the check.
    test::pump(30);
    EXPECT_EQ(opened, 0);
    ASSERT_TRUE(shell);
    shell->openSettings();
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLineEdit>(QStringLiteral("pinBox")) != nullptr; }));
    auto* box = app.find<QLineEdit>(QStringLiteral("pinBox"));
    QTest::keyClicks(box, QStringLiteral("1234"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return opened == 1; }));
    // One page lies over the shell: the right PIN pushed settings once, and the cancelled prompt
    // left nothing behind.
    EXPECT_EQ(PageStack::of(shell)->depth(), 1);
    // The factory is static and the stub refers to this test's counter, so the real screen goes
    // back in before the counter is gone.
    AppShell::setSettingsPageFactory([] { return new SettingsScreen; });
}

// Holds the shop's worker for a moment, so what is asked next is still running.
QFuture<void> holdWorker(AppDatabase* db, int ms = 400) {
    // The sleep runs on the worker and leaves the event loop free. A caller may drop the future,
    // which does not cancel the job.
    return db->run([ms](Executor&) { QThread::msleep(ms); });
}

TEST(OwnerPin, AScreenClosedWhileThePinIsCheckedLeavesTheCheckCounted) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    QPointer<QWidget> screen = new QWidget(app.find<AppShell>());
    askOwnerPin(screen, app.scope());
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLineEdit>(QStringLiteral("pinBox")) != nullptr; }));
    // Queued before the PIN is typed, so the check waits behind it and is still unanswered when
    // the screen is deleted below.
    auto held = holdWorker(app.scope().read(appDatabaseProvider));
    QTest::keyClicks(app.find<QLineEdit>(QStringLiteral("pinBox")), QStringLiteral("9999"));
    QTest::keyClick(app.find<QLineEdit>(QStringLiteral("pinBox")), Qt::Key_Return);
    delete screen.data();
    test::await(held);
    // The prompt outlives the screen that asked for it and still shows the verdict, so closing a
    // screen is no way to make a wrong try vanish.
    ASSERT_TRUE(test::waitUntil([&] { return errorOf(app) == "Wrong PIN. Try again."; }));
}

TEST(Restart, TheRootGoingWhileTheOldDatabaseClosesEndsQuietly) {
    auto app = std::make_unique<AppFixture>();
    ASSERT_TRUE(app->shows(Shows::setup));
    // Keeps the old database from closing at once, so that the test can step in between the end of
    // the old scope and the end of the close.
    holdWorker(app->scope().read(appDatabaseProvider), 300);
    QFuture<void> restarted = app->root->restart();
    // The old scope is gone and its database is closing.
    ASSERT_TRUE(test::waitUntil([&] { return app->root->scope() == nullptr; }));
    ASSERT_TRUE(pendingDatabaseClose().has_value());
    ASSERT_FALSE(pendingDatabaseClose()->isFinished());
    // Takes the root away in the middle of its own restart. What runs when the close ends must not
    // touch it, yet the future has to finish and the pending close be cleared.
    app->root.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !pendingDatabaseClose().has_value() && restarted.isFinished(); }));
}

TEST(AutoLockTimer, IdleTimeReturnsToPinScreenClosingPagesAndDialogs) {
    // Shortens the minute of the auto-lock so that the test need not wait for a real one. Declared
    // before the app, it is in force when the app is built and until it is gone.
    test::AutoLockMinute minute(200);
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    test::await(app.scope().read(settingsRepoProvider)->setAutoLockMinutes(1));
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    auto* shell = app.find<AppShell>();
    PageStack::of(shell)->push(new QWidget);
    // The outer optional says whether the prompt has answered at all, the inner one whether it
    // gave a PIN. The lock must bring an answer, and that answer must be empty.
    std::optional<std::optional<QString>> answer;
    // Continued on the application object, since the shell that opened the prompt goes away with
    // the lock.
    continueOn(QCoreApplication::instance(), askOwnerPin(shell, app.scope()),
               [&answer](const std::optional<QString>& pin) { answer = pin; });
    ASSERT_TRUE(app.shows(Shows::pin, 3000));
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);  // the prompt yields nothing
    // Looked up from the gate, as the shell that the page was pushed from is no longer there.
    EXPECT_EQ(PageStack::of(app.gate())->depth(), 0);
}

TEST(AutoLockTimer, ProgressDialogHoldsTheTimerAndZeroNeverLocks) {
    // A minute long enough that a busy machine does not pass it before the dialog opens.
    test::AutoLockMinute minute(400);
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    test::await(app.scope().read(settingsRepoProvider)->setAutoLockMinutes(1));
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    auto* progress = new KolvDialog(app.find<AppShell>());
    progress->setDismissible(false);
    setHoldsAutoLock(progress);
    progress->open();
    // More than three of the shortened minutes (3 x 400 = 1200), so without the dialog's hold the
    // shell would have locked by now.
    test::pump(1300);
    EXPECT_EQ(app.gate()->shows(), Shows::shell);
    EXPECT_FALSE(progress->isFinished());
    // Once the dialog is finished its hold ends and the idle time counts again, which the lock
    // that follows shows.
    progress->accept();
    ASSERT_TRUE(app.shows(Shows::pin, 5000));

    // Never locking is in force before the owner is back, or the old minute could lock first.
    test::await(app.scope().read(settingsRepoProvider)->setAutoLockMinutes(0));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto row = app.scope().read(settingsStreamProvider);
        return row.hasValue() && row.value().autoLockMinutes == 0;
    }));
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    test::pump(400);
    EXPECT_EQ(app.gate()->shows(), Shows::shell);
    // The pause above lasts no longer than one shortened minute, so the timer itself is asked too:
    // with 0 it must not be running at all.
    auto* lock = test::waitShown<AutoLock>(app.root.get());
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->timerRunning());
}

// Behind the first screen the worker reads this year's day figures and the bill search index, then
// the products of the Sell screen's search, so the first Today tab and the first searches find
// them ready.
TEST(StartGate, TheFirstScreenHasTheYearsFiguresAndTheSearchIndexesReadBehindIt) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    AppDatabase* db = app.scope().read(appDatabaseProvider);
    ReportDayFigures& days = app.scope().read(reportRepoProvider)->dayFigures();
    // 365 or 366, taken from the app's clock. The figures may cover more days than this year's, so
    // the check below is "at least".
    const int year = app.scope().read(clockProvider)().date().daysInYear();
    // Asked in the lane of those reads: asking all the time in another would hold them back.
    const auto behind = Database::Lane::behind;
    // The count is read in a job on the worker, where the figures are filled, and not from the
    // test's own thread.
    EXPECT_TRUE(test::waitUntil(
        [&] { return test::await(db->run([&days](Executor&) { return days.daysRead(); }, behind)) >= year; }));
    // Exactly one full build: 0 would mean that the index is not ready yet, 2 that the work was
    // done twice.
    EXPECT_TRUE(test::waitUntil([&] {
        return test::await(db->run([](Executor& ex) { return SaleSearchIndex::of(ex).fullBuilds(); }, behind)) == 1;
    }));
    EXPECT_TRUE(test::waitUntil([&] {
        return test::await(db->run([](Executor& ex) { return ProductSearchIndex::of(ex).fullBuilds(); }, behind)) == 1;
    }));
}

TEST(StartGate, AFailedSettingsReadKeepsTheShellShowing) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    AppShell* shell = app.find<AppShell>();
    // The settings row cannot be read for a moment: its watchers get a failure.
    AppDatabase* db = app.scope().read(appDatabaseProvider);
    // Removes the only settings row, so the next read finds nothing to return and the stream
    // reports an error in place of a value.
    test::await(db->run([](Executor& ex) { ex.deleteAll(SettingsTable::info()); }));
    ASSERT_TRUE(test::waitUntil([&] { return app.scope().read(settingsStreamProvider).hasError(); }));
    test::pump(30);
    EXPECT_EQ(app.gate()->shows(), Shows::shell);
    // The pointer must be the same: the shell stayed through the failure and was not taken down
    // and built again.
    EXPECT_EQ(app.find<AppShell>(), shell);
}

TEST(Restart, BringsANewDatabaseAndThePinScreen) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 owner = app.setUp();
    test::logIn(app.scope(), owner);
    app.scope().set(shellTabProvider, 2);
    ASSERT_TRUE(app.shows(Shows::shell));
    AppDatabase* before = app.scope().read(appDatabaseProvider);
    // Two reads in one scope give the same object. Against that, the new database further down
    // shows that the restart really made a new scope.
    EXPECT_EQ(app.scope().read(saleRepoProvider), app.scope().read(saleRepoProvider));
    // The key goes up by one with each restart, which tells the new tree from the old.
    const int key = app.root->key();
    test::await(app.root->restart());
    EXPECT_EQ(app.root->key(), key + 1);
    // The restart's future finishes only after the old database has closed, so no close may be
    // pending here.
    EXPECT_FALSE(pendingDatabaseClose());
    ASSERT_TRUE(app.shows(Shows::pin));
    EXPECT_NE(app.scope().read(appDatabaseProvider), before);
    EXPECT_FALSE(app.scope().read(currentUserIdProvider));
    EXPECT_EQ(app.scope().read(shellTabProvider), 0);
    // The new PIN screen finds the same root above it: the restart replaces what is inside the
    // RestartScope, not the scope itself.
    EXPECT_EQ(RestartScope::maybeOf(app.find<PinScreen>()), app.root.get());
}

// The PIN screen and the shell at each form of the shell and in Sinhala, as a person sees them:
// what each picture must show is checked, and the pictures go to build/screenshots to look at.
TEST(Screenshots, PinScreenAndShellAtEachWidthAndInSinhala) {
    AppFixture app;
    ASSERT_TRUE(app.shows(Shows::setup));
    const qint64 kamal = app.addUser(QStringLiteral("Kamal"), QStringLiteral("1111"));
    const qint64 owner = app.setUp();
    ASSERT_TRUE(app.shows(Shows::pin));
    app.root->resize(1100, 760);
    ASSERT_TRUE(test::waitUntil([&] { return app.find<QLabel>(QStringLiteral("whoIsSelling")) != nullptr; }));
    test::pump(100);
    const QString out = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(out);
    auto picture = [&](QWidget* w, const char* name) { w->grab().save(out + QLatin1Char('/') + QLatin1String(name)); };
    // Every name to choose from, numbered in the order of the list.
    auto names = [&] {
        QStringList shown;
        for (const qint64 id : {owner, kamal}) {
            auto* b = app.find<QPushButton>(QStringLiteral("userButton%1").arg(id));
            shown << (b ? b->findChild<QLabel*>(QStringLiteral("userNumber"))->text() + QLatin1Char(' ') +
                              b->findChild<QLabel*>(QStringLiteral("userName"))->text()
                        : QStringLiteral("<none>"));
        }
        return shown;
    };
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("whoIsSelling"))->text(), "Who is selling?");
    EXPECT_EQ(names(), QStringList({"1 Nimal", "2 Kamal"}));
    picture(app.root.get(), "pin_names.png");

    QTest::keyClick(app.find<PinScreen>(), Qt::Key_1);
    // Two digits fill part of the pad without starting a check, so the picture shows typed digits
    // and no error.
    app.typeDigits(app.find<PinScreen>(), QStringLiteral("99"));
    test::pump(100);
    ASSERT_TRUE(app.find<QLabel>(QStringLiteral("pinHello")));
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("pinHello"))->text(), "Hello, Nimal");
    EXPECT_EQ(app.find<PinScreen>()->typedPin(), "99");
    picture(app.root.get(), "pin_pad.png");

    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(Shows::shell));
    ASSERT_TRUE(test::waitUntil([&] { return app.scope().read(canManageProvider); }));
    AppShell* shell = app.find<AppShell>();
    auto* lock = app.root->findChild<KolvHeaderButton*>(QStringLiteral("headerLock"));
    ASSERT_TRUE(lock);
    const QStringList tabs = {"TODAY", "SELL", "BILLS", "CUSTOMERS", "PRODUCTS"};
    auto navTexts = [&] {
        QStringList texts;
        for (QAbstractButton* b : shell->shell()->navButtons()) texts << b->text();
        return texts;
    };
    struct Width {
        int width, height;
        KolvShell::Form form;
        bool headerWords;
        const char* file;
    };
    // The sizes cover the three forms of the shell. The header still has its words at 900, where
    // the rail is already compact, and loses them at 700.
    for (const Width& w : {Width{1280, 760, KolvShell::Form::wideRail, true, "shell_1280.png"},
                           Width{900, 700, KolvShell::Form::compactRail, true, "shell_900.png"},
                           Width{700, 700, KolvShell::Form::bottomBar, false, "shell_700.png"}}) {
        SCOPED_TRACE(w.width);
        app.root->resize(w.width, w.height);
        // Leaves time for the new layout to settle before it is checked and pictured.
        test::pump(400);
        EXPECT_EQ(shell->shell()->form(), w.form);
        EXPECT_EQ(lock->showsLabel(), w.headerWords);
        EXPECT_EQ(navTexts(), tabs);
        EXPECT_EQ(shell->shell()->selectedIndex(), 0);
        picture(app.root.get(), w.file);
    }

    test::await(app.scope().read(settingsRepoProvider)->setAppLanguage(QStringLiteral("si")));
    app.root->resize(1280, 760);
    ASSERT_TRUE(test::waitUntil([&] { return navTexts().value(0) == S::sinhala().navToday(); }));
    test::pump(400);
    EXPECT_EQ(navTexts().value(1), S::sinhala().navSell());
    EXPECT_TRUE(lock->showsLabel());
    picture(app.root.get(), "shell_si.png");
    // Clearing the user id is all that logging out takes: the gate follows the value and shows the
    // PIN screen.
    app.scope().set(currentUserIdProvider, std::optional<qint64>());
    ASSERT_TRUE(app.shows(Shows::pin));
    test::pump(200);
    ASSERT_TRUE(app.find<QLabel>(QStringLiteral("whoIsSelling")));
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("whoIsSelling"))->text(), S::sinhala().whoIsSelling());
    // Numbers and people's names are data and stay as they are; only the words around them change
    // with the language.
    EXPECT_EQ(names(), QStringList({"1 Nimal", "2 Kamal"}));
    picture(app.root.get(), "pin_si.png");
    // The joined letters of Sinhala (yansaya, rakaransaya, repaya) as the font draws them.
    QLabel joined(S::sinhala().required() + "  " + S::sinhala().billLanguageHelp() + "\n" + S::sinhala().staffTitle() +
                  "  " + S::sinhala().helpTooltip());
    joined.setFont(kolvFont(28));
    joined.setStyleSheet("background: #0E0E0E; color: white; padding: 12px;");
    joined.adjustSize();
    // U+200D is the zero-width joiner that asks the font for the joined form. The check proves
    // that it is in the texts; how the letters are drawn is left to the picture.
    EXPECT_TRUE(joined.text().contains(QChar(0x200D)));
    picture(&joined, "sinhala_joined.png");
    // Later tests of the same run read English again.
    test::await(app.scope().read(settingsRepoProvider)->setAppLanguage(QStringLiteral("en")));
    // Waits until the gate itself has switched, as storing the setting alone does not mean that
    // the change has reached the screens.
    EXPECT_TRUE(test::waitUntil([&] { return S::of(app.gate()).languageCode() == QLatin1String("en"); }));
}

} // namespace
} // namespace varnoke
