#include "data/repos/customer_repo.h"

#include "data/repos/sale_money.h"
#include "domain/phone.h"

namespace varnoke {

namespace {
const QString kOpenBill = QStringLiteral("s.payment_status = 'pending' AND s.voided_at IS NULL");
} // namespace

std::vector<Customer> CustomerRepo::findAllByMobile(Executor& ex, const QString& text) {
    const QString mobile = text.trimmed();
    if (mobile.isEmpty()) return {};
    return ex.selectRows<CustomersTable>(QStringLiteral("mobile = ?"), {mobile}, QStringLiteral("id"));
}

CustomerRepo::SearchPatterns CustomerRepo::searchPatterns(const QString& search) {
    const QString t = search.trimmed();
    const QString namePattern = u'%' + t + u'%';
    QString digits;
    if (Phones::looksLikePhone(t)) {
        // A number typed with its country code matches as typed; one typed the national way loses
        // its trunk 0 so it finds the stored international form.
        if (t.startsWith(u'+')) {
            for (QChar c : t)
                if (c >= u'0' && c <= u'9') digits += c;
        } else {
            digits = Phones::searchDigits(t);
        }
    }
    return {namePattern, digits.isEmpty() ? namePattern : u'%' + digits + u'%'};
}

std::vector<CustomerWithOwed> CustomerRepo::listCustomers(Executor& ex, const QString& search) {
    const auto [namePattern, digitsPattern] = searchPatterns(search);
    // Every open bill's debt is summed once, grouped by customer, from the owed bills' index; a
    // sum per customer row would be worked out twice (once for the column, once for the order).
    const ResultSet rows = ex.select(
        QStringLiteral("SELECT c.*, COALESCE(o.owed, 0) AS owed_cents FROM customers c LEFT JOIN "
                       "(SELECT s.customer_id AS cid, SUM(") +
            QLatin1String(owedSql) + QStringLiteral(") AS owed FROM sales s WHERE ") + kOpenBill +
            QStringLiteral(" GROUP BY s.customer_id) o ON o.cid = c.id "
                           "WHERE c.name LIKE ? OR c.mobile LIKE ? OR c.mobile LIKE ? "
                           "ORDER BY CASE WHEN owed_cents > 0 THEN 0 ELSE 1 END, c.name COLLATE NOCASE ASC, c.id ASC"),
        {namePattern, namePattern, digitsPattern});
    std::vector<CustomerWithOwed> out;
    out.reserve(rows.size());
    for (const ResultRow& r : rows) out.push_back({CustomersTable::map(r), r.intOf(QStringLiteral("owed_cents"))});
    return out;
}

std::vector<Sale> CustomerRepo::allBills(Executor& ex, qint64 customerId) {
    return ex.selectRows<SalesTable>(QStringLiteral("customer_id = ?"), {customerId}, QStringLiteral("created_at DESC"));
}

std::vector<UnpaidBill> CustomerRepo::unpaidBills(Executor& ex, qint64 customerId) {
    const ResultSet rows =
        ex.select(QStringLiteral("SELECT s.*, ") + QLatin1String(owedSql) + QStringLiteral(" AS owed, ") +
                      QLatin1String(paidSql) + QStringLiteral(" AS paid FROM sales s WHERE s.customer_id = ? AND ") +
                      kOpenBill + QStringLiteral(" ORDER BY s.created_at ASC, s.id ASC"),
                  {customerId});
    std::vector<UnpaidBill> out;
    out.reserve(rows.size());
    for (const ResultRow& r : rows) {
        const qint64 paid = r.intOf(QStringLiteral("paid"));
        out.push_back({SalesTable::map(r), r.intOf(QStringLiteral("owed")), paid, paid > 0});
    }
    return out;
}

QFuture<std::optional<Customer>> CustomerRepo::byId(qint64 customerId) {
    return db_->run([=](Executor& ex) { return ex.selectOne<CustomersTable>(QStringLiteral("id = ?"), {customerId}); });
}

Watched<std::optional<Customer>> CustomerRepo::watchCustomer(qint64 customerId) {
    return db_->watch<std::optional<Customer>>({QStringLiteral("customers")}, [=](Executor& ex) {
        return ex.selectOne<CustomersTable>(QStringLiteral("id = ?"), {customerId});
    });
}

QFuture<qint64> CustomerRepo::create(const CustomersCompanion& companion) {
    return db_->run([=](Executor& ex) { return ex.insert(companion); });
}

QFuture<void> CustomerRepo::update(qint64 customerId, const CustomersCompanion& companion) {
    return db_->run([=](Executor& ex) { ex.updateById(companion, customerId); });
}

QFuture<std::vector<Customer>> CustomerRepo::findAllByMobile(const QString& text) {
    if (text.trimmed().isEmpty()) return QtFuture::makeReadyFuture(std::vector<Customer>());
    return db_->run([=](Executor& ex) { return findAllByMobile(ex, text); });
}

Watched<std::vector<CustomerWithOwed>> CustomerRepo::watchCustomers(const QString& search) {
    return db_->watch<std::vector<CustomerWithOwed>>(
        {QStringLiteral("customers"), QStringLiteral("sales"), QStringLiteral("payment_sales")},
        [=](Executor& ex) { return listCustomers(ex, search); });
}

Watched<std::vector<Sale>> CustomerRepo::watchAllBills(qint64 customerId) {
    return db_->watch<std::vector<Sale>>({QStringLiteral("sales")},
                                         [=](Executor& ex) { return allBills(ex, customerId); });
}

Watched<std::vector<UnpaidBill>> CustomerRepo::watchUnpaidBills(qint64 customerId) {
    return db_->watch<std::vector<UnpaidBill>>({QStringLiteral("sales"), QStringLiteral("payment_sales")},
                                               [=](Executor& ex) { return unpaidBills(ex, customerId); });
}

} // namespace varnoke
