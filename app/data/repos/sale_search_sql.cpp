#include "data/repos/sale_search_sql.h"

namespace varnoke {

std::optional<SaleSearch> saleSearch(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t.isEmpty()) return std::nullopt;
    QString digits;
    for (QChar ch : t)
        if (ch >= u'0' && ch <= u'9') digits += ch;
    const QString like = u'%' + t + u'%';
    // SQLite's LIKE already ignores ASCII case, which is all its LOWER() folds: leaving LOWER() out
    // finds the same bills and spares a function call on every line name of the shop.
    QStringList conditions{QStringLiteral("c.name LIKE ?"),
                           QStringLiteral("EXISTS (SELECT 1 FROM sale_items si WHERE si.sale_id = s.id AND si.name LIKE ?)")};
    SqlParams values{like, like};
    if (!digits.isEmpty()) {
        conditions << QStringLiteral("CAST(s.receipt_no AS TEXT) LIKE ?");
        values.push_back(u'%' + digits + u'%');
        // Stored mobiles are international, so a national number's leading zero is dropped.
        const QString mobile = digits.startsWith(u'0') ? digits.mid(1) : digits;
        if (!mobile.isEmpty()) {
            conditions << QStringLiteral("REPLACE(c.mobile, '+', '') LIKE ?");
            values.push_back(u'%' + mobile + u'%');
        }
    }
    return SaleSearch{u'(' + conditions.join(QStringLiteral(" OR ")) + u')', std::move(values)};
}

} // namespace varnoke
