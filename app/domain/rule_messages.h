#pragma once

// Every rule message of the shop's records, in one place: the text tables translate them by
// their exact English text, so each stands here once and every thrower uses the constant.
namespace varnoke::msg {

// --- Money, phones, users, settings, products, customers, logos ---
inline constexpr const char* kPinIsFourNumbers = "A PIN is 4 numbers.";
inline constexpr const char* kLastOwner = "There must always be at least one owner.";
// %1 is the barcode.
inline constexpr const char* kDuplicateBarcode = "A product with barcode \"%1\" already exists.";

// --- Checkout, balances, payments, changing and cancelling bills, returns ---

// --- Held carts, quotations, jobs, reports ---
inline constexpr const char* kNothingToHold = "Nothing to hold";
inline constexpr const char* kEmptyQuotation = "Cannot quote an empty cart";
inline constexpr const char* kTypeCustomItemName = "Type a name for the custom item.";
inline constexpr const char* kQuotationBilledNoCancel =
    "This quotation was already made into a bill, so it cannot be cancelled.";
inline constexpr const char* kQuotationClosedNoDate = "This quotation is closed, so its date cannot be changed.";
inline constexpr const char* kPickTodayOrLater = "Pick today or a later day.";
inline constexpr const char* kBillGone = "That bill is not there any more.";
inline constexpr const char* kBillCancelledNoChange = "This bill was cancelled, so it cannot be changed.";
inline constexpr const char* kJobNeedsCustomer = "A job needs a customer, so the shop can call them when it is ready.";
inline constexpr const char* kNotAJob = "This bill is not a job.";

} // namespace varnoke::msg
