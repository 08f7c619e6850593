/*
 * Tries the till at its edges: codes typed while an earlier look-up may still run, searches with
 * one or several matches, and windows from wide to narrow. The scanning tests compare the cart
 * with what is left in the scan box, since the two must agree: an accepted code leaves the box and
 * an unknown one stays. The last two check that the tour finds its controls and that cart and
 * products take turns when room is short.
 */
#include "features/billing/till_fixture.h"

#include "features/guide_target.h"
#include "features/record_pages.h"

#include <QListWidget>

using namespace varnoke;
using namespace varnoke::test;

namespace {

class TillFaults : public TillTest {};

// A scanner types the next code while the previous look-up is still on its way: each Enter keeps
// its own text and quantity, and nothing is lost or left behind.
TEST_F(TillFaults, ACodeTypedWhileTheLastLookUpRunsGivesItsOwnLine) {
    const qint64 a = product(QStringLiteral("Biscuits"), 15000, QStringLiteral("4790101"));
    const qint64 b = product(QStringLiteral("Milk"), 42000, QStringLiteral("4790202"));
    scanBox()->setFocus();
    QTest::keyClicks(scanBox(), QStringLiteral("4790101"));
    QTest::keyClick(scanBox(), Qt::Key_Return);
    QTest::keyClicks(scanBox(), QStringLiteral("3*4790202"));
    QTest::keyClick(scanBox(), Qt::Key_Return);
    QTest::keyClicks(scanBox(), QStringLiteral("4790101"));
    QTest::keyClick(scanBox(), Qt::Key_Return);
    // The three Enters give 1 + 3 + 1 = 5 pieces on two lines: the second 4790101 joins the first
    // line, making 2, and the 3* prefix counts for milk alone. A prefix carried over to the next
    // code would give 7.
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 5; }));
    ASSERT_EQ(state().lines.size(), 2u);
    EXPECT_EQ(state().lines[0].product->id, a);
    EXPECT_EQ(state().lines[0].qty, 2);
    EXPECT_EQ(state().lines[1].product->id, b);
    EXPECT_EQ(state().lines[1].qty, 3);
    EXPECT_TRUE(scanBox()->text().isEmpty());
    EXPECT_FALSE(w(QStringLiteral("qtyChip")));
}

TEST_F(TillFaults, AnUnknownCodeStaysWhileTheNextOneIsAdded) {
    product(QStringLiteral("Milk"), 42000, QStringLiteral("4790202"));
    scanBox()->setFocus();
    QTest::keyClicks(scanBox(), QStringLiteral("0000"));
    QTest::keyClick(scanBox(), Qt::Key_Return);
    QTest::keyClicks(scanBox(), QStringLiteral("4790202"));
    QTest::keyClick(scanBox(), Qt::Key_Return);
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return scanBox()->text() == "0000"; }));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("noProductFound")) != nullptr; }));
    EXPECT_EQ(w<QLabel>(QStringLiteral("noProductFound"))->text(), "No product found for \"0000\".");
}

TEST_F(TillFaults, EnterAddsTheOneSearchResultOrNothing) {
    product(QStringLiteral("Cola 500ml"), 20000);
    product(QStringLiteral("Cola 1L"), 35000);
    product(QStringLiteral("Soap"), 9000);
    typeInto(QStringLiteral("scanBox"), QStringLiteral("cola"));
    ASSERT_TRUE(waitUntil([&] {
        auto* list = w<QListWidget>(QStringLiteral("searchResults"));
        return list && list->count() == 2;
    }));
    QTest::keyClick(scanBox(), Qt::Key_Return);
    // Nothing is expected to happen, so there is no state to wait for; the pause gives a wrongly
    // added line time to appear.
    pump(200);
    EXPECT_TRUE(state().isEmpty());
    EXPECT_EQ(scanBox()->text(), "cola");
    // The quantity goes before a part of a name: 2 × soa finds Soap alone, and Enter adds 2 of it.
    setText(QStringLiteral("scanBox"), QStringLiteral("2 × soa"));
    ASSERT_TRUE(waitUntil([&] {
        auto* list = w<QListWidget>(QStringLiteral("searchResults"));
        return list && list->count() == 1;
    }));
    QTest::keyClick(scanBox(), Qt::Key_Return);
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 2; }));
    EXPECT_TRUE(scanBox()->text().isEmpty());
}

TEST_F(TillFaults, TheTourFindsTheFiveSellControls) {
    auto registry = app.scope().read(guideRegistryProvider);
    for (const char* id : {"sellHold", "sellCustomItem", "sellDiscount", "sellPay", "sellComplete"})
        EXPECT_TRUE(registry->showing(QString::fromLatin1(id), screen()->window())) << id;
}

// The narrow layout shows the products with the cart bar; the cart comes up when asked.
TEST_F(TillFaults, TheLayoutFollowsTheBodyWidth) {
    product(QStringLiteral("Tea"), 25000, QStringLiteral("t1"));
    scan(QStringLiteral("t1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    for (int window : {1280, 900, 700}) {
        app.root->resize(window, 800);
        pump(60);
        const bool wide = screen()->wideLayout();
        // No width is tied to a layout here: whichever one wideLayout() reports, just one of the
        // column and the bar may be present.
        EXPECT_EQ(bool(w(QStringLiteral("cartColumn"))), wide) << window;
        EXPECT_EQ(bool(w(QStringLiteral("cartBar"))), !wide) << window;
        screen()->grab().save(test::picturePath(QStringLiteral("till-%1.png")).arg(window));
    }
    // Relies on the loop ending at a narrow width, 700, since the bar is absent from the wide
    // layout and its pointer would be null.
    EXPECT_EQ(w<QPushButton>(QStringLiteral("cartBar"))->text(), "1 item · Rs 250.00 · View cart");
    click(QStringLiteral("cartBar"));
    EXPECT_TRUE(w(QStringLiteral("cartColumn")));
    EXPECT_FALSE(w(QStringLiteral("productsSide")));
    click(QStringLiteral("backToProducts"));
    EXPECT_TRUE(w(QStringLiteral("productsSide")));
}

} // namespace
