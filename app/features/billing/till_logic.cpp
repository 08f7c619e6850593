/*
 * Turns the cart and typed text into the values the till shows and the repositories take, and
 * rebuilds a cart from a held sale. The arguments for a new bill and for a changed one share
 * saleLines(), so both describe a line the same way; quotations and held carts walk the cart
 * themselves because they keep less of each line. These are free functions that read their inputs
 * and return a new value, so they need no order of calls.
 */
#include "features/billing/till_logic.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace varnoke {

// The prefix is anchored at the start and takes at most four digits, so "12345*cola" does not
// match and stays a name as a whole.
std::pair<std::optional<int>, QString> splitQty(const QString& text) {
    static const QRegularExpression prefix(QStringLiteral("^\\s*(\\d{1,4})\\s*([*×xX])"));
    static const QRegularExpression digitsOnly(QStringLiteral("^\\d+$"));
    const QRegularExpressionMatch m = prefix.match(text);
    if (!m.hasMatch()) return {std::nullopt, text.trimmed()};
    const QString rest = text.mid(m.capturedEnd(0));
    const QString sign = m.captured(2);
    // An x directly before text belongs to a name, but an x with nothing or only digits after it
    // is a sign: "3x" gives (3, "") and "2x500" gives (2, "500"), while "2x500g" comes back whole.
    if ((sign == QLatin1String("x") || sign == QLatin1String("X")) && !rest.isEmpty() && !rest.at(0).isSpace() &&
        !digitsOnly.match(rest.trimmed()).hasMatch())
        return {std::nullopt, text.trimmed()};
    const int qty = m.captured(1).toInt();
    // A zero count is dropped but its prefix is still cut off: "0*cola" gives (none, "cola").
    return {qty == 0 ? std::nullopt : std::optional<int>(qty), rest.trimmed()};
}

QString plainNumber(double v) {
    // The finite and size checks must come before the cast, which is undefined for a double
    // outside qint64's range.
    if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString moneyText(Money amount) {
    const qint64 c = amount.cents();
    if (c == 0) return {};
    if (c % 100 == 0) return QString::number(c / 100);
    const qint64 a = std::abs(c);
    // The sign is written apart from the digits because integer division loses it below one unit:
    // -5 cents splits into 0 and 05, joined as "-0.05".
    return QStringLiteral("%1%2.%3").arg(c < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

QString discountTextFor(const CartState& cart) {
    if (cart.discountMode == DiscountMode::percent) return plainNumber(cart.discountPercent);
    const QString t = moneyText(cart.discountAmount);
    return t.isEmpty() ? QStringLiteral("0") : t;
}

QList<CartLine> saleLines(const CartState& cart) {
    QList<CartLine> out;
    for (const CartEntry& e : cart.lines) {
        CartLine l;
        if (e.product) l.productId = e.product->id;
        // A line with a sale item id carries its name even when it has a product, and its cost is
        // the one at the sale, not the product's present cost.
        if (!e.product || e.saleItemId) l.name = e.displayName();
        l.qty = e.qty;
        l.priceCents = e.unitPrice().cents();
        if (e.saleItemId) l.costCents = e.costAtSaleCents;
        else if (e.product) l.costCents = e.product->costPriceCents;
        out.append(l);
    }
    return out;
}

std::vector<QuotedItem> quotedItems(const CartState& cart) {
    std::vector<QuotedItem> out;
    for (const CartEntry& e : cart.lines) {
        QuotedItem q;
        // A product is quoted by its id; another line needs a name, the one at sale before the
        // custom one.
        if (e.product) q.productId = e.product->id;
        else q.name = e.nameAtSale ? *e.nameAtSale : e.customName.value_or(QString());
        q.qty = e.qty;
        q.priceCents = e.unitPrice().cents();
        out.push_back(q);
    }
    return out;
}

CheckoutArgs checkoutArgsFor(const CartState& cart, qint64 userId, const QString& cashGiven, bool jobsOn) {
    const bool payLater = cart.paymentMethod == PaymentMethod::payLater;
    // The same condition under which TotalsPanel shows the cash box. Text that does not parse
    // leaves cashGivenCents unset.
    const bool cashNow = cart.paidNowMethod() == PaymentMethod::cash && cart.paidNow().cents() > 0;
    CheckoutArgs a;
    a.userId = userId;
    a.lines = saleLines(cart);
    // This is the method of the part paid now; payLater and advanceCents tell that the rest is
    // owed.
    a.paymentMethod = paymentMethodName(cart.paidNowMethod());
    if (cart.customer) a.customerId = cart.customer->id;
    a.discountCents = cart.discount().cents();
    a.discountPercent = cart.billedPercent();
    a.payLater = payLater;
    a.advanceCents = payLater ? cart.paidNow().cents() : 0;
    if (payLater) a.dueDate = cart.dueDate;
    if (cashNow)
        if (auto given = Money::tryParse(cashGiven)) a.cashGivenCents = given->cents();
    a.note = cart.note;
    a.quotationId = cart.quotationId;
    a.isJob = cart.isJob && jobsOn;
    a.jobDue = cart.jobDue;
    return a;
}

UpdateSaleArgs updateArgsFor(const CartState& cart, qint64 userId) {
    UpdateSaleArgs a;
    a.saleId = cart.editingSaleId.value_or(0);
    a.userId = userId;
    a.lines = saleLines(cart);
    if (cart.customer) a.customerId = cart.customer->id;
    a.discountCents = cart.discount().cents();
    a.discountPercent = cart.billedPercent();
    // The due date goes along only while at least one cent stays owed.
    if (cart.balanceAfter().cents() >= 1) a.dueDate = cart.dueDate;
    a.note = cart.note;
    a.payNowCents = cart.paidNow().cents();
    a.payNowMethod = paymentMethodName(cart.paidNowMethod());
    a.giveBackMethod = paymentMethodName(cart.paidNowMethod());
    return a;
}

std::optional<qint64> heldDueDays(const CartState& cart, const QDate& today) {
    if (!cart.dueDate) return std::nullopt;
    // A due day already past counts as today: nine days ago gives -9, clamped to 0.
    return std::clamp<qint64>(today.daysTo(cart.dueDate->date()), 0, 3650);
}

HeldCartRepo::HoldArgs holdArgsFor(const CartState& cart, qint64 userId, const QDate& today) {
    HeldCartRepo::HoldArgs a;
    a.userId = userId;
    for (const CartEntry& e : cart.lines) {
        HeldItem item;
        item.qty = e.qty;
        // A product is held without a price. Another line keeps its name and the first price set
        // of quoted, at sale and custom, or 0.
        if (e.product) {
            item.productId = e.product->id;
        } else {
            item.name = e.nameAtSale ? *e.nameAtSale : e.customName.value_or(QString());
            item.priceCents = e.quotedPriceCents     ? *e.quotedPriceCents
                              : e.priceAtSaleCents   ? *e.priceAtSaleCents
                              : e.customPriceCents.value_or(0);
        }
        a.items.push_back(std::move(item));
    }
    a.discountCents = cart.discount().cents();
    a.discountPercent = cart.billedPercent();
    if (cart.customer) a.customerId = cart.customer->id;
    // Unlike a checkout, this keeps the chosen method itself, pay later included, so that
    // cartFromHeld() can restore it beside the advance's method.
    a.paymentMethod = paymentMethodName(cart.paymentMethod);
    a.dueDays = heldDueDays(cart, today);
    a.note = cart.note;
    a.advanceCents = cart.paymentMethod == PaymentMethod::payLater ? cart.advance.cents() : 0;
    a.advanceMethod = paymentMethodName(cart.advanceMethod);
    return a;
}

CartState cartFromHeld(const HeldSale& held, const std::optional<Customer>& customer, const QDateTime& now) {
    CartState s;
    qint64 customNo = 0;
    for (const HeldLine& l : held.lines) {
        // Lines without a product are numbered 1, 2, 3 in held order, apart from the product lines
        // between them.
        if (l.product) s.lines.emplace_back(*l.product, l.qty);
        else s.lines.push_back(CartEntry::custom(++customNo, l.name.value_or(QString()), Money(l.priceCents.value_or(0)), l.qty));
    }
    s.paymentMethod = paymentMethodFromName(held.row.paymentMethod).value_or(PaymentMethod::cash);
    s.customer = customer;
    // The days count from `now`, so a sale held with 30 days to pay has 30 days again when it
    // comes back.
    if (held.row.dueDays) s.dueDate = now.addDays(*held.row.dueDays);
    s.note = QuotationRepo::cleanNote(held.row.note);
    s.advance = Money(std::max<qint64>(0, held.advanceCents));
    const auto advanceMethod = paymentMethodFromName(held.advanceMethod.value_or(QString()));
    // An advance is money paid now, so pay later cannot be its method; that and an unknown name
    // fall back to cash.
    s.advanceMethod = advanceMethod && *advanceMethod != PaymentMethod::payLater ? *advanceMethod : PaymentMethod::cash;
    return s;
}

} // namespace varnoke
