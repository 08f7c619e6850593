#pragma once

// Every rule message of the shop's records, in one place: the text tables translate them by
// their exact English text, so each stands here once and every thrower uses the constant.
namespace varnoke::msg {

// --- Money, phones, users, settings, products, customers, logos ---
inline constexpr const char* kPinIsFourNumbers = "A PIN is 4 numbers.";
inline constexpr const char* kLastOwner = "There must always be at least one owner.";
inline constexpr const char* kOwnerAlreadySetUp =
    "This shop's owner already has a PIN, so setup cannot change it. Log in with that PIN instead.";
// %1 is the barcode.
inline constexpr const char* kDuplicateBarcode = "A product with barcode \"%1\" already exists.";

// --- Checkout, balances, payments, changing and cancelling bills, returns ---

// --- Held carts, quotations, jobs, reports ---

} // namespace varnoke::msg
