/*
 * Puts carts aside as rows of held_carts and lists them again with their products looked up
 * afresh. Holding a cart writes its lines and any positive advance into one JSON array;
 * describeAll goes the other way and parses that text twice, once in decodeItems for the lines and
 * once in advanceOf for the advance. Both readers depend on the keys that encodeItems writes, so a
 * change to the format has to be made in all three. The methods that return a future hand their
 * static counterparts to the database to run.
 */
#include "data/repos/held_cart_repo.h"

#include "data/repos/held_cart_json.h"
#include "domain/rule_messages.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace varnoke {

std::optional<qint64> HeldLine::unitPriceCents() const {
    if (product) return product->priceCents;
    return priceCents;
}

qint64 HeldSale::totalCents() const {
    qint64 gross = 0;
    for (const HeldLine& l : lines) gross += l.qty * l.unitPriceCents().value_or(0);
    // The percentage, when set, replaces the fixed discount instead of adding to it. With a gross
    // of 1050 and 5 percent, 52.5 rounds to 53 and the total is 997, whatever discountCents holds.
    qint64 discount = row.discountCents;
    if (row.discountPercent) {
        const double p = std::clamp(*row.discountPercent, 0.0, 100.0);
        discount = std::llround(double(gross) * p / 100.0);  // halves away from zero
    }
    // A fixed discount can exceed the gross, for instance when a product's price has dropped or
    // its line has vanished since the cart was held: 500 less 800 gives 0.
    return std::max<qint64>(gross - discount, 0);
}

QString HeldSale::summary() const {
    QStringList parts;
    for (const HeldLine& l : lines) {
        const QString name = l.product ? l.product->name : l.name.value_or(QString());
        parts << QString::number(l.qty) + QStringLiteral(" × ") + name;
    }
    return parts.join(QStringLiteral(", "));
}

QString HeldCartRepo::encodeItems(const std::vector<HeldItem>& items, qint64 advanceCents,
                                  const QString& advanceMethod) {
    QStringList elements;
    for (const HeldItem& it : items) {
        if (it.productId) {
            elements << QStringLiteral("{\"productId\":%1,\"qty\":%2}").arg(*it.productId).arg(it.qty);
        } else {
            // The quoted name is joined on outside the template that arg fills, so a name
            // containing "%1" is stored as typed. A missing name is written as empty text and a
            // missing price as 0.
            elements << QStringLiteral("{\"name\":") + json::quote(it.name.value_or(QString())) +
                            QStringLiteral(",\"priceCents\":%1,\"qty\":%2}").arg(it.priceCents.value_or(0)).arg(it.qty);
        }
    }
    // The advance is an element of its own after the lines; with none, nothing is written and
    // advanceOf later reports 0 without a method.
    if (advanceCents > 0)
        elements << QStringLiteral("{\"advanceCents\":%1,\"advanceMethod\":").arg(advanceCents) +
                        json::quote(advanceMethod) + u'}';
    return u'[' + elements.join(u',') + u']';
}

std::vector<HeldItem> HeldCartRepo::decodeItems(const QString& itemsJson) {
    const auto doc = json::parse(itemsJson);
    if (!doc || !doc->isArray()) return {};
    std::vector<HeldItem> items;
    for (const json::Value& e : doc->items) {
        // One malformed element drops every line, so a damaged cart shows no lines rather than
        // some of them.
        if (!e.isObject()) return {};
        const json::Value* qty = e.find(QStringLiteral("qty"));
        const json::Value* productId = e.find(QStringLiteral("productId"));
        if (productId && productId->isInteger()) {
            if (!qty || !qty->isInteger()) return {};
            items.push_back(HeldItem{productId->integer, std::nullopt, std::nullopt, qty->integer});
            continue;
        }
        const json::Value* name = e.find(QStringLiteral("name"));
        const json::Value* price = e.find(QStringLiteral("priceCents"));
        if (name && name->isString() && price && price->isInteger()) {
            if (!qty || !qty->isInteger()) return {};
            items.push_back(HeldItem{std::nullopt, name->text(), price->integer, qty->integer});
        }
        // Anything else, the advance among it, is not a line.
    }
    return items;
}

// The first object with a whole-number advanceCents decides. Unlike decodeItems, this skips
// elements that are not objects, and a method that is neither text nor null discards the amount
// too.
HeldCartRepo::Advance HeldCartRepo::advanceOf(const QString& itemsJson) {
    const auto doc = json::parse(itemsJson);
    if (!doc || !doc->isArray()) return {};
    for (const json::Value& e : doc->items) {
        if (!e.isObject()) continue;
        const json::Value* cents = e.find(QStringLiteral("advanceCents"));
        if (!cents || !cents->isInteger()) continue;
        const json::Value* method = e.find(QStringLiteral("advanceMethod"));
        if (!method || method->kind == json::Value::Kind::null) return {cents->integer, std::nullopt};
        if (method->isString()) return {cents->integer, method->text()};
        return {};
    }
    return {};
}

qint64 HeldCartRepo::hold(Executor& ex, const HoldArgs& a) {
    if (a.items.empty()) throw std::invalid_argument(msg::kNothingToHold);
    return ex.transaction([&](Executor& tx) {
        // Slots count up per user from the highest one still held: with 1 and 3 held the next is
        // 4, and once 3 is removed it is 2. The first cart gets 1.
        const qint64 slot =
            tx.selectValue(QStringLiteral("SELECT COALESCE(MAX(cart_slot), 0) FROM held_carts WHERE user_id = ?"),
                           {a.userId})
                .toInt() +
            1;
        auto c = HeldCartsCompanion::insert(a.userId, slot, encodeItems(a.items, a.advanceCents, a.advanceMethod));
        c.discountCents = a.discountCents;
        c.discountPercent = a.discountPercent;
        c.customerId = a.customerId;
        c.paymentMethod = a.paymentMethod;
        c.dueDays = a.dueDays;
        // A note of nothing but spaces is stored as null.
        const QString note = a.note.value_or(QString()).trimmed();
        c.note = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
        return tx.insert(c);
    });
}

QFuture<qint64> HeldCartRepo::hold(HoldArgs args) {
    return db_->run([args = std::move(args)](Executor& ex) { return hold(ex, args); });
}

void HeldCartRepo::remove(Executor& ex, qint64 id) { ex.deleteWhere<HeldCartsTable>(QStringLiteral("id = ?"), {id}); }

QFuture<void> HeldCartRepo::remove(qint64 id) {
    return db_->run([id](Executor& ex) { remove(ex, id); });
}

std::vector<HeldSale> HeldCartRepo::describeAll(Executor& ex, const std::vector<HeldCart>& rows) {
    std::vector<std::vector<HeldItem>> decoded;
    decoded.reserve(rows.size());
    // A set, so a product found in several carts is asked for once, and one query serves the whole
    // list.
    QSet<qint64> ids;
    for (const HeldCart& r : rows) {
        decoded.push_back(decodeItems(r.itemsJson));
        for (const HeldItem& it : decoded.back())
            if (it.productId) ids.insert(*it.productId);
    }
    QHash<qint64, Product> products;
    if (!ids.isEmpty()) {
        QStringList marks;
        SqlParams params;
        for (qint64 id : std::as_const(ids)) {
            marks << QStringLiteral("?");
            params.push_back(id);
        }
        for (Product& p : ex.selectRows<ProductsTable>(QStringLiteral("id IN (") + marks.join(u',') + u')', params))
            products.insert(p.id, std::move(p));
    }
    std::vector<HeldSale> out;
    out.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Advance adv = advanceOf(rows[i].itemsJson);
        HeldSale sale{rows[i], {}, adv.cents, adv.method};
        // decoded runs parallel to rows, so both must be read with the same index.
        for (const HeldItem& it : decoded[i]) {
            if (it.productId) {
                auto p = products.constFind(*it.productId);
                if (p == products.cend()) continue;  // the product is gone
                sale.lines.push_back(HeldLine{*p, std::nullopt, std::nullopt, it.qty});
            } else {
                sale.lines.push_back(HeldLine{std::nullopt, it.name, it.priceCents, it.qty});
            }
        }
        out.push_back(std::move(sale));
    }
    return out;
}

Watched<std::vector<HeldSale>> HeldCartRepo::watchAll() {
    return db_->watch<std::vector<HeldSale>>({QStringLiteral("held_carts")}, [](Executor& ex) {
        // The id settles the order of carts with the same updated_at.
        return describeAll(ex, ex.selectRows<HeldCartsTable>({}, {}, QStringLiteral("updated_at DESC, id DESC")));
    });
}

} // namespace varnoke
