/*
 * Drives the till's cart list by scans, painted presses and direct cart calls, then checks that
 * the cart state, the list's model and the painted lines agree. A press or key changes the cart
 * and the list follows it, so many steps wait first for the cart and then for the text on screen.
 * Lines are found by their key throughout, since row numbers shift when a line is removed. The
 * last test sets up a list with no till behind it and measures its row layout alone.
 */
#include "features/billing/till_fixture.h"

#include "features/billing/qty_box.h"
#include "l10n/strings.h"

#include <QSignalSpy>

using namespace varnoke;
using namespace varnoke::test;

namespace {

class CartLines : public TillTest {
protected:
    // Must match what CartEntry::key() gives for a product line, because qtyOf compares the two as
    // text: product 7 is "p:7". Custom items use "c:" instead.
    QString key(qint64 productId) { return QStringLiteral("p:%1").arg(productId); }
    // Nought means that no line has this key, so a wait for a quantity also fails when the line
    // has gone.
    qint64 qtyOf(const QString& k) {
        for (const CartEntry& e : state().lines)
            if (e.key() == k) return e.qty;
        return 0;
    }
    // Returns nothing because ASSERT_TRUE needs a void function; a failed wait ends this helper,
    // not the test that called it. The list is checked for null before visibility, as an empty
    // cart has no list at all.
    void showCart() {
        if (!screen()->wideLayout() && !screen()->cartShown()) click(QStringLiteral("cartBar"));
        ASSERT_TRUE(waitUntil([&] { return cartList() && cartList()->isVisible(); }));
    }
};

TEST_F(CartLines, MinusPlusAndRemoveActWhereTheyArePaintedAtEveryWidth) {
    const QString tea = key(product(QStringLiteral("Tea 100g"), 25000, QStringLiteral("t1")));
    const QString bun = key(product(QStringLiteral("Bun"), 6000, QStringLiteral("b1")));
    for (int width : {1280, 900, 700}) {
        SCOPED_TRACE(width);
        cart().clear();
        app.root->resize(width, 800);
        pump(50);
        scan(QStringLiteral("t1"));
        ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 1; }));
        // Scanned only once the tea is in, which fixes the order of the lines; the accessible text
        // below is read from row 0 and must be the tea's.
        scan(QStringLiteral("b1"));
        ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 2; }));
        cart().addCustom(QStringLiteral("Delivery"), Money(50000), 1);
        showCart();
        ASSERT_TRUE(waitUntil([&] { return cartList()->lines()->lineCount() == 3; }));
        EXPECT_EQ(lineText(tea), "Tea 100g\nRs 250.00 each\n1\nRs 250.00");
        // The custom line must be "c:1" on each of the three passes, so clearing the cart has to
        // start its numbering again.
        EXPECT_EQ(lineText(QStringLiteral("c:1")), "Delivery\nRs 500.00 each · custom item\n1\nRs 500.00");
        EXPECT_EQ(cartList()->lines()->index(0).data(Qt::AccessibleTextRole).toString(),
                  "Tea 100g, Rs 250.00 each, Qty 1, Rs 250.00");
        // A narrow line puts its controls under the name; a wide one beside it.
        const bool stacked = cartList()->viewport()->width() < CartLineDelegate::kWideLine;
        // The delegate paints the controls, so their places come from the row and part rectangles.
        // Minus counts as under the name when its centre is more than 4 pixels below the row's
        // centre.
        const QRect row = cartList()->rowRect(tea);
        EXPECT_EQ(cartList()->partRect(tea, CartLinePart::minus).center().y() > row.center().y() + 4, stacked);
        // The narrowest window is the one that must give the wide line: what decides is the width
        // of the list's viewport, not that of the window.
        EXPECT_EQ(stacked, width != 700) << cartList()->viewport()->width();
        pump(50);
        app.root->grab().save(test::picturePath(QStringLiteral("till-cart-%1.png")).arg(width));

        ASSERT_TRUE(pressLine(tea, CartLinePart::plus));
        ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 2; }));
        EXPECT_TRUE(waitUntil([&] { return lineText(tea) == "Tea 100g\nRs 250.00 each\n2\nRs 500.00"; }));
        // Two teas at 250.00, one bun at 60.00 and the delivery at 500.00 make 1,060.00.
        EXPECT_EQ(value(QStringLiteral("totalRow")), "Rs 1,060.00");
        if (screen()->wideLayout()) {
            EXPECT_TRUE(scanBox()->hasFocus());
        }
        ASSERT_TRUE(pressLine(tea, CartLinePart::minus));
        ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
        // Minus at one takes the line off; so does remove.
        ASSERT_TRUE(pressLine(tea, CartLinePart::minus));
        ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 2; }));
        ASSERT_TRUE(pressLine(bun, CartLinePart::remove));
        ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 1; }));
        EXPECT_EQ(cartList()->lines()->lineCount(), 1);
        EXPECT_TRUE(lineText(bun).isEmpty());
        ASSERT_TRUE(pressLine(QStringLiteral("c:1"), CartLinePart::remove));
        ASSERT_TRUE(waitCart([](const CartState& c) { return c.isEmpty(); }));
        // With the last line gone the list itself must go and the empty notice take its place.
        EXPECT_TRUE(waitUntil([&] { return w(QStringLiteral("cartEmpty")) && !cartList(); }));
        if (!screen()->wideLayout()) click(QStringLiteral("backToProducts"));
    }
}

TEST_F(CartLines, TheQuantityOpensAsABoxThatSavesOrPutsBack) {
    const QString tea = key(product(QStringLiteral("Tea"), 25000, QStringLiteral("t1")));
    scan(QStringLiteral("t1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 1; }));
    // Gives null once a step fails, so each caller asserts the result before typing. It waits for
    // the field to have the focus, not just for the box to exist, because losing that focus is one
    // of the ways a quantity is saved.
    auto openBox = [&]() -> QtyBox* {
        if (!pressLine(tea, CartLinePart::qty)) return nullptr;
        if (!waitUntil([&] { return cartList()->qtyEditor() && cartList()->qtyEditor()->field()->hasFocus(); })) {
            QWidget* focus = QApplication::focusWidget();
            ADD_FAILURE() << "box open " << bool(cartList()->qtyEditor()) << ", focus on "
                          << (focus ? focus->objectName().toStdString() : "nothing");
            return nullptr;
        }
        return cartList()->qtyEditor();
    };

    QtyBox* box = openBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->objectName(), "qty-" + tea);
    // The old quantity must be selected, so that typing replaces it: "12" over a selected "1"
    // gives 12, where typing after it would give 112.
    EXPECT_EQ(box->field()->selectedText(), "1");
    // It sits over the painted quantity.
    EXPECT_TRUE(box->geometry().intersects(cartList()->partRect(tea, CartLinePart::qty)));
    QTest::keyClicks(box->field(), QStringLiteral("12"));
    QTest::keyClick(box->field(), Qt::Key_Return);
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 12; }));
    EXPECT_TRUE(waitUntil([&] { return cartList()->qtyEditor() == nullptr && scanBox()->hasFocus(); }));
    EXPECT_TRUE(lineText(tea).contains("\n12\nRs 3,000.00"));

    // Escape puts the quantity back and the key goes no further.
    box = openBox();
    ASSERT_TRUE(box);
    QTest::keyClicks(box->field(), QStringLiteral("7"));
    QTest::keyClick(box->field(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return cartList()->qtyEditor() == nullptr; }));
    // Leaves time for a late save to show itself; a 7 in the cart after this would mean Escape had
    // saved.
    pump(20);
    EXPECT_EQ(qtyOf(tea), 12);

    // A quantity changed elsewhere while typing leaves the typed text; Enter saves what was typed.
    box = openBox();
    ASSERT_TRUE(box);
    QTest::keyClicks(box->field(), QStringLiteral("5"));
    cart().setLineQty(tea, 20);
    pump(20);
    // The very same box must still be open: a change to its line may not close it or put a new one
    // in its place.
    ASSERT_EQ(cartList()->qtyEditor(), box);
    EXPECT_EQ(box->field()->text(), "5");
    QTest::keyClick(box->field(), Qt::Key_Return);
    // The typed 5 wins over the 20 set meanwhile.
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 5; }));

    // Leaving the box for another box saves it.
    box = openBox();
    ASSERT_TRUE(box);
    QTest::keyClicks(box->field(), QStringLiteral("8"));
    // No Enter is sent here, so the focus moving away is the only thing that can save the 8.
    w<QLineEdit>(QStringLiteral("discountBox"))->setFocus();
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 8; }));
    EXPECT_TRUE(waitUntil([&] { return cartList()->qtyEditor() == nullptr; }));

    // Nought takes the line off.
    box = openBox();
    ASSERT_TRUE(box);
    QTest::keyClicks(box->field(), QStringLiteral("0"));
    QTest::keyClick(box->field(), Qt::Key_Return);
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.isEmpty(); }));
    QPointer<QtyBox> gone = box;
    EXPECT_TRUE(waitUntil([&] { return !gone; }));
    EXPECT_TRUE(scanBox()->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

TEST_F(CartLines, ALongCartIsFollowedLineByLineNeverRebuilt) {
    std::vector<Product> products;
    for (int i = 0; i < 40; ++i)
        products.push_back(productRow(product(QStringLiteral("Item %1").arg(i), 1000 + i, QStringLiteral("i%1").arg(i))));
    // The first 30 products go in at once as a ready state; the other ten stay out, so that
    // product 35 can be added later as a new line.
    CartState s;
    for (int i = 0; i < 30; ++i) s.lines.emplace_back(products[size_t(i)], 1);
    cart().setState(s);
    ASSERT_TRUE(waitUntil([&] { return cartList() && cartList()->lines()->lineCount() == 30; }));
    CartLineModel* model = cartList()->lines();
    // The spies are set up after the first fill, so its signals are not counted and each count
    // below starts from nought.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // Both row signals carry parent, first and last, hence arguments 1 and 2.
    auto rowsOf = [](const QSignalSpy& spy, int at) {
        return std::pair{spy.at(at).at(1).toInt(), spy.at(at).at(2).toInt()};
    };
    // dataChanged carries its top left and bottom right indexes first, so a change to one line
    // gives the same row twice.
    auto changedRows = [&](int at) {
        return std::pair{changed.at(at).at(0).toModelIndex().row(), changed.at(at).at(1).toModelIndex().row()};
    };

    cart().addProduct(products[35], 1);
    // Checked with no wait: the model must follow a direct cart call before that call returns. The
    // 30 lines fill rows 0 to 29, so the new one is row 30.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(rowsOf(inserted, 0), std::pair(30, 30));
    EXPECT_EQ(changed.count(), 0);

    cart().setLineQty(key(products[5].id), 4);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changedRows(0), std::pair(5, 5));

    // A scan of a product already in the cart changes its line only.
    scan(QStringLiteral("i7"));
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 2; }));
    EXPECT_EQ(changedRows(1), std::pair(7, 7));
    EXPECT_TRUE(lineText(key(products[7].id)).contains("\n2\n"));

    cart().removeLine(key(products[10].id));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(rowsOf(removed, 0), std::pair(10, 10));
    // Product 11 has moved up into row 10. The counts that follow show that lines which only shift
    // send no change of their own.
    EXPECT_EQ(model->lineAt(10).id, key(products[11].id));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    // The new last line is laid out under the others and can be pressed.
    ASSERT_TRUE(pressLine(key(products[35].id), CartLinePart::plus));
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(key(products[35].id)) == 2; }));
    // With row 10 gone, product 29 is at row 28 and product 35 at row 29, the last.
    EXPECT_GT(cartList()->rowRect(key(products[35].id)).top(), cartList()->rowRect(key(products[29].id)).top());
}

// A list view lays its rows out again for a new height only; a cart line is taller under 420
// wide than over it, so a new width alone (a scroll bar coming, a panel narrowed) must do it too.
TEST(CartListWidth, LinesAreLaidOutAgainWhenOnlyTheWidthChanges) {
    QWidget window;
    window.resize(600, 400);
    auto* list = new CartListView([](const QString&, qint64) {}, [](const QString&) {}, {}, &window);
    list->setGeometry(0, 0, 520, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    list->sync({CartEntry::custom(1, QStringLiteral("Fitting"), Money(30000), 1),
                CartEntry::custom(2, QStringLiteral("Delivery"), Money(5000), 1)},
               QStringLiteral("Rs"), S::english());
    pump(50);
    // The list starts at 520, so the two passes cross the 420 limit once in each direction while
    // the height stays at 300.
    for (int width : {360, 520}) {
        SCOPED_TRACE(width);
        list->setGeometry(0, 0, width, 300);
        pump(50);
        CartLineModel* lines = list->lines();
        int top = 0;
        for (int row = 0; row < lines->lineCount(); ++row) {
            QStyleOptionViewItem option;
            // Only the width is given, as the delegate works out the height a line needs from it.
            // The expected height is thus the delegate's own answer for the present viewport, not
            // a fixed number.
            option.rect = QRect(0, 0, list->viewport()->width(), 0);
            const QRect at = list->rowRect(lines->lineAt(row).id);
            EXPECT_EQ(at.height(), list->lineDelegate()->sizeHint(option, lines->index(row)).height()) << row;
            EXPECT_EQ(at.top(), top) << row;
            // QRect::bottom() is the last pixel inside the rectangle, so the next row starts one
            // below it: a row at 0 that is 60 high has its bottom at 59 and the next top at 60. A
            // gap or an overlap between rows fails the check.
            top = at.bottom() + 1;
        }
    }
}

} // namespace
