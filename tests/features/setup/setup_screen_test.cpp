/*
 * Runs the first-start setup screen from its language page through the form to the logged-in
 * shell, and checks the settings and owner record that result. Pressing Start validates the
 * fields, then writes the owner's name and PIN, then the shop's details, and only then does the
 * gate move on to the shell. Tests break that chain at chosen points, with bad input, an owner who
 * already has a PIN, a failing write or a window closed midway, and check what was kept. The tests
 * at the end need a different start, so they build their own database or fixture instead of
 * sharing SetupTest.
 */
#include "features/setup/setup_screen.h"
#include "domain/rule_messages.h"

#include "domain/pin_hash.h"
#include "features/bring_your_data.h"
#include "features/setup/shop_fixture.h"
#include "l10n/strings.h"
#include "widgets/phone_field.h"

#include <QLabel>
#include <QStackedWidget>
#include <QThread>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Gives each test a fresh shop that has not been set up. A test calls reachSetup() first and then
// toForm(), because the form's fields come after the language page.
struct SetupTest : ::testing::Test {
    ShopFixture app;
    // Looks the screen up on each call and gives null when it isn't there, so it can be polled
    // while the gate is still loading.
    SetupScreen* screen() { return app.find<SetupScreen>(QStringLiteral("setupScreen")); }
    void reachSetup() {
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        ASSERT_TRUE(waitUntil([&] { return screen() != nullptr; }));
        pump(50);
    }
    // Works only from the language page, and fails there if Continue did not switch pages at once.
    void toForm() {
        app.click(QStringLiteral("setupLanguageNext"));
        ASSERT_TRUE(screen()->onFormPage());
    }
    // Types into every field even when the text is empty, which clears what an earlier call left.
    // The address is not covered, so tests that need one type it themselves.
    void fill(const QString& shop, const QString& phone, const QString& name, const QString& pin, const QString& again) {
        app.type(QStringLiteral("setupShopName"), shop);
        app.type(QStringLiteral("setupShopPhone"), phone);
        app.type(QStringLiteral("setupOwnerName"), name);
        app.type(QStringLiteral("setupPin"), pin);
        app.type(QStringLiteral("setupPinAgain"), again);
    }
};

// Enter on the language page continues, with nothing chosen by Tab first; back on it, again.
TEST_F(SetupTest, TheLanguagePageTakesEnter) {
    reachSetup();
    // Key presses sent to a window reach a widget through focus, which needs the window to be
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    // The key goes to the window, not to a chosen button, so the page itself has to decide what
    // Enter does.
    QTest::keyClick(app.root->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return screen()->onFormPage(); }));
    app.click(QStringLiteral("setupChangeLanguage"));
    ASSERT_FALSE(screen()->onFormPage());
    QTest::keyClick(app.root->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return screen()->onFormPage(); }));
}

TEST_F(SetupTest, SinhalaSetupEndsOnTheShellWithTheOwnerLoggedIn) {
    reachSetup();
    // Setup opens on the language page, in English until another language is chosen.
    EXPECT_FALSE(screen()->onFormPage());
    EXPECT_EQ(app.find<QPushButton>(QStringLiteral("setupLanguageNext"))->text(), QStringLiteral("Continue"));
    app.click(QStringLiteral("setupLanguage_si"));
    ASSERT_TRUE(waitUntil([&] { return app.settings().appLanguage == QLatin1String("si"); }));
    // Choosing the app's language here sets the language of the bills as well.
    EXPECT_EQ(app.settings().billLanguage, QStringLiteral("si"));
    // The whole screen follows at once.
    ASSERT_TRUE(waitUntil([&] {
        return app.find<QPushButton>(QStringLiteral("setupLanguageNext"))->text() == S::sinhala().continueButton();
    }));
    app.shoot(app.root.get(), QStringLiteral("setup_language_si"));
    toForm();
    EXPECT_EQ(app.find<QPushButton>(QStringLiteral("setupChangeLanguage"))->text(), QStringLiteral("භාෂාව: සිංහල"));
    fill(QStringLiteral("  Lanka Stores "), QStringLiteral("077 123 4567"), QStringLiteral("  Nimal  "),
         QStringLiteral("1234"), QStringLiteral("1234"));
    app.shoot(app.root.get(), QStringLiteral("setup_form_si"));
    // Read before Start, while the setup screen is still there to ask. The owner's record exists
    // already, and setup fills it in.
    const qint64 owner = screen()->ownerId();
    app.click(QStringLiteral("setupStart"));
    ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
    // Finishing setup also logs the owner in, with no separate PIN prompt.
    EXPECT_EQ(app.scope().read(currentUserIdProvider), std::optional<qint64>(owner));
    const User u = app.user(owner);
    EXPECT_EQ(u.name, QStringLiteral("Nimal"));
    EXPECT_TRUE(pinMatches(u.pinHash, QStringLiteral("1234")));
    const Setting s = app.settings();
    EXPECT_TRUE(s.setupDone);
    EXPECT_EQ(s.shopName, QStringLiteral("Lanka Stores"));
    // The leading 0 gives way to +94 and the spaces go: "077 123 4567" is stored as
    // "+94771234567".
    EXPECT_EQ(s.phone, std::optional<QString>(QStringLiteral("+94771234567")));
    // A field left empty is stored as no value, not as an empty string.
    EXPECT_EQ(s.address, std::nullopt);
    EXPECT_EQ(s.country, QStringLiteral("LK"));
}

TEST_F(SetupTest, EnglishSetupWithEnterThroughTheFields) {
    reachSetup();
    toForm();
    app.type(QStringLiteral("setupShopName"), QStringLiteral("Corner Shop"));
    // Enter in a field moves on to the next one; only in the last field does it start setup.
    QTest::keyClick(app.edit(QStringLiteral("setupShopName")), Qt::Key_Return);
    EXPECT_TRUE(app.edit(QStringLiteral("setupShopPhone"))->hasFocus());
    // Typed with spaces around it to show that the address is trimmed too.
    app.type(QStringLiteral("setupShopAddress"), QStringLiteral(" 12 Main Street "));
    fill(QStringLiteral("Corner Shop"), QString(), QStringLiteral("Sunil"), QStringLiteral("4321"), QStringLiteral("4321"));
    // Enter in the repeated PIN does what the Start button does.
    QTest::keyClick(app.edit(QStringLiteral("setupPinAgain")), Qt::Key_Return);
    ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
    const Setting s = app.settings();
    // No language was chosen on the first page, so English stays.
    EXPECT_EQ(s.appLanguage, QStringLiteral("en"));
    EXPECT_EQ(s.address, std::optional<QString>(QStringLiteral("12 Main Street")));
    EXPECT_EQ(s.phone, std::nullopt);
}

// One row of form input and its outcome: five texts to type, then the error expected under each of
// those fields in the same order. An empty error means that field must show none.
struct FormCase {
    const char* shop;
    const char* phone;
    const char* name;
    const char* pin;
    const char* again;
    const char* shopError;
    const char* phoneError;
    const char* nameError;
    const char* pinError;
    const char* againError;
};

TEST_F(SetupTest, FormChecksShowUnderTheFieldsAndWriteNothing) {
    // The length check comes before the comparison of PINs: "123" twice matches but is too short,
    // so both fields complain, and an empty repeat reports its length. Only 1234 against 1243
    // gives the mismatch, shown under the repeat alone. An empty phone is allowed, while "12" is
    // refused. The last row shows that all errors come at once.
    const FormCase cases[] = {
        {"", "", "Nimal", "1234", "1234", "Type your shop name", "", "", "", ""},
        {"   ", "", "Nimal", "1234", "1234", "Type your shop name", "", "", "", ""},
        {"Shop", "", "  ", "1234", "1234", "", "", "Type your name", "", ""},
        {"Shop", "", "Nimal", "123", "123", "", "", "", "Type 4 numbers", "Type 4 numbers"},
        {"Shop", "", "Nimal", "1234", "1243", "", "", "", "", "The PINs do not match"},
        {"Shop", "", "Nimal", "1234", "", "", "", "", "", "Type 4 numbers"},
        {"Shop", "12", "Nimal", "1234", "1234", "", "That is not a valid Sri Lanka phone number.", "", "", ""},
        {"", "12", "", "", "", "Type your shop name", "That is not a valid Sri Lanka phone number.", "Type your name",
         "Type 4 numbers", "Type 4 numbers"},
    };
    reachSetup();
    toForm();
    const qint64 owner = screen()->ownerId();
    for (const FormCase& c : cases) {
        // Starting from std::string makes each + join text; adding two plain char pointers would
        // not compile.
        SCOPED_TRACE(std::string(c.shop) + "|" + c.phone + "|" + c.name + "|" + c.pin + "|" + c.again);
        fill(QString::fromUtf8(c.shop), QString::fromUtf8(c.phone), QString::fromUtf8(c.name), QString::fromUtf8(c.pin),
             QString::fromUtf8(c.again));
        app.click(QStringLiteral("setupStart"));
        pump(50);
        EXPECT_EQ(app.errorOf(QStringLiteral("setupShopName")), QString::fromUtf8(c.shopError));
        EXPECT_EQ(app.errorOf(QStringLiteral("setupShopPhone")), QString::fromUtf8(c.phoneError));
        EXPECT_EQ(app.errorOf(QStringLiteral("setupOwnerName")), QString::fromUtf8(c.nameError));
        EXPECT_EQ(app.errorOf(QStringLiteral("setupPin")), QString::fromUtf8(c.pinError));
        EXPECT_EQ(app.errorOf(QStringLiteral("setupPinAgain")), QString::fromUtf8(c.againError));
        // The screen must be free again after a refusal, or the next case's press of Start would
        // not be a real try.
        EXPECT_FALSE(screen()->busy());
    }
    // After all the cases the record is as it was before setup: not done, no PIN, and the
    // placeholder name "Owner".
    EXPECT_FALSE(app.settings().setupDone);
    EXPECT_TRUE(app.user(owner).pinHash.isEmpty());
    EXPECT_EQ(app.user(owner).name, QStringLiteral("Owner"));
    // A PIN field lets in digits only, at most 4.
    app.type(QStringLiteral("setupPin"), QStringLiteral("12a345"));
    // From "12a345" the letter is dropped, 1234 fills the field and the 5 no longer fits.
    EXPECT_EQ(app.edit(QStringLiteral("setupPin"))->text(), QStringLiteral("1234"));
}

TEST_F(SetupTest, GoingBackToTheLanguagePageKeepsWhatWasTyped) {
    reachSetup();
    toForm();
    // The repeated PIN is left half typed on purpose, since unfinished input must survive the trip
    // as well.
    fill(QStringLiteral("Shop"), QStringLiteral("0771234567"), QStringLiteral("Nimal"), QStringLiteral("1234"),
         QStringLiteral("12"));
    app.click(QStringLiteral("setupChangeLanguage"));
    EXPECT_FALSE(screen()->onFormPage());
    toForm();
    EXPECT_EQ(app.edit(QStringLiteral("setupShopName"))->text(), QStringLiteral("Shop"));
    // The phone number comes back just as it was typed; the +94 form is for storage only.
    EXPECT_EQ(app.edit(QStringLiteral("setupShopPhone"))->text(), QStringLiteral("0771234567"));
    EXPECT_EQ(app.edit(QStringLiteral("setupOwnerName"))->text(), QStringLiteral("Nimal"));
    EXPECT_EQ(app.edit(QStringLiteral("setupPinAgain"))->text(), QStringLiteral("12"));
}

TEST_F(SetupTest, FieldMessagesFollowAChangeOfLanguage) {
    reachSetup();
    app.click(QStringLiteral("setupLanguage_si"));
    ASSERT_TRUE(waitUntil([&] {
        return app.find<QPushButton>(QStringLiteral("setupLanguageNext"))->text() == S::sinhala().continueButton();
    }));
    toForm();
    // An empty name and two PINs that differ put up two messages in Sinhala, ready to be
    // translated.
    fill(QStringLiteral("Shop"), QString(), QString(), QStringLiteral("1234"), QStringLiteral("1243"));
    app.click(QStringLiteral("setupStart"));
    ASSERT_EQ(app.errorOf(QStringLiteral("setupPinAgain")), S::sinhala().pinsDoNotMatch());
    ASSERT_EQ(app.errorOf(QStringLiteral("setupOwnerName")), S::sinhala().typeYourName());
    app.click(QStringLiteral("setupChangeLanguage"));
    app.click(QStringLiteral("setupLanguage_en"));
    ASSERT_TRUE(waitUntil([&] { return app.settings().appLanguage == QLatin1String("en"); }));
    // The setting changes in the database before the labels follow, so both are waited for in
    // turn.
    ASSERT_TRUE(waitUntil([&] {
        return app.find<QPushButton>(QStringLiteral("setupLanguageNext"))->text() == QStringLiteral("Continue");
    }));
    toForm();
    // Start is not pressed again after the switch, so these are the earlier messages shown anew in
    // English.
    EXPECT_EQ(app.errorOf(QStringLiteral("setupPinAgain")), QStringLiteral("The PINs do not match"));
    EXPECT_EQ(app.errorOf(QStringLiteral("setupOwnerName")), QStringLiteral("Type your name"));
    // A message put right by typing stays until the next Start, as before.
    EXPECT_EQ(app.errorOf(QStringLiteral("setupShopName")), QString());
}

// Both pages have a button for bringing in existing data. Each must call the installed function
// with confirm set to false.
TEST_F(SetupTest, BringYourDataAsksNotToConfirmReplacing) {
    std::vector<bool> calls;
    // Installing a function hands back the one it replaces. That one is kept because the setting
    // outlives this test, and the lambda refers to the local calls.
    const BringYourData program = setBringYourData([&calls](QWidget*, ProviderScope&, bool confirm) {
        calls.push_back(confirm);
        return QtFuture::makeReadyFuture();
    });
    reachSetup();
    app.click(QStringLiteral("setupBringData"));
    toForm();
    app.click(QStringLiteral("setupBringDataForm"));
    // Put back before calls goes out of scope, so no later press can reach the lambda.
    setBringYourData(program);
    // Two entries mean one call from each button, and neither asked for confirmation.
    EXPECT_EQ(calls, (std::vector<bool>{false, false}));
}

// The whole text of a button shows, within the window's width (the form scrolls up and down).
void expectTextFits(QPushButton* b, QWidget* window) {
    ASSERT_TRUE(b);
    // The button may sit inside several nested widgets, so its left edge is translated to the
    // window's coordinates before it is compared with the window's width.
    const int left = b->mapTo(window, QPoint(0, 0)).x();
    EXPECT_GE(left, 0);
    EXPECT_LE(left + b->width(), window->width());
    // A button may show its words in a child label, which can wrap over several lines, or draw
    // them itself on one line. The two need different measurements.
    if (auto* words = b->findChild<QLabel*>()) {
        EXPECT_EQ(words->text(), b->text());
        EXPECT_TRUE(b->rect().contains(words->geometry()));
        // The label must be tall enough for its text wrapped at its present width, or the last
        // line would be cut.
        EXPECT_GE(words->height(), words->heightForWidth(words->width()));
    } else {
        // Keeps 16 pixels of the inner width free: with 200 available, the text may take up to
        // 184.
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->contentsRect().width() - 16);
    }
}

TEST_F(SetupTest, BringYourDataShowsItsWholeTextInSinhala) {
    reachSetup();
    app.click(QStringLiteral("setupLanguage_si"));
    ASSERT_TRUE(waitUntil([&] {
        return app.find<QPushButton>(QStringLiteral("setupBringData"))->text() == S::sinhala().bringYourData();
    }));
    // Checked at a wide and a narrow window, since wrapping and clipping depend on the width. The
    // window stays at 700 afterwards, so the pictures show the narrow layout.
    for (int width : {1280, 700}) {
        SCOPED_TRACE(width);
        app.root->resize(width, 800);
        pump(50);
        expectTextFits(app.find<QPushButton>(QStringLiteral("setupBringData")), app.root.get());
    }
    app.shoot(app.root.get(), QStringLiteral("setup_bring_language_si"));
    toForm();
    for (int width : {1280, 700}) {
        SCOPED_TRACE(width);
        app.root->resize(width, 800);
        pump(50);
        expectTextFits(app.find<QPushButton>(QStringLiteral("setupBringDataForm")), app.root.get());
    }
    app.shoot(app.root.get(), QStringLiteral("setup_bring_si"));
}

// A shop from before setup was recorded: its owner already holds a PIN. Setup must not rename
// them, replace the PIN or log anybody in.
TEST_F(SetupTest, AnOwnerWhoAlreadyHasAPinIsNotTakenOver) {
    reachSetup();
    const qint64 owner = screen()->ownerId();
    // The PIN is set behind the screen's back, after it has loaded, so the refusal has to come
    // from the state of the database when Start is pressed.
    test::await(UserRepo(app.db()).changePin(owner, QStringLiteral("9999")));
    toForm();
    fill(QStringLiteral("Shop"), QString(), QStringLiteral("Intruder"), QStringLiteral("1234"), QStringLiteral("1234"));
    app.click(QStringLiteral("setupStart"));
    auto* failure = app.find<QLabel>(QStringLiteral("setupFailure"));
    // isHidden() tells whether the label itself was hidden, whatever its parents do, so it turns
    // false just when the screen shows the failure.
    ASSERT_TRUE(waitUntil([&] { return !failure->isHidden(); }));
    EXPECT_EQ(failure->text(),
              QStringLiteral("This shop's owner already has a PIN, so setup cannot change it. Log in with that PIN instead."));
    EXPECT_FALSE(screen()->busy());
    // Name, PIN, setup flag and login are all checked, because a refusal that came halfway could
    // leave some of them changed.
    const User u = app.user(owner);
    EXPECT_EQ(u.name, QStringLiteral("Owner"));
    EXPECT_TRUE(pinMatches(u.pinHash, QStringLiteral("9999")));
    EXPECT_FALSE(app.settings().setupDone);
    EXPECT_EQ(app.scope().read(currentUserIdProvider), std::nullopt);
    EXPECT_EQ(app.gate()->shows(), StartupGate::Shows::setup);
}

// The owner's name and PIN are written, then the shop's details fail: pressing Start again (with
// a changed PIN) finishes setup instead of refusing the owner this screen has just set up.
TEST_F(SetupTest, StartAgainAfterAFailedLastWriteFinishes) {
    reachSetup();
    const qint64 owner = screen()->ownerId();
    // The trigger fires only for updates that set setup_done. The owner's name and PIN are
    // therefore written normally, and just the last step of setup fails.
    test::await(app.db().run([](Executor& ex) {
        ex.execute(QStringLiteral("CREATE TRIGGER no_setup BEFORE UPDATE OF setup_done ON settings "
                                  "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    }));
    toForm();
    fill(QStringLiteral("Shop"), QString(), QStringLiteral("Nimal"), QStringLiteral("1234"), QStringLiteral("1234"));
    app.click(QStringLiteral("setupStart"));
    auto* failure = app.find<QLabel>(QStringLiteral("setupFailure"));
    ASSERT_TRUE(waitUntil([&] { return !failure->isHidden(); }));
    // After a failed write the screen must accept Start again.
    EXPECT_FALSE(screen()->busy());
    EXPECT_FALSE(app.settings().setupDone);
    // With the trigger gone the same write succeeds, so the second try differs only in the PIN.
    test::await(app.db().run([](Executor& ex) { ex.execute(QStringLiteral("DROP TRIGGER no_setup")); }));
    app.edit(QStringLiteral("setupPin"))->clear();
    app.edit(QStringLiteral("setupPinAgain"))->clear();
    app.type(QStringLiteral("setupPin"), QStringLiteral("5678"));
    app.type(QStringLiteral("setupPinAgain"), QStringLiteral("5678"));
    app.click(QStringLiteral("setupStart"));
    ASSERT_TRUE(app.shows(StartupGate::Shows::shell)) << failure->text().toStdString();
    EXPECT_TRUE(app.settings().setupDone);
    // The first try had already stored 1234; the second must replace it, not merely finish the
    // shop's details.
    EXPECT_TRUE(pinMatches(app.user(owner).pinHash, QStringLiteral("5678")));
    EXPECT_EQ(app.scope().read(currentUserIdProvider), owner);
}

// The second Start renames the owner and then sets the PIN; the program closing in between ends quietly.
TEST_F(SetupTest, ClosingWhileStartAgainRunsEndsQuietly) {
    reachSetup();
    test::await(app.db().run([](Executor& ex) {
        ex.execute(QStringLiteral("CREATE TRIGGER no_setup BEFORE UPDATE OF setup_done ON settings "
                                  "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    }));
    toForm();
    fill(QStringLiteral("Shop"), QString(), QStringLiteral("Nimal"), QStringLiteral("1234"), QStringLiteral("1234"));
    app.click(QStringLiteral("setupStart"));
    auto* failure = app.find<QLabel>(QStringLiteral("setupFailure"));
    // Waits for busy() to clear as well as for the message, so that the next press of Start is
    // accepted.
    ASSERT_TRUE(waitUntil([&] { return !failure->isHidden() && !screen()->busy(); }));
    // Occupies the database for 300 ms, so the work begun by the next click is still unfinished
    // when the window goes.
    auto held = app.db().run([](Executor&) { QThread::msleep(300); });
    app.click(QStringLiteral("setupStart"));
    // Destroys the window and the setup screen in it while that work is pending.
    app.root.reset();
    test::await(held);
    // Gives late results a chance to arrive. There is nothing to compare: the test passes when
    // they reach no destroyed widget and nothing crashes.
    pump(50);
}

// Tests the repository without any screen: the first set-up works and calls the hook, and a second
// one throws and leaves both name and PIN alone.
TEST(SetUpOwner, RefusesInOneTransactionAndKnowsSinhala) {
    // Declared before the database so that it is destroyed after it; the folder must exist for as
    // long as the files are open.
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    const qint64 id = test::await(db.ensureDefaultOwner());
    UserRepo users(db);
    std::vector<qint64> hooked;
    // A second repository on the same database, with a callback that records whose PIN was set.
    // The plain one is used for reading and for the refused call.
    UserRepo hookedUsers(db, [&hooked](qint64 u, const crypto::HeldPin&, bool) { hooked.push_back(u); });
    test::await(hookedUsers.setUpOwner(id, QStringLiteral(" Nimal "), QStringLiteral("1234")));
    // Exactly one entry: the hook ran once, for this owner.
    EXPECT_EQ(hooked, std::vector<qint64>{id});
    EXPECT_EQ(test::await(users.byId(id)).name, QStringLiteral("Nimal"));
    // Runs the call and gives the text of the exception it throws, so the wording can be compared
    // too.
    const QString message = messageOf<OwnerAlreadySetUpException>(
        [&] { test::await(users.setUpOwner(id, QStringLiteral("Other"), QStringLiteral("5555"))); });
    EXPECT_EQ(message, QString::fromUtf8(msg::kOwnerAlreadySetUp));
    const User after = test::await(users.byId(id));
    EXPECT_EQ(after.name, QStringLiteral("Nimal"));
    EXPECT_TRUE(pinMatches(after.pinHash, QStringLiteral("1234")));
    // known() translates a message it recognises. A result that differs from the English text
    // shows that this one has a Sinhala wording.
    EXPECT_NE(S::sinhala().known(message), message);
}

// The first three members are what the settings row holds before the screen opens, the last three
// what the form must then show.
struct PrefillCase {
    const char* storedName;
    std::optional<QString> storedPhone;
    const char* storedCountry;
    const char* shownName;
    const char* shownPhone;
    const char* country;
};

TEST(SetupPrefill, FillsFromTheStoredRowOnce) {
    // "My Shop" is treated as no name and leaves the field empty. In the second row the phone
    // decides the country: +94 gives LK although IN is stored, and the field shows the number
    // without its prefix. With no phone, the stored IN stands.
    const PrefillCase cases[] = {
        {"My Shop", std::nullopt, "LK", "", "", "LK"},
        {"Lanka Stores", QStringLiteral("+94771234567"), "IN", "Lanka Stores", "77 123 4567", "LK"},
        {"Shop", std::nullopt, "IN", "Shop", "", "IN"},
    };
    for (const PrefillCase& c : cases) {
        SCOPED_TRACE(c.storedName);
        SettingsCompanion row;
        row.shopName = QString::fromUtf8(c.storedName);
        row.phone = c.storedPhone;
        row.country = QString::fromUtf8(c.storedCountry);
        // Each case gets its own fixture, and its row is written through the callback so that it
        // is in place when the screen reads it.
        ShopFixture app({1280, 800}, [row](AppDatabase& db) {
            test::await(db.run([row](Executor& ex) { SettingsRepo::write(ex, row); }));
        });
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        auto* screen = app.find<SetupScreen>(QStringLiteral("setupScreen"));
        // The country is waited for as the sign that the stored row has arrived; the fields are
        // read only after that.
        ASSERT_TRUE(waitUntil([&] { return screen->country() == QString::fromUtf8(c.country); }));
        EXPECT_EQ(app.edit(QStringLiteral("setupShopName"))->text(), QString::fromUtf8(c.shownName));
        EXPECT_EQ(app.edit(QStringLiteral("setupShopPhone"))->text(), QString::fromUtf8(c.shownPhone));
        EXPECT_EQ(app.find<PhoneField>(QStringLiteral("setupShopPhone"))->country(), QString::fromUtf8(c.country));
    }
}

TEST(SetupPortableHint, ShowsOnlyWhenPortable) {
    for (bool portable : {false, true}) {
        // The check belongs to the class, not to one screen, so it is set before the fixture
        // builds the screen that asks it.
        SetupScreen::setPortableCheck([portable] { return portable; });
        ShopFixture app;
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        EXPECT_EQ(!app.find<QLabel>(QStringLiteral("portableUpdateHint"))->isHidden(), portable);
    }
    // Clears the check, which would otherwise stay in force for later tests in the same run.
    SetupScreen::setPortableCheck({});
}

} // namespace
