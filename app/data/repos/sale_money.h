#pragma once

// What a bill owes and what has been paid on it are never stored: they follow from its total,
// the money taken at the till and the applied parts of later payments. Every query that shows
// either embeds these expressions over a bill aliased `s`.
namespace varnoke {

inline constexpr const char* owedSql =
    "(s.total_cents - s.till_paid_cents - COALESCE((SELECT SUM(ps.amount_applied_cents) FROM payment_sales ps "
    "WHERE ps.sale_id = s.id), 0))";
inline constexpr const char* paidSql =
    "(s.till_paid_cents + COALESCE((SELECT SUM(ps.amount_applied_cents) FROM payment_sales ps WHERE ps.sale_id = "
    "s.id), 0))";

} // namespace varnoke
