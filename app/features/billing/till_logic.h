#pragma once

// What the till works out from the cart and the boxes, free of widgets: the quantity prefix of
// the scan box, the discount and money texts of the boxes, and the records handed to the
// repositories when a sale is completed, quoted or held.

#include "data/repos/held_cart_repo.h"
#include "data/repos/quotation_repo.h"
#include "data/repos/sale_repo.h"
#include "features/cart.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace varnoke {

// "60*cola" gives (60, "cola"); the letter x counts only before a blank or a number, so "2xl"
// stays a name. Quantities run 1..9999; 0 is none.
std::pair<std::optional<int>, QString> splitQty(const QString& text);

// The whole number as digits, else the shortest decimal text (12.5).
QString plainNumber(double v);
// "" for 0; whole amounts without decimals, others with exactly two.
QString moneyText(Money amount);
// The discount box's text for a cart: the percentage in percent mode, the amount otherwise.
QString discountTextFor(const CartState& cart);

// The bill's lines, in cart order.
QList<CartLine> saleLines(const CartState& cart);
std::vector<QuotedItem> quotedItems(const CartState& cart);

// A new bill from the cart. `cashGiven` is the cash box's text; jobs count only while on.
CheckoutArgs checkoutArgsFor(const CartState& cart, qint64 userId, const QString& cashGiven, bool jobsOn);
UpdateSaleArgs updateArgsFor(const CartState& cart, qint64 userId);

// Whole days from today to the due day, within 0..3650.
std::optional<qint64> heldDueDays(const CartState& cart, const QDate& today);
HeldCartRepo::HoldArgs holdArgsFor(const CartState& cart, qint64 userId, const QDate& today);
// The cart a held sale comes back as, before its discount is set. `now` dates the due day.
CartState cartFromHeld(const HeldSale& held, const std::optional<Customer>& customer, const QDateTime& now);

} // namespace varnoke
