/*
 * Keeps the fixed wording of printed bills, payment receipts and quotations in one table of
 * compile-time constants. The layout code passes a whole Pair to Kit::label, which picks the side
 * for the bill language and fills the placeholders through QString::arg. Both sides of a pair
 * therefore need the same placeholders, though their order may differ: a marker left out on one
 * side loses its data in that language.
 */
#pragma once

// The printed labels of the bill documents, each an English and Sinhala pair. They follow the bill
// language, not the program's, so they are not screen texts. %1 and %2 stand for the data joined
// with a label; several Sinhala labels put the data first.

namespace varnoke::labels {

// Both members point to string literals, so a Pair can be copied freely and is never released.
// Kit::label reads them as UTF-8 and has no fallback from si to en, so si must be filled even
// where the text is the same, as in colNumber.
struct Pair {
    const char* en;
    const char* si;
};

// Document heads and parties
inline constexpr Pair quotation{"QUOTATION", "මිල ගණන් පත්රය"};
inline constexpr Pair invoice{"INVOICE", "බිල්පත"};
inline constexpr Pair paymentReceipt{"PAYMENT RECEIPT", "ගෙවීම් රිසිට්පත"};
inline constexpr Pair cancelled{"CANCELLED", "අවලංගුයි"};
// The number sign is part of this label, so a bare number is passed in; billsPaid gets a list that
// already has the signs.
inline constexpr Pair billNo{"Bill #%1", "බිල්පත #%1"};
inline constexpr Pair paymentNo{"Payment #%1", "ගෙවීම #%1"};
inline constexpr Pair cashier{"Cashier: %1", "අයකැමි: %1"};
inline constexpr Pair customer{"Customer: %1", "ගනුදෙනුකරු: %1"};
inline constexpr Pair validUntil{"Valid until %1", "%1 දක්වා වලංගුයි"};

// Totals and payments
inline constexpr Pair subtotal{"Subtotal", "උප එකතුව"};
inline constexpr Pair discount{"Discount", "වට්ටම"};
// %1 is the placeholder and the second percent sign prints as it stands: 12.5 gives Discount
// (12.5%).
inline constexpr Pair discountPercent{"Discount (%1%)", "වට්ටම (%1%)"};
inline constexpr Pair total{"TOTAL", "මුළු මුදල"};
inline constexpr Pair paid{"Paid (%1)", "ගෙවා ඇත (%1)"};
inline constexpr Pair advancePaid{"Advance paid (%1)", "අත්තිකාරම (%1)"};
inline constexpr Pair paidOn{"Paid %1 (%2)", "%1 ගෙවූ (%2)"};
inline constexpr Pair givenBackOn{"Given back %1 (%2)", "%1 ආපසු දුන් (%2)"};
inline constexpr Pair balanceDue{"BALANCE DUE", "ගෙවිය යුතු ඉතිරිය"};
inline constexpr Pair payLater{"Pay later", "පසුව ගෙවීම"};
inline constexpr Pair payLaterDue{"Pay later - due %1", "පසුව ගෙවීම - ගෙවිය යුතු දිනය %1"};
inline constexpr Pair cashGiven{"Cash given", "ලැබුණු මුදල"};
inline constexpr Pair balance{"Balance", "ඉතිරි මුදල"};
inline constexpr Pair itemsReturned{"Items returned", "ආපසු ගත් භාණ්ඩ"};
inline constexpr Pair netTotal{"NET TOTAL", "ශුද්ධ මුළු මුදල"};
inline constexpr Pair billsPaid{"Bills paid: %1", "ගෙවූ බිල්පත්: %1"};
inline constexpr Pair givenBackOnBill{"Given back on bill %1", "%1 බිලට ආපසු දුන්"};
inline constexpr Pair givenBackTotal{"GIVEN BACK", "ආපසු දුන්"};
inline constexpr Pair givenBack{"Given back (%1)", "ආපසු දුන් (%1)"};
inline constexpr Pair stillOwed{"Still owed", "තව ගෙවන්න තියෙන"};

// Status, job and notes
inline constexpr Pair overdue{"OVERDUE", "කල් ඉකුත්"};
inline constexpr Pair pending{"PENDING", "ගෙවීමට ඇත"};
inline constexpr Pair partPaid{"PART PAID", "කොටසක් ගෙවා ඇත"};
inline constexpr Pair paidStamp{"PAID", "ගෙවා ඇත"};
// The amount still due on a sale, shown with its status; balance above is the row that follows the
// cash given.
inline constexpr Pair balanceOf{"Balance %1", "ඉතිරිය %1"};
inline constexpr Pair dueOn{"Due %1", "%1 ට කලින්"};
inline constexpr Pair billed{"BILLED", "බිල් කළා"};
// Shares its Sinhala text with overdue, but marks a quotation past its date, not an unpaid bill.
inline constexpr Pair expired{"EXPIRED", "කල් ඉකුත්"};
inline constexpr Pair valid{"VALID", "වලංගුයි"};
inline constexpr Pair until{"until %1", "%1 දක්වා"};
inline constexpr Pair received{"RECEIVED", "ලැබුණා"};
inline constexpr Pair job{"JOB", "වැඩ"};
inline constexpr Pair jobReadyBy{"JOB · Ready by %1", "වැඩ · %1 ට සූදානම්"};
inline constexpr Pair note{"Note: %1", "සටහන: %1"};
inline constexpr Pair changedOn{"Changed on %1", "%1 දින වෙනස් කළා"};

// A4 captions and table heads
inline constexpr Pair walkIn{"Walk-in customer", "සාමාන්ය ගනුදෙනුකරු"};
inline constexpr Pair billTo{"BILL TO", "බිල්පත ලබන්නා"};
inline constexpr Pair quotationFor{"QUOTATION FOR", "මිල ගණන් ලබන්නා"};
inline constexpr Pair cashierCaption{"CASHIER", "අයකැමි"};
inline constexpr Pair paymentCaption{"PAYMENT", "ගෙවීම"};
inline constexpr Pair validUntilCaption{"VALID UNTIL", "වලංගු දිනය දක්වා"};
inline constexpr Pair colNumber{"#", "#"};
inline constexpr Pair colItem{"ITEM", "භාණ්ඩය"};
inline constexpr Pair colQty{"QTY", "ප්රමාණය"};
inline constexpr Pair colPrice{"PRICE", "මිල"};
inline constexpr Pair colAmount{"AMOUNT", "මුදල"};
inline constexpr Pair noteForBill{"NOTE FOR THIS BILL", "මේ බිලට සටහන"};
inline constexpr Pair noteForQuotation{"NOTE FOR THIS QUOTATION", "මේ මිල ගණන් පත්රයට සටහන"};
inline constexpr Pair notes{"NOTES", "සටහන්"};

// Closing lines
inline constexpr Pair notABill{"This is a quotation, not a bill.", "මෙය මිල ගණන් පත්රයක් මිස බිල්පතක් නොවේ."};
inline constexpr Pair thanks{"Thank you - come again!", "ස්තූතියි - නැවත එන්න!"};
inline constexpr Pair thanksEnquiry{"Thank you for your enquiry.", "ඔබේ විමසීමට ස්තූතියි."};
inline constexpr Pair poweredBy{"Powered by Ostrivane", "Powered by Ostrivane"};

// Payment methods
inline constexpr Pair cash{"Cash", "මුදල්"};
inline constexpr Pair card{"Card", "කාඩ්පත"};
inline constexpr Pair bank{"Bank", "බැංකුව"};

} // namespace varnoke::labels
