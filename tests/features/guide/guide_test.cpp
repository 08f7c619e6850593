/*
 * Checks the guided tour from its plain data up to its behaviour in a running shop window. The
 * step list and the card's position are tested as pure functions. The tour itself is driven
 * through ShopFixture, which goes from setup through log-in to the shell, where a new user's tour
 * opens unasked. From there keys, clicks and go() move the overlay's index, the shell switches
 * tabs, and the hole appears once the step's target is found, so the tests wait for it before
 * reading positions. The last test covers the registry that turns a target's id into a rectangle.
 */
#include "features/guide/guide_overlay.h"
#include "features/guide/guide_steps.h"
#include "features/guide_target.h"

#include "features/app_shell.h"
#include "features/auto_lock_minute.h"
#include "features/login/auto_lock.h"
#include "features/setup/shop_fixture.h"
#include "kolv_ui/kolv_shell.h"
#include "l10n/strings.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Two steps are left out for those who are not owners, addProduct and headerSettings. One of them
// comes before the Bills step, so Bills is index 10 for owners and 9 for others. A step added or
// moved shifts the fixed indexes here and in the tour tests below.
TEST(GuideSteps, OwnersSeeFourteenOthersTwelve) {
    const auto owners = guideSteps(true);
    const auto others = guideSteps(false);
    // The sizes are asserted, not just expected, because the lines below index up to 13 and would
    // read past the end of a shorter list.
    ASSERT_EQ(owners.size(), 14u);
    ASSERT_EQ(others.size(), 12u);
    for (const GuideStep& s : others) {
        // A step without a target holds an empty optional, which differs from both ids, so it
        // passes here.
        EXPECT_NE(s.targetId, std::optional<QString>(QStringLiteral("addProduct")));
        EXPECT_NE(s.targetId, std::optional<QString>(QStringLiteral("headerSettings")));
    }
    EXPECT_FALSE(owners[0].targetId);
    EXPECT_EQ(owners[1].targetId, std::optional<QString>(QStringLiteral("nav-products")));
    EXPECT_EQ(owners[13].targetId, std::optional<QString>(QStringLiteral("headerHelp")));
    // The Bills step says less to those who cannot change bills.
    EXPECT_EQ(owners[10].body(S::english(), true),
              QStringLiteral("Every sale is here. Open one to print it again, change it, return items, or cancel it."));
    EXPECT_EQ(others[9].body(S::english(), false), QStringLiteral("Every sale is here. Open one to print it again."));
    EXPECT_EQ(owners[0].title(S::sinhala()), S::sinhala().tourTitle1());
}

TEST(GuideCard, StandsBesideBelowAboveOrCentred) {
    struct Case {
        int W, H;
        std::optional<QRect> R;
        QPoint expected;
    };
    // Worked positions for a 340 by 180 card. Beside a target, its top is 100 above the target's
    // middle: 124 - 100 = 24. For the low rail item that gives 775 - 100 = 675, which is held at
    // 588. Below the Help button, centring would give x 1045 - 170 = 875, past the right edge, so
    // x is held at 748. In the 500 high window, below would end at 440 + 16 + 180 = 636, so the
    // card goes above, at 204. In the 600 wide window, x would be -110 and is held at 12.
    const int w = 340, h = 180;
    const Case cases[] = {
        {1100, 800, std::nullopt, {(1100 - w) / 2, (800 - h) / 2}},
        // A navigation item of the wide rail: to its right.
        {1100, 800, QRect(12, 100, 240, 48), {252 + 16, 124 - 100}},
        {1100, 800, QRect(12, 760, 240, 30), {268, 800 - 212}},
        // The Help button at the top right: below it, kept inside the window.
        {1100, 800, QRect(1000, 8, 90, 48), {1100 - w - 12, 72}},
        // Near the bottom of a short window: above it.
        {1100, 500, QRect(500, 400, 100, 40), {550 - w / 2, 400 - 16 - h}},
        // Fits neither: centred.
        {1100, 300, QRect(500, 100, 100, 40), {(1100 - w) / 2, (300 - h) / 2}},
        // Narrow windows never put the card beside.
        {600, 800, QRect(10, 100, 100, 40), {12, 156}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        EXPECT_EQ(GuideOverlay::cardPosition(c.W, c.H, c.R, w, h), c.expected);
    }
}

// Starts each tour test with a new owner logged in and the tour already open on its first step.
// The asserts in SetUp follow the order of the gate, and if one fails GoogleTest skips the test
// body, so the bodies use overlay() without checking for null at the start.
struct TourTest : ::testing::Test {
    ShopFixture app{QSize(1100, 800)};
    qint64 owner = 0;
    void SetUp() override {
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        owner = app.setUpAndLogIn();
        ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
        // A new user meets the tour on arrival.
        ASSERT_TRUE(waitUntil([&] { return overlay() != nullptr; }));
    }
    // Looks the overlay up afresh on each call and passes over hidden or finished ones, since a
    // finished overlay can still be a child of the window. Null therefore means that no tour is
    // running, which the tests wait for after Escape.
    GuideOverlay* overlay() {
        for (auto* g : app.root->findChildren<GuideOverlay*>(QStringLiteral("guide")))
            if (!g->isHidden() && !g->finished()) return g;
        return nullptr;
    }
    // Needs a running tour, as the result of overlay() is used unchecked.
    QString counter() { return overlay()->findChild<QLabel*>(QStringLiteral("guideCounter"))->text(); }
};

TEST_F(TourTest, WalksItsStepsWithTabsAndTargetsAndEndsWithEscape) {
    GuideOverlay* g = overlay();
    EXPECT_EQ(counter(), QStringLiteral("1 of 14"));
    // The first step has no target, so there is nothing to wait for. The pause gives a wrong hole
    // time to appear before the check.
    pump(100);
    EXPECT_FALSE(g->hole());
    app.shoot(app.root.get(), QStringLiteral("tour_welcome"));
    // Left on the first step and steps out of range do nothing.
    QTest::keyClick(g, Qt::Key_Left);
    g->go(99);
    EXPECT_EQ(g->index(), 0);
    QTest::keyClick(g, Qt::Key_Right);
    EXPECT_EQ(counter(), QStringLiteral("2 of 14"));
    // The products step first switches the tab, and its target can be measured only after that, so
    // the hole comes later than the index.
    ASSERT_TRUE(waitUntil([&] { return g->hole().has_value(); }));
    auto* shell = app.find<AppShell>(QStringLiteral("appShell"));
    // The provider holds a position in the shell's own tab list, not a MenuTab value, so it has to
    // be looked up in tabs().
    EXPECT_EQ(shell->tabs()[app.scope().read(shellTabProvider)], MenuTab::products);
    // The navigation item sits in the rail: the card stands to its right.
    EXPECT_GT(g->card()->x(), g->hole()->right());
    app.shoot(app.root.get(), QStringLiteral("tour_products"));
    // Presses on the scrim do nothing.
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(900, 700));
    EXPECT_EQ(g->index(), 1);
    // The next step shows the products tab's add-product button.
    app.click(QStringLiteral("guideNext"));
    ASSERT_TRUE(waitUntil([&] { return g->hole().has_value(); }));
    app.click(QStringLiteral("guideBack"));
    EXPECT_EQ(g->index(), 1);
    // Indexes start at 0, so 13 is the last of 14 steps, where the Next button reads Done.
    g->go(13);
    ASSERT_TRUE(waitUntil([&] { return g->hole().has_value(); }));
    EXPECT_EQ(app.find<QPushButton>(QStringLiteral("guideNext"))->text(), QStringLiteral("Done"));
    EXPECT_GT(g->card()->y(), g->hole()->bottom());
    app.shoot(app.root.get(), QStringLiteral("tour_help"));
    QTest::keyClick(g, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return overlay() == nullptr; }));
    // The flag is stored in the user's record and may arrive after the overlay has gone, hence a
    // wait of its own. The shell is also back on tab 0, though the tour had moved it to products.
    EXPECT_TRUE(waitUntil([&] { return app.user(owner).guideSeen; }));
    EXPECT_EQ(app.scope().read(shellTabProvider), 0);
    EXPECT_FALSE(shell->guideShowing());
    // Help shows it again from the start.
    app.click(QStringLiteral("headerHelp"));
    ASSERT_TRUE(waitUntil([&] { return overlay() != nullptr; }));
    EXPECT_EQ(overlay()->index(), 0);
}

// The keyboard stays in the tour: Tab finds nothing behind it, and Right and Enter still go on,
// also after the tour has switched tabs under it.
TEST_F(TourTest, TheKeyboardStaysInTheTour) {
    // Qt reports no focus widget while the application has no active window, so without this wait
    // inTour() would fail for a reason that has nothing to do with the tour.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    GuideOverlay* g = overlay();
    // Keys go to the window and not to the overlay, so Qt passes them to whatever has the focus,
    // as with real typing. Sent straight to the overlay, they would arrive even if the focus had
    // slipped behind it.
    auto key = [&](Qt::Key k) { QTest::keyClick(app.root->windowHandle(), k); };
    const auto inTour = [&] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == g || g->isAncestorOf(f));
    };
    // The loop variable is the index expected after the key: Right leads to 1, Return to 2 and
    // Right to 3. Six Tabs before each key try to carry the focus out of the tour first.
    for (int step = 1; step <= 3; ++step) {
        for (int i = 0; i < 6; ++i) {
            key(Qt::Key_Tab);
            ASSERT_TRUE(inTour()) << "Tab " << i + 1 << " on step " << step << " went to "
                                  << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                                  : std::string("nothing"));
        }
        key(step % 2 ? Qt::Key_Right : Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return g->index() == step; })) << "step " << step;
        pump(100);
    }
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return overlay() == nullptr; }));
}

// Finishing takes effect within the key press, so finished, hidden and guideShowing are checked
// without waiting. The stored guideSeen flag is waited for.
TEST_F(TourTest, RightOnTheLastStepFinishesOnce) {
    GuideOverlay* g = overlay();
    g->go(13);
    QTest::keyClick(g, Qt::Key_Right);
    EXPECT_TRUE(g->finished());
    EXPECT_TRUE(g->isHidden());
    auto* shell = app.find<AppShell>(QStringLiteral("appShell"));
    EXPECT_FALSE(shell->guideShowing());
    // A second finish (Skip and Escape at once) does not run the shell's routine again.
    shell->showGuide();
    ASSERT_TRUE(waitUntil([&] { return overlay() != nullptr; }));
    g->finish();
    EXPECT_TRUE(shell->guideShowing());
    EXPECT_TRUE(waitUntil([&] { return app.user(owner).guideSeen; }));
}

TEST_F(TourTest, ResizingMovesTheHole) {
    GuideOverlay* g = overlay();
    g->go(13);  // Help, at the top right
    ASSERT_TRUE(waitUntil([&] { return g->hole().has_value(); }));
    // A copy is kept because the overlay replaces its hole when the window changes size. Right
    // after the resize the old hole may still be there, so the wait is for a changed x and not
    // just for a hole.
    const QRect before = *g->hole();
    app.root->resize(1300, 800);
    ASSERT_TRUE(waitUntil([&] { return g->hole() && g->hole()->x() != before.x(); }));
    EXPECT_GT(g->hole()->x(), before.x());
}

TEST_F(TourTest, MovingTheMouseOverTheTourKeepsTheUserIn) {
    // A minute no busy machine passes between two moves; each move starts the idle time again, and
    // a time started again takes the minute of that moment, so its length says the move started it.
    AutoLockMinute minute(10'000);
    // One minute of auto-lock now lasts 10,000 ms, and the wait below lets the running timer take
    // up the new setting.
    await(app.scope().read(settingsRepoProvider)->setAutoLockMinutes(1));
    auto* lock = app.find<AutoLock>(QStringLiteral("autoLock"));
    ASSERT_TRUE(waitUntil([&] { return lock->timerRunning() && lock->intervalMs() == 10'000; }));
    QPointer<GuideOverlay> g = overlay();
    ASSERT_TRUE(g);
    for (int i = 1; i <= 5; ++i) {
        minute.set(10'000 + i);
        // The x position alternates between 210 and 200, so each move really changes place. Move
        // 3, for example, must leave an interval of 10,003 ms, and an older value would mean that
        // the move did not restart the timer.
        QTest::mouseMove(g, QPoint(200 + 10 * (i % 2), 300));
        EXPECT_TRUE(lock->timerRunning());
        EXPECT_EQ(lock->intervalMs(), 10'000 + i) << "move " << i;
        pump(20);
    }
    EXPECT_EQ(app.gate()->shows(), StartupGate::Shows::shell);
    EXPECT_EQ(overlay(), g.data());
    // Without input the time still runs out.
    minute.set(300);
    // Changing the minute leaves the running timer as it was, so one more move is needed to start
    // the 300 ms. Its x of 220 differs from the 210 of the fifth move.
    QTest::mouseMove(g, QPoint(220, 300));
    EXPECT_EQ(lock->intervalMs(), 300);
    EXPECT_TRUE(app.shows(StartupGate::Shows::pin, 5000));
}

// Every step's whole text shows, at three widths, in both languages, for owners and cashiers.
TEST(TourCard, EveryBodyFitsItsCard) {
    for (const char* language : {"en", "si"}) {
        for (bool owner : {true, false}) {
            SCOPED_TRACE(testing::Message() << language << (owner ? " owner" : " cashier"));
            ShopFixture app{QSize(1280, 800)};
            ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
            const qint64 ownerId = app.setUpAndLogIn(QStringLiteral("Nimal"), QStringLiteral("1234"), true);
            await(app.scope().read(settingsRepoProvider)->setAppLanguage(QString::fromLatin1(language)));
            qint64 user = ownerId;
            if (!owner) {
                // The cashier is marked as having seen the guide, so the tour does not open by
                // itself and the one measured is the one showGuide() opens below.
                user = await(UserRepo(app.db()).addUser(QStringLiteral("Kamala"), QStringLiteral("5555"), UserRole::cashier));
                await(UserRepo(app.db()).markGuideSeen(user));
            }
            // Clearing the current user logs out and brings the gate to the PIN page. The log-in
            // that follows gives a shell in the chosen language and for the chosen user.
            app.scope().set(currentUserIdProvider, std::optional<qint64>());
            ASSERT_TRUE(app.shows(StartupGate::Shows::pin));
            test::logIn(app.scope(), user);
            ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
            // The shell of the earlier log-in may still wait for deletion.
            AppShell* shell = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                for (auto* s : app.root->findChildren<AppShell*>())
                    if (s->isVisible()) shell = s;
                return shell != nullptr;
            }));
            // The number of steps depends on this right, so it must have settled for the new user
            // before the tour is opened.
            ASSERT_TRUE(waitUntil([&] { return app.scope().read(canManageProvider) == owner; }));
            shell->showGuide();
            GuideOverlay* g = nullptr;
            for (auto* o : app.root->findChildren<GuideOverlay*>(QStringLiteral("guide")))
                if (!o->isHidden() && !o->finished()) g = o;
            ASSERT_TRUE(g);
            EXPECT_EQ(g->count(), owner ? 14 : 12);
            auto* body = g->findChild<QLabel*>(QStringLiteral("guideBody"));
            // With 14 steps for owners and 12 for cashiers, three widths and two languages, this
            // makes (14 + 12) * 3 * 2 = 156 layouts.
            for (int width : {1280, 900, 700}) {
                app.root->resize(width, 800);
                for (int i = 0; i < g->count(); ++i) {
                    g->go(i);
                    pump(40);
                    SCOPED_TRACE(testing::Message() << width << " step " << i + 1);
                    // heightForWidth() is the height the wrapped text needs at the label's present
                    // width, and a lower label would cut lines off. The next two checks keep the
                    // label inside the card and the card inside the overlay.
                    EXPECT_GE(body->height(), body->heightForWidth(body->width()));
                    EXPECT_TRUE(g->card()->rect().contains(body->geometry()));
                    EXPECT_TRUE(g->rect().contains(g->card()->geometry()));
                }
            }
        }
    }
}

// Unlike the cashier in the test above, this one has not seen the guide, so the tour opens at
// log-in without showGuide().
TEST(TourCashier, SeesTwelveSteps) {
    ShopFixture app{QSize(1100, 800)};
    ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
    app.setUpAndLogIn(QStringLiteral("Nimal"), QStringLiteral("1234"), true);
    const qint64 cashier = test::await(UserRepo(app.db()).addUser(QStringLiteral("Kamala"), QStringLiteral("5555"), UserRole::cashier));
    app.scope().set(currentUserIdProvider, std::optional<qint64>());
    ASSERT_TRUE(app.shows(StartupGate::Shows::pin));
    test::logIn(app.scope(), cashier);
    ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
    ASSERT_TRUE(waitUntil([&] { return app.find<GuideOverlay>(QStringLiteral("guide")) != nullptr; }));
    auto* g = app.find<GuideOverlay>(QStringLiteral("guide"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->count(), 12);
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("guideCounter"))->text(), QStringLiteral("1 of 12"));
    g->go(9);
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("guideBody"))->text(), QStringLiteral("Every sale is here. Open one to print it again."));
}

TEST(GuideRegistryTest, FindsTheLastShownTargetAndForgetsRemovedOnes) {
    ShopFixture app{QSize(800, 600)};
    auto* host = new QWidget(app.root.get());
    app.scope().attachTo(host);
    host->setGeometry(0, 0, 800, 600);
    host->show();
    auto* first = new GuideTarget(QStringLiteral("sellHold"), new QPushButton(QStringLiteral("Hold")), host);
    first->setGeometry(10, 10, 100, 30);
    first->show();
    // Both targets share one id, and the one shown last wins. Hiding it brings back the first, and
    // once the first is deleted nothing is found, because the second is still hidden. The
    // rectangles are in the host's coordinates.
    auto* second = new GuideTarget(QStringLiteral("sellHold"), new QPushButton(QStringLiteral("Hold")), host);
    second->setGeometry(200, 50, 100, 30);
    second->show();
    auto registry = app.scope().read(guideRegistryProvider);
    EXPECT_EQ(registry->rectOf(QStringLiteral("sellHold"), host), std::optional<QRect>(QRect(200, 50, 100, 30)));
    second->hide();
    EXPECT_EQ(registry->rectOf(QStringLiteral("sellHold"), host), std::optional<QRect>(QRect(10, 10, 100, 30)));
    delete first;
    EXPECT_EQ(registry->rectOf(QStringLiteral("sellHold"), host), std::nullopt);
    EXPECT_EQ(registry->rectOf(QStringLiteral("nothing"), host), std::nullopt);
}

} // namespace
