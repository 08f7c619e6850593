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
inline constexpr const char* kEmptyCart = "Cannot check out an empty cart";
inline constexpr const char* kLineQtyAboveZero = "A line needs a quantity above 0";
inline constexpr const char* kCustomItemName = "Type a name for the custom item.";
inline constexpr const char* kQuotationCancelled = "This quotation was cancelled, so it cannot be made into a bill.";
inline constexpr const char* kQuotationAlreadyBilled = "This quotation was already made into a bill.";
inline constexpr const char* kOwedNeedsCustomer = "A bill with money still to pay needs a customer.";
inline constexpr const char* kJobNeedsCustomer = "A job needs a customer, so the shop can call them when it is ready.";
inline constexpr const char* kNoBillsToPay =
    "None of the selected bills can be paid (they are already paid, cancelled, or not found).";
inline constexpr const char* kTypePaymentAmount = "Type how much the customer is paying.";
inline constexpr const char* kMoreThanOwed = "That is more than these bills owe.";
inline constexpr const char* kBillCancelledNoChange = "This bill was cancelled, so it cannot be changed.";
inline constexpr const char* kBillReturnedNoChange =
    "Some items on this bill were already returned, so it cannot be changed.";
inline constexpr const char* kOwnerChangesBills = "Only an owner can change a bill.";
inline constexpr const char* kOwnerCancelsBills = "Only an owner can cancel a bill.";
inline constexpr const char* kOwnerTakesReturns = "Only an owner can take items back on a bill.";
inline constexpr const char* kOwnerChangesPayments = "Only an owner can change a payment.";
inline constexpr const char* kBillNeedsItem = "A bill needs at least one item. To take everything off, cancel the bill.";
inline constexpr const char* kCustomerAlreadyPaid =
    "This customer has already paid towards this bill, so the customer cannot be changed.";
// Followed by the payment's receipt number and a full stop.
inline constexpr const char* kBillPaidOffByPayment = "This bill was already paid off by payment #";
inline constexpr const char* kBillReturnedNoCancel =
    "Some items on this bill were already returned, so it cannot be cancelled.";
inline constexpr const char* kNothingPaidAtTill = "Nothing was paid at the till on this bill.";
inline constexpr const char* kNothingToReturn = "Nothing to return";
inline constexpr const char* kBillCancelledNoReturn = "This bill was cancelled, so nothing can be returned.";
inline constexpr const char* kBillStillOwed = "This bill is still owed. Cancel it instead, or take the payment first.";
inline constexpr const char* kBillPaidLater = "This bill was paid later, so items cannot be returned on it yet.";
inline constexpr const char* kItemNotOnBill = "That item is not on this bill.";
// After the line's name.
inline constexpr const char* kAlreadyReturnedTail = " has already been returned.";
// "You can only return up to " <units left> " of " <name> ".".
inline constexpr const char* kReturnUpToHead = "You can only return up to ";
inline constexpr const char* kReturnUpToOf = " of ";

// --- Held carts, quotations, jobs, reports ---
inline constexpr const char* kNothingToHold = "Nothing to hold";
inline constexpr const char* kEmptyQuotation = "Cannot quote an empty cart";
inline constexpr const char* kQuotationBilledNoCancel =
    "This quotation was already made into a bill, so it cannot be cancelled.";
inline constexpr const char* kQuotationClosedNoDate = "This quotation is closed, so its date cannot be changed.";
inline constexpr const char* kPickTodayOrLater = "Pick today or a later day.";
inline constexpr const char* kBillGone = "That bill is not there any more.";
inline constexpr const char* kNotAJob = "This bill is not a job.";

} // namespace varnoke::msg
