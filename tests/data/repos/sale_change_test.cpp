/*
 * Exercises how an existing bill is altered after checkout: changed lines, cancellation, edited
 * details, changed payment methods and the due date, run through a real repository on the
 * fixture's database. Tests build bills with fixture helpers, move the shared clock `now` forward
 * where a stamp must differ from the sale time, call the repository, and read the rows back.
 * Expected refusals are compared as text through failureOf, which puts "rule: " before the
 * message. Amounts are whole cents. Order matters inside a test, since later checks build on the
 * stock, receipt counter and stamps left by earlier calls.
 */
#include "data/repos/sale_test_support.h"
#include "data/repos/user_repo.h"

using namespace varnoke;
using namespace varnoke::test;

namespace {

class ChangeBill : public SaleRepoTest {
protected:
    // Builds the full new state of a bill, not a patch: leaving out customerId asks for a bill
    // without a customer, which counts as a customer change if the bill had one. The two methods
    // differ on purpose, so a test can tell from the written payment whether money came in
    // ("card") or went out ("bank").
    UpdateSaleArgs change(qint64 saleId, QList<CartLine> lines, std::optional<qint64> customerId = std::nullopt) {
        UpdateSaleArgs a;
        a.saleId = saleId;
        a.userId = owner;
        a.lines = std::move(lines);
        a.customerId = customerId;
        a.payNowMethod = QStringLiteral("card");
        a.giveBackMethod = QStringLiteral("bank");
        return a;
    }
    // Takes back one unit of the bill's first line and returns the id of the refund. A bill
    // touched this way can no longer be changed or cancelled, which the refusal tests rely on. A
    // refusal here surfaces as an exception from await, so a broken setup does not pass unnoticed.
    qint64 refundOne(qint64 saleId) {
        return await(repo->refundItems({{items(saleId).at(0).id, 1}}, saleId, owner));
    }
};

TEST_F(ChangeBill, MoneyWhenTheTotalMovesUpOrDown) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    struct Case {
        const char* what;
        bool credit;        // sold on credit with an advance of 1000
        qint64 newTotal;
        std::optional<qint64> customerId;
        // What the customer offers at the change. The amount written can be smaller, because it is
        // capped at what is still owed.
        qint64 payNow;
        QString failure;    // empty: accepted
        // Negative when money is given back, nullopt when no payment row may appear.
        std::optional<qint64> payment;  // the payment written at the change
        QString method;
        PaymentStatus status;
        // A due date is sent in each case, so this tells whether the repository kept it or dropped
        // it because nothing is owed any more.
        bool dueKept;
    };
    // The bills start at 5000, so the expected payment is the new total minus what was already
    // paid. Lowered to 4200, a paid bill gives back 5000 - 4200 = 800. A credit bill with 1000
    // paid and a new total of 800 gives back 200. Raised to 6000, a paid bill owes 1000, so an
    // offer of 5000 is cut to 1000. In the last case the total stays at 5000 and 1500 comes in on
    // top of the 1000, leaving 2500 owed and the bill pending.
    const std::vector<Case> cases = {
        {"paid, lowered: give back", false, 4200, std::nullopt, 0, {}, -800, "bank", PaymentStatus::paid, false},
        {"credit, lowered below the advance", true, 800, buyer, 0, {}, -200, "bank", PaymentStatus::paid, false},
        {"paid, raised without a customer", false, 6000, std::nullopt, 0,
         "rule: A bill with money still to pay needs a customer.", std::nullopt, {}, PaymentStatus::paid, false},
        {"paid, raised with a customer", false, 6000, buyer, 0, {}, std::nullopt, {}, PaymentStatus::pending, true},
        {"paid, raised and the extra paid now", false, 6000, std::nullopt, 1000, {}, 1000, "card", PaymentStatus::paid,
         false},
        {"paying now more than the extra is capped", false, 6000, std::nullopt, 5000, {}, 1000, "card",
         PaymentStatus::paid, false},
        {"credit, part paid now", true, 5000, buyer, 1500, {}, 1500, "card", PaymentStatus::pending, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = c.credit ? creditBill(buyer, 5000, 1000) : paidBill({custom(QStringLiteral("Work"), 1, 5000)});
        // Read after the bill exists, so that the number the sale itself took is not mistaken for
        // one taken by the change.
        const qint64 numberBefore = nextReceiptNo();
        const auto billNumber = sale(id).receiptNo;
        const qint64 paymentsBefore = count("payments");
        // Without this step editedAt could equal the time of sale, and the stamp check would prove
        // little.
        now = now.addSecs(60);
        auto a = change(id, {custom(QStringLiteral("Work"), 1, c.newTotal)}, c.customerId);
        a.payNowCents = c.payNow;
        a.dueDate = now.addDays(14);
        const QString failure = failureOf(repo->updateSale(a));
        // A refused change must leave the total, the lines, the edit stamp, the receipt counter
        // and the payments as they were.
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(failure, c.failure);
            EXPECT_EQ(sale(id).totalCents, 5000);
            EXPECT_EQ(sale(id).editedAt, std::nullopt);
            EXPECT_EQ(items(id).at(0).priceAtSaleCents, 5000);
            EXPECT_EQ(nextReceiptNo(), numberBefore);
            EXPECT_EQ(count("payments"), paymentsBefore);
            continue;
        }
        EXPECT_EQ(failure, "<no failure>");
        const Sale s = sale(id);
        EXPECT_EQ(s.totalCents, c.newTotal);
        EXPECT_EQ(s.paymentStatus, c.status);
        EXPECT_EQ(s.editedAt, now);
        EXPECT_EQ(s.editedBy, owner);
        // The bill keeps its own number. Money moved by the change gets a separate receipt number,
        // checked below.
        EXPECT_EQ(s.receiptNo, billNumber);
        // paidAt goes with the status: set once nothing is owed, empty while the bill is pending,
        // even if the bill had been paid in full before it was raised.
        if (c.status == PaymentStatus::paid) {
            EXPECT_EQ(owed(id), 0);
            EXPECT_TRUE(s.paidAt.has_value());
        } else {
            EXPECT_EQ(s.paidAt, std::nullopt);
        }
        EXPECT_EQ(s.dueDate.has_value(), c.dueKept);
        if (c.payment) {
            // ASSERT rather than EXPECT, since the lines below read the last payment and the last
            // link, which need not exist if nothing was written.
            ASSERT_EQ(count("payments"), paymentsBefore + 1);
            const Payment p = payments().back();
            EXPECT_EQ(p.totalAmountCents, *c.payment);
            EXPECT_EQ(p.paymentMethod, c.method);
            // The payment takes the next free receipt number and moves the counter on by exactly
            // one.
            EXPECT_EQ(p.receiptNo, numberBefore);
            EXPECT_EQ(nextReceiptNo(), numberBefore + 1);
            const PaymentSale link = links().back();
            EXPECT_EQ(link.saleId, id);
            // The link to the bill carries the sign too, so money given back lowers the sum
            // applied to the bill.
            EXPECT_EQ(link.amountAppliedCents, *c.payment);
        } else {
            EXPECT_EQ(count("payments"), paymentsBefore);
        }
    }
}

TEST_F(ChangeBill, CreditBillLoweredBelowTheAdvanceTurnsPaidNow) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 id = creditBill(buyer, 5000, 1000);
    // A day later, so paidAt can only match if it is set at the change and not at the sale.
    now = now.addDays(1);
    await(repo->updateSale(change(id, {custom(QStringLiteral("Work"), 1, 800)}, buyer)));
    EXPECT_EQ(sale(id).paidAt, now);
    EXPECT_EQ(sale(id).dueDate, std::nullopt);
    // The advance of 1000 less the 200 given back makes 800, exactly the new total.
    EXPECT_EQ(await(salePaid(*db, id)), 800);
}

TEST_F(ChangeBill, StockMovesByTheDifference) {
    const qint64 soap = product(QStringLiteral("Soap"), 100, 10);
    const qint64 tea = product(QStringLiteral("Tea"), 200, 10);
    const qint64 id = paidBill({line(soap, 3, 100), line(tea, 1, 200), custom(QStringLiteral("Bag"), 1, 10)});
    EXPECT_EQ(stockOf(soap), 7);
    // Soap goes from 3 to 5, so only 2 more leave the shelf: 7 becomes 5. Tea is unchanged and
    // stays at 9. The custom line has no product, so raising it from 1 to 4 moves no stock.
    auto more = change(id, {line(soap, 5, 100), line(tea, 1, 200), custom(QStringLiteral("Bag"), 4, 10)});
    // Far above the real extra of 740 - 510 = 230. The cap makes the exact figure unimportant, and
    // without it the bill would still owe money with no customer and be refused.
    more.payNowCents = 1000000;  // the extra is paid now
    await(repo->updateSale(more));
    EXPECT_EQ(stockOf(soap), 5);
    EXPECT_EQ(stockOf(tea), 9);
    // Dropping the soap line returns its 5 units, so stock goes from 5 back to 10. The bill's old
    // lines are replaced by the single one sent.
    await(repo->updateSale(change(id, {line(tea, 1, 200, QStringLiteral("Tea"))})));
    EXPECT_EQ(stockOf(soap), 10);
    EXPECT_EQ(stockOf(tea), 9);
    const auto rows = items(id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Tea");
}

TEST_F(ChangeBill, Refusals) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 other = customer(QStringLiteral("Dilani"));
    // This bill has a payment recorded later, unlike tillOnly below, whose money came in at the
    // till. Only the first kind ties the bill to its customer.
    const qint64 paidLater = creditBill(buyer, 500);
    await(repo->recordPayment(100, buyer, QStringLiteral("cash"), {paidLater}, owner));
    const qint64 cancelled = paidBill({custom(QStringLiteral("Pen"), 1, 50)});
    await(repo->voidSale(cancelled, owner));
    const qint64 returned = paidBill({custom(QStringLiteral("Pen"), 2, 50)});
    refundOne(returned);
    const qint64 tillOnly = paidBill({custom(QStringLiteral("Pen"), 1, 50)}, 0, buyer);

    const QString cancelledMsg = "rule: This bill was cancelled, so it cannot be changed.";
    const QString returnedMsg = "rule: Some items on this bill were already returned, so it cannot be changed.";
    const QString customerMsg = "rule: This customer has already paid towards this bill, so the customer cannot be changed.";
    const CartLine pen = custom(QStringLiteral("Pen"), 1, 500);
    EXPECT_EQ(failureOf(repo->updateSale(change(tillOnly, {}))),
              "rule: A bill needs at least one item. To take everything off, cancel the bill.");
    // A line with neither a product nor a name cannot be shown on a bill.
    EXPECT_EQ(failureOf(repo->updateSale(change(tillOnly, {line(std::nullopt, 1, 5)}))),
              "rule: Type a name for the custom item.");
    EXPECT_EQ(failureOf(repo->updateSale(change(cancelled, {pen}))), cancelledMsg);
    EXPECT_EQ(failureOf(repo->updateSale(change(returned, {pen}))), returnedMsg);
    // Loading refuses with the same messages as saving, so a bill that cannot be changed is turned
    // away before editing begins.
    EXPECT_EQ(failureOf(repo->loadForEdit(cancelled)), cancelledMsg);
    EXPECT_EQ(failureOf(repo->loadForEdit(returned)), returnedMsg);
    EXPECT_EQ(failureOf(repo->updateSale(change(paidLater, {pen}, other))), customerMsg);
    // Clearing the customer is treated like swapping it. The bill would also owe 400 with no
    // customer, but the rule about the customer's earlier payment is the one reported.
    EXPECT_EQ(failureOf(repo->updateSale(change(paidLater, {pen}))), customerMsg);
    // An unknown bill id raises its own exception type instead of a rule message.
    EXPECT_THROW(await(repo->updateSale(change(999, {pen}))), MissingRowException);
    // A bill paid only at the till may move to another customer.
    await(repo->updateSale(change(tillOnly, {custom(QStringLiteral("Pen"), 1, 50)}, other)));
    EXPECT_EQ(sale(tillOnly).customerId, other);
}

// The refusal comes after the payment of the extra has been written: the whole change goes.
TEST_F(ChangeBill, ARefusalAfterPayingNowLeavesEverythingAsItWas) {
    const qint64 soap = product(QStringLiteral("Soap"), 250, 10);
    const qint64 bill = paidBill({line(soap, 2, 250)});
    // Taken before the attempt: the payment of 200 would use up this number, so the counter has to
    // come back along with the rows.
    const qint64 counter = nextReceiptNo();
    const auto linesBefore = items(bill);
    UpdateSaleArgs a = change(bill, {line(soap, 4, 250)});
    a.payNowCents = 200;  // of the 500 more; 300 would stay owed without a customer
    EXPECT_EQ(failureOf(repo->updateSale(a)), "rule: A bill with money still to pay needs a customer.");
    EXPECT_EQ(nextReceiptNo(), counter);
    EXPECT_EQ(count("payments"), 0);
    EXPECT_EQ(count("payment_sales"), 0);
    // Still 10 - 2. Had the change gone through, 4 would be off the shelf and 6 left.
    EXPECT_EQ(stockOf(soap), 8);
    EXPECT_EQ(items(bill), linesBefore);
    EXPECT_EQ(sale(bill).totalCents, 500);
    EXPECT_EQ(sale(bill).paymentStatus, PaymentStatus::paid);
}

TEST_F(ChangeBill, LoadForEdit) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 soap = product(QStringLiteral("Soap"), 100, 10);
    CheckoutArgs a;
    a.userId = owner;
    a.customerId = buyer;
    a.payLater = true;
    a.advanceCents = 50;
    // The three lines cover a stocked product, a product id (555) that this test never created,
    // and a custom item. Together they come to 250.
    a.lines = {line(soap, 2, 100), line(555, 1, 10), custom(QStringLiteral("Bag"), 1, 40)};
    const qint64 id = await(repo->checkout(a));
    const BillForEdit before = await(repo->loadForEdit(id));
    EXPECT_EQ(before.items.size(), 3);
    // The products are keyed by the id of the bill line, not of the product. A line whose product
    // is not found, or that has none, simply has no entry, so callers must not expect one for each
    // line.
    EXPECT_EQ(before.products.size(), 1);
    EXPECT_EQ(before.products.value(before.items[0].id).name, "Soap");
    EXPECT_EQ(before.customer->name, "Nimal");
    // The advance counts as paid money, yet hasPayments stays false because it was taken at
    // checkout. The recorded payment of 30 further down brings the sum to 80 and turns the flag
    // on.
    EXPECT_EQ(before.paidCents, 50);
    EXPECT_FALSE(before.hasPayments);
    await(repo->recordPayment(30, buyer, QStringLiteral("cash"), {id}, owner));
    const BillForEdit after = await(repo->loadForEdit(id));
    EXPECT_EQ(after.paidCents, 80);
    EXPECT_TRUE(after.hasPayments);
}

TEST_F(ChangeBill, Voiding) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 soap = product(QStringLiteral("Soap"), 100, 10);
    const qint64 quotation =
        on([&](Executor& ex) { return ex.insert(QuotationsCompanion::insert(owner, 1, 300, now)); });
    CheckoutArgs a;
    a.userId = owner;
    a.lines = {line(soap, 3, 100)};
    a.quotationId = quotation;
    const qint64 id = await(repo->checkout(a));
    EXPECT_EQ(stockOf(soap), 7);
    now = now.addSecs(300);
    await(repo->voidSale(id, owner));
    const Sale s = sale(id);
    EXPECT_EQ(s.voidedAt, now);
    EXPECT_EQ(s.voidedBy, owner);
    // Cancelling marks the bill and does not erase it: the status and the lines stay readable,
    // while the 3 soaps go back on the shelf.
    EXPECT_EQ(s.paymentStatus, PaymentStatus::paid);
    EXPECT_EQ(items(id).size(), 1u);
    EXPECT_EQ(stockOf(soap), 10);
    // The quotation is released from the cancelled bill. While it pointed at a bill, the second
    // checkout at the end of this block would have a stale link to deal with.
    EXPECT_EQ(on([&](Executor& ex) {
                  return ex.selectSingle<QuotationsTable>(QStringLiteral("id = ?"), {quotation}).saleId;
              }),
              std::nullopt);
    // Again: nothing happens.
    now = now.addSecs(300);
    // A repeated cancel succeeds quietly. The first stamp is kept and the stock stays at 10, so
    // the goods are not returned twice.
    await(repo->voidSale(id, owner));
    EXPECT_EQ(sale(id).voidedAt, s.voidedAt);
    EXPECT_EQ(stockOf(soap), 10);
    // The quotation can be billed again.
    EXPECT_GT(await(repo->checkout(a)), id);

    const qint64 returned = paidBill({line(soap, 2, 100)});
    refundOne(returned);
    EXPECT_EQ(failureOf(repo->voidSale(returned, owner)),
              "rule: Some items on this bill were already returned, so it cannot be cancelled.");

    const qint64 paidOff = creditBill(buyer, 500);
    await(repo->recordPayment(200, buyer, QStringLiteral("cash"), {paidOff}, owner));
    const qint64 firstNo = payments().back().receiptNo.value();
    await(repo->recordPayment(300, buyer, QStringLiteral("cash"), {paidOff}, owner));
    const qint64 secondNo = payments().back().receiptNo.value();
    const QString failure = failureOf(repo->voidSale(paidOff, owner));
    // Two payments of 200 and 300 cover the 500 together, and the message names just one of them.
    // Either number is accepted, so the test does not fix which one is picked.
    EXPECT_TRUE(failure == QStringLiteral("rule: This bill was already paid off by payment #%1.").arg(firstNo) ||
                failure == QStringLiteral("rule: This bill was already paid off by payment #%1.").arg(secondNo))
        << failure.toStdString();
    EXPECT_EQ(sale(paidOff).voidedAt, std::nullopt);
    EXPECT_THROW(await(repo->voidSale(999, owner)), MissingRowException);
}

TEST_F(ChangeBill, DetailsAndMethods) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    CheckoutArgs a;
    a.userId = owner;
    a.lines = {custom(QStringLiteral("Pen"), 2, 500)};
    a.cashGivenCents = 2000;
    const qint64 paid = await(repo->checkout(a));
    const qint64 pending = creditBill(buyer, 500);

    now = now.addSecs(60);
    await(repo->updateBillDetails(paid, owner, now.addDays(3), QStringLiteral("  call first ")));
    // The due date sent is ignored because the bill owes nothing, while the note is still saved,
    // trimmed at both ends.
    EXPECT_EQ(sale(paid).dueDate, std::nullopt);
    EXPECT_EQ(sale(paid).note, "call first");
    EXPECT_EQ(sale(paid).editedAt, now);
    await(repo->updateBillDetails(pending, owner, now.addDays(3), QStringLiteral("   ")));
    // The time of day is cut off and the start of the day is stored. A note of blanks alone is
    // saved as no note.
    EXPECT_EQ(sale(pending).dueDate, now.addDays(3).date().startOfDay());
    EXPECT_EQ(sale(pending).note, std::nullopt);

    // The till method: returns follow it; cash given goes with the cash.
    const qint64 refund = await(repo->refundItems({{items(paid).at(0).id, 1}}, paid, owner));
    await(repo->changeTillMethod(paid, owner, QStringLiteral("card")));
    EXPECT_EQ(sale(paid).paymentMethod, "card");
    EXPECT_EQ(sale(paid).cashGivenCents, std::nullopt);
    await(repo->changeTillMethod(paid, owner, QStringLiteral("cash")));
    // Going back to cash does not restore the 2000: switching to card cleared it for good.
    EXPECT_EQ(sale(paid).cashGivenCents, std::nullopt);
    EXPECT_EQ(on([&](Executor& ex) {
                  return ex.selectSingle<RefundsTable>(QStringLiteral("id = ?"), {refund}).paymentMethod;
              }),
              "cash");
    // This credit bill was made without an advance, so it has no till payment whose method could
    // change.
    EXPECT_EQ(failureOf(repo->changeTillMethod(pending, owner, QStringLiteral("card"))),
              "rule: Nothing was paid at the till on this bill.");
    const qint64 cancelled = paidBill({custom(QStringLiteral("Pen"), 1, 50)});
    await(repo->voidSale(cancelled, owner));
    EXPECT_EQ(failureOf(repo->changeTillMethod(cancelled, owner, QStringLiteral("card"))),
              "rule: This bill was cancelled, so it cannot be changed.");

    // A payment's method; the bills it went to are stamped.
    const qint64 payment = await(repo->recordPayment(200, buyer, QStringLiteral("cash"), {pending}, owner));
    // Moves the clock on so the stamp of this change differs from the one set earlier on the paid
    // bill. That bill, 60 seconds behind afterwards, shows that only bills linked to the payment
    // are stamped.
    now = now.addSecs(60);
    await(repo->changePaymentMethod(payment, owner, QStringLiteral("bank")));
    EXPECT_EQ(payments().back().paymentMethod, "bank");
    EXPECT_EQ(payments().back().editedAt, now);
    EXPECT_EQ(sale(pending).editedAt, now);
    EXPECT_EQ(sale(paid).editedAt, now.addSecs(-60));
    // An unknown payment id is passed over without an exception, unlike an unknown bill id.
    await(repo->changePaymentMethod(999, owner, QStringLiteral("bank")));  // changes nothing
}

} // namespace

namespace {

// Every way a bill gets its due date stores the start of the chosen day in local time; a row an
// earlier version stored with its time of day is read as it stands.
TEST_F(ChangeBill, ADueDateIsTheStartOfItsDayOnEveryPath) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const QDateTime afternoon(QDate(2024, 6, 9), QTime(15, 37, 12));
    // One second before the next day, which catches rounding up or a shift into the following day.
    const QDateTime lastMinute(QDate(2024, 6, 9), QTime(23, 59, 59));
    const QDateTime midnight(QDate(2024, 6, 9), QTime(0, 0));
    struct Path {
        const char* what;
        // Creates or changes a bill with the given due date and returns its id, so the same checks
        // can run on each path.
        std::function<qint64(const QDateTime&)> give;
    };
    const std::vector<Path> paths = {
        {"pay later", [&](const QDateTime& due) {
             CheckoutArgs a;
             a.userId = owner;
             a.lines = {custom(QStringLiteral("Work"), 1, 5000)};
             a.customerId = buyer;
             a.payLater = true;
             a.dueDate = due;
             return await(repo->checkout(a));
         }},
        {"part paid", [&](const QDateTime& due) {
             CheckoutArgs a;
             a.userId = owner;
             a.lines = {custom(QStringLiteral("Work"), 1, 5000)};
             a.customerId = buyer;
             a.payLater = true;
             a.advanceCents = 1000;
             a.dueDate = due;
             return await(repo->checkout(a));
         }},
        {"bill changed", [&](const QDateTime& due) {
             const qint64 id = creditBill(buyer, 5000);
             // Raised to 6000 with nothing paid, the bill still owes money. Otherwise the due date
             // would be dropped and there would be nothing to compare.
             UpdateSaleArgs a = change(id, {custom(QStringLiteral("Work"), 1, 6000)}, buyer);
             a.dueDate = due;
             await(repo->updateSale(a));
             return id;
         }},
        {"details changed", [&](const QDateTime& due) {
             const qint64 id = creditBill(buyer, 5000);
             await(repo->updateBillDetails(id, owner, due, std::nullopt));
             return id;
         }},
    };
    for (const Path& p : paths) {
        for (const QDateTime& due : {afternoon, lastMinute, midnight}) {
            SCOPED_TRACE(std::string(p.what) + " " + due.toString(Qt::ISODate).toStdString());
            const qint64 id = p.give(due);
            EXPECT_EQ(sale(id).dueDate, midnight);
            // Reads the raw column as well, since the check above goes through the row mapping.
            // Together they show that the day was cut when writing and not when reading.
            const qint64 stored = await(db->run([id](Executor& ex) {
                return ex.selectValue(QStringLiteral("SELECT due_date FROM sales WHERE id = ?"), {id}).toInt();
            }));
            EXPECT_EQ(stored, midnight.toSecsSinceEpoch());
        }
    }
    // An earlier version's row keeps its time of day.
    const qint64 old = creditBill(buyer, 5000);
    // Written with plain SQL to get past the repository, which would cut the time off.
    await(db->run([&](Executor& ex) {
        ex.execute(QStringLiteral("UPDATE sales SET due_date = ? WHERE id = ?"), {afternoon.toSecsSinceEpoch(), old});
    }));
    EXPECT_EQ(sale(old).dueDate, afternoon);
}

} // namespace

namespace {

// The screens offer these to owners only; the repository refuses anyone else when it runs, so a
// user whose role or place changed after the screen opened writes nothing.
TEST_F(ChangeBill, OwnerActionsRefuseAUserNoLongerAnOwner) {
    const qint64 soap = product(QStringLiteral("Soap"), 100, 10);
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 bill = paidBill({line(soap, 3, 100)});
    const qint64 pending = creditBill(buyer, 500);
    const qint64 payment = await(repo->recordPayment(200, buyer, QStringLiteral("cash"), {pending}, owner));
    const auto addUser = [&](UserRole role) {
        return on([role](Executor& ex) { return UserRepo::addUser(ex, QStringLiteral("Ruwan"), QStringLiteral("5678"), role); });
    };
    const qint64 admin = addUser(UserRole::admin);
    // Created as owners and demoted below, so the repository has to look at the stored role at the
    // time of the action and not at what it was before.
    const qint64 cashier = addUser(UserRole::owner);
    const qint64 stock = addUser(UserRole::owner);
    const qint64 gone = addUser(UserRole::admin);
    // Made so after the sale: what an open dialog still holds.
    on([&](Executor& ex) {
        ex.execute(QStringLiteral("UPDATE users SET role = 'cashier' WHERE id = ?"), {cashier});
        ex.execute(QStringLiteral("UPDATE users SET role = 'stock' WHERE id = ?"), {stock});
        // This user keeps the admin role. Being inactive alone is enough to be refused.
        ex.execute(QStringLiteral("UPDATE users SET is_active = 0 WHERE id = ?"), {gone});
    });
    const qint64 lineId = items(bill).at(0).id;
    struct Action {
        const char* what;
        // Runs the action as the given user and returns the failure text. The call happens inside
        // the loop, once for each user.
        std::function<QString(qint64 user)> failure;
        QString refusal;
    };
    const std::vector<Action> actions = {
        {"cancel", [&](qint64 u) { return failureOf(repo->voidSale(bill, u)); }, "rule: Only an owner can cancel a bill."},
        {"return", [&](qint64 u) { return failureOf(repo->refundItems({{lineId, 1}}, bill, u)); },
         "rule: Only an owner can take items back on a bill."},
        {"details", [&](qint64 u) {
             return failureOf(repo->updateBillDetails(pending, u, now.addDays(3), QStringLiteral("Call")));
         },
         "rule: Only an owner can change a bill."},
        {"till method", [&](qint64 u) { return failureOf(repo->changeTillMethod(bill, u, QStringLiteral("card"))); },
         "rule: Only an owner can change a bill."},
        {"payment method", [&](qint64 u) { return failureOf(repo->changePaymentMethod(payment, u, QStringLiteral("bank"))); },
         "rule: Only an owner can change a payment."},
    };
    // Whole rows are kept, so a stray edit stamp left by a refused action would show up as a
    // difference too.
    const Sale billBefore = sale(bill), pendingBefore = sale(pending);
    const auto paymentsBefore = payments();
    for (const Action& a : actions) {
        // A user id that does not exist gets the same rule message as a user with the wrong role.
        for (const auto& [who, user] : std::vector<std::pair<const char*, qint64>>{
                 {"cashier", cashier}, {"stock", stock}, {"inactive admin", gone}, {"missing", 999}}) {
            SCOPED_TRACE(std::string(a.what) + " by " + who);
            EXPECT_EQ(a.failure(user), a.refusal);
            EXPECT_EQ(sale(bill), billBefore);
            EXPECT_EQ(sale(pending), pendingBefore);
            EXPECT_EQ(payments(), paymentsBefore);
            EXPECT_EQ(count("refunds"), 0);
            EXPECT_EQ(count("refund_items"), 0);
            EXPECT_EQ(stockOf(soap), 7);
        }
    }
    // An active admin is owner-like.
    await(repo->refundItems({{lineId, 1}}, bill, admin));
    EXPECT_EQ(stockOf(soap), 8);
    await(repo->changePaymentMethod(payment, admin, QStringLiteral("bank")));
    EXPECT_EQ(payments().back().paymentMethod, "bank");
}

} // namespace
