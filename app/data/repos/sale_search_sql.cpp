#include "data/repos/sale_search_sql.h"

#include "domain/text_cut.h"

namespace varnoke {

QString searchDigits(const QString& text) {
    QString digits;
    for (QChar ch : text)
        if (ch >= u'0' && ch <= u'9') digits += ch;
    return digits;
}

QString mobileSearchDigits(const QString& digits) { return digits.startsWith(u'0') ? digits.mid(1) : digits; }

namespace {

// The text as searched: trimmed, cut, lower case; empty when blank.
QString searchedText(const QString& text) {
    // SQLite refuses a LIKE pattern past about 50,000 bytes; nobody types a search that long.
    return cutToUnits(text.trimmed(), kMaxSearchLength).toLower();
}

// A slice of the bills in time order: the run of their ids and the span of their times.
struct Slice {
    qint64 firstId, lastId, fromTime, toTime;
};

std::optional<SaleSearch> search(const QString& text, SalePlan plan, const std::optional<QString>& customerIds,
                                 const std::optional<Slice>& slice = std::nullopt) {
    const QString t = searchedText(text);
    if (t.isEmpty()) return std::nullopt;
    const QString digits = searchDigits(t);
    const QString like = u'%' + t + u'%';
    // Every condition names only the bill, so the customer and the lines are searched once each
    // and a bill is tested without first being joined to anything: on years of bills this is many
    // times faster than testing c.name, the lines and the mobile bill by bill, and it finds the
    // same bills. SQLite's LIKE ignores ASCII case, which is all its LOWER() would fold.
    QStringList conditions;
    SqlParams values;
    if (slice) {
        // The customers' bills of the slice's times alone: asked of a customer's whole history, the
        // bills of a common name would be read again for every slice.
        conditions << QStringLiteral("s.id IN (SELECT sb.id FROM sales sb WHERE sb.customer_id IN (SELECT value FROM "
                                     "json_each(?)) AND sb.created_at BETWEEN ? AND ?)");
        values.emplace_back(*customerIds);
        values.emplace_back(slice->fromTime);
        values.emplace_back(slice->toTime);
    } else if (customerIds) {
        conditions << QStringLiteral("s.customer_id IN (SELECT value FROM json_each(?))");
        values.emplace_back(*customerIds);
    } else {
        const SaleSearch customers = *customerSearch(t);
        conditions << QStringLiteral("s.customer_id IN (SELECT sc.id FROM customers sc WHERE ") + customers.where + u')';
        values = customers.variables;
    }
    if (slice) {
        // The slice's lines, read once in a row of the lines' index on the bill and name.
        conditions << QStringLiteral("s.id IN (SELECT si.sale_id FROM sale_items si WHERE si.sale_id BETWEEN ? AND ? AND si.name LIKE ?)");
        values.emplace_back(slice->firstId);
        values.emplace_back(slice->lastId);
    } else {
        conditions << (plan == SalePlan::whole
                           ? QStringLiteral("s.id IN (SELECT si.sale_id FROM sale_items si WHERE si.name LIKE ?)")
                           : QStringLiteral("EXISTS (SELECT 1 FROM sale_items si WHERE si.sale_id = s.id AND si.name LIKE ?)"));
    }
    values.emplace_back(like);
    if (!digits.isEmpty()) {
        conditions << QStringLiteral("CAST(s.receipt_no AS TEXT) LIKE ?");
        values.emplace_back(u'%' + digits + u'%');
    }
    return SaleSearch{u'(' + conditions.join(QStringLiteral(" OR ")) + u')', std::move(values)};
}

} // namespace

std::optional<SaleSearch> customerSearch(const QString& text) {
    const QString t = searchedText(text);
    if (t.isEmpty()) return std::nullopt;
    QStringList customer{QStringLiteral("sc.name LIKE ?")};
    SqlParams values{u'%' + t + u'%'};
    const QString mobile = mobileSearchDigits(searchDigits(t));
    if (!mobile.isEmpty()) {
        customer << QStringLiteral("REPLACE(sc.mobile, '+', '') LIKE ?");
        values.push_back(u'%' + mobile + u'%');
    }
    return SaleSearch{customer.join(QStringLiteral(" OR ")), std::move(values)};
}

std::optional<SaleSearch> saleSearch(const QString& text, SalePlan plan) { return search(text, plan, std::nullopt); }

std::optional<SaleSearch> saleSearchOfCustomers(const QString& text, const QString& customerIdsJson) {
    return search(text, SalePlan::firstFew, customerIdsJson);
}

std::optional<SaleSearch> saleSearchOfSlice(const QString& text, const QString& customerIdsJson, qint64 firstId, qint64 lastId,
                                            qint64 fromTime, qint64 toTime) {
    return search(text, SalePlan::firstFew, customerIdsJson, Slice{firstId, lastId, fromTime, toTime});
}

} // namespace varnoke
