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

// How the search's SQL is to be run.
enum class SalePlan {
    // Every matching bill: each table is searched once and the bills tested against the results.
    whole,
    // The first few matching bills walking the bills newest first: each bill's own lines are
    // tested as it is reached (by the lines' index on the bill), so the walk can end with the
    // window instead of first reading every line of the shop.
    firstFew,
};

// Customer name, a line's name, the receipt number's digits and the mobile's digits; none when
// the text is blank. Both plans select the same bills.
std::optional<SaleSearch> saleSearch(const QString& text, SalePlan plan = SalePlan::whole);
// The customers the text finds by name or mobile: a condition over customers aliased `sc`.
std::optional<SaleSearch> customerSearch(const QString& text);
// The firstFew plan with the customers already found, their ids as a JSON array bound as one value
// (a search run over many chunks of bills reads the customers only once).
std::optional<SaleSearch> saleSearchOfCustomers(const QString& text, const QString& customerIdsJson);
// The firstFew plan with the customers already found, their ids as a JSON array bound as one value
// (a search run over many slices of the bills reads the customers only once), for a slice of the
// bills in time order: their ids lie from `firstId` to `lastId` and their times (Unix seconds)
// from `fromTime` to `toTime`. The slice's lines are read once, in a row of their index, and its
// customers' bills through the customers' bills index by time, rather than bill by bill or a
// customer's whole history.
std::optional<SaleSearch> saleSearchOfSlice(const QString& text, const QString& customerIdsJson, qint64 firstId,
                                            qint64 lastId, qint64 fromTime, qint64 toTime);

} // namespace varnoke
