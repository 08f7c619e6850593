/*
 * Drives the till screen through sales put aside, quotations and bills, and checks each step in
 * three places: the cart's state, the widgets on show and the rows in the database. Carts are
 * filled by scanning, or set whole when a test needs one that came from a quotation or a saved
 * bill. Most steps finish later than the click that starts them, so a test waits for a visible
 * result before it reads state. Failures are made real by dropping tables, and bill pages are
 * stood in for by builders registered with RecordPages.
 */
#include "features/billing/till_fixture.h"

#include "data/repos/quotation_repo.h"
#include "data/repos/sale_repo.h"
#include "features/record_pages.h"
#include "widgets/page_stack.h"

#include <QListWidget>
#include <QScrollArea>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Adds to the till fixture a scan that waits for its result and a way to have a finished sale
// without going through the screen.
class TillRecords : public TillTest {
protected:
    // The page builders are set through static calls and capture a test's local variables by
    // reference, so they are emptied here before another test could call one whose variables are
    // gone.
    void TearDown() override {
        RecordPages::setReceiptPage({});
        RecordPages::setQuotationPage({});
        RecordPages::setCustomerPage({});
    }
    // The count is the cart's total after the scan, not the number added: scanning the same cup a
    // second time passes 2. Waiting here keeps the next step from running on a cart that has not
    // yet changed.
    void addByScan(const QString& code, qint64 items) {
        scan(code);
        ASSERT_TRUE(waitCart([&](const CartState& c) { return c.itemCount() == items; }));
    }
    // Writes the sale straight through the repository as the owner and returns its id, for tests
    // that need a bill to exist before the till touches it.
    qint64 checkout(const QList<CartLine>& lines, std::optional<qint64> customerId = std::nullopt) {
        CheckoutArgs a;
        a.userId = owner;
        a.lines = lines;
        a.customerId = customerId;
        return await(SaleRepo(*db(), clock).checkout(a));
    }
};

// One user puts a full pay-later sale aside and another brings it back, so whatever the second
// user sees must have come through the stored row and not from the emptied cart.
TEST_F(TillRecords, AHeldSaleComesBackForAnotherUserWithItsPaymentAndDiscount) {
    const qint64 kamal = customer(QStringLiteral("Kamal"));
    product(QStringLiteral("Lamp"), 100000, QStringLiteral("l1"));
    addByScan(QStringLiteral("l1"), 1);
    // The state is copied, changed and set back whole. The discount has to follow setState,
    // because this copy was taken without one and would overwrite it.
    CartState s = state();
    s.customer = customerRow(kamal);
    s.paymentMethod = PaymentMethod::payLater;
    s.dueDate = clock().addDays(10);
    s.advance = Money(20000);
    s.advanceMethod = PaymentMethod::card;
    s.note = QStringLiteral("deliver Friday");
    cart().setState(s);
    cart().setDiscountPercent(10);
    click(QStringLiteral("holdButton"));
    ASSERT_TRUE(snackSays(QStringLiteral("Sale put aside. Press Held to bring it back.")));
    EXPECT_TRUE(state().isEmpty());
    ASSERT_EQ(held().size(), 1u);
    // The due date is held as a number of days, so a date ten days ahead is stored as 10 and
    // counted again from the day of recall.
    EXPECT_EQ(held()[0].dueDays, 10);
    EXPECT_EQ(held()[0].paymentMethod, "payLater");
    ASSERT_TRUE(waitUntil([&] { return w<QPushButton>(QStringLiteral("heldButton"))->text() == "Held (1)"; }));

    const qint64 cashier = app.addUser(QStringLiteral("Ruwan"), QStringLiteral("5678"));
    await(UserRepo(*db()).markGuideSeen(cashier));
    // Clearing the current user brings up the PIN screen, where the cashier can then log in.
    app.scope().set(currentUserIdProvider, std::optional<qint64>());
    ASSERT_TRUE(app.shows(StartupGate::Shows::pin));
    logIn(cashier);
    click(QStringLiteral("heldButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("heldRow-%1").arg(held()[0].id)) != nullptr; }));
    EXPECT_EQ(w<QLabel>(QStringLiteral("heldSummary"))->text(), "1 × Lamp");
    click(QStringLiteral("heldRow-%1").arg(held()[0].id));
    ASSERT_TRUE(waitCart([](const CartState& c) { return !c.isEmpty(); })) << snackBarText(screen()).toStdString();
    // Recalling a sale also removes its held row, so the same sale cannot be brought back twice.
    EXPECT_TRUE(waitUntil([&] { return held().empty(); }));
    EXPECT_EQ(state().paymentMethod, PaymentMethod::payLater);
    EXPECT_EQ(state().advance.cents(), 20000);
    EXPECT_EQ(state().advanceMethod, PaymentMethod::card);
    EXPECT_EQ(state().customer->id, kamal);
    EXPECT_EQ(state().discountPercent, 10.0);
    EXPECT_EQ(state().note, "deliver Friday");
    EXPECT_EQ(today().daysTo(state().dueDate->date()), 10);
    // The boxes are filled again from the recalled state: 20000 cents shows as 200, with no
    // decimals.
    EXPECT_EQ(w<QLineEdit>(QStringLiteral("advanceBox"))->text(), "200");
    EXPECT_EQ(w<QLineEdit>(QStringLiteral("discountBox"))->text(), "10");
}

// Two sales of one cup each are put aside and a cart of two cups is left open. The item count then
// tells which sale is in the cart: 2 means the open one was kept, 1 means a held one replaced it.
TEST_F(TillRecords, RecallingOverACartAsksFirstAndThrowingAwayKeepsTheDialogOpen) {
    product(QStringLiteral("Cup"), 5000, QStringLiteral("c1"));
    addByScan(QStringLiteral("c1"), 1);
    click(QStringLiteral("holdButton"));
    ASSERT_TRUE(waitUntil([&] { return held().size() == 1; }));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.isEmpty(); }));
    addByScan(QStringLiteral("c1"), 1);
    click(QStringLiteral("holdButton"));
    ASSERT_TRUE(waitUntil([&] { return held().size() == 2; }));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.isEmpty(); }));
    addByScan(QStringLiteral("c1"), 1);
    addByScan(QStringLiteral("c1"), 2);

    click(QStringLiteral("heldButton"));
    const qint64 first = held()[0].id;
    ASSERT_TRUE(clickWhenShown(QStringLiteral("heldRow-%1").arg(first)));
    ASSERT_TRUE(clickWhenShown(QStringLiteral("replaceSaleNo")));
    pump(50);
    // Answering no leaves both sides as they were: the open cart keeps its two cups and neither
    // held sale is used up.
    EXPECT_EQ(state().itemCount(), 2);
    EXPECT_EQ(held().size(), 2u);

    click(QStringLiteral("heldButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("heldRow-%1").arg(first)) != nullptr; }));
    // The discard button is looked up inside its own row, since its name carries no id and would
    // not say which sale is meant.
    QTest::mouseClick(w(QStringLiteral("heldRow-%1").arg(first))->findChild<QWidget*>(QStringLiteral("heldDiscard")), Qt::LeftButton);
    ASSERT_TRUE(clickWhenShown(QStringLiteral("discardHeldYes")));
    // Waits for the database and the dialog together, because the row on screen may go later than
    // the stored one. After this held()[0] is the other sale.
    ASSERT_TRUE(waitUntil([&] { return held().size() == 1 && !w(QStringLiteral("heldRow-%1").arg(first)); }));
    EXPECT_TRUE(w(QStringLiteral("heldSalesDialog")));
    ASSERT_TRUE(clickWhenShown(QStringLiteral("heldRow-%1").arg(held()[0].id)));
    ASSERT_TRUE(clickWhenShown(QStringLiteral("replaceSaleYes")));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    EXPECT_TRUE(held().empty());
}

// Two presses of Hold while the first still writes put the sale aside once.
TEST_F(TillRecords, HoldPressedTwiceHoldsOnce) {
    product(QStringLiteral("Pen"), 2000, QStringLiteral("p1"));
    addByScan(QStringLiteral("p1"), 1);
    auto* hold = w<QPushButton>(QStringLiteral("holdButton"));
    QTest::mouseClick(hold, Qt::LeftButton);
    hold->click();  // a second press, even if the button still looked enabled
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.isEmpty(); }));
    // The empty cart shows only that one hold has finished; the pause gives a second write time to
    // land, so that the count below would catch it.
    pump(200);
    EXPECT_EQ(held().size(), 1u);
}

TEST_F(TillRecords, AFailedHoldSaysWhyAndKeepsTheCart) {
    product(QStringLiteral("Pen"), 2000, QStringLiteral("p1"));
    addByScan(QStringLiteral("p1"), 1);
    // With its table gone the write fails in the database itself, and the message is expected to
    // carry the table's name through to the cashier.
    await(db()->customStatement(QStringLiteral("DROP TABLE held_carts")));
    click(QStringLiteral("holdButton"));
    ASSERT_TRUE(waitUntil([&] { return snackBarText(screen()).contains(QStringLiteral("held_carts")); }));
    EXPECT_EQ(state().itemCount(), 1);
    EXPECT_TRUE(w<QPushButton>(QStringLiteral("holdButton"))->isEnabled());
}

TEST_F(TillRecords, AFailedCheckoutOrQuotationSaysWhyAndKeepsTheCart) {
    product(QStringLiteral("Pen"), 2000, QStringLiteral("p1"));
    addByScan(QStringLiteral("p1"), 1);
    // Only the tables for the lines are dropped, so each write fails on its items, and the table
    // named in the message tells the two failures apart.
    await(db()->customStatement(QStringLiteral("DROP TABLE sale_items")));
    await(db()->customStatement(QStringLiteral("DROP TABLE quotation_items")));
    click(QStringLiteral("completeButton"));
    ASSERT_TRUE(waitUntil([&] { return snackBarText(screen()).contains(QStringLiteral("sale_items")); }));
    // The message can show before the screen has finished, so the button is checked only once busy
    // has ended.
    ASSERT_TRUE(waitUntil([&] { return !screen()->busy(); }));
    EXPECT_EQ(state().itemCount(), 1);
    EXPECT_TRUE(w<QPushButton>(QStringLiteral("completeButton"))->isEnabled());
    click(QStringLiteral("quotationButton"));
    ASSERT_TRUE(clickWhenShown(QStringLiteral("makeQuotationButton")));
    ASSERT_TRUE(waitUntil([&] { return snackBarText(screen()).contains(QStringLiteral("quotation_items")); }));
    EXPECT_EQ(state().itemCount(), 1);
}

TEST_F(TillRecords, AQuotationFromTheCartStoresCustomNamesAndLeavesProductLinesUnnamed) {
    product(QStringLiteral("Desk"), 1500000, QStringLiteral("d1"));
    addByScan(QStringLiteral("d1"), 1);
    // The custom line brings the total to 1500000 + 50000 = 1550000 cents, the Rs 15,500.00
    // expected in the dialog.
    cart().addCustom(QStringLiteral("Delivery"), Money(50000), 1);
    click(QStringLiteral("quotationButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("quotationDateText")) != nullptr; }));
    const QDate proposed = today().addDays(14);
    EXPECT_TRUE(w<QLabel>(QStringLiteral("quotationDateText"))->text().startsWith("Total Rs 15,500.00. Valid until "));
    click(QStringLiteral("makeQuotationButton"));
    ASSERT_TRUE(snackSays(QStringLiteral("Quotation saved.")));
    EXPECT_TRUE(state().isEmpty());
    ASSERT_EQ(quotations().size(), 1u);
    EXPECT_EQ(quotations()[0].validUntil.date(), proposed);
    EXPECT_EQ(quotations()[0].totalCents, 1550000);
    // Read in order of id, so the desk added first is lines[0] and the delivery is lines[1].
    const auto lines = on([](Executor& ex) {
        return ex.selectRows<QuotationItemsTable>(QString(), {}, QStringLiteral("id"));
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].productId);
    EXPECT_EQ(lines[1].name, "Delivery");
}

// A quotation that ran out: the first press only takes today's prices, the second bills it.
TEST_F(TillRecords, ARunOutQuotationCartIsRepricedFirstThenBilled) {
    const qint64 desk = product(QStringLiteral("Desk"), 1500000);
    QuotationRepo::CreateArgs q;
    q.userId = owner;
    q.items = {QuotedItem{desk, std::nullopt, 1, 1200000}, QuotedItem{std::nullopt, QStringLiteral("Fitting"), 1, 30000}};
    q.validUntil = clock();
    const qint64 qid = await(QuotationRepo(*db(), clock).create(q));
    // The cart is built by hand as a quotation would fill it, with the desk at its quoted 1200000
    // cents against 1500000 today. Setting quotedUntil to yesterday is what makes it run out.
    CartState s;
    CartEntry line(productRow(desk), 1);
    line.quotedPriceCents = 1200000;
    s.lines = {line, CartEntry::custom(1, QStringLiteral("Fitting"), Money(30000), 1)};
    s.quotationId = qid;
    s.quotationNo = 1001;
    s.quotedUntil = clock().addDays(-1);
    cart().setState(s);
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("quoteBanner")) != nullptr; }));
    EXPECT_EQ(w<QLabel>(QStringLiteral("quoteBannerText"))->text(), "Billing quotation Q-1001");
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("holdButton"))->isEnabled());
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("quotationButton"))->isEnabled());

    click(QStringLiteral("completeButton"));
    ASSERT_TRUE(snackSays(QStringLiteral("This quotation has run out, so today's prices are used.")));
    ASSERT_TRUE(waitUntil([&] { return !screen()->busy(); }));
    // The first press writes no bill. The desk moves to today's price while the custom line keeps
    // its own: 1500000 + 30000 = 1530000 cents, where the quoted total was 1230000.
    EXPECT_TRUE(sales().empty());
    EXPECT_EQ(state().total().cents(), 1530000);
    // The cart stays tied to the quotation after repricing, which lets the bill be recorded on it
    // as saleId below.
    EXPECT_EQ(state().quotationId, qid);
    const Sale sale = complete();
    EXPECT_EQ(sale.totalCents, 1530000);
    EXPECT_EQ(quotations()[0].saleId, sale.id);
}

TEST_F(TillRecords, ACancelledQuotationEmptiesTheCartWithTheRefusal) {
    const qint64 desk = product(QStringLiteral("Desk"), 1500000);
    QuotationRepo::CreateArgs q;
    q.userId = owner;
    q.items = {QuotedItem{desk, std::nullopt, 1, 1200000}};
    // The date is still five days off, so the refusal can come only from the cancelling and not
    // from the quotation having run out.
    q.validUntil = clock().addDays(5);
    const qint64 qid = await(QuotationRepo(*db(), clock).create(q));
    await(QuotationRepo(*db(), clock).cancel(qid));
    CartState s;
    CartEntry line(productRow(desk), 1);
    line.quotedPriceCents = 1200000;
    s.lines = {line};
    s.quotationId = qid;
    s.quotationNo = 1001;
    s.quotedUntil = clock().addDays(5);
    cart().setState(s);
    click(QStringLiteral("completeButton"));
    ASSERT_TRUE(snackSays(QStringLiteral("This quotation was cancelled, so it cannot be made into a bill.")));
    EXPECT_TRUE(state().isEmpty());
    EXPECT_TRUE(sales().empty());
}

TEST_F(TillRecords, AChangedBillIsShownSavedAndReopened) {
    const qint64 kamal = customer(QStringLiteral("Kamal"));
    const qint64 chair = product(QStringLiteral("Chair"), 500000);
    // Two chairs at 500000 cents make a bill of 1000000, which the edit screen later shows as Rs
    // 10,000.00 already paid.
    const qint64 saleId = checkout({CartLine{chair, std::nullopt, 2, 500000, std::nullopt}}, kamal);
    int opened = 0;
    RecordPages::setReceiptPage([&](qint64 id) {
        ++opened;
        auto* page = new QLabel(QStringLiteral("bill %1").arg(id));
        page->setObjectName(QStringLiteral("fakeBill"));
        return page;
    });
    // At this width the cart and the products are not shown side by side, so starting an edit has
    // to bring the cart forward by itself.
    app.root->resize(700, 800);
    pump(50);
    cart().startEditing(await(SaleRepo(*db()).loadForEdit(saleId)));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("editBanner")) != nullptr; }));
    EXPECT_TRUE(screen()->cartShown());
    EXPECT_TRUE(w(QStringLiteral("backToProducts")));
    EXPECT_EQ(w<QLabel>(QStringLiteral("editBannerText"))->text(), "Changing bill #1001");
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("holdButton"))->isEnabled());
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("heldButton"))->isEnabled());
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("quotationButton"))->isEnabled());
    EXPECT_EQ(w<QPushButton>(QStringLiteral("completeButton"))->text(), "Save changes");
    EXPECT_EQ(value(QStringLiteral("alreadyPaidRow")), "Rs 10,000.00");
    screen()->grab().save(test::picturePath(QStringLiteral("till-700-edit.png")));

    // One chair fewer: the shop gives 5,000.00 back.
    ASSERT_TRUE(pressLine(QStringLiteral("e:%1").arg(items(saleId)[0].id), CartLinePart::minus));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("giveBackRow")) != nullptr; }));
    EXPECT_EQ(w<QLabel>(QStringLiteral("giveBackRowLabel"))->text(), "Give back (Cash)");
    EXPECT_EQ(value(QStringLiteral("giveBackRow")), "Rs 5,000.00");
    click(QStringLiteral("completeButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("fakeBill")) != nullptr; }, 8000));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w<QLabel>(QStringLiteral("fakeBill"))->text(), QStringLiteral("bill %1").arg(saleId));
    // The screen stays busy for as long as the bill's page lies over it; popping the page is what
    // ends it.
    EXPECT_TRUE(screen()->busy());
    // The changed bill keeps its id and now totals one chair, 500000 cents.
    EXPECT_EQ(sales()[0].totalCents, 500000);
    EXPECT_TRUE(state().isEmpty());
    PageStack::of(screen())->pop();
    ASSERT_TRUE(waitUntil([&] { return !screen()->busy(); }));
}

// No page builder is set here, so the till has nothing to open and confirms with a message
// instead, leaving the page stack empty.
TEST_F(TillRecords, WithoutABillPageCompleteWritesAndSaysSo) {
    product(QStringLiteral("Cup"), 5000, QStringLiteral("c1"));
    addByScan(QStringLiteral("c1"), 1);
    typeInto(QStringLiteral("cashGivenBox"), QStringLiteral("100"));
    const Sale sale = complete();
    // The cash is stored as typed, 100 rupees or 10000 cents, and not as the 5000 the cup costs.
    EXPECT_EQ(sale.cashGivenCents, 10000);
    EXPECT_TRUE(snackSays(QStringLiteral("Bill saved.")));
    EXPECT_FALSE(screen()->busy());
    EXPECT_EQ(PageStack::of(screen())->depth(), 0);
}

TEST_F(TillRecords, ABillPageOpensForTheNewBillAndBusyLastsUntilItGoes) {
    product(QStringLiteral("Cup"), 5000, QStringLiteral("c1"));
    qint64 shown = 0;
    RecordPages::setReceiptPage([&](qint64 id) {
        shown = id;
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("fakeBill"));
        return page;
    });
    addByScan(QStringLiteral("c1"), 1);
    click(QStringLiteral("completeButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("fakeBill")) != nullptr; }, 8000));
    EXPECT_EQ(shown, sales().back().id);
    EXPECT_TRUE(screen()->busy());
    // The opened page is confirmation enough, so no message is shown beside it.
    EXPECT_TRUE(snackBarText(screen()).isEmpty());
    // Auto-lock's way of closing pages.
    PageStack::of(screen())->popToFirst();
    ASSERT_TRUE(waitUntil([&] { return !screen()->busy(); }));
    EXPECT_TRUE(w<QPushButton>(QStringLiteral("completeButton"))->text() == "Complete sale");
}

} // namespace
