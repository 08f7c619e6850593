/*
 * Drives the staff part of the settings screen through real clicks and key presses, then checks
 * both what the widgets show and what the database holds. The fixture sets up a shop with one
 * logged-in owner and opens settings, so tests start from a list holding just that owner's row.
 * Dialogs and list rows arrive after the event loop has run, so steps wait for a widget or message
 * before touching it. The later, parameterised tests measure geometry instead: whether dialogs
 * grow for their error lines and whether drop-down lists show their rows whole, once in each
 * language.
 */
#include "features/settings/staff_section.h"

#include "domain/pin_hash.h"
#include "features/pin_prompt.h"
#include "features/settings/settings_screen.h"
#include "kolv_ui/kolv_dialog.h"
#include "l10n/strings.h"
#include "features/setup/shop_fixture.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Holds one shop per test, with the owner "Nimal" (PIN 1234) logged in and settings open. A failed
// ASSERT in SetUp keeps the test body from running, so the bodies can rely on owner being a real
// id.
struct StaffTest : ::testing::Test {
    ShopFixture app{QSize(1280, 900)};
    qint64 owner = 0;

    void SetUp() override {
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        // The tour is marked seen before the shell comes: else it may open over the test.
        owner = app.setUpAndLogIn(QStringLiteral("Nimal"), QStringLiteral("1234"), true);
        ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
        auto* screen = new SettingsScreen;
        PageStack::of(app.gate())->push(screen);
        // The rows are filled in after the screen is pushed. Waiting for the owner's row means
        // later lookups don't run against an empty list.
        ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("staffRow_") + QString::number(owner)); }));
    }
    // Gives an empty string when no such label exists, so it can be polled inside waitUntil before
    // a row has appeared.
    QString text(const QString& name) {
        auto* l = app.find<QLabel>(name);
        return l ? l->text() : QString();
    }
    QString snack() { return snackBarText(app.find<QWidget>(QStringLiteral("staffSection"))); }
    // Leaves the role drop-down alone, which gives a cashier. It uses EXPECT rather than ASSERT
    // because a fatal assertion can't be used in a function that returns a value. The new id is
    // taken from the last entry of listActive(), so the helper depends on the newest person being
    // listed last.
    qint64 addCashier(const QString& name, const QString& pin) {
        app.click(QStringLiteral("staffAdd"));
        EXPECT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("addPersonDialog")) != nullptr; }));
        app.type(QStringLiteral("addPersonName"), name);
        app.type(QStringLiteral("addPersonPin"), pin);
        app.click(QStringLiteral("addPersonAdd"));
        EXPECT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Person added"); }));
        const auto users = test::await(UserRepo(app.db()).listActive());
        return users.back().id;
    }
};

// The logged-in person's row carries the "(you)" suffix and offers a PIN change but no Remove
// button.
TEST_F(StaffTest, OwnRowSaysYouAndCannotBeRemoved) {
    const QString id = QString::number(owner);
    EXPECT_EQ(text(QStringLiteral("staffName_") + id), QStringLiteral("Nimal (you)"));
    EXPECT_EQ(text(QStringLiteral("staffRole_") + id), QStringLiteral("Owner"));
    EXPECT_FALSE(app.find<QWidget>(QStringLiteral("staffRemove_") + id));
    EXPECT_TRUE(app.find<QWidget>(QStringLiteral("staffChangePin_") + id));
}

TEST_F(StaffTest, AddChangePinAndRemoveACashier) {
    // The spaces around the name are deliberate: the row must show "Kamala", trimmed.
    const qint64 cashier = addCashier(QStringLiteral(" Kamala "), QStringLiteral("5555"));
    const QString id = QString::number(cashier);
    ASSERT_TRUE(waitUntil([&] { return !text(QStringLiteral("staffName_") + id).isEmpty(); }));
    EXPECT_EQ(text(QStringLiteral("staffName_") + id), QStringLiteral("Kamala"));
    EXPECT_EQ(text(QStringLiteral("staffRole_") + id), QStringLiteral("Cashier"));
    EXPECT_EQ(app.user(cashier).role, UserRole::cashier);
    // The section may lie below the visible part of the page, so it is scrolled into view before
    // the picture is taken.
    auto* scroll = app.find<QScrollArea>(QStringLiteral("settingsScroll"));
    scroll->ensureWidgetVisible(app.find<QWidget>(QStringLiteral("staffSection")));
    app.shoot(app.root.get(), QStringLiteral("settings_staff"));

    app.click(QStringLiteral("staffChangePin_") + id);
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("newPinDialog")) != nullptr; }));
    // Two digits are too few, so Save leaves the dialog open with an error, and the same dialog is
    // used for the next try.
    app.type(QStringLiteral("newPin"), QStringLiteral("12"));
    app.click(QStringLiteral("newPinSave"));
    EXPECT_EQ(app.errorOf(QStringLiteral("newPin")), QStringLiteral("Type 4 numbers"));
    app.type(QStringLiteral("newPin"), QStringLiteral("7x777"));
    // From "7x777" the letter is dropped and four sevens stay. Nothing is left of the earlier
    // "12", so typing replaced the old text.
    EXPECT_EQ(app.edit(QStringLiteral("newPin"))->text(), QStringLiteral("7777"));
    // Enter in the field saves just as the Save button would.
    QTest::keyClick(app.edit(QStringLiteral("newPin")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Kamala's PIN changed"); }));
    // The stored value is a hash, so the new PIN is checked by matching against it, not by
    // comparing text.
    EXPECT_TRUE(pinMatches(app.user(cashier).pinHash, QStringLiteral("7777")));

    app.click(QStringLiteral("staffRemove_") + id);
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("removePersonDialog")) != nullptr; }));
    app.click(QStringLiteral("removeConfirm"));
    // Removing somebody clears isActive and keeps the user record, which is why it can still be
    // read here. The row leaves the list separately, hence the second wait.
    ASSERT_TRUE(waitUntil([&] { return !app.user(cashier).isActive; }));
    EXPECT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("staffRow_") + id) == nullptr; }));
}

TEST_F(StaffTest, AddChecksItsFieldsAndCanAddAnOwner) {
    app.click(QStringLiteral("staffAdd"));
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("addPersonDialog")) != nullptr; }));
    // A name of spaces counts as empty, and "123" is one digit short. Both errors must come from a
    // single press of Add.
    app.type(QStringLiteral("addPersonName"), QStringLiteral("  "));
    app.type(QStringLiteral("addPersonPin"), QStringLiteral("123"));
    app.click(QStringLiteral("addPersonAdd"));
    EXPECT_EQ(app.errorOf(QStringLiteral("addPersonName")), QStringLiteral("Type a name"));
    EXPECT_EQ(app.errorOf(QStringLiteral("addPersonPin")), QStringLiteral("Type 4 numbers"));
    // The one user is the owner from SetUp, so the refused form wrote nobody.
    EXPECT_EQ(test::await(UserRepo(app.db()).listActive()).size(), 1u);
    app.type(QStringLiteral("addPersonName"), QStringLiteral("Sunil"));
    // This is the same PIN the first owner has, and adding still succeeds: PINs need not differ
    // between people.
    app.type(QStringLiteral("addPersonPin"), QStringLiteral("1234"));
    // Index 1 is the owner role, as the check on the stored user below confirms.
    app.find<QComboBox>(QStringLiteral("addPersonRole"))->setCurrentIndex(1);
    app.click(QStringLiteral("addPersonAdd"));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Person added"); }));
    const auto users = test::await(UserRepo(app.db()).listActive());
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users.back().role, UserRole::owner);
}

TEST_F(StaffTest, CancellingTheNewPinChangesNothing) {
    const QString before = app.user(owner).pinHash;
    app.click(QStringLiteral("staffChangePin_") + QString::number(owner));
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("newPinDialog")) != nullptr; }));
    app.click(QStringLiteral("newPinCancel"));
    // There is no event to wait for when nothing should happen, so the loop runs for a moment to
    // let an unwanted write or message show itself.
    pump(50);
    EXPECT_EQ(app.user(owner).pinHash, before);
    EXPECT_TRUE(snack().isEmpty());
}

// The last active owner stays, even when somebody else's row offers Remove.
TEST_F(StaffTest, TheLastOwnerCannotBeRemoved) {
    const qint64 cashier = addCashier(QStringLiteral("Kamala"), QStringLiteral("5555"));
    // A person's own row has no Remove button, so somebody else has to be logged in before the
    // owner's row offers one.
    test::logIn(app.scope(), cashier);
    const QString id = QString::number(owner);
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("staffRemove_") + id) != nullptr; }));
    app.click(QStringLiteral("staffRemove_") + id);
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("removePersonDialog")) != nullptr; }));
    app.click(QStringLiteral("removeConfirm"));
    // The button and its confirmation both work as usual; the refusal comes only after confirming,
    // as a message.
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("There must always be at least one owner."); }));
    EXPECT_TRUE(app.user(owner).isActive);
}


// Every part of an open kit dialog gets at least the room it asks for.
void expectDialogFits(const QString& name, ShopFixture& app) {
    auto* dialog = app.find<QWidget>(name);
    ASSERT_TRUE(dialog);
    auto* panel = dialog->findChild<QWidget*>(QStringLiteral("dialogPanel"));
    ASSERT_TRUE(panel);
    // geometry() is relative to the panel's parent, so this comparison needs the panel to sit
    // directly in the dialog.
    EXPECT_TRUE(dialog->rect().contains(panel->geometry()));
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        // Hidden widgets take no room, and a widget with an empty size hint asks for none.
        if (!w->isVisible() || w->sizeHint().isEmpty()) continue;
        // Wrapped text needs more height the narrower it gets, so it is measured at the width it
        // really has. A label that wraps to two lines there must be two lines high, whatever its
        // plain size hint says.
        const int wanted = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
        EXPECT_GE(w->height(), wanted) << name.toStdString() << " / " << w->objectName().toStdString() << " "
                                       << w->metaObject()->className();
    }
}

// Adds a language code as the parameter to the staff fixture, so each test here runs in full for
// every language listed below.
struct DialogSizeTest : StaffTest, ::testing::WithParamInterface<const char*> {};

TEST_P(DialogSizeTest, ErrorLinesGrowTheDialogInsteadOfSqueezingIt) {
    test::await(SettingsRepo(app.db()).setAppLanguage(QString::fromLatin1(GetParam())));
    // The setting is written to the database first and reaches the widgets later. Measuring before
    // the switch would test the old language's text.
    ASSERT_TRUE(waitUntil([&] { return S::of(app.gate()).languageCode() == QLatin1String(GetParam()); }));
    pump(50);
    // The owner's PIN, wrong.
    askOwnerPin(app.find<QWidget>(QStringLiteral("staffSection")), app.scope());
    ASSERT_TRUE(waitUntil([&] { return app.find<QLineEdit>(QStringLiteral("pinBox")) != nullptr; }));
    // The owner's PIN is 1234, so this one is refused and the error line appears.
    QTest::keyClicks(app.find<QLineEdit>(QStringLiteral("pinBox")), QStringLiteral("9999"));
    QTest::keyClick(app.find<QLineEdit>(QStringLiteral("pinBox")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return app.find<QLabel>(QStringLiteral("pinError"))->isVisible(); }));
    // The error line changes the layout, and the new sizes settle only once pending events have
    // run.
    pump(50);
    expectDialogFits(QStringLiteral("pinDialog"), app);
    KolvDialog::closeAll(app.root.get());
    pump(50);
    // Add a person, with nothing typed.
    app.click(QStringLiteral("staffAdd"));
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("addPersonDialog")) != nullptr; }));
    app.click(QStringLiteral("addPersonAdd"));
    // Without this check an absent error would let the size test pass on a dialog that never had
    // to grow.
    ASSERT_FALSE(app.errorOf(QStringLiteral("addPersonPin")).isEmpty());
    pump(50);
    expectDialogFits(QStringLiteral("addPersonDialog"), app);
    app.click(QStringLiteral("addPersonCancel"));
    pump(50);
    // A new PIN, too short.
    app.click(QStringLiteral("staffChangePin_") + QString::number(owner));
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("newPinDialog")) != nullptr; }));
    app.type(QStringLiteral("newPin"), QStringLiteral("12"));
    app.click(QStringLiteral("newPinSave"));
    ASSERT_FALSE(app.errorOf(QStringLiteral("newPin")).isEmpty());
    pump(50);
    expectDialogFits(QStringLiteral("newPinDialog"), app);
}

// Covers every TEST_P of the suite, including the one defined further down.
INSTANTIATE_TEST_SUITE_P(Languages, DialogSizeTest, ::testing::Values("en", "si"));

// Opens the drop-down's list as a person does, with a click, and checks that every row lies inside
// what shows of the list.
void expectEveryRowShows(QComboBox* combo) {
    ASSERT_TRUE(combo);
    // Walks up through all ancestors, since scroll areas can be nested. The margin of 120 keeps
    // some room above and below the box.
    for (QWidget* w = combo->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(combo, 0, 120);
    pump(30);
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    pump(50);
    const QRect shown = view->viewport()->rect();
    const QWidget* popup = view->window();
    for (int i = 0; i < combo->count(); ++i) {
        const QRect row = view->visualRect(view->model()->index(i, 0));
        // A row can fit the viewport and still be cut off by the popup window around it, so its
        // position is also worked out in the popup's coordinates.
        const QPoint top = view->viewport()->mapTo(popup, row.topLeft());
        // QRect::bottom() is top + height - 1. In a viewport 90 high, a 30-high row at 60 ends at
        // 89 and just fits; the popup check uses 60 + 30 = 90 against the full height.
        EXPECT_TRUE(row.top() >= shown.top() && row.bottom() <= shown.bottom() && top.y() >= 0 &&
                    top.y() + row.height() <= popup->height())
            << combo->objectName().toStdString() << " row " << i << " " << combo->itemText(i).toStdString() << " "
            << row.y() << "+" << row.height() << " in " << shown.y() << "+" << shown.height() << ", at " << top.y()
            << " in a list " << popup->height() << " high";
    }
    // An open list would catch the click meant for the next drop-down.
    combo->hidePopup();
    pump(30);
}

TEST_P(DialogSizeTest, DropDownListsShowEveryRow) {
    test::await(SettingsRepo(app.db()).setAppLanguage(QString::fromLatin1(GetParam())));
    ASSERT_TRUE(waitUntil([&] { return S::of(app.gate()).languageCode() == QLatin1String(GetParam()); }));
    pump(50);
    // These two names belong to a widget wrapped around the combo box, so the box is looked up
    // inside it; the others are found directly.
    for (const char* name : {"appLanguageDropdown", "billLanguageDropdown"})
        expectEveryRowShows(app.find<QWidget>(QString::fromLatin1(name))->findChild<QComboBox*>());
    expectEveryRowShows(app.find<QComboBox>(QStringLiteral("autoLockChoice")));
    expectEveryRowShows(app.find<QComboBox>(QStringLiteral("quotationDaysChoice")));
    app.click(QStringLiteral("staffAdd"));
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("addPersonDialog")) != nullptr; }));
    expectEveryRowShows(app.find<QComboBox>(QStringLiteral("addPersonRole")));
}
} // namespace
