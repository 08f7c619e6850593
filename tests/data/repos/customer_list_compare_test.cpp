/*
 * Checks CustomerRepo::listCustomers against a plain SQL query over a generated shop, row by row
 * and in order. SetUp fills a temporary folder, opens the database on it and adds hand-made
 * customers for the awkward cases; expectSameAsReference then runs both queries for every text in
 * kSearches. One test compares the shop as filled, the other after payments, a cancellation, a new
 * bill and a rename, so a listing that lags behind such writes shows up as a difference.
 */
#include "data/app_database.h"
#include "data/repos/customer_repo.h"
#include "data/repos/sale_repo.h"
#include "domain/phone.h"
#include "shop_generator.h"
#include "support/core_util.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// The customers list written out as plain SQL: each customer with the sum owed over its pending,
// not cancelled bills (total less paid at the till less every applied payment), worked out per
// customer; those owing more than 0 first, each group by name without regard to case.
std::vector<CustomerWithOwed> referenceList(Executor& ex, const QString& search) {
    const QString t = search.trimmed();
    const QString namePattern = u'%' + t + u'%';
    QString digits;
    // The hand-made numbers are stored with their country code, so a text typed with + keeps its
    // digits as they are ("+94 77" gives 9477, found inside +94771000001), while a local one goes
    // through Phones::searchDigits. A text that does not look like a phone leaves digits empty.
    if (Phones::looksLikePhone(t)) {
        if (t.startsWith(u'+')) {
            for (QChar c : t)
                if (c >= u'0' && c <= u'9') digits += c;
        } else {
            digits = Phones::searchDigits(t);
        }
    }
    // Without digits the name pattern is used again, since %% as the third pattern would match
    // every number and so list every customer, even for zzzz.
    const QString digitsPattern = digits.isEmpty() ? namePattern : u'%' + digits + u'%';
    // The inner COALESCE matters for bills without payments: subtracting NULL would make the bill
    // NULL and SUM would skip it. The outer one gives 0 to a customer with no open bill. NOCASE
    // puts Amal and AMAL level, so the id settles their order. The patterns are bound without
    // ESCAPE, so % and _ in a search act as wildcards.
    const ResultSet rows = ex.select(
        QStringLiteral(
            "SELECT c.*, COALESCE((SELECT SUM(s.total_cents - s.till_paid_cents - COALESCE((SELECT "
            "SUM(ps.amount_applied_cents) FROM payment_sales ps WHERE ps.sale_id = s.id), 0)) FROM sales s "
            "WHERE s.customer_id = c.id AND s.payment_status = 'pending' AND s.voided_at IS NULL), 0) AS owed_cents "
            "FROM customers c WHERE c.name LIKE ? OR c.mobile LIKE ? OR c.mobile LIKE ? "
            "ORDER BY CASE WHEN owed_cents > 0 THEN 0 ELSE 1 END, c.name COLLATE NOCASE ASC, c.id ASC"),
        {namePattern, namePattern, digitsPattern});
    std::vector<CustomerWithOwed> out;
    for (const ResultRow& r : rows) out.push_back({CustomersTable::map(r), r.intOf(QStringLiteral("owed_cents"))});
    return out;
}

const char* const kSearches[] = {"",      "  ",   "a",     "A",      "silva", "SILVA", "%",   "_",    "0",
                                 "077",   "0771", "077 1", "+94 77", "94",    "7",     "Ann 1", "නිමල්", "ස",
                                 "amal",  "é",    "50%",   "r_c",    "zzzz",  "(077)", "1.0"};

struct CustomerListCompareTest : ::testing::Test {
    // Declared before db so that it is destroyed after it: the database closes before its folder
    // is removed.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    template <class F> auto sql(F&& f) { return await(db->run(std::forward<F>(f))); }

    void SetUp() override {
        bench::ShopSize size;
        size.bills = 3000;
        size.lines = 6000;
        size.products = 100;
        size.customers = 200;
        size.days = 120;
        bench::fillShop(dir.path(), size);
        db = std::make_unique<AppDatabase>(dir.path());
        // Names that differ only in case, in Sinhala, with LIKE's own signs, and customers whose
        // only pending bill is cancelled, or who owe exactly 0 on a pending bill.
        sql([](Executor& ex) {
            const char* const customers[][2] = {{"amal", "+94771000001"},        {"Amal", "+94771000002"},
                                                {"AMAL", "+94771000003"},        {"නිමල් පෙරේරා", "+94771000111"},
                                                {"école r_c", "+94112345678"},   {"Ann 1", "+94770000001"},
                                                {"Ämal 50%_off", "+4915112345678"}, {"Zero Owed", "+94770000777"}};
            for (const auto& c : customers)
                ex.execute(QStringLiteral("INSERT INTO customers (name, mobile, created_at) VALUES (?, ?, 0)"),
                           {QString::fromUtf8(c[0]), QString::fromUtf8(c[1])});
            // The eight customers above have consecutive ids ending at last, so last - 7 is amal,
            // last - 6 is Amal and last is Zero Owed. Adding or moving an entry in the array means
            // adjusting these offsets.
            const qint64 last = ex.selectValue(QStringLiteral("SELECT MAX(id) FROM customers")).toInt();
            const auto bill = [&](qint64 customer, qint64 total, qint64 till, bool voided) {
                ex.execute(QStringLiteral("INSERT INTO sales (user_id, customer_id, total_cents, till_paid_cents, "
                                          "payment_status, voided_at, created_at) VALUES (1, ?, ?, ?, 'pending', ?, 100)"),
                           {customer, total, till, voided ? SqlValue(qint64(200)) : SqlValue()});
            };
            bill(last - 6, 900, 0, true);     // Amal: only a cancelled pending bill
            bill(last, 500, 500, false);      // Zero Owed: pending, nothing left
            bill(last - 7, 1200, 200, false);  // amal owes 1000
        });
    }

    void expectSameAsReference(const char* when) {
        for (const char* raw : kSearches) {
            const QString text = QString::fromUtf8(raw);
            SCOPED_TRACE(std::string(when) + " [" + raw + "]");
            // ASSERT_EQ leaves just this lambda, so a search with lists of different length fails
            // and the next text is still tried.
            sql([&](Executor& ex) {
                const auto listed = CustomerRepo::listCustomers(ex, text);
                const auto expected = referenceList(ex, text);
                ASSERT_EQ(listed.size(), expected.size());
                for (size_t i = 0; i < listed.size(); ++i)
                    if (!(listed[i] == expected[i])) {
                        ADD_FAILURE() << "first difference at " << i << ": " << listed[i].customer.id << " owing "
                                      << listed[i].owedCents << " vs " << expected[i].customer.id << " owing "
                                      << expected[i].owedCents;
                        // One missing or misplaced row shifts those after it, so reporting stops
                        // at the first difference.
                        break;
                    }
            });
        }
    }
};

} // namespace

TEST_F(CustomerListCompareTest, SameCustomersInTheSameOrderAsThePlainQuery) {
    expectSameAsReference("as generated");
    // The generated shop has both groups, and the hand-made edge cases land where they belong.
    sql([](Executor& ex) {
        const auto all = CustomerRepo::listCustomers(ex, QString());
        ASSERT_FALSE(all.empty());
        // An owing customer at the front and a settled one at the back prove that both groups
        // exist; with one group empty the comparison would not test the split.
        EXPECT_GT(all.front().owedCents, 0);
        EXPECT_EQ(all.back().owedCents, 0);
        for (const auto& c : all) {
            if (c.customer.name == QLatin1String("Amal") || c.customer.name == QLatin1String("Zero Owed")) {
                EXPECT_EQ(c.owedCents, 0) << c.customer.name.toStdString();
            }
            if (c.customer.name == QLatin1String("amal")) {
                // 1200 in total less 200 paid at the till.
                EXPECT_EQ(c.owedCents, 1000);
            }
        }
    });
}

TEST_F(CustomerListCompareTest, StaysTheSameAfterPaymentsCancellationsAndRenames) {
    // A part payment and a payment in full through the repository, a bill cancelled, a new bill
    // on credit, and a customer renamed so it moves in the order.
    const auto [customer, bills] = sql([](Executor& ex) {
        // At least two open bills are needed, one for each payment below.
        const ResultSet r = ex.select(QStringLiteral(
            "SELECT customer_id, COUNT(*) FROM sales WHERE payment_status = 'pending' AND voided_at IS NULL "
            "GROUP BY customer_id HAVING COUNT(*) >= 2 ORDER BY customer_id LIMIT 1"));
        return std::make_pair(r.front().at(0).toInt(), r.front().at(1).toInt());
    });
    ASSERT_GE(bills, 2);
    SaleRepo sales(*db);
    // Read once before paying, so open[1] still means the second bill even if the first payment
    // changes what counts as unpaid.
    const auto open = sql([c = customer](Executor& ex) { return CustomerRepo::unpaidBills(ex, c); });
    await(sales.recordPayment(std::optional<qint64>(1), customer, QStringLiteral("cash"), {open[0].sale.id}, 1));
    await(sales.recordPayment(std::nullopt, customer, QStringLiteral("card"), {open[1].sale.id}, 1));
    sql([](Executor& ex) {
        const qint64 owed = ex.selectValue(QStringLiteral("SELECT id FROM sales WHERE payment_status = 'pending' AND "
                                                          "voided_at IS NULL ORDER BY id DESC LIMIT 1")).toInt();
        ex.execute(QStringLiteral("UPDATE sales SET voided_at = 999 WHERE id = ?"), {owed});
        // Adds 700 - 100 = 600 to what customer 5 owes.
        ex.execute(QStringLiteral("INSERT INTO sales (user_id, customer_id, total_cents, till_paid_cents, payment_status, "
                                  "created_at) VALUES (1, 5, 700, 100, 'pending', 300)"));
        ex.execute(QStringLiteral("UPDATE customers SET name = 'aaa first now' WHERE id = 9"));
    });
    expectSameAsReference("after changes");
}
