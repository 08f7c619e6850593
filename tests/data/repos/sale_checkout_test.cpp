/*
 * Runs checkout against the fixture's database and reads the stored rows back. The tests cover
 * refused carts and which refusal wins, a failure inside the write, and accepted bills with their
 * money figures, line names, stock, quotation and job marks. One checkout draws a receipt number,
 * writes the sale and its items and lowers stock, so the tests look at several of these after a
 * single call. The literal receipt numbers rely on the counter standing at 1001 when a test
 * begins.
 */
#include "data/repos/sale_test_support.h"

using namespace varnoke;
using namespace varnoke::test;

namespace {

class Checkout : public SaleRepoTest {};

TEST_F(Checkout, RefusalsComeInOrderAndLeaveNothingBehind) {
    const qint64 soap = product(QStringLiteral("Soap"), 250, 10);
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    // Quotations: 1 cancelled, 2 already billed.
    on([&](Executor& ex) {
        // The cases below refer to these rows by the ids 1 and 2, so the cancelled quotation has
        // to be inserted first. Swapping the inserts would swap the two expected messages.
        auto q1 = QuotationsCompanion::insert(owner, 1, 100, now);
        q1.cancelledAt = std::optional<QDateTime>(now);
        ex.insert(q1);
        auto q2 = QuotationsCompanion::insert(owner, 2, 100, now);
        // There is no sale 99 in this test, since the sales count is later expected to be 0. A set
        // saleId alone makes the quotation count as billed.
        q2.saleId = std::optional<qint64>(99);
        ex.insert(q2);
    });
    const CartLine good = line(soap, 2, 250);
    // Each case starts from a cart that would be accepted, and set changes only what the case is
    // about. The failure text begins with argument or rule, so a case checks the kind of refusal
    // as well as its wording.
    struct Case {
        const char* what;
        std::function<void(CheckoutArgs&)> set;
        QString failure;
    };
    // Lines are checked one after the other, and within a line the quantity comes before the name.
    // In the second case one line has both faults and reports the quantity. In the third the blank
    // name sits in an earlier line than the zero quantity, so the name is reported. Checking all
    // quantities first and all names afterwards would break that third case.
    const std::vector<Case> cases = {
        {"empty cart", [](CheckoutArgs& a) { a.lines.clear(); }, "argument: Cannot check out an empty cart"},
        {"zero quantity before a blank name",
         [&](CheckoutArgs& a) { a.lines = {good, custom(QString(), 0, 10), custom(QStringLiteral("  "), 1, 10)}; },
         "argument: A line needs a quantity above 0"},
        {"blank custom name before a zero quantity",
         [&](CheckoutArgs& a) { a.lines = {good, custom(QStringLiteral("  "), 1, 10), line(soap, 0, 10)}; },
         "rule: Type a name for the custom item."},
        {"custom line without a name", [&](CheckoutArgs& a) { a.lines = {line(std::nullopt, 1, 10)}; },
         "rule: Type a name for the custom item."},
        {"missing quotation, even when owing without a customer",
         [](CheckoutArgs& a) {
             // No quotation has the id 42, and a missing one is refused in the same words as a
             // cancelled one. The bill would also owe money without a customer, so the case shows
             // that the quotation is looked at before the customer.
             a.quotationId = 42;
             a.payLater = true;
         },
         "rule: This quotation was cancelled, so it cannot be made into a bill."},
        {"cancelled quotation", [](CheckoutArgs& a) { a.quotationId = 1; },
         "rule: This quotation was cancelled, so it cannot be made into a bill."},
        {"billed quotation", [](CheckoutArgs& a) { a.quotationId = 2; }, "rule: This quotation was already made into a bill."},
        {"owing without a customer, also as a job",
         [](CheckoutArgs& a) {
             // The good cart comes to 2 x 250 = 500, so an advance of 100 leaves 400 owing. The
             // job rule is broken as well, and the owing rule has to win.
             a.payLater = true;
             a.advanceCents = 100;
             a.isJob = true;
         },
         "rule: A bill with money still to pay needs a customer."},
        {"job without a customer although paid", [](CheckoutArgs& a) { a.isJob = true; },
         "rule: A job needs a customer, so the shop can call them when it is ready."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckoutArgs a;
        a.userId = owner;
        a.lines = {good};
        c.set(a);
        EXPECT_EQ(failureOf(repo->checkout(a)), c.failure);
        // A refused cart must not use up a number or touch stock. The cases share one database, so
        // something left behind by one would also upset those after it.
        EXPECT_EQ(nextReceiptNo(), 1001);
        EXPECT_EQ(stockOf(soap), 10);
        EXPECT_EQ(count("sales"), 0);
        EXPECT_EQ(count("sale_items"), 0);
    }
    // The same bill with a customer goes through.
    CheckoutArgs a;
    a.userId = owner;
    a.lines = {good};
    // With a customer, the job and pay-later flags refused above are accepted together. The bill
    // takes number 1001, and stock falls from 10 to 10 - 2 = 8.
    a.customerId = buyer;
    a.isJob = true;
    a.payLater = true;
    EXPECT_GT(await(repo->checkout(a)), 0);
    EXPECT_EQ(nextReceiptNo(), 1002);
    EXPECT_EQ(stockOf(soap), 8);
}

TEST_F(Checkout, FailureInsideTheTransactionKeepsTheCounterAndStock) {
    const qint64 soap = product(QStringLiteral("Soap"), 250, 10);
    // A bill already holds the next number: the insert fails after the number was drawn.
    on([&](Executor& ex) {
        auto s = SalesCompanion::insert(owner);
        // This insert does not go through checkout, so the counter still stands at 1001. The
        // checkout below draws that same number and hits the unique receipt number.
        s.receiptNo = std::optional<qint64>(1001);
        ex.insert(s);
    });
    CheckoutArgs a;
    a.userId = owner;
    a.lines = {line(soap, 3, 250)};
    EXPECT_TRUE(failureOf(repo->checkout(a)).contains("UNIQUE constraint failed"));
    // The rollback has to cover the counter too, or the next bill would skip a number. The one
    // sale counted below is the planted one.
    EXPECT_EQ(nextReceiptNo(), 1001);
    EXPECT_EQ(stockOf(soap), 10);
    EXPECT_EQ(count("sales"), 1);
    EXPECT_EQ(count("sale_items"), 0);
}

TEST_F(Checkout, PaidBillStoresItsFiguresLinesAndStock) {
    const qint64 soap = product(QStringLiteral("Soap"), 250, 1, true, 150);
    const qint64 service = product(QStringLiteral("Service"), 1000, 0, false);
    // No product has this id. The line is still sold, keeps the id and gets the name Item.
    const qint64 gone = 777;
    CheckoutArgs a;
    a.userId = owner;
    // The custom lines test the name rules: blanks around Repair are trimmed, 151 letters are cut
    // to 150, and exactly 150 stay whole.
    a.lines = {line(soap, 3, 250, std::nullopt, 150), line(service, 1, 1000), line(gone, 1, 50),
               custom(QStringLiteral("  Repair  "), 2, 500), custom(QString(151, u'a'), 1, 1),
               custom(QString(150, u'b'), 1, 1)};
    a.discountCents = 100;
    a.discountPercent = 3.5;
    a.cashGivenCents = 5000;
    a.note = QStringLiteral("  thanks  ");
    const qint64 id = await(repo->checkout(a));

    const Sale s = sale(id);
    EXPECT_EQ(s.receiptNo, 1001);
    EXPECT_EQ(s.userId, owner);
    // The lines add up to 2802, where the 2 comes from the two one-cent items, and the discount
    // brings that to 2702. The percent is only stored beside it: 3.5 percent of 2802 would be
    // about 98, not 100.
    EXPECT_EQ(s.totalCents, 750 + 1000 + 50 + 1000 + 2 - 100);
    EXPECT_EQ(s.tillPaidCents, s.totalCents);
    EXPECT_EQ(s.discountCents, 100);
    EXPECT_EQ(s.discountPercent, 3.5);
    EXPECT_EQ(s.cashGivenCents, 5000);
    EXPECT_EQ(s.paymentStatus, PaymentStatus::paid);
    EXPECT_EQ(s.paidAt, now);
    EXPECT_EQ(s.dueDate, std::nullopt);
    EXPECT_EQ(s.note, QStringLiteral("thanks"));
    EXPECT_EQ(s.jobStatus, std::nullopt);
    EXPECT_EQ(nextReceiptNo(), 1002);

    const auto rows = items(id);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].name, "Soap");
    EXPECT_EQ(rows[0].costAtSaleCents, 150);
    EXPECT_EQ(rows[1].name, "Service");
    EXPECT_EQ(rows[2].name, "Item");
    EXPECT_EQ(rows[2].productId, gone);
    EXPECT_EQ(rows[3].name, "Repair");
    EXPECT_EQ(rows[3].productId, std::nullopt);
    EXPECT_EQ(rows[4].name, QString(150, u'a'));
    EXPECT_EQ(rows[5].name, QString(150, u'b'));
    EXPECT_EQ(stockOf(soap), -2);  // stock may go below zero
    EXPECT_EQ(stockOf(service), 0);
}

TEST_F(Checkout, ALongLineNameIsCutBeforeAWholeCharacter) {
    CheckoutArgs a;
    a.userId = owner;
    // The emoji takes two UTF-16 units, so the name is 151 units long. A plain cut at 150 would
    // keep half of the pair, so the whole character has to go and 149 letters remain.
    a.lines = {custom(QString(149, u'a') + QString::fromUtf8("\xf0\x9f\x98\x80"), 1, 100)};
    const auto rows = items(await(repo->checkout(a)));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, QString(149, u'a'));
}

TEST_F(Checkout, MoneyRulesOfANewBill) {
    const qint64 buyer = customer(QStringLiteral("Kamala"));
    struct Case {
        const char* what;
        qint64 discount;
        bool payLater;
        qint64 advance;
        QString method;
        std::optional<qint64> cashGiven;
        std::optional<qint64> customerId;
        qint64 total, tillPaid;
        PaymentStatus status;
        std::optional<qint64> storedCash;
        bool percentStored;
    };
    // The cart is 2 x 1000 = 2000 throughout. A discount of 5000 is stored as given while the
    // total stops at 0. An advance of 4000 is cut to 2000, which makes the bill paid, so it needs
    // no customer; one of -50 counts as 0. Cash given is kept only for the cash method and only
    // when it covers what is paid now: 1000 covers an advance of 500, but 1999 does not cover
    // 2000.
    const std::vector<Case> cases = {
        {"discount above gross", 5000, false, 0, "cash", std::nullopt, std::nullopt, 0, 0, PaymentStatus::paid,
         std::nullopt, true},
        {"advance covering the total", 0, true, 4000, "cash", std::nullopt, std::nullopt, 2000, 2000,
         PaymentStatus::paid, std::nullopt, false},
        {"no advance", 0, true, 0, "cash", 5000, buyer, 2000, 0, PaymentStatus::pending, std::nullopt, false},
        {"negative advance", 0, true, -50, "cash", std::nullopt, buyer, 2000, 0, PaymentStatus::pending,
         std::nullopt, false},
        {"part advance with cash", 0, true, 500, "cash", 1000, buyer, 2000, 500, PaymentStatus::pending, 1000, false},
        {"cash given equal", 0, false, 0, "cash", 2000, std::nullopt, 2000, 2000, PaymentStatus::paid, 2000, false},
        {"cash given short", 0, false, 0, "cash", 1999, std::nullopt, 2000, 2000, PaymentStatus::paid,
         std::nullopt, false},
        {"card keeps no cash", 0, false, 0, "card", 5000, std::nullopt, 2000, 2000, PaymentStatus::paid,
         std::nullopt, false},
        {"zero discount keeps no percent", 0, false, 0, "bank", std::nullopt, std::nullopt, 2000, 2000,
         PaymentStatus::paid, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckoutArgs a;
        a.userId = owner;
        a.lines = {custom(QStringLiteral("Thing"), 2, 1000)};
        a.discountCents = c.discount;
        // Every case passes a percent and a due date, so where one is absent afterwards, checkout
        // dropped it.
        a.discountPercent = 10.0;
        a.payLater = c.payLater;
        a.advanceCents = c.advance;
        a.paymentMethod = c.method;
        a.cashGivenCents = c.cashGiven;
        a.customerId = c.customerId;
        a.dueDate = now.addDays(7);
        const Sale s = sale(await(repo->checkout(a)));
        EXPECT_EQ(s.totalCents, c.total);
        EXPECT_EQ(s.discountCents, c.discount);
        EXPECT_EQ(s.tillPaidCents, c.tillPaid);
        EXPECT_EQ(s.paymentStatus, c.status);
        EXPECT_EQ(s.cashGivenCents, c.storedCash);
        EXPECT_EQ(s.paymentMethod, c.method);
        EXPECT_EQ(s.discountPercent.has_value(), c.percentStored);
        if (c.status == PaymentStatus::paid) {
            EXPECT_EQ(s.paidAt, now);
            EXPECT_EQ(s.dueDate, std::nullopt);
        } else {
            EXPECT_EQ(s.paidAt, std::nullopt);
            // The due date loses its time of day: it is stored as the start of the day seven days
            // on.
            EXPECT_EQ(s.dueDate, now.addDays(7).date().startOfDay());
            EXPECT_EQ(owed(s.id), c.total - c.tillPaid);
        }
    }
}

TEST_F(Checkout, MarksTheQuotationAndTheJob) {
    const qint64 buyer = customer(QStringLiteral("Ruwan"));
    const qint64 quotation =
        on([&](Executor& ex) { return ex.insert(QuotationsCompanion::insert(owner, 1, 100, now)); });
    CheckoutArgs a;
    a.userId = owner;
    a.lines = {custom(QStringLiteral("Fan repair"), 1, 100)};
    a.customerId = buyer;
    a.quotationId = quotation;
    a.isJob = true;
    a.jobDue = now.addDays(3);
    const qint64 id = await(repo->checkout(a));
    const Sale s = sale(id);
    EXPECT_EQ(s.jobStatus, JobStatus::pending);
    EXPECT_EQ(s.jobDue, now.addDays(3));
    EXPECT_EQ(s.jobStatusAt, now);
    // Checkout writes the new sale's id back to the quotation. That mark is what makes the second
    // checkout with the same arguments fail.
    EXPECT_EQ(on([&](Executor& ex) {
                  return ex.selectSingle<QuotationsTable>(QStringLiteral("id = ?"), {quotation}).saleId;
              }),
              id);
    // The same quotation cannot be billed twice.
    EXPECT_EQ(failureOf(repo->checkout(a)), "rule: This quotation was already made into a bill.");
}

} // namespace
