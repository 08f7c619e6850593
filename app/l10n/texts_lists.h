#pragma once

// The texts of the record lists (products, bills, quotations, customers, jobs) and their dialogs:
// X(id, English, Sinhala), as in texts_frame.h. {placeholders} are filled with fillText.

// clang-format off
#define VK_TEXTS_LISTS(X) \
    /* Products list */ \
    X(productsTitle, "Products", "භාණ්ඩ") \
    X(productsHelpManage, "Add the things you sell. Press Add stock when new goods arrive.", "ඔබ විකුණන දේවල් එකතු කරන්න. අලුත් බඩු ආවම තොග එකතු කරන්න ඔබන්න.") \
    X(productsHelpSee, "See what is in stock. Press Add stock when new goods arrive.", "තොගයේ ඇති දේ බලන්න. අලුත් බඩු ආවම තොග එකතු කරන්න ඔබන්න.") \
    X(productSearchHint, "Search by name, item code or barcode", "නම, අයිතම කේතය හෝ බාර්කෝඩ් එකෙන් සොයන්න") \
    X(clearTheSearch, "Clear the search", "සෙවීම මකන්න") \
    X(lowStock, "Low stock", "තොග අඩුයි") \
    X(noProductMatchesTemplate, "No product matches \"{search}\".", "\"{search}\" ට ගැළපෙන භාණ්ඩයක් නැත.") \
    X(noProductLow, "No product is low on stock.", "තොග අඩු භාණ්ඩයක් නැත.") \
    X(showAllProducts, "Show all products", "සියලු භාණ්ඩ පෙන්වන්න") \
    X(noProductsManage, "No products yet. Press ADD PRODUCT to add your first one.", "තවම භාණ්ඩ නැත. පළමු භාණ්ඩය එකතු කරන්න භාණ්ඩයක් එකතු කරන්න ඔබන්න.") \
    X(noProductsAsk, "No products yet. Ask the owner to add some.", "තවම භාණ්ඩ නැත. කිහිපයක් එකතු කරන්න කියා හිමිකරුගෙන් ඉල්ලන්න.") \
    X(addProductFab, "ADD PRODUCT", "භාණ්ඩයක් එකතු කරන්න") \
    X(addAProduct, "Add a product", "භාණ්ඩයක් එකතු කරන්න") \
    X(skuTemplate, "SKU: {sku}", "SKU: {sku}") \
    X(inStockTemplate, "{n} in stock", "තොගයේ {n}") \
    X(notTracked, "Not tracked", "ගණන් නොකෙරේ") \
    X(addStock, "Add stock", "තොග එකතු කරන්න") \
    X(stockAddedTemplate, "Stock added. {name}: {n} in stock now.", "තොගය එකතු කළා. {name}: දැන් තොගයේ {n}.") \
    /* Product form */ \
    X(editProduct, "Edit product", "භාණ්ඩය වෙනස් කරන්න") \
    X(addProduct, "Add product", "භාණ්ඩය එකතු කරන්න") \
    X(productNameLabel, "Name *", "නම *") \
    X(priceLabel, "Price *", "මිල *") \
    X(costPriceLabel, "Cost price (optional)", "ගත් මිල (අවශ්ය නම්)") \
    X(itemCodeLabel, "Item code (optional)", "අයිතම කේතය (අවශ්ය නම්)") \
    X(barcodeLabel, "Barcode (optional)", "බාර්කෝඩ් (අවශ්ය නම්)") \
    X(countStock, "Count stock for this product", "මෙම භාණ්ඩයේ තොගය ගණන් කරන්න") \
    X(stockQuantity, "Stock quantity", "තොග ප්රමාණය") \
    X(warnWhenLow, "Warn me when stock is this low", "තොගය මෙතරම් අඩු වූ විට මට කියන්න") \
    X(typeAPrice, "Type a price", "මිලක් ටයිප් කරන්න") \
    X(typeAnAmountShort, "Type an amount", "මුදලක් ටයිප් කරන්න") \
    X(typeAWholeNumber, "Type a whole number", "පූර්ණ සංඛ්යාවක් ටයිප් කරන්න") \
    X(barcodeTakenTemplate, "Another product already has the barcode \"{barcode}\".", "\"{barcode}\" බාර්කෝඩ් එක දැනටමත් වෙනත් භාණ්ඩයකට ඇත.") \
    /* Add-stock dialog */ \
    X(addStockTitleTemplate, "Add stock: {name}", "තොග එකතු කරන්න: {name}") \
    X(nowInStockTemplate, "Now in stock: {n}", "දැන් තොගයේ: {n}") \
    X(howManyCameIn, "How many came in?", "කීයක් ආවාද?") \
    X(typeNumberOneOrMore, "Type a number, 1 or more", "1 හෝ ඊට වැඩි අංකයක් ටයිප් කරන්න") \
    /* Shared by the lists */ \
    X(nothingFound, "Nothing found. Check the spelling or the number.", "කිසිවක් හමු නොවීය. අක්ෂර වින්යාසය හෝ අංකය පරීක්ෂා කරන්න.") \
    X(billNumberTemplate, "Bill #{n}", "බිල #{n}") \
    X(billSearchHint, "Search by bill number, item, customer or phone", "බිල් අංකය, අයිතමය, ගනුදෙනුකරු හෝ දුරකථනයෙන් සොයන්න") \
    X(chipCancelled, "Cancelled", "අවලංගුයි") \
    X(chipOpen, "Open", "විවෘතයි") \
    X(chipAll, "All", "සියල්ල") \
    /* Bills list */ \
    X(billsTitle, "Bills", "බිල්පත්") \
    X(billsHelp, "Every sale is here. Tap a bill to print it again, change it, take items back or cancel it.", "සෑම විකිණීමක්ම මෙහි ඇත. බිලක් නැවත මුද්රණය කිරීමට, වෙනස් කිරීමට, භාණ්ඩ ආපසු ගැනීමට හෝ අවලංගු කිරීමට එය තට්ටු කරන්න.") \
    X(quotationsHelp, "Prices you offered, each valid until its date. Tap one to print it, change its date or turn it into a bill.", "ඔබ දුන් මිල ගණන්, එක එකක් එහි දිනය දක්වා වලංගුයි. මුද්රණය කිරීමට, දිනය වෙනස් කිරීමට හෝ බිලක් බවට පත් කිරීමට එකක් තට්ටු කරන්න.") \
    X(viewBills, "Bills", "බිල්පත්") \
    X(viewQuotations, "Quotations", "මිල ගණන්") \
    X(periodToday, "Today", "අද") \
    X(periodThisWeek, "This week", "මේ සතිය") \
    X(periodThisMonth, "This month", "මේ මාසය") \
    X(couldNotLoadBillsTemplate, "Could not load bills: {error}", "බිල්පත් පූරණය කළ නොහැකි විය: {error}") \
    X(noBillsInPeriod, "No bills in this period. Try \"All\", or make a sale.", "මෙම කාලයේ බිල්පත් නැත. \"සියල්ල\" තෝරන්න, නැත්නම් විකිණීමක් කරන්න.") \
    X(soldByTemplate, "Sold by {name}", "විකුණුවේ {name}") \
    X(chipPartPaid, "Part paid", "කොටසක් ගෙවා ඇත") \
    X(chipOwed, "Owed", "ණයයි") \
    X(chipPaid, "Paid", "ගෙවා ඇත") \
    X(chipReturned, "Returned", "ආපසු දුන්නා") \
    /* Quotations list */ \
    X(quotationSearchHint, "Search by quotation number, item, customer or phone", "මිල ගණන් අංකය, අයිතමය, ගනුදෙනුකරු හෝ දුරකථනයෙන් සොයන්න") \
    X(couldNotLoadQuotationsTemplate, "Could not load quotations: {error}", "මිල ගණන් පූරණය කළ නොහැකි විය: {error}") \
    X(noQuotations, "No quotations here. Press Quotation on the Sell screen to make one.", "මෙහි මිල ගණන් නැත. එකක් සෑදීමට විකිණීමේ තිරයේ මිල ගණන ඔබන්න.") \
    X(quotationTitleTemplate, "Quotation {no}", "මිල ගණන {no}") \
    X(validUntilTemplate, "Valid until {day}", "{day} දක්වා වලංගුයි") \
    X(oneDayLeft, "1 day left", "දින 1ක් ඉතිරියි") \
    X(daysLeftTemplate, "{n} days left", "දින {n}ක් ඉතිරියි") \
    X(lastDay, "last day", "අවසන් දිනය") \
    X(chipRanOut, "Ran out", "කල් ඉකුත් වුණා") \
    X(chipBilled, "Billed", "බිල් කළා") \
    /* Jobs list */ \
    X(jobsTitle, "Jobs", "වැඩ") \
    X(jobsHelp, "Work customers come back for. Tick This is a job on Sell. Open a job to move it on: Start work, Mark ready, Mark delivered.", "ගනුදෙනුකරුවන් නැවත එන වැඩ. විකිණීමේදී මෙය වැඩක් ලෙස සලකුණු කරන්න. වැඩක් ඉදිරියට ගෙනයාමට එය විවෘත කරන්න: වැඩ අරඹන්න, සූදානම් ලෙස සලකුණු කරන්න, භාර දුන් ලෙස සලකුණු කරන්න.") \
    X(jobFilterPending, "Pending", "බලාපොරොත්තුවෙන්") \
    X(jobFilterInProgress, "In progress", "සිදු වෙමින්") \
    X(jobFilterReady, "Ready", "සූදානම්") \
    X(jobFilterDelivered, "Delivered", "භාර දුන්නා") \
    X(couldNotLoadJobsTemplate, "Could not load the jobs: {error}", "වැඩ පූරණය කළ නොහැකි විය: {error}") \
    X(noOpenJobs, "No open jobs. Tick This is a job on Sell to add one.", "විවෘත වැඩ නැත. එකක් එකතු කිරීමට විකිණීමේදී මෙය වැඩක් ලෙස සලකුණු කරන්න.") \
    X(noJobsHere, "No jobs here.", "මෙහි වැඩ නැත.") \
    X(late, "Late", "ප්රමාදයි") \
    X(owesTemplate, "owes {amount}", "ණය {amount}") \
    /* Customers list and page */ \
    X(customersTitle, "Customers", "ගනුදෙනුකරුවන්") \
    X(customersHelp, "A Pay later bill stays on the customer's page until it's paid. They can pay bit by bit, by cash, card or bank.", "පසුව ගෙවන බිලක් ගෙවන තුරු ගනුදෙනුකරුගේ පිටුවේ තිබේ. ඔවුන්ට මුදලින්, කාඩ්පතින් හෝ බැංකුවෙන් ටිකෙන් ටික ගෙවිය හැක.") \
    X(customerSearchHint, "Search by name or mobile", "නම හෝ ජංගම අංකයෙන් සොයන්න") \
    X(couldNotLoadCustomersTemplate, "Could not load customers: {error}", "ගනුදෙනුකරුවන් පූරණය කළ නොහැකි විය: {error}") \
    X(noCustomersYet, "No customers yet. Press ADD CUSTOMER to add one.", "තවම ගනුදෙනුකරුවන් නැත. එකක් එකතු කිරීමට ගනුදෙනුකරුවෙක් එකතු කරන්න ඔබන්න.") \
    X(addCustomerFab, "ADD CUSTOMER", "ගනුදෙනුකරුවෙක් එකතු කරන්න") \
    X(addACustomer, "Add a customer", "ගනුදෙනුකරුවෙක් එකතු කරන්න") \
    X(customerFallbackTitle, "Customer", "ගනුදෙනුකරු") \
    X(nicTemplate, "NIC: {nic}", "ජා.හැ.අ.: {nic}") \
    X(unpaidBills, "Unpaid bills", "නොගෙවූ බිල්පත්") \
    X(pastBills, "Past bills", "පැරණි බිල්පත්") \
    X(nothingOwed, "Nothing owed. All bills are settled.", "ණය කිසිවක් නැත. සියලු බිල්පත් ගෙවා ඇත.") \
    X(paidOfTemplate, "paid {paid} of {total}", "{total} න් {paid} ගෙවා ඇත") \
    X(selectedTotal, "Selected total", "තෝරාගත් එකතුව") \
    X(amountPaidNow, "Amount paid now", "දැන් ගෙවන මුදල") \
    X(leaveEmptyTemplate, "Leave empty to pay it all ({total}). Less is a part payment, paid to the oldest bill first.", "සියල්ල ගෙවීමට හිස්ව තබන්න ({total}). අඩු මුදලක් කොටස් ගෙවීමකි, පළමුව පැරණිම බිලට ගෙවේ.") \
    X(takePayment, "Take payment", "ගෙවීම ගන්න") \
    X(typeAmountLike, "Type an amount, like 500 or 1250.50", "500 හෝ 1250.50 වැනි මුදලක් ටයිප් කරන්න") \
    X(noBillsForCustomer, "No bills yet for this customer.", "මෙම ගනුදෙනුකරුට තවම බිල්පත් නැත.")
// clang-format on

#include <QString>

namespace varnoke {


} // namespace varnoke
