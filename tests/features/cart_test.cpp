/*
 * Pins down the arithmetic and the rules of the cart without a screen or a store. The first half
 * builds CartState values by hand and reads what they derive: line prices, discount, what is due
 * now, and whether the sale may be completed. The second half sends changes through CartNotifier,
 * which cleans its input, keeps lines, discount and quotation in step, and signals a change.
 * Amounts are whole cents throughout, and lines are addressed by keys whose prefix tells a product
 * (p:), a custom line (c:) and a line of an existing bill (e:) apart.
 */
#include "features/cart.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace varnoke;

namespace {

// The braces value-initialise the product, so fields a test does not name are not left with chance
// values. Without a name it gets one from its id, such as P5.
Product product(qint64 id, qint64 priceCents, const QString& name = {}) {
    Product p{};
    p.id = id;
    p.name = name.isEmpty() ? QStringLiteral("P%1").arg(id) : name;
    p.priceCents = priceCents;
    return p;
}
Customer customer(qint64 id = 7) {
    Customer c{};
    c.id = id;
    c.name = QStringLiteral("Kamal");
    c.mobile = QStringLiteral("+94771234567");
    return c;
}
// Ids count up from 1 in the order given, so a test can address the first line as p:1 without
// setting an id itself.
CartState withLines(std::vector<std::pair<qint64, qint64>> priceAndQty) {
    CartState s;
    qint64 id = 1;
    for (auto [price, qty] : priceAndQty) s.lines.emplace_back(product(id++, price), qty);
    return s;
}

TEST(CartEntry, KeyUnitPriceAndTotal) {
    CartEntry plain(product(5, 250), 3);
    EXPECT_EQ(plain.key(), "p:5");
    EXPECT_EQ(plain.unitPrice().cents(), 250);
    EXPECT_EQ(plain.lineTotal().cents(), 750);

    // With the product at 250, the sale price at 180 and the quoted price at 200 all present, the
    // quoted one must win.
    CartEntry quoted = plain;
    quoted.quotedPriceCents = 200;
    quoted.priceAtSaleCents = 180;
    EXPECT_EQ(quoted.unitPrice().cents(), 200);  // the quotation's price first

    // A sale item id turns the key from p:5 into e:41, and the price of the time of sale goes
    // before the product's present 250.
    CartEntry edited = plain;
    edited.saleItemId = 41;
    edited.priceAtSaleCents = 180;
    EXPECT_EQ(edited.key(), "e:41");
    EXPECT_EQ(edited.unitPrice().cents(), 180);

    const CartEntry custom = CartEntry::custom(2, QStringLiteral("Repair"), Money(1500), 2);
    EXPECT_EQ(custom.key(), "c:2");
    EXPECT_EQ(custom.lineTotal().cents(), 3000);
    // A line with neither a product nor a price of its own costs zero; reading its price must not
    // need a product.
    EXPECT_EQ(CartEntry(std::nullopt, 1).unitPrice().cents(), 0);
}

// Percent discounts round to the cent, halves away from zero; every discount stays within 0..subtotal.
TEST(CartState, DiscountRoundsAndClamps) {
    struct Case { qint64 subtotal; DiscountMode mode; double percent; qint64 amount; qint64 discount; };
    const Case cases[] = {
        {333, DiscountMode::percent, 10, 0, 33},
        {1, DiscountMode::percent, 50, 0, 1},
        {123400, DiscountMode::percent, 10, 0, 12340},
        {1000, DiscountMode::percent, 150, 0, 1000},
        {1000, DiscountMode::percent, -5, 0, 0},
        {1000, DiscountMode::amount, 10, 400, 400},
        {800, DiscountMode::amount, 0, 1000, 800},
        {0, DiscountMode::percent, 10, 0, 0},
    };
    // Worked through: 10 % of 333 is 33.3 and gives 33, while 50 % of 1 is 0.5 and gives 1. 150 %
    // is held at the whole 1000 and -5 % at 0. The row with both a percent of 10 and an amount of
    // 400 takes 400, since the mode alone decides which field counts.
    for (const Case& c : cases) {
        // A subtotal of 0 is tried with a cart that has no lines, not with a line priced at zero.
        CartState s = c.subtotal ? withLines({{c.subtotal, 1}}) : CartState();
        s.discountMode = c.mode;
        s.discountPercent = c.percent;
        s.discountAmount = Money(c.amount);
        EXPECT_EQ(s.discount().cents(), c.discount) << c.subtotal << " " << c.percent << " " << c.amount;
        EXPECT_EQ(s.total().cents(), c.subtotal - c.discount);
    }
}

// For pay later, what is paid now is the advance, held to the amount due; for cash it is the whole
// amount due. What was paid before is taken off first, and a negative remainder becomes money to
// give back.
TEST(CartState, WhatIsPaidOwedAndGivenBack) {
    CartState s = withLines({{40000, 1}});
    s.paymentMethod = PaymentMethod::payLater;
    s.advance = Money(50000);
    s.advanceMethod = PaymentMethod::card;
    EXPECT_EQ(s.paidNow().cents(), 40000);  // an advance above the total pays the total
    EXPECT_EQ(s.balanceAfter().cents(), 0);
    EXPECT_EQ(s.paidNowMethod(), PaymentMethod::card);
    s.advance = Money(15000);
    EXPECT_EQ(s.paidNow().cents(), 15000);
    EXPECT_EQ(s.balanceAfter().cents(), 25000);

    // A changed bill paid 1,000.00 that now costs 800.00.
    CartState changed = withLines({{80000, 1}});
    changed.alreadyPaid = Money(100000);
    // 80000 - 100000 = -20000. Only the amount due keeps the sign: paid now and the balance stop
    // at zero, and the 20000 appears as a positive sum to give back.
    EXPECT_EQ(changed.amountDue().cents(), -20000);
    EXPECT_EQ(changed.paidNow().cents(), 0);
    EXPECT_EQ(changed.balanceAfter().cents(), 0);
    EXPECT_EQ(changed.giveBack().cents(), 20000);
    // 80000 - 30000 = 50000 is still to pay, and with the default method, cash, it is all paid
    // now.
    changed.alreadyPaid = Money(30000);
    EXPECT_EQ(changed.paidNow().cents(), 50000);
    EXPECT_EQ(changed.giveBack().cents(), 0);

    CartState empty;
    EXPECT_EQ(empty.subtotal().cents(), 0);
    EXPECT_EQ(empty.paidNow().cents(), 0);
    EXPECT_TRUE(empty.isEmpty());
    // The count adds up quantities, 2 + 3, and not lines, of which there are two.
    EXPECT_EQ(withLines({{100, 2}, {50, 3}}).itemCount(), 5);
}

TEST(CartState, BilledPercentOnlyForAPercentDiscountThatTakesSomething) {
    CartState s = withLines({{1000, 1}});
    EXPECT_FALSE(s.billedPercent());
    s.discountPercent = 12.5;
    EXPECT_EQ(s.billedPercent(), 12.5);
    // The 12.5 stays stored after the switch to an amount, so the mode has to be checked as well
    // as the percent.
    s.discountMode = DiscountMode::amount;
    s.discountAmount = Money(100);
    EXPECT_FALSE(s.billedPercent());
}

TEST(CartState, CanCheckout) {
    struct Case {
        const char* what;
        PaymentMethod method;
        qint64 advance;
        bool hasCustomer;
        bool isJob;
        bool jobsOn;
        bool discountAll;
        bool expected;
        // Last and with a default, so that only the row where the advance is not cash has to name
        // it.
        PaymentMethod advanceBy = PaymentMethod::cash;
    };
    const Case cases[] = {
        {"cash, no customer", PaymentMethod::cash, 0, false, false, true, false, true},
        {"card, no customer", PaymentMethod::card, 0, false, false, true, false, false},
        {"bank, no customer", PaymentMethod::bank, 0, false, false, true, false, false},
        {"card with customer", PaymentMethod::card, 0, true, false, true, false, true},
        {"pay later owing, no customer", PaymentMethod::payLater, 0, false, false, true, false, false},
        {"pay later fully paid in cash", PaymentMethod::payLater, 1000, false, false, true, false, true},
        {"pay later fully paid by card", PaymentMethod::payLater, 1000, false, false, true, false, false, PaymentMethod::card},
        {"job, no customer", PaymentMethod::cash, 0, false, true, true, false, false},
        {"job with customer", PaymentMethod::cash, 0, true, true, true, false, true},
        {"job ticked, jobs since switched off", PaymentMethod::cash, 0, false, true, false, false, true},
        {"nothing to pay, by card", PaymentMethod::card, 0, false, false, true, true, true},
    };
    // Each cart costs 1000, so an advance of 1000 leaves nothing owed and a 100 % discount leaves
    // nothing to pay. Together the rows say that a customer is needed when money is owed or comes
    // by card or bank, and for a job while jobs are switched on.
    for (const Case& c : cases) {
        CartState s = withLines({{1000, 1}});
        s.paymentMethod = c.method;
        s.advance = Money(c.advance);
        s.advanceMethod = c.advanceBy;
        if (c.hasCustomer) s.customer = customer();
        s.isJob = c.isJob;
        if (c.discountAll) s.discountPercent = 100;
        EXPECT_EQ(s.canCheckout(c.jobsOn), c.expected) << c.what;
    }
    // A customer does not make up for missing lines: an empty cart cannot be completed.
    CartState empty;
    empty.customer = customer();
    EXPECT_FALSE(empty.canCheckout(true));
}

TEST(CartState, CopyWithKeepsTheBillLinkAndClears) {
    CartState s = withLines({{1000, 1}});
    s.editingSaleId = 9;
    s.editingReceiptNo = 1009;
    s.alreadyPaid = Money(500);
    s.customerLocked = true;
    s.quotationId = 3;
    s.quotationNo = 1003;
    s.quotedUntil = QDateTime::currentDateTime();
    s.note = QStringLiteral("n");
    s.jobDue = QDateTime::currentDateTime();

    // Only the fields named in the call change. The link to the bill, what was paid on it and the
    // customer lock must survive, or a change of payment method would turn an edited bill into a
    // new sale.
    const CartState kept = s.copyWith({.paymentMethod = PaymentMethod::bank});
    EXPECT_EQ(kept.paymentMethod, PaymentMethod::bank);
    EXPECT_EQ(kept.editingSaleId, 9);
    EXPECT_EQ(kept.alreadyPaid.cents(), 500);
    EXPECT_TRUE(kept.customerLocked);
    EXPECT_EQ(kept.quotationNo, 1003);

    // Dropping the quoted prices removes the date they hold until, but the cart stays linked to
    // its quotation.
    const CartState prices = s.copyWith({.clearQuotedPrices = true});
    EXPECT_FALSE(prices.quotedUntil);
    EXPECT_EQ(prices.quotationId, 3);
    // The note and the due date are given together with their clear flags on purpose: the flag
    // wins over the value.
    const CartState cleared = s.copyWith({.note = QStringLiteral("x"), .jobDue = QDateTime::currentDateTime(),
                                          .clearQuotation = true, .clearNote = true, .clearJobDue = true});
    EXPECT_FALSE(cleared.quotationId || cleared.quotationNo || cleared.quotedUntil);
    EXPECT_FALSE(cleared.note);
    EXPECT_FALSE(cleared.jobDue);
    EXPECT_EQ(cleared.editingReceiptNo, 1009);
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty cart. s() asks
// the notifier again at each call and so shows the state after the latest change.
class CartNotifierTest : public ::testing::Test {
protected:
    CartNotifier cart;
    const CartState& s() { return cart.state(); }
};

// Three calls give two signals: the quantities 1 and 2 join in one line of 3, and adding a
// quantity of 0 neither makes a line nor signals.
TEST_F(CartNotifierTest, AddingTheSameProductRaisesItsLineAndEachChangeIsSignalled) {
    QSignalSpy spy(&cart, &CartNotifier::changed);
    cart.addProduct(product(1, 100), 1);
    cart.addProduct(product(1, 100), 2);
    cart.addProduct(product(2, 50), 0);
    ASSERT_EQ(s().lines.size(), 1u);
    EXPECT_EQ(s().lines[0].qty, 3);
    EXPECT_EQ(spy.count(), 2);
    cart.setPaymentMethod(PaymentMethod::cash);  // nothing changed: no signal
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(CartNotifierTest, AProductAlreadyQuotedOrOnTheChangedBillKeepsThatPrice) {
    CartState quoted;
    CartEntry line(product(1, 500), 1);
    line.quotedPriceCents = 400;
    quoted.lines.push_back(line);
    quoted.quotationId = 3;
    cart.setState(quoted);
    // The scanned product joins the quoted line by its product id, so both pieces cost the quoted
    // 400: 2 x 400 = 800, where a line at today's price would bring 900.
    cart.addProduct(product(1, 500), 1);
    ASSERT_EQ(s().lines.size(), 1u);
    EXPECT_EQ(s().lines[0].qty, 2);
    EXPECT_EQ(s().total().cents(), 800);

    BillForEdit bill{};
    bill.sale.id = 11;
    SaleItem item{};
    item.id = 21;
    item.name = QStringLiteral("P1 old");
    item.qty = 1;
    item.priceAtSaleCents = 300;
    item.productId = 1;
    bill.items = {item};
    // The map is keyed by the sale item's id, 21, not by the product's id, 1. The added pieces
    // then join line e:21 at the old price: 3 x 300 = 900.
    bill.products.insert(21, product(1, 500));
    cart.startEditing(bill);
    cart.addProduct(product(1, 500), 2);
    ASSERT_EQ(s().lines.size(), 1u);
    EXPECT_EQ(s().lines[0].key(), "e:21");
    EXPECT_EQ(s().total().cents(), 900);
}

// Names are trimmed and a price of zero is allowed, but a blank name, a negative price and a
// quantity of zero are ignored. A new number is one above the highest in the cart: with c:2
// removed, 2 is given again; with c:1 removed and c:2 left, the next is 3, so the gap is not
// filled and no key occurs twice.
TEST_F(CartNotifierTest, CustomLinesAreNumberedAfterTheHighest) {
    cart.addCustom(QStringLiteral("  Delivery "), Money(200), 1);
    cart.addCustom(QStringLiteral("Repair"), Money(0), 1);
    cart.addCustom(QStringLiteral("   "), Money(100), 1);
    cart.addCustom(QStringLiteral("Bad"), Money(-1), 1);
    cart.addCustom(QStringLiteral("None"), Money(1), 0);
    ASSERT_EQ(s().lines.size(), 2u);
    EXPECT_EQ(s().lines[0].customName, "Delivery");
    cart.removeLine(QStringLiteral("c:2"));
    cart.addCustom(QStringLiteral("Again"), Money(1), 1);
    EXPECT_EQ(s().lines.back().key(), "c:2");
    cart.removeLine(QStringLiteral("c:1"));
    cart.addCustom(QStringLiteral("Third"), Money(1), 1);
    EXPECT_EQ(s().lines.back().key(), "c:3");
}

TEST_F(CartNotifierTest, AmountDiscountFollowsTheSubtotalDownNeverUp) {
    cart.addProduct(product(1, 400), 2);  // 8.00
    // The amount is cut when it is set, not only when it is read: 1000 against a subtotal of 800
    // is stored as 800.
    cart.setDiscount(Money(1000));
    EXPECT_EQ(s().discountAmount.cents(), 800);
    EXPECT_EQ(s().total().cents(), 0);
    cart.setLineQty(QStringLiteral("p:1"), 1);
    EXPECT_EQ(s().discountAmount.cents(), 400);
    // The subtotal is now 2000, yet the discount stays at the 400 it was cut to; the 1000 first
    // asked for is not remembered.
    cart.setLineQty(QStringLiteral("p:1"), 5);
    EXPECT_EQ(s().discountAmount.cents(), 400);
    cart.setDiscount(Money(-3));
    EXPECT_EQ(s().discountAmount.cents(), 0);

    // A percent leaves the stored amount alone.
    cart.setDiscount(Money(300));
    // The percent is held to 0..100 and a NaN becomes 0. The first pair is spelled out because the
    // type of the list is deduced from it; the bare braces after it could not give one.
    for (auto [in, stored] : {std::pair{150.0, 100.0}, {-5.0, 0.0}, {std::nan(""), 0.0}, {12.5, 12.5}}) {
        cart.setDiscountPercent(in);
        EXPECT_EQ(s().discountPercent, stored);
        EXPECT_EQ(s().discountMode, DiscountMode::percent);
    }
    EXPECT_EQ(s().discountAmount.cents(), 300);
}

TEST_F(CartNotifierTest, RemovingTheLastLineDropsTheQuotationButNotTheChangedBill) {
    CartState q = withLines({{100, 1}});
    q.quotationId = 3;
    q.quotationNo = 1003;
    q.quotedUntil = QDateTime::currentDateTime();
    cart.setState(q);
    // A quantity of 0 removes the line. With no lines left the quotation's id, number and date all
    // go, so the next sale does not carry them.
    cart.setLineQty(QStringLiteral("p:1"), 0);
    EXPECT_TRUE(s().isEmpty());
    EXPECT_FALSE(s().quotationId || s().quotationNo || s().quotedUntil);

    // The same emptying through removeLine, for a bill being changed: here the sale id must stay,
    // since the cart still stands for that bill.
    CartState e = withLines({{100, 1}});
    e.lines[0].saleItemId = 5;
    e.editingSaleId = 9;
    cart.setState(e);
    cart.removeLine(QStringLiteral("e:5"));
    EXPECT_TRUE(s().isEmpty());
    EXPECT_EQ(s().editingSaleId, 9);
}

TEST_F(CartNotifierTest, SmallSetters) {
    cart.setAdvance(Money(-5));
    EXPECT_EQ(s().advance.cents(), 0);
    // An advance is money handed over now, so pay later is refused as its method and bank stays.
    cart.setAdvanceMethod(PaymentMethod::bank);
    cart.setAdvanceMethod(PaymentMethod::payLater);
    EXPECT_EQ(s().advanceMethod, PaymentMethod::bank);
    cart.setNote(QStringLiteral("  fragile  "));
    EXPECT_EQ(s().note, "fragile");
    // A note of spaces only is no note at all, not an empty text.
    cart.setNote(QStringLiteral("   "));
    EXPECT_FALSE(s().note);
    // The due date is set before the job is ticked: ticking must leave the date alone, and
    // unticking must take it away.
    cart.setJobDue(QDateTime::currentDateTime());
    cart.setJob(true);
    EXPECT_TRUE(s().jobDue);
    cart.setJob(false);
    EXPECT_FALSE(s().isJob);
    EXPECT_FALSE(s().jobDue);
    cart.setCustomer(customer());
    cart.setCustomer(std::nullopt);
    EXPECT_FALSE(s().customer);
}

TEST_F(CartNotifierTest, TodaysPricesReplaceQuotedOnesButNotCustomLines) {
    CartState q;
    CartEntry a(product(1, 500), 2);
    a.quotedPriceCents = 400;
    CartEntry gone(product(2, 900), 1);
    gone.quotedPriceCents = 800;
    q.lines = {a, gone, CartEntry::custom(1, QStringLiteral("Fitting"), Money(1000), 1)};
    q.quotationId = 3;
    q.quotationNo = 1003;
    q.quotedUntil = QDateTime::currentDateTime();
    q.discountMode = DiscountMode::amount;
    q.discountAmount = Money(2700);
    cart.setState(q);
    // The map holds product 1 only. Its line goes to 450, product 2 falls back to the 900 of its
    // own row, and the custom line keeps 1000: 2 x 450 + 900 + 1000 = 2800.
    cart.useTodaysPrices({{1, product(1, 450)}});
    EXPECT_EQ(s().lines[0].unitPrice().cents(), 450);
    EXPECT_EQ(s().lines[1].unitPrice().cents(), 900);  // keeps its own row, without the quoted price
    EXPECT_EQ(s().lines[2].unitPrice().cents(), 1000);
    EXPECT_FALSE(s().quotedUntil);
    EXPECT_EQ(s().quotationId, 3);
    EXPECT_EQ(s().subtotal().cents(), 2800);
}

TEST_F(CartNotifierTest, StartEditingLoadsTheBill) {
    // This line is not part of the bill; the count of three below shows that loading a bill
    // replaces the cart and does not add to it.
    cart.addProduct(product(9, 1), 1);
    BillForEdit bill{};
    bill.sale.id = 11;
    bill.sale.receiptNo = 1011;
    bill.sale.discountCents = 150;
    bill.sale.paymentStatus = PaymentStatus::pending;
    bill.sale.dueDate = QDateTime::fromSecsSinceEpoch(1700000000);
    bill.sale.note = QStringLiteral("call first");
    auto item = [](qint64 id, const char* name, qint64 price, std::optional<qint64> cost) {
        SaleItem i{};
        i.id = id;
        i.name = QString::fromUtf8(name);
        i.qty = 2;
        i.priceAtSaleCents = price;
        i.costAtSaleCents = cost;
        return i;
    };
    // Three items but a product for item 21 alone. The other two must load as custom lines,
    // numbered 1 and 2 in the bill's order. The product's newer name and its price of 350 are
    // there to show that the bill's own Tea at 300 wins.
    bill.items = {item(21, "Tea", 300, 200), item(22, "Gone", 500, std::nullopt), item(23, "Fix", 700, std::nullopt)};
    bill.products.insert(21, product(1, 350, QStringLiteral("Tea now")));
    bill.customer = customer();
    bill.paidCents = 1000;
    bill.hasPayments = true;
    cart.startEditing(bill);

    ASSERT_EQ(s().lines.size(), 3u);
    EXPECT_EQ(s().lines[0].key(), "e:21");
    EXPECT_EQ(s().lines[0].displayName(), "Tea");
    EXPECT_EQ(s().lines[0].unitPrice().cents(), 300);
    EXPECT_EQ(s().lines[0].costAtSaleCents, 200);
    EXPECT_FALSE(s().lines[1].product);
    EXPECT_EQ(s().lines[1].customNo, 1);
    EXPECT_EQ(s().lines[2].customNo, 2);
    EXPECT_EQ(s().lines[2].customName, "Fix");
    EXPECT_EQ(s().discountMode, DiscountMode::amount);
    EXPECT_EQ(s().discount().cents(), 150);
    EXPECT_EQ(s().paymentMethod, PaymentMethod::payLater);
    EXPECT_EQ(s().dueDate, bill.sale.dueDate);
    EXPECT_EQ(s().note, "call first");
    EXPECT_EQ(s().editingReceiptNo, 1011);
    EXPECT_EQ(s().alreadyPaid.cents(), 1000);
    EXPECT_TRUE(s().customerLocked);
    EXPECT_FALSE(s().isJob || s().quotationId);

    // The 150 cents are still on the sale, so this shows that a stored percent goes before the
    // amount. A paid bill loads as cash, where the pending one loaded as pay later.
    bill.sale.discountPercent = 10.0;
    bill.sale.paymentStatus = PaymentStatus::paid;
    cart.startEditing(bill);
    EXPECT_EQ(s().discountMode, DiscountMode::percent);
    EXPECT_EQ(s().discountPercent, 10.0);
    EXPECT_EQ(s().paymentMethod, PaymentMethod::cash);
    cart.clear();
    EXPECT_EQ(s(), CartState());
}

TEST(PaymentMethodNames, RoundTrip) {
    for (PaymentMethod m : {PaymentMethod::cash, PaymentMethod::card, PaymentMethod::bank, PaymentMethod::payLater})
        EXPECT_EQ(paymentMethodFromName(paymentMethodName(m)), m);
    EXPECT_EQ(paymentMethodName(PaymentMethod::payLater), "payLater");
    // The names are matched by case: "cash" is a method, "Cash" gives none.
    EXPECT_FALSE(paymentMethodFromName(QStringLiteral("Cash")));
}

} // namespace
