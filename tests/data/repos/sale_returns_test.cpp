/*
 * Exercises returns on paid bills against a real repository: how a bill's discounted total is
 * shared out over returned units, which requests are refused, and what a return writes. The tests
 * make a bill through the helpers, take its line ids from items(), pass them with quantities to
 * previewRefund or refundItems, and then read the written rows back. Returns on one bill build on
 * each other, since an amount depends on what earlier returns already gave, so the order of calls
 * within a test matters.
 */
#include "data/repos/sale_test_support.h"
#include "domain/typed_text.h"

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Reads the refund tables directly through an Executor, so the amounts checked do not come from
// the repository's own reading methods.
class Returns : public SaleRepoTest {
protected:
    std::vector<RefundItem> refundItemsOf(qint64 refundId) {
        return on([refundId](Executor& ex) {
            // Ordering by rowid gives the rows in the order they were written. The tests that
            // index into the result or compare whole lists of amounts rely on it.
            return ex.selectRows<RefundItemsTable>(QStringLiteral("refund_id = ?"), {refundId}, QStringLiteral("rowid"));
        });
    }
    Refund refund(qint64 id) {
        return on([id](Executor& ex) { return ex.selectSingle<RefundsTable>(QStringLiteral("id = ?"), {id}); });
    }
    QList<qint64> amounts(qint64 refundId) {
        QList<qint64> out;
        for (const RefundItem& ri : refundItemsOf(refundId)) out << ri.amountCents;
        return out;
    }
};

TEST_F(Returns, SharesOfTheDiscountedTotalSumExactly) {
    // Lines 3 x 1000 and 1 x 999 (gross 3999), discount 999: total 3000.
    for (bool secondLineFirst : {false, true}) {
        SCOPED_TRACE(secondLineFirst);
        const qint64 id = paidBill({custom(QStringLiteral("A"), 3, 1000), custom(QStringLiteral("B"), 1, 999)}, 999);
        const auto rows = items(id);
        const qint64 a = rows[0].id, b = rows[1].id;
        // One unit of A is 1000 of the gross 3999, so 1000 x 3000 / 3999 = 750.19, rounded to 750.
        // The preview writes nothing, so the refund after it starts from the same state and must
        // give the same amount.
        EXPECT_EQ(await(repo->previewRefund({{a, 1}}, id)), 750);
        const qint64 first = await(repo->refundItems({{a, 1}}, id, owner));
        EXPECT_EQ(refund(first).amountCents, 750);
        // The order of the request decides who takes the rounding. Two of A are worth 1500.38 and
        // one of B 749.44. The line named first is rounded by itself, to 1500 or 749, and the last
        // one takes what is left of 2250, which is 750 or 1501.
        const RefundRequest rest = secondLineFirst ? RefundRequest{{b, 1}, {a, 2}} : RefundRequest{{a, 2}, {b, 1}};
        EXPECT_EQ(await(repo->previewRefund(rest, id)), 2250);
        const qint64 second = await(repo->refundItems(rest, id, owner));
        EXPECT_EQ(amounts(second), secondLineFirst ? QList<qint64>({749, 1501}) : QList<qint64>({1500, 750}));
        EXPECT_EQ(refund(second).amountCents, 2250);
        // The returned counts add up over both refunds: 1 + 2 of A and 1 of B, so the bill is now
        // returned in full.
        const auto refundable = await(repo->loadRefundable(id));
        EXPECT_EQ(refundable[0].returnedQty, 3);
        EXPECT_EQ(refundable[1].returnedQty, 1);
    }
}

TEST_F(Returns, OddCentsGoToTheLastReturnAndNothingPastTheTotal) {
    // Three lines of 100 with a total of 100: one by one 33, 33, 34.
    const qint64 id = paidBill({custom(QStringLiteral("A"), 1, 100), custom(QStringLiteral("B"), 1, 100),
                                custom(QStringLiteral("C"), 1, 100)},
                               200);
    QList<qint64> given;
    // Each return is awaited before the next begins, so the third finds 66 already given and
    // receives the remaining 34 instead of its rounded share of 33.
    for (const SaleItem& item : items(id)) given << refund(await(repo->refundItems({{item.id, 1}}, id, owner))).amountCents;
    EXPECT_EQ(given, QList<qint64>({33, 33, 34}));

    // Two lines of 1 with a total of 1: the first return takes the cent, the second gets nothing
    // but is still written and its units go back.
    const qint64 pen = product(QStringLiteral("Pen"), 1, 0);
    // The pen starts with a stock of 0, so the stock is back at 0 only if both returns put their
    // unit back, including the one worth nothing. The first share is 1 x 1 / 2 = 0.5, which rounds
    // up to the whole cent.
    const qint64 tiny = paidBill({line(pen, 1, 1), line(pen, 1, 1)}, 1);
    const auto rows = items(tiny);
    EXPECT_EQ(refund(await(repo->refundItems({{rows[0].id, 1}}, tiny, owner))).amountCents, 1);
    const qint64 last = await(repo->refundItems({{rows[1].id, 1}}, tiny, owner));
    EXPECT_EQ(refund(last).amountCents, 0);
    EXPECT_EQ(refundItemsOf(last).size(), 1u);
    EXPECT_EQ(stockOf(pen), 0);

    // A bill discounted to nothing gives nothing back.
    const qint64 free = paidBill({custom(QStringLiteral("Gift"), 2, 500)}, 1000);
    EXPECT_EQ(await(repo->previewRefund({{items(free)[0].id, 2}}, free)), 0);
}

TEST_F(Returns, TheRecordedAmountIsReadBackByTheRefundsId) {
    // The bill's total is 100 on a gross of 300. The lines are returned in the reverse of their
    // order on the bill, and one unit of B stays out, so neither return closes the bill.
    const qint64 id = paidBill({custom(QStringLiteral("A"), 1, 100), custom(QStringLiteral("B"), 2, 100)}, 200);
    const qint64 first = await(repo->refundItems({{items(id)[1].id, 1}}, id, owner));
    const qint64 second = await(repo->refundItems({{items(id)[0].id, 1}}, id, owner));
    EXPECT_EQ(await(repo->refundAmount(first)), refund(first).amountCents);
    EXPECT_EQ(await(repo->refundAmount(second)), refund(second).amountCents);
    EXPECT_THROW(await(repo->refundAmount(second + 100)), MissingRowException);
}

TEST_F(Returns, SplitAtTheLargestAmountsDoesNotOverflow) {
    // Rs 1,000,000,000 a unit (the most the money field takes): total x returned gross is about
    // 1e22, far past 64 bits.
    const qint64 big = 100000000000;
    // The exact shares are big - 2.33 and 2 x big - 4.67. Rounded they lose 2 and 5, which
    // together are exactly the 7 taken off the total.
    QList<qint64> shares = SaleRepo::splitRefund(3 * big - 7, false, 3 * big, {big, 2 * big}, 3 * big - 7);
    EXPECT_EQ(shares, QList<qint64>({big - 2, 2 * big - 5}));  // 99999999997.67 and 199999999995.33, rounded
    // With the flag set only the sum is checked: the shares must use up the whole amount that is
    // left.
    shares = SaleRepo::splitRefund(3 * big - 7, true, 3 * big, {big, 2 * big}, 3 * big - 7);
    EXPECT_EQ(shares[0] + shares[1], 3 * big - 7);

    // Through the repository: a bill of Rs 22 million, where 2 x total x gross passes 2^63,
    // returned in two parts.
    const qint64 id = paidBill({custom(QStringLiteral("Generator"), 1, 2200000000), custom(QStringLiteral("Cable"), 3, 333)},
                               12345);
    const auto rows = items(id);
    const qint64 total = sale(id).totalCents;
    const qint64 first = refund(await(repo->refundItems({{rows[0].id, 1}}, id, owner))).amountCents;
    EXPECT_GT(first, 0);
    // The total is 2200000999 - 12345 = 2199988654, and the generator's exact share is about
    // 2199987655.006. Adding 0.5 before the cast rounds to the nearest cent, giving 2199987655 and
    // leaving 999 for the cables.
    const long double exact = (long double)total * 2200000000 / 2200000999;
    EXPECT_EQ(first, qint64(exact + 0.5L));
    const qint64 second = refund(await(repo->refundItems({{rows[1].id, 3}}, id, owner))).amountCents;
    EXPECT_EQ(first + second, total);
}

TEST_F(Returns, RefusalsWriteNothing) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 soap = product(QStringLiteral("Soap"), 100, 10);
    const qint64 bill = paidBill({line(soap, 2, 100), custom(QStringLiteral("Bag"), 1, 10)});
    const qint64 otherBill = paidBill({custom(QStringLiteral("Pen"), 1, 10)});
    const auto rows = items(bill);
    const qint64 soapLine = rows[0].id, bagLine = rows[1].id;
    // This return succeeds on purpose. It leaves one row in each refund table, the baseline of the
    // counts below, and uses up the bag line for the last case.
    await(repo->refundItems({{bagLine, 1}}, bill, owner));
    const qint64 cancelled = paidBill({custom(QStringLiteral("Pen"), 1, 10)});
    await(repo->voidSale(cancelled, owner));
    const qint64 owing = creditBill(buyer, 500);
    const qint64 paidLater = creditBill(buyer, 500);
    // The payment names only paidLater, so the other credit bill stays owed and the two reach
    // different refusals.
    await(repo->recordPayment(std::nullopt, buyer, QStringLiteral("cash"), {paidLater}, owner));
    const qint64 stockBefore = stockOf(soap);

    // The expected failure holds the kind of error, argument or rule, before the message, so a
    // case also fails when the right text comes with the wrong kind.
    struct Case {
        const char* what;
        RefundRequest request;
        qint64 saleId;
        QString failure;
    };
    // Two of the cases put a returnable soap line before a bad one. The whole request must be
    // refused, without the soap being written or its stock moved first.
    const std::vector<Case> cases = {
        {"only zero counts", {{soapLine, 0}, {bagLine, -1}}, bill, "argument: Nothing to return"},
        {"cancelled", {{items(cancelled)[0].id, 1}}, cancelled, "rule: This bill was cancelled, so nothing can be returned."},
        {"still owed", {{items(owing)[0].id, 1}}, owing,
         "rule: This bill is still owed. Cancel it instead, or take the payment first."},
        {"paid later", {{items(paidLater)[0].id, 1}}, paidLater,
         "rule: This bill was paid later, so items cannot be returned on it yet."},
        {"another bill's line", {{soapLine, 1}, {items(otherBill)[0].id, 1}}, bill, "rule: That item is not on this bill."},
        {"more than is left", {{soapLine, 3}}, bill, "rule: You can only return up to 2 of " + isolated("Soap") + "."},
        {"a line returned in full", {{soapLine, 1}, {bagLine, 1}}, bill, "rule: " + isolated("Bag") + " has already been returned."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf(repo->refundItems(c.request, c.saleId, owner)), c.failure);
        EXPECT_EQ(count("refunds"), 1);
        EXPECT_EQ(count("refund_items"), 1);
        EXPECT_EQ(stockOf(soap), stockBefore);
    }
    // A bill that does not exist is reported by a different exception, not by one of the rule
    // messages above.
    EXPECT_THROW(await(repo->refundItems({{1, 1}}, 999, owner)), MissingRowException);
    // The preview ignores what refundItems refuses and counts what is left.
    EXPECT_EQ(await(repo->previewRefund({{soapLine, 5}, {items(otherBill)[0].id, 1}, {bagLine, 1}}, bill)),
              await(repo->previewRefund({{soapLine, 2}}, bill)));
    // The only bag was returned at the start, so nothing is left to count and the preview is 0
    // where refundItems would refuse.
    EXPECT_EQ(await(repo->previewRefund({{bagLine, 1}}, bill)), 0);
}

// This bill is both unpaid and cancelled. The cancelled message must win, because the one for owed
// bills would tell the user to cancel it again.
TEST_F(Returns, ACancelledBillOnCreditIsRefusedAsCancelled) {
    const qint64 bill = creditBill(customer(QStringLiteral("Nimal")), 500);
    await(repo->voidSale(bill, owner));
    EXPECT_EQ(failureOf(repo->refundItems({{items(bill)[0].id, 1}}, bill, owner)),
              "rule: This bill was cancelled, so nothing can be returned.");
    EXPECT_EQ(count("refunds"), 0);
}

TEST_F(Returns, RowsStockAndCost) {
    const qint64 soap = product(QStringLiteral("Soap"), 400, 10, true, 250);
    const qint64 service = product(QStringLiteral("Service"), 300, 0, false);
    CheckoutArgs a;
    a.userId = owner;
    a.paymentMethod = QStringLiteral("card");
    // The four lines differ in what a return can restore: a stocked product with a cost, a service
    // without stock, a product id this test never creates, and a custom line. Together they come
    // to 1200 + 300 + 100 + 200 = 1800.
    a.lines = {line(soap, 3, 400, std::nullopt, 250), line(service, 1, 300), line(4040, 1, 100),
               custom(QStringLiteral("Bag"), 1, 200)};
    const qint64 id = await(repo->checkout(a));
    const auto rows = items(id);
    now = now.addDays(1);
    const qint64 r = await(repo->refundItems({{rows[0].id, 2}, {rows[1].id, 1}, {rows[2].id, 1}, {rows[3].id, 0}}, id, owner));
    const Refund refundRow = refund(r);
    EXPECT_EQ(refundRow.saleId, id);
    EXPECT_EQ(refundRow.userId, owner);
    EXPECT_EQ(refundRow.paymentMethod, "card");
    EXPECT_EQ(refundRow.amountCents, 800 + 300 + 100);
    const auto ri = refundItemsOf(r);
    // Four lines were requested, but the bag's count of 0 is skipped without refusing the rest, so
    // three rows are written.
    ASSERT_EQ(ri.size(), 3u);
    EXPECT_EQ(ri[0].qty, 2);
    // The cost covers the returned units, 2 x 250. The service was sold without a cost, and its
    // row keeps that as no value instead of 0.
    EXPECT_EQ(ri[0].costCents, 500);
    EXPECT_EQ(ri[1].costCents, std::nullopt);
    // Of 10 soaps 3 were sold and 2 came back, which leaves 9. The service's stock does not move
    // in either direction.
    EXPECT_EQ(stockOf(soap), 9);
    EXPECT_EQ(stockOf(service), 0);
    // The bill itself stays as it was.
    EXPECT_EQ(sale(id).totalCents, 1800);
    EXPECT_EQ(sale(id).paymentStatus, PaymentStatus::paid);
}

} // namespace
