/*
 * Drives the till as a cashier would, by scanning, tapping tiles, typing and clicking, then
 * completes the bill and compares three things: the cart state, the labels on screen and the
 * stored sale. The cart may change only after an action has returned, so the tests wait on it
 * before they read it or take the next step. Money is held in cents, so 25000 is Rs 250.00. The
 * last test fills the cart directly instead, and listens to the grid's model to see which tiles a
 * sale touches.
 */
#include "features/billing/till_fixture.h"

#include "features/billing/product_grid.h"
#include "data/repos/product_repo.h"

#include <QListView>
#include <QListWidget>

using namespace varnoke;
using namespace varnoke::test;

namespace {

class SellScreen : public TillTest {};

TEST_F(SellScreen, ScanningTheSameProductTwiceGivesOneLineAndCompletesInCash) {
    const qint64 tea = product(QStringLiteral("Tea 100g"), 25000, QStringLiteral("4790001"));
    scan(QStringLiteral("4790001"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    EXPECT_TRUE(scanBox()->text().isEmpty());
    scan(QStringLiteral("4790001"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 2; }));
    // itemCount adds up quantities, while a repeated product shares its line, so two units are one
    // line of 2 × 25000 = 50000 cents.
    ASSERT_EQ(state().lines.size(), 1u);
    EXPECT_EQ(value(QStringLiteral("totalRow")), "Rs 500.00");
    screen()->grab().save(test::picturePath(QStringLiteral("till-1280.png")));

    const Sale sale = complete();
    EXPECT_EQ(sale.totalCents, 50000);
    EXPECT_EQ(sale.paymentMethod, "cash");
    EXPECT_EQ(sale.paymentStatus, PaymentStatus::paid);
    const auto lines = items(sale.id);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].productId, tea);
    EXPECT_EQ(lines[0].qty, 2);
    EXPECT_TRUE(snackSays(QStringLiteral("Bill saved.")));
    EXPECT_TRUE(state().isEmpty());
    // Two sold leaves 8, so the fixture's product starts with 10 in stock.
    EXPECT_EQ(productRow(tea).stockQty, 8);
}

} // namespace

namespace {

// The widget of a tile's product in the grid, found by the product's id.
QRect tileRect(ProductGrid* grid, qint64 productId) {
    const auto& list = grid->products();
    // Row i of the model stands for entry i of products(), so a position found in the list can be
    // used on the view.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == productId) return grid->view()->visualRect(grid->view()->model()->index(int(i), 0));
    // The empty rectangle is not valid, which tapTile takes to mean that the tile is not there
    // yet.
    return {};
}

class SellFlows : public TillTest {
protected:
    ProductGrid* grid() { return app.find<ProductGrid>(); }
    void tapTile(qint64 productId) {
        ASSERT_TRUE(waitUntil([&] { return grid() && tileRect(grid(), productId).isValid(); }));
        // visualRect answers in viewport coordinates, so the click has to go to the viewport and
        // not to the view around it.
        QTest::mouseClick(grid()->view()->viewport(), Qt::LeftButton, {}, tileRect(grid(), productId).center());
    }
    void pickCustomerNamed(const QString& name) {
        click(QStringLiteral("customerButton"));
        auto* list = w<QListWidget>(QStringLiteral("customerList"));
        ASSERT_TRUE(waitUntil([&] {
            // Looked up again at each try, since the list may not exist at first and may fill
            // later.
            list = w<QListWidget>(QStringLiteral("customerList"));
            return list && list->count() > 0;
        }));
        // A row's text may go on after the name, so the first row that starts with it is clicked;
        // the wait below then insists on the exact name in the cart.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(name)) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
                break;
            }
        ASSERT_TRUE(waitCart([&](const CartState& c) { return c.customer && c.customer->name == name; }));
    }
    void tickJob() {
        auto* tick = w(QStringLiteral("isJobTick"));
        ASSERT_TRUE(tick);
        // Lands 8 pixels in from the left edge, so the click does not depend on how wide the tick
        // is laid out.
        QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(8, tick->height() / 2));
    }
    void setJobsOn(bool on) {
        await(SettingsRepo(*db()).setJobsOn(on));
        // The write goes to the database and the screen reads the provider, so going on before the
        // provider agrees would test the old setting.
        ASSERT_TRUE(waitUntil([&] { return app.scope().read(jobsOnProvider) == on; }));
        pump(20);
    }
};

TEST_F(SellFlows, TheQuantityPrefixGoesWithAScanATileAndACustomItem) {
    const qint64 soap = product(QStringLiteral("Soap"), 12000, QStringLiteral("111"));
    const qint64 rice = product(QStringLiteral("Rice 1kg"), 30000);
    typeInto(QStringLiteral("scanBox"), QStringLiteral("60*"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("qtyChip")) != nullptr; }));
    EXPECT_EQ(w<QPushButton>(QStringLiteral("qtyChip"))->text(), "Next item × 60");
    // These keys follow the prefix in the box as it stands, so one Return carries both the
    // quantity and the code.
    QTest::keyClicks(scanBox(), QStringLiteral("111"));
    QTest::keyClick(scanBox(), Qt::Key_Return);
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 60; }));
    EXPECT_TRUE(scanBox()->text().isEmpty());
    EXPECT_FALSE(w(QStringLiteral("qtyChip")));
    // The prefix is used up by one scan, so this one adds a single unit: 60 + 1 = 61.
    scan(QStringLiteral("111"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 61; }));

    // An x works as well as a star, and a tapped tile takes the quantity just as a scan does.
    typeInto(QStringLiteral("scanBox"), QStringLiteral("3x"));
    tapTile(rice);
    ASSERT_TRUE(waitCart([&](const CartState& c) { return c.lines.size() == 2 && c.lines[1].qty == 3; }));
    EXPECT_EQ(state().lines[1].product->id, rice);

    // For a custom item the prefix only fills in the quantity box; nothing is added to the cart
    // yet.
    typeInto(QStringLiteral("scanBox"), QStringLiteral("4*"));
    click(QStringLiteral("customItemButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customQtyEdit")) != nullptr; }));
    EXPECT_EQ(w<QLineEdit>(QStringLiteral("customQtyEdit"))->text(), "4");
    EXPECT_EQ(state().lines[0].product->id, soap);
}

TEST_F(SellFlows, ACustomItemIsCheckedWhenAddedAndBilledByName) {
    click(QStringLiteral("customItemButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customAdd")) != nullptr; }));
    // Three mistakes at once: a name of spaces only, a price left blank and a quantity of 0. Each
    // must show its own message, not just the first one found.
    typeInto(QStringLiteral("customNameEdit"), QStringLiteral("   "));
    setText(QStringLiteral("customQtyEdit"), QStringLiteral("0"));
    click(QStringLiteral("customAdd"));
    EXPECT_EQ(w<QLabel>(QStringLiteral("customNameError"))->text(), "Type a name");
    EXPECT_EQ(w<QLabel>(QStringLiteral("customPriceError"))->text(), "Type the price");
    EXPECT_EQ(w<QLabel>(QStringLiteral("customQtyError"))->text(), "Type how many (1 or more)");
    setText(QStringLiteral("customNameEdit"), QStringLiteral(" Fitting "));
    typeInto(QStringLiteral("customPriceEdit"), QStringLiteral("1,250.50"));
    setText(QStringLiteral("customQtyEdit"), QStringLiteral("2"));
    // Return in the quantity box adds the item, as the button does. The name loses its outer
    // spaces, and 1,250.50 is read as 125050 cents, so two come to 250100.
    QTest::keyClick(w(QStringLiteral("customQtyEdit")), Qt::Key_Return);
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 1; }));
    EXPECT_EQ(state().lines[0].customName, "Fitting");
    EXPECT_EQ(state().total().cents(), 250100);
    const Sale sale = complete();
    const auto lines = items(sale.id);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].productId);
    EXPECT_EQ(lines[0].name, "Fitting");
    EXPECT_EQ(lines[0].priceAtSaleCents, 125050);
}

TEST_F(SellFlows, ADiscountInBothModesAndCashWithChange) {
    product(QStringLiteral("Kettle"), 123400, QStringLiteral("k1"));
    scan(QStringLiteral("k1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    // In percent mode 10 means a tenth of the bill: 123400 cents gives 12340 off.
    setText(QStringLiteral("discountBox"), QStringLiteral("10"));
    EXPECT_EQ(w<QLabel>(QStringLiteral("discountOff"))->text(), "= Rs 123.40 off");
    EXPECT_EQ(state().discount().cents(), 12340);
    // Switching the mode keeps the typed 10 but reads it as rupees, so the discount falls from
    // 12340 to 1000 cents.
    click(QStringLiteral("discountMode-1"));
    EXPECT_EQ(state().discountMode, DiscountMode::amount);
    EXPECT_EQ(state().discount().cents(), 1000);
    setText(QStringLiteral("discountBox"), QStringLiteral("1,000"));
    EXPECT_EQ(state().discount().cents(), 100000);
    EXPECT_EQ(value(QStringLiteral("totalRow")), "Rs 234.00");
    // The total is now 1,234 − 1,000 = Rs 234.00, so 500 in cash gives 266 back. The 200 tried
    // next is less than the total, and the row then shows a dash instead of a negative amount.
    typeInto(QStringLiteral("cashGivenBox"), QStringLiteral("500"));
    EXPECT_EQ(value(QStringLiteral("changeRow")), "Rs 266.00");
    setText(QStringLiteral("cashGivenBox"), QStringLiteral("200"));
    EXPECT_EQ(value(QStringLiteral("changeRow")), "—");
    setText(QStringLiteral("cashGivenBox"), QStringLiteral("1,000"));
    const Sale sale = complete();
    EXPECT_EQ(sale.discountCents, 100000);
    EXPECT_FALSE(sale.discountPercent);
    EXPECT_EQ(sale.cashGivenCents, 100000);
    EXPECT_EQ(w<QLineEdit>(QStringLiteral("discountBox"))->text(), "0");
    // Either outcome will do after a sale: the cash box may be gone, or be there and empty.
    EXPECT_TRUE(w<QLineEdit>(QStringLiteral("cashGivenBox")) == nullptr ||
                w<QLineEdit>(QStringLiteral("cashGivenBox"))->text().isEmpty());

    // A percent discount is stored with its percentage.
    scan(QStringLiteral("k1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    click(QStringLiteral("discountMode-0"));
    // More than the whole bill is held to 100 percent in the cart, while the box keeps what was
    // typed.
    setText(QStringLiteral("discountBox"), QStringLiteral("150"));
    EXPECT_EQ(state().discountPercent, 100.0);
    EXPECT_EQ(w<QLineEdit>(QStringLiteral("discountBox"))->text(), "150");
    setText(QStringLiteral("discountBox"), QStringLiteral("10"));
    const Sale second = complete();
    EXPECT_EQ(second.discountCents, 12340);
    EXPECT_EQ(second.discountPercent, 10.0);
    // No cash was typed for this bill, so the amount is stored as absent; the 1,000 from the bill
    // before must not carry over.
    EXPECT_FALSE(second.cashGivenCents);
}

TEST_F(SellFlows, PayLaterWithAnAdvanceNeedsACustomer) {
    customer(QStringLiteral("Kamal Perera"));
    product(QStringLiteral("Fan"), 600000, QStringLiteral("f1"));
    scan(QStringLiteral("f1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    choosePayment(1);  // card without a customer
    EXPECT_EQ(w<QLabel>(QStringLiteral("methodWarning"))->text(),
              "Choose a customer above. Only a Cash bill can be made without one.");
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("completeButton"))->isEnabled());
    choosePayment(3);
    const QDateTime now = clock();
    ASSERT_TRUE(state().dueDate);
    // 2592000 seconds is 30 days of 86400. The clock is read after the due date was set, hence the
    // minute of leeway.
    EXPECT_NEAR(double(now.secsTo(*state().dueDate)), 2592000.0, 60.0);
    EXPECT_EQ(w<QLabel>(QStringLiteral("owedWarning"))->text(), "Choose a customer above. A Pay later bill must belong to someone.");
    typeInto(QStringLiteral("advanceBox"), QStringLiteral("2000"));
    click(QStringLiteral("advanceMethod-1"));
    EXPECT_EQ(value(QStringLiteral("paidNowRow")), "Rs 2,000.00");
    EXPECT_EQ(value(QStringLiteral("stillOwedRow")), "Rs 4,000.00");
    // An advance of 2,000 on 6,000 still leaves 4,000 owed, so the bill stays blocked until a
    // customer is chosen.
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("completeButton"))->isEnabled());
    screen()->grab().save(test::picturePath(QStringLiteral("till-paylater.png")));
    pickCustomerNamed(QStringLiteral("Kamal Perera"));
    EXPECT_FALSE(w(QStringLiteral("owedWarning")));
    const Sale sale = complete();
    EXPECT_EQ(sale.paymentStatus, PaymentStatus::pending);
    EXPECT_EQ(sale.tillPaidCents, 200000);
    // The stored method is that of the advance, here card, which is also why no cash given is
    // recorded below.
    EXPECT_EQ(sale.paymentMethod, "card");
    EXPECT_TRUE(sale.customerId);
    EXPECT_TRUE(sale.dueDate);
    EXPECT_FALSE(sale.cashGivenCents);
}

TEST_F(SellFlows, AJobWithAReadyByDay) {
    setJobsOn(true);
    customer(QStringLiteral("Sunil"));
    product(QStringLiteral("Screen repair"), 450000, QStringLiteral("r1"), 0, false);
    scan(QStringLiteral("r1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    tickJob();
    ASSERT_TRUE(state().isJob);
    EXPECT_EQ(w<QLabel>(QStringLiteral("jobWarning"))->text(), "Choose a customer above, so you can call them when it is ready.");
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("completeButton"))->isEnabled());
    click(QStringLiteral("jobReadyByButton"));
    // OK is pressed without picking a day, so the date checked below is the one the picker opens
    // on, three days from today.
    ASSERT_TRUE(clickWhenShown(QStringLiteral("datePickerOk")));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.jobDue.has_value(); }));
    EXPECT_EQ(state().jobDue->date(), today().addDays(3));
    pickCustomerNamed(QStringLiteral("Sunil"));
    const Sale sale = complete();
    EXPECT_EQ(sale.jobStatus, JobStatus::pending);
    ASSERT_TRUE(sale.jobDue);
    EXPECT_EQ(sale.jobDue->date(), today().addDays(3));
}

// A job ticked before the shop switched jobs off must neither lock the till nor make a job.
TEST_F(SellFlows, AJobTickLeftFromBeforeJobsWereSwitchedOffDoesNotLockTheTill) {
    setJobsOn(true);
    product(QStringLiteral("Print"), 5000, QStringLiteral("p1"));
    scan(QStringLiteral("p1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    tickJob();
    // Blocked because a job needs a customer and none is chosen; this shows the tick counted
    // before jobs go off.
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("completeButton"))->isEnabled());
    setJobsOn(false);
    EXPECT_FALSE(w(QStringLiteral("isJobTick")));
    // The tick stays in the cart, so both the button and the saved sale must go by the setting as
    // well as the tick.
    EXPECT_TRUE(state().isJob);
    ASSERT_TRUE(w<QPushButton>(QStringLiteral("completeButton"))->isEnabled());
    const Sale sale = complete();
    EXPECT_FALSE(sale.jobStatus);
}

} // namespace

namespace {

// A sale moves only the tiles it sold: the grid's model reports those rows and the ones they moved
// past, in place, and ends as a fresh read of the grid would be.
TEST_F(SellFlows, ASaleUpdatesOnlyTheTilesItChangedAndEndsAsAFreshRead) {
    std::vector<qint64> ids;
    on([&](Executor& ex) {
        ex.transaction([&](Executor& tx) {
            for (int i = 0; i < 300; ++i) {
                // Numbers are padded to three digits, as in Item 007, so that sorting by name and
                // sorting by number give the same order.
                auto c = ProductsCompanion::insert(QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')));
                c.priceCents = 100 + i;
                // Item 250 has a single unit, so selling one takes it to 0; the others have plenty
                // left.
                c.stockQty = i == 250 ? 1 : 20;
                c.trackStock = true;
                ids.push_back(tx.insert(c));
            }
        });
    });
    ASSERT_TRUE(waitUntil([&] { return grid() && grid()->products().size() == 300; }));
    QAbstractItemModel* model = grid()->view()->model();
    int resets = 0, counted = 0;
    QSet<int> reported;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++counted; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++counted; });
    // A change is reported as a range with both ends included, so each row in it is noted. Resets
    // and rows added or removed are counted apart, because an in-place update must cause none.
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        for (int r = a.row(); r <= b.row(); ++r) reported.insert(r);
    });
    // A copy, not a reference, since the grid's own list changes with the sale and there would be
    // nothing left to compare.
    const std::vector<Product> before = grid()->products();

    // The last of one product (sold out after), three of another.
    cart().addProduct(productRow(ids[250]), 1);
    cart().addProduct(productRow(ids[120]), 3);
    complete();
    auto fresh = [&] {
        return on([&](Executor& ex) {
            // Starts from a new, empty-handed read over the same span of days, so the result owes
            // nothing to what the screen's grid has kept.
            auto kept = ProductRepo::newSellGrid(clock().addSecs(-ProductRepo::kSellGridDays * 24 * 3600));
            return ProductRepo::sellGrid(ex, *kept);
        });
    };
    ASSERT_TRUE(waitUntil([&] { return grid()->products() == fresh(); }));
    // The grid has matched once; waiting and comparing again catches a later update that would
    // spoil it.
    pump(50);
    EXPECT_EQ(grid()->products(), fresh());
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(counted, 0);
    const std::vector<Product>& after = grid()->products();
    QSet<int> changed;
    for (int i = 0; i < 300; ++i)
        if (!(after[size_t(i)] == before[size_t(i)])) changed.insert(i);
    // The sets must be equal, so a missed tile fails and so does a needless repaint. If the rows
    // began in id order, moving 120 and 250 to the front changes rows 0 to 250 and leaves 251 to
    // 299 alone.
    EXPECT_EQ(reported, changed);
    // The product that sold three comes before the one that sold one, with 20 − 3 = 17 left of the
    // first and 1 − 1 = 0 of the second.
    EXPECT_EQ(after[0].id, ids[120]);
    EXPECT_EQ(after[1].id, ids[250]);
    EXPECT_EQ(after[1].stockQty, 0);
    EXPECT_EQ(after[0].stockQty, 17);
    // The sold-out tile says so in the error red where it is painted; the tile beside it does not.
    auto hasErrorInk = [&](int row) {
        // One pixel is enough, if its red is over 200 and more than 70 above both green and blue.
        // White or grey never counts, as its three parts are equal.
        const QImage tile = grid()->view()->viewport()->grab(grid()->view()->visualRect(model->index(row, 0))).toImage();
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x)
                if (const QColor c = tile.pixelColor(x, y); c.red() > 200 && c.red() - c.green() > 70 && c.red() - c.blue() > 70)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasErrorInk(1));
    EXPECT_FALSE(hasErrorInk(0));
}

} // namespace
