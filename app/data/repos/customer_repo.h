#pragma once

#include "data/db/database.h"

#include <QFuture>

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

    static std::vector<Customer> findAllByMobile(Executor& ex, const QString& text);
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
