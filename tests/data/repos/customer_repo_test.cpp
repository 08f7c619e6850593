/*
 * Tests CustomerRepo through its futures and watched queries: sums owed, unpaid bills, search,
 * lookup by mobile, and writes. Customers are made through the repository, so its checks apply,
 * while bills and payments go straight into the tables, which lets a test build combinations such
 * as a paid bill that is also cancelled. A Recorder collects the values a watch delivers, and
 * tests wait for a given number of them before reading the last.
 */
#include "data/repos/customer_repo.h"
#include "repo_fixture.h"

#include "data/db/errors.h"
#include "domain/phone.h"

using namespace varnoke;
using varnoke::test::await;

namespace {

const QDateTime kDay(QDate(2024, 6, 15), QTime(9, 0));

class CustomerRepoTest : public test::RepoTest {
protected:
    CustomerRepo repo{*db};

    qint64 customer(const QString& name, const QString& mobile) {
        return await(repo.create(CustomersCompanion::insert(name, mobile)));
    }
    // Bills share kDay unless told otherwise, so their order falls to the id.
    qint64 bill(qint64 customerId, qint64 total, qint64 tillPaid, PaymentStatus status, bool voided = false,
                QDateTime at = kDay) {
        return sql([=](Executor& ex) {
            auto s = SalesCompanion::insert(1);
            s.customerId = std::optional<qint64>(customerId);
            s.totalCents = total;
            s.tillPaidCents = tillPaid;
            s.paymentStatus = status;
            s.createdAt = at;
            if (voided) s.voidedAt = std::optional<QDateTime>(at);
            return ex.insert(s);
        });
    }
    // Writes the payment and its link to the bill but leaves the bill's payment_status alone, so a
    // bill paid in full this way is still pending.
    void pay(qint64 customerId, qint64 saleId, qint64 cents) {
        sql([=](Executor& ex) {
            auto p = PaymentsCompanion::insert(1, cents);
            p.customerId = std::optional<qint64>(customerId);
            const qint64 id = ex.insert(p);
            return ex.insert(PaymentSalesCompanion::insert(id, saleId, cents));
        });
    }
    std::vector<CustomerWithOwed> list(const QString& search) {
        test::Recorder<std::vector<CustomerWithOwed>> rec(repo.watchCustomers(search));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one; the line below then covers the case that nothing came.
        EXPECT_TRUE(rec.waitFor(1));
        return rec.values.empty() ? std::vector<CustomerWithOwed>() : rec.values.back();
    }
    static QStringList names(const std::vector<CustomerWithOwed>& cs) {
        QStringList out;
        for (const auto& c : cs) out << c.customer.name;
        return out;
    }
};

} // namespace

TEST_F(CustomerRepoTest, OwedSumsAndOrder) {
    const qint64 zed = customer(QStringLiteral("zed"), QStringLiteral("+94771111111"));
    const qint64 amal = customer(QStringLiteral("Amal"), QStringLiteral("+94772222222"));
    const qint64 bala = customer(QStringLiteral("bala"), QStringLiteral("+94773333333"));
    customer(QStringLiteral("Chitra"), QStringLiteral("+94774444444"));
    // zed owes 1000 - 300 - 200 - 100 = 400 on one bill and 250 on another.
    const qint64 s = bill(zed, 1000, 300, PaymentStatus::pending);
    pay(zed, s, 200);
    pay(zed, s, 100);
    bill(zed, 250, 0, PaymentStatus::pending);
    // Paid, cancelled, and pending-but-cancelled bills owe nothing.
    bill(amal, 500, 500, PaymentStatus::paid);
    bill(amal, 700, 0, PaymentStatus::pending, true);
    bill(bala, 900, 0, PaymentStatus::paid, true);
    const auto all = list({});
    // zed is last by name but first in the list because it alone owes money. The rest go by name
    // without regard to case; a byte-wise order would put Chitra before bala.
    EXPECT_EQ(names(all), (QStringList{"zed", "Amal", "bala", "Chitra"}));
    EXPECT_EQ(all[0].owedCents, 650);
    for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].owedCents, 0);
}

TEST_F(CustomerRepoTest, UnpaidBillsShowPaidAndOwed) {
    const qint64 c = customer(QStringLiteral("Nimal"), QStringLiteral("+94771234567"));
    const qint64 second = bill(c, 500, 0, PaymentStatus::pending);
    const qint64 first = bill(c, 1000, 300, PaymentStatus::pending);  // same second, higher id
    bill(c, 800, 0, PaymentStatus::pending, true);
    bill(c, 800, 800, PaymentStatus::paid);
    pay(c, first, 200);
    pay(c, first, 100);
    test::Recorder<std::vector<UnpaidBill>> rec(repo.watchUnpaidBills(c));
    ASSERT_TRUE(rec.waitFor(1));
    const auto bills = rec.values.back();
    ASSERT_EQ(bills.size(), 2u);
    // Both bills have the same time, so the lower id comes first; the variable called second holds
    // the bill made first.
    EXPECT_EQ(bills[0].sale.id, second);
    EXPECT_EQ(bills[0].owedCents, 500);
    EXPECT_EQ(bills[0].paidCents, 0);
    EXPECT_FALSE(bills[0].partPaid);
    EXPECT_EQ(bills[1].sale.id, first);
    EXPECT_EQ(bills[1].owedCents, 400);
    // 300 at the till plus payments of 200 and 100 makes 600 paid, leaving 400 of 1000.
    EXPECT_EQ(bills[1].paidCents, 600);
    EXPECT_TRUE(bills[1].partPaid);
    // A later payment makes the list come again.
    pay(c, second, 500);
    ASSERT_TRUE(rec.waitFor(2));
    // Still listed though nothing is owed: the list goes by the pending status, which pay does not
    // touch.
    EXPECT_EQ(rec.values.back()[0].owedCents, 0);
}

TEST_F(CustomerRepoTest, SearchByNameOrNumber) {
    customer(QStringLiteral("Nimal Perera"), QStringLiteral("+94771234567"));
    customer(QStringLiteral("Ann 1"), QStringLiteral("+94770000001"));
    customer(QStringLiteral("Kamal"), QStringLiteral("+94112345678"));
    // The stored form is +94771234567, which does not contain 0771234567, so the local form has to
    // be converted before matching.
    EXPECT_EQ(names(list(QStringLiteral("077 123 4567"))), QStringList{"Nimal Perera"});
    EXPECT_EQ(names(list(QStringLiteral("+94 77 123 4567"))), QStringList{"Nimal Perera"});
    EXPECT_EQ(names(list(QStringLiteral("  PERERA "))), QStringList{"Nimal Perera"});
    // Taking the 1 as a phone search would match all three numbers, since each contains a 1.
    EXPECT_EQ(names(list(QStringLiteral("Ann 1"))), QStringList{"Ann 1"});
    // Letters: no digits pattern, so the 1 alone matches nothing of the numbers.
    EXPECT_TRUE(list(QStringLiteral("Ann 0000001")).empty());
    EXPECT_EQ(list({}).size(), 3u);
}

TEST_F(CustomerRepoTest, FindAllByMobileIsExact) {
    const qint64 a = customer(QStringLiteral("A"), QStringLiteral("+94771234567"));
    const qint64 b = customer(QStringLiteral("B"), QStringLiteral("+94771234567"));
    const auto found = await(repo.findAllByMobile(QStringLiteral("  +94771234567 ")));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, a);
    EXPECT_EQ(found[1].id, b);
    // Unlike the list search, this lookup trims but does not convert a local number, and a blank
    // text finds nobody.
    EXPECT_TRUE(await(repo.findAllByMobile(QStringLiteral("0771234567"))).empty());
    EXPECT_TRUE(await(repo.findAllByMobile(QStringLiteral("  "))).empty());
}

TEST_F(CustomerRepoTest, WritesAndLiveValues) {
    EXPECT_THROW(customer(QStringLiteral("A"), QString(21, u'1')), InvalidDataException);
    EXPECT_THROW(customer(QString(), QStringLiteral("+94771234567")), InvalidDataException);
    const qint64 id = customer(QStringLiteral("A"), QStringLiteral("+94771234567"));
    test::Recorder<std::optional<Customer>> one(repo.watchCustomer(id));
    test::Recorder<std::vector<CustomerWithOwed>> all(repo.watchCustomers());
    test::Recorder<std::vector<Sale>> bills(repo.watchAllBills(id));
    // Waiting for the first values keeps them apart from those caused by the update, so the counts
    // below are exact.
    ASSERT_TRUE(one.waitFor(1) && all.waitFor(1) && bills.waitFor(1));
    CustomersCompanion c;
    c.address = std::optional<QString>(QStringLiteral("Galle Road"));
    await(repo.update(id, c));
    await(repo.update(4242, c));  // changes nothing
    ASSERT_TRUE(one.waitFor(2) && all.waitFor(2));
    // Two values, not three: the update of the missing id 4242 brought no new one.
    EXPECT_EQ(one.values.size(), 2u);
    EXPECT_EQ(all.values.size(), 2u);
    EXPECT_EQ(bills.values.size(), 1u);  // bills do not read customers
    EXPECT_EQ(one.values.back()->address, QStringLiteral("Galle Road"));
    EXPECT_EQ(await(repo.byId(id))->address, QStringLiteral("Galle Road"));
    EXPECT_FALSE(await(repo.byId(4242)).has_value());
    const qint64 older = bill(id, 100, 100, PaymentStatus::paid, false, kDay.addDays(-1));
    const qint64 newer = bill(id, 100, 0, PaymentStatus::pending, true);
    // One first value and one for each of the two bills.
    ASSERT_TRUE(bills.waitFor(3));
    ASSERT_EQ(bills.values.back().size(), 2u);
    // Newest first, and the cancelled bill is included.
    EXPECT_EQ(bills.values.back()[0].id, newer);
    EXPECT_EQ(bills.values.back()[1].id, older);
}
