#include "features/billing/till_fixture.h"

#include <QScrollArea>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// The windows a window manager gives the program on common laptop screens (the screen less its
// title bar), as logical pixels.
struct Room {
    const char* name;
    int width, height;
};
const Room kRooms[] = {{"1920x1080 at 150 %", 1280, 692}, {"1280x800", 1280, 772}, {"1366x768", 1366, 740}};

class TillRoom : public TillTest {
protected:
    // Every line of the cart lies whole in the list's view.
    void expectLinesWhole(const std::vector<qint64>& ids) {
        CartListView* list = cartList();
        ASSERT_TRUE(list && list->isVisible());
        for (qint64 id : ids) {
            const QRect row = list->rowRect(QStringLiteral("p:%1").arg(id));
            EXPECT_FALSE(row.isEmpty()) << id;
            EXPECT_TRUE(list->viewport()->rect().contains(row))
                << "line " << id << " at " << row.top() << ".." << row.bottom() << " of " << list->viewport()->height();
        }
    }
};

// At the laptop sizes the cashier sees the whole cart of three lines whatever the payment asks
// for under it, and the cash box the money is typed into.
TEST_F(TillRoom, ThreeLinesStayWholeWithEachPaymentAtLaptopSizes) {
    const std::vector<qint64> ids{product(QStringLiteral("Sugar 1 kg"), 32000, QStringLiteral("s1")),
                                  product(QStringLiteral("Blue pen"), 5000, QStringLiteral("b1")),
                                  product(QStringLiteral("Ceylon tea 400 g"), 125000, QStringLiteral("t1"))};
    const qint64 buyer = customer(QStringLiteral("Kamala"));
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("si")}) {
        inLanguage(lang);
        for (const Room& room : kRooms) {
            SCOPED_TRACE(lang.toStdString() + " " + room.name);
            app.root->resize(room.width, room.height);
            cart().clear();
            for (const char* code : {"s1", "b1", "t1"}) scan(QString::fromLatin1(code));
            ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 3; }));
            ASSERT_TRUE(screen()->wideLayout());

            choosePayment(0);
            pump(50);
            // The window keeps the size it was given: nothing inside asks for more height.
            EXPECT_EQ(app.root->size(), QSize(room.width, room.height));
            pump(100);
            expectLinesWhole(ids);
            EXPECT_TRUE(seenWhole(w(QStringLiteral("cashGivenBox"))));
            EXPECT_TRUE(seenWhole(w(QStringLiteral("completeButton"))));

            // Card with no customer: the warning beside TOTAL takes its room from the panel.
            choosePayment(1);
            ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("methodWarning")) != nullptr; }));
            pump(100);
            EXPECT_EQ(app.root->size(), QSize(room.width, room.height));
            expectLinesWhole(ids);
            EXPECT_TRUE(seenWhole(w(QStringLiteral("methodWarning"))));
            EXPECT_TRUE(seenWhole(w(QStringLiteral("completeButton"))));

            // Pay later: the warning and the button it names first; once the customer is chosen,
            // the advance box.
            choosePayment(3);
            ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("owedWarning")) != nullptr; }));
            pump(100);
            expectLinesWhole(ids);
            EXPECT_TRUE(seenWhole(w(QStringLiteral("owedWarning"))));
            EXPECT_TRUE(seenWhole(w(QStringLiteral("customerButton"))));
            cart().setCustomer(customerRow(buyer));
            ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("owedWarning")) == nullptr; }));
            pump(100);
            expectLinesWhole(ids);
            EXPECT_TRUE(seenWhole(w(QStringLiteral("advanceBox"))));
            choosePayment(0);
        }
    }
}

// Where there is room the column keeps its one to two split: the least height of the cart does
// not take the panel's share.
TEST_F(TillRoom, TheSplitHoldsWhereThereIsRoom) {
    product(QStringLiteral("Cup"), 5000, QStringLiteral("c1"));
    scan(QStringLiteral("c1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 1; }));
    app.root->resize(1600, 1100);
    pump(100);
    CartListView* list = cartList();
    QWidget* panel = w(QStringLiteral("totalsScroll"))->parentWidget();
    ASSERT_TRUE(list && panel);
    EXPECT_NEAR(panel->height(), 2 * list->height(), 3) << list->height() << " over " << panel->height();
    EXPECT_GT(list->height(), list->leastHeight(3));
}

} // namespace
