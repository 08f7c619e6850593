#pragma once

// Every rule message of the shop's records, in one place: the text tables translate them by
// their exact English text, so each stands here once and every thrower uses the constant.
namespace varnoke::msg {

// --- Money, phones, users, settings, products, customers, logos ---

// --- Checkout, balances, payments, changing and cancelling bills, returns ---

// --- Held carts, quotations, jobs, reports ---

} // namespace varnoke::msg
