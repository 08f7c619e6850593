/*
 * Records customer payments against bills on credit and checks how the money is spread. One
 * payment row holds the whole amount, and a link row for each bill it reached holds that bill's
 * share; what a bill owes is its total less the till payment and its links. The tests fix the
 * order of the spread, the refusals, the receipt counter shared with bills, and the refresh that
 * moves a bill between pending and paid.
 */
#include "data/repos/sale_test_support.h"

using namespace varnoke;
using namespace varnoke::test;

namespace {

class Payments : public SaleRepoTest {};

TEST_F(Payments, SpreadOldestFirstAndOnlyTheLastReachedStaysPartPaid) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 first = creditBill(buyer, 500);
    const qint64 second = creditBill(buyer, 300);
    const qint64 third = creditBill(buyer, 200);
    // Chosen in another order: the spread still goes by age.
    const qint64 payment = await(repo->recordPayment(600, buyer, QStringLiteral("card"), {third, first, second}, owner));

    const auto ps = payments();
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].id, payment);
    EXPECT_EQ(ps[0].totalAmountCents, 600);
    EXPECT_EQ(ps[0].paymentMethod, "card");
    EXPECT_EQ(ps[0].customerId, buyer);
    EXPECT_EQ(ps[0].receiptNo, 1004);
    const auto applied = links();
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].saleId, first);
    EXPECT_EQ(applied[0].amountAppliedCents, 500);
    EXPECT_EQ(applied[1].saleId, second);
    EXPECT_EQ(applied[1].amountAppliedCents, 100);
    EXPECT_EQ(sale(first).paymentStatus, PaymentStatus::paid);
    EXPECT_EQ(sale(first).paidAt, now);
    EXPECT_EQ(sale(second).paymentStatus, PaymentStatus::pending);
    EXPECT_EQ(sale(third).paymentStatus, PaymentStatus::pending);
    EXPECT_EQ(owed(second), 200);
    EXPECT_EQ(await(salePaid(*db, second)), 100);
}

TEST_F(Payments, AgeGoesByTheTimeMadeThenTheId) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 first = creditBill(buyer, 500);
    const qint64 second = creditBill(buyer, 300);
    const qint64 youngestId = creditBill(buyer, 200);
    // The bill with the highest id is the oldest; the other two were made in the same second.
    const qint64 t = now.toSecsSinceEpoch();
    on([=](Executor& ex) {
        ex.execute(QStringLiteral("UPDATE sales SET created_at = ? WHERE id IN (?, ?)"), {t, first, second});
        ex.execute(QStringLiteral("UPDATE sales SET created_at = ? WHERE id = ?"), {t - 86400, youngestId});
    });
    await(repo->recordPayment(600, buyer, QStringLiteral("cash"), {first, second, youngestId}, owner));
    const auto applied = links();
    ASSERT_EQ(applied.size(), 2u);
    // The spread reaches youngestId first with 200, then first with the remaining 400, and second
    // gets nothing. The links are listed with first in front all the same, so a link's place in
    // this list does not tell the order of the spread.
    EXPECT_EQ(applied[0].saleId, first);
    EXPECT_EQ(applied[0].amountAppliedCents, 400);
    EXPECT_EQ(applied[1].saleId, youngestId);
    EXPECT_EQ(applied[1].amountAppliedCents, 200);
    EXPECT_EQ(sale(youngestId).paymentStatus, PaymentStatus::paid);
    EXPECT_EQ(owed(first), 100);
    EXPECT_EQ(owed(second), 300);
}

TEST_F(Payments, WithoutAmountPaysEverythingOffCountingTheAdvance) {
    const qint64 buyer = customer(QStringLiteral("Kamala"));
    // The third argument is the advance paid at the till, so this bill owes 4000. With the 700 of
    // the other bill, leaving out the amount pays 4700.
    const qint64 a = creditBill(buyer, 5000, 1000);
    const qint64 b = creditBill(buyer, 700);
    await(repo->recordPayment(std::nullopt, buyer, QStringLiteral("cash"), {a, b}, owner));
    EXPECT_EQ(payments().at(0).totalAmountCents, 4700);
    for (qint64 id : {a, b}) {
        EXPECT_EQ(sale(id).paymentStatus, PaymentStatus::paid);
        EXPECT_EQ(owed(id), 0);
    }
}

TEST_F(Payments, BillAndPaymentDrawConsecutiveNumbers) {
    const qint64 buyer = customer(QStringLiteral("Ruwan"));
    const qint64 bill = creditBill(buyer, 900);
    await(repo->recordPayment(400, buyer, QStringLiteral("cash"), {bill}, owner));
    const qint64 next = paidBill({custom(QStringLiteral("Pen"), 1, 50)});
    EXPECT_EQ(sale(bill).receiptNo, 1001);
    EXPECT_EQ(payments().at(0).receiptNo, 1002);
    EXPECT_EQ(sale(next).receiptNo, 1003);
}

TEST_F(Payments, RefusalsUseNoNumberAndChangeNoBill) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 other = customer(QStringLiteral("Dilani"));
    const qint64 owing = creditBill(buyer, 500);
    const qint64 secondOwing = creditBill(buyer, 300);
    const qint64 othersBill = creditBill(other, 500);
    const qint64 paid = paidBill({custom(QStringLiteral("Tea"), 1, 100)}, 0, buyer);
    const qint64 cancelled = creditBill(buyer, 400);
    await(repo->voidSale(cancelled, owner));
    // Read after the setup, because the bills above have already drawn numbers. Each refusal must
    // leave the counter exactly here.
    const qint64 numberBefore = nextReceiptNo();

    const QString none = "rule: None of the selected bills can be paid (they are already paid, cancelled, or not found).";
    struct Case {
        const char* what;
        std::optional<qint64> amount;
        QList<qint64> ids;
        QString failure;
    };
    // The two own bills owe 500 + 300 = 800, so 801 is one cent too much. The other customer's
    // bill is in that list on purpose: if its 500 counted, the limit would be 1300 and the payment
    // would go through.
    const std::vector<Case> cases = {
        {"another customer's, paid, cancelled or missing bills", 100, {othersBill, paid, cancelled, 999}, none},
        {"no bills", 100, {}, none},
        {"amount of zero", 0, {owing}, "rule: Type how much the customer is paying."},
        {"negative amount", -5, {owing}, "rule: Type how much the customer is paying."},
        {"one cent more than owed", 801, {owing, secondOwing, othersBill}, "rule: That is more than these bills owe."},
    };
    for (const Case& c : cases) {
        // The cases share the same bills, which works only while each refusal changes nothing. The
        // accepted payment comes last because it settles the two bills the cases use.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf(repo->recordPayment(c.amount, buyer, QStringLiteral("cash"), c.ids, owner)), c.failure);
        EXPECT_EQ(nextReceiptNo(), numberBefore);
        EXPECT_EQ(count("payments"), 0);
        EXPECT_EQ(count("payment_sales"), 0);
    }
    // Exactly what is owed is accepted; the other customer's bill is left out silently.
    await(repo->recordPayment(800, buyer, QStringLiteral("cash"), {owing, secondOwing, othersBill}, owner));
    EXPECT_EQ(sale(owing).paymentStatus, PaymentStatus::paid);
    EXPECT_EQ(sale(secondOwing).paymentStatus, PaymentStatus::paid);
    EXPECT_EQ(sale(othersBill).paymentStatus, PaymentStatus::pending);
}

TEST_F(Payments, PendingBillOwingNothingGetsNoLink) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    // Marked pending but owing nothing (as an old database may hold it).
    const qint64 stale = on([&](Executor& ex) {
        auto s = SalesCompanion::insert(owner);
        s.customerId = std::optional<qint64>(buyer);
        s.totalCents = 300;
        s.tillPaidCents = 300;
        s.paymentStatus = PaymentStatus::pending;
        // A day older than the other bill, so the spread comes to this one first. It owes 300 -
        // 300 = 0 and must be passed over without a link of zero, leaving the full 200 for the
        // next bill.
        s.createdAt = now.addDays(-1);
        return ex.insert(s);
    });
    const qint64 owing = creditBill(buyer, 200);
    await(repo->recordPayment(200, buyer, QStringLiteral("cash"), {stale, owing}, owner));
    const auto applied = links();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].saleId, owing);
}

TEST_F(Payments, BalancesAndStatusRefresh) {
    EXPECT_TRUE(await(saleBalances(*db, {})).isEmpty());
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 bill = creditBill(buyer, 500, 100);
    // An id given twice yields one entry, and an id without a bill is left out of the map. The
    // bill owes 500 - 100 = 400. For a single bill, salePaid throws on a missing id instead.
    const auto map = await(saleBalances(*db, {bill, bill, 12345}));
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.value(bill), 400);
    EXPECT_THROW(await(salePaid(*db, 12345)), MissingRowException);

    // A paid bill keeps its first paid_at through later refreshes; a pending one loses it.
    const qint64 paid = paidBill({custom(QStringLiteral("Tea"), 1, 100)});
    const QDateTime firstPaid = sale(paid).paidAt.value();
    // Time moves on by two days, so a refresh that wrote paid_at again would show up as a
    // different value.
    now = now.addDays(2);
    on([&](Executor& ex) { refreshPaymentStatus(ex, paid, now); });
    EXPECT_EQ(sale(paid).paidAt, firstPaid);
    on([&](Executor& ex) {
        SalesCompanion c;
        // Raising the total from 100 to 150 leaves 50 owing on a bill that was paid in full. The
        // refresh has to run after the update, since it works from the stored total.
        c.totalCents = 150;
        ex.updateById(c, paid);
        refreshPaymentStatus(ex, paid, now);
    });
    EXPECT_EQ(sale(paid).paymentStatus, PaymentStatus::pending);
    EXPECT_EQ(sale(paid).paidAt, std::nullopt);
}

} // namespace
