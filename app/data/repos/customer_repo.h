#pragma once

#include "data/db/database.h"

#include <QFuture>
#include <QSet>

#include <optional>
#include <vector>

namespace varnoke {

// One row of the customers list: what the customer owes over all open bills.
struct CustomerWithOwed {
    Customer customer;
    qint64 owedCents = 0;
    bool operator==(const CustomerWithOwed&) const = default;
};

// One open bill of a customer (pending, not cancelled).
struct UnpaidBill {
    Sale sale;
    qint64 owedCents = 0;
    qint64 paidCents = 0;  // at the till and by later payments
    bool partPaid = false;  // something was paid on it
    bool operator==(const UnpaidBill&) const = default;
};

// A place in a customer's bills list: the last row's time and id.
struct CustomerBillCursor {
    qint64 createdAt = 0;
    qint64 id = 0;
    bool operator==(const CustomerBillCursor&) const = default;
};

struct UnpaidWindow {
    std::vector<UnpaidBill> rows;
    bool more = false;  // open bills follow after the last one
};

struct PastBillsWindow {
    std::vector<Sale> rows;
    bool more = false;
};

// Which of a customer's open bills are ticked, as a rule over all of them, read or not: every bill
// up to `upTo` less those unticked, and those after it (new since the ticks began) ticked one by one.
struct BillTicks {
    qint64 upTo = 0;
    QSet<qint64> unticked;
    QSet<qint64> tickedLater;
    bool ticked(qint64 saleId) const { return saleId <= upTo ? !unticked.contains(saleId) : tickedLater.contains(saleId); }
    void toggle(qint64 saleId);
    bool operator==(const BillTicks&) const = default;
};

// A customer's open bills in sum: how many, the newest id, and what the ticked ones owe.
struct UnpaidSummary {
    int count = 0;
    qint64 lastId = 0;
    int ticked = 0;
    qint64 tickedOwedCents = 0;
    bool operator==(const UnpaidSummary&) const = default;
};

// The shop's customers and what they owe. Nothing owed is stored: it is worked out from the bills
// and the payments applied to them, by the same rule as the sale code.
class CustomerRepo {
public:
    explicit CustomerRepo(Database& db) : db_(&db) {}

    QFuture<std::optional<Customer>> byId(qint64 customerId);
    Watched<std::optional<Customer>> watchCustomer(qint64 customerId);
    QFuture<qint64> create(const CustomersCompanion& companion);
    QFuture<void> update(qint64 customerId, const CustomersCompanion& companion);
    // Customers whose stored mobile is the trimmed text, by id; a blank text asks nothing.
    QFuture<std::vector<Customer>> findAllByMobile(const QString& text);
    // Customers matching a name or number search; those who owe first, each group by name.
    Watched<std::vector<CustomerWithOwed>> watchCustomers(const QString& search = {});
    // Every bill of the customer, cancelled ones too, newest first.
    Watched<std::vector<Sale>> watchAllBills(qint64 customerId);
    // The customer's open bills, oldest first.
    Watched<std::vector<UnpaidBill>> watchUnpaidBills(qint64 customerId);

    // The customer's open bills in windows, oldest first, and every bill in windows, newest first:
    // at most `limit` after `after` (from the start without it).
    QFuture<UnpaidWindow> unpaidWindow(qint64 customerId, std::optional<CustomerBillCursor> after, int limit);
    QFuture<PastBillsWindow> pastWindow(qint64 customerId, std::optional<CustomerBillCursor> after, int limit);
    QFuture<UnpaidSummary> unpaidSummary(qint64 customerId, const BillTicks& ticks);
    // Takes a payment for every open bill the ticks hold, whether its row was read or not (the
    // amount empty: all they owe), in one transaction.
    QFuture<qint64> payTicked(std::optional<qint64> amountCents, qint64 customerId, QString paymentMethod,
                              BillTicks ticks, qint64 userId, QDateTime now);

    static std::vector<Customer> findAllByMobile(Executor& ex, const QString& text);
    static UnpaidWindow unpaidWindow(Executor& ex, qint64 customerId, std::optional<CustomerBillCursor> after, int limit);
    static PastBillsWindow pastWindow(Executor& ex, qint64 customerId, std::optional<CustomerBillCursor> after, int limit);
    static UnpaidSummary unpaidSummary(Executor& ex, qint64 customerId, const BillTicks& ticks);
    static QList<qint64> tickedIds(Executor& ex, qint64 customerId, const BillTicks& ticks);
    static std::vector<CustomerWithOwed> listCustomers(Executor& ex, const QString& search);
    static std::vector<Sale> allBills(Executor& ex, qint64 customerId);
    // The LIKE patterns of a customer search: the name's, and the mobile's (a number typed the
    // national way matches by its digits without the trunk 0).
    struct SearchPatterns {
        QString name;
        QString digits;
    };
    static SearchPatterns searchPatterns(const QString& search);
    static std::vector<UnpaidBill> unpaidBills(Executor& ex, qint64 customerId);

private:
    Database* db_;
};

} // namespace varnoke
