#pragma once

#include "data/db/sql_value.h"

#include <optional>

namespace varnoke {

// A search over a bill aliased `s` and its customer aliased `c`: one parenthesised condition and
// the values of its placeholders, in order. User text only ever reaches SQL as a bound value.
struct SaleSearch {
    QString where;
    SqlParams variables;
};

// The digits 0 to 9 of a search text, in order.
QString searchDigits(const QString& text);
// Typed digits as they stand in a stored (international) mobile: a national number's leading zero
// is dropped.
QString mobileSearchDigits(const QString& digits);

// The longest search text read; the rest is ignored.
inline constexpr qsizetype kMaxSearchLength = 200;

// Customer name, a line's name, the receipt number's digits and the mobile's digits; none when
// the text is blank.
std::optional<SaleSearch> saleSearch(const QString& text);

} // namespace varnoke
