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

std::optional<SaleSearch> saleSearch(const QString& text, SalePlan plan) {
    // SQLite refuses a LIKE pattern past about 50,000 bytes; nobody types a search that long.
    const QString t = cutToUnits(text.trimmed(), kMaxSearchLength).toLower();
    if (t.isEmpty()) return std::nullopt;
    const QString digits = searchDigits(t);
    const QString like = u'%' + t + u'%';
    // Every condition names only the bill, so the customer and the lines are searched once each
    // and a bill is tested without first being joined to anything: on years of bills this is many
    // times faster than testing c.name, the lines and the mobile bill by bill, and it finds the
    // same bills. SQLite's LIKE ignores ASCII case, which is all its LOWER() would fold.
    QStringList customer{QStringLiteral("sc.name LIKE ?")};
    SqlParams customerValues{like};
    QStringList others{plan == SalePlan::whole
                           ? QStringLiteral("s.id IN (SELECT si.sale_id FROM sale_items si WHERE si.name LIKE ?)")
                           : QStringLiteral("EXISTS (SELECT 1 FROM sale_items si WHERE si.sale_id = s.id AND si.name LIKE ?)")};
    SqlParams otherValues{like};
    if (!digits.isEmpty()) {
        others << QStringLiteral("CAST(s.receipt_no AS TEXT) LIKE ?");
        otherValues.push_back(u'%' + digits + u'%');
        const QString mobile = mobileSearchDigits(digits);
        if (!mobile.isEmpty()) {
            customer << QStringLiteral("REPLACE(sc.mobile, '+', '') LIKE ?");
            customerValues.push_back(u'%' + mobile + u'%');
        }
    }
    QStringList conditions{QStringLiteral("s.customer_id IN (SELECT sc.id FROM customers sc WHERE ") +
                           customer.join(QStringLiteral(" OR ")) + u')'};
    conditions << others;
    SqlParams values = customerValues;
    values.insert(values.end(), otherValues.begin(), otherValues.end());
    return SaleSearch{u'(' + conditions.join(QStringLiteral(" OR ")) + u')', std::move(values)};
}

} // namespace varnoke
