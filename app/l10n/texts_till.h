#pragma once

// The texts of the till: the Sell screen, its totals, held sales, its dialogs, the product grid
// and the customer picker and form. X(id, English, Sinhala), as in texts_frame.h.

// clang-format off
#define VK_TEXTS_TILL(X) \
    /* Sell screen */ \
    X(sellTitle, "Sell", "විකිණීම") \
    X(hold, "Hold", "තබා ගන්න") \
    X(held, "Held", "තබා ගත්") \
    X(heldCountTemplate, "Held ({n})", "තබා ගත් ({n})") \
    X(sellHelpTip, "Tap or scan a product (type 60* first for 60). Not a product? Press Custom item. Pick Cash, Card, Bank or Pay later, then Complete sale.", "භාණ්ඩයක් ඔබන්න හෝ ස්කෑන් කරන්න (60ක් නම් මුලින් 60* ටයිප් කරන්න). භාණ්ඩයක් නෙවෙයිද? \"වෙනත් අයිතමයක්\" ඔබන්න. මුදල්, කාඩ්පත, බැංකුව හෝ පසුව ගෙවීම තෝරලා \"විකිණීම අවසන් කරන්න\" ඔබන්න.") \
    X(scanHint, "Scan barcode or search by name", "බාර්කෝඩ් එක ස්කෑන් කරන්න හෝ නමෙන් හොයන්න") \
    X(customItem, "Custom item", "වෙනත් අයිතමයක්") \
    X(customItemTooltip, "Something not saved as a product: type its name and price", "භාණ්ඩයක් ලෙස සුරකලා නැති දෙයක්: එහි නමයි මිලයි ටයිප් කරන්න") \
    X(nextItemTemplate, "Next item × {n}", "ඊළඟ අයිතමය × {n}") \
    X(couldNotLoadProductsTemplate, "Could not load products: {error}", "භාණ්ඩ පූරණය කළ නොහැකි විය: {error}") \
    X(noProductFoundTemplate, "No product found for \"{text}\".", "\"{text}\" සඳහා භාණ්ඩයක් හමු නොවීය.") \
    X(addAsCustomItem, "Add it as a custom item", "වෙනත් අයිතමයක් ලෙස එකතු කරන්න") \
    X(showingFirst50, "Showing the first 50. Type more of the name to find others.", "පළමු 50 පෙන්වනවා. අනිත් ඒවා හොයන්න නමේ තව කොටසක් ටයිප් කරන්න.") \
    X(searching, "Searching…", "හොයමින්…") \
    X(backToProducts, "Back to products", "භාණ්ඩ වෙත ආපසු") \
    X(cartBarOneTemplate, "{n} item · {total} · View cart", "භාණ්ඩ {n} · {total} · කරත්තය බලන්න") \
    X(cartBarTemplate, "{n} items · {total} · View cart", "භාණ්ඩ {n} · {total} · කරත්තය බලන්න") \
    X(cartEmpty, "The cart is empty. Tap a product to add it.", "කරත්තය හිස්. එකතු කරන්න භාණ්ඩයක් ඔබන්න.") \
    X(eachTemplate, "{price} each", "එකක් {price}") \
    X(customItemLower, "custom item", "වෙනත් අයිතමය") \
    X(decreaseQty, "One less", "එකක් අඩු කරන්න") \
    X(increaseQty, "One more", "එකක් වැඩි කරන්න") \
    X(removeLineTooltip, "Take off the bill", "බිලෙන් ඉවත් කරන්න") \
    /* Totals panel */ \
    X(changingBillTemplate, "Changing bill #{no}", "බිල #{no} වෙනස් කරනවා") \
    X(stop, "Stop", "නවත්වන්න") \
    X(billingQuotationTemplate, "Billing quotation Q-{no}", "මිල ගණන් Q-{no} බිල් කරමින්") \
    X(putBack, "Put back", "ආපසු තබන්න") \
    X(customerNoneChoose, "Customer: none · Choose", "කස්ටමර්: නැත · තෝරන්න") \
    X(subtotal, "Subtotal", "උප එකතුව") \
    X(discount, "Discount", "වට්ටම") \
    X(discountOffTemplate, "= {amount} off", "= {amount} අඩු කළා") \
    X(methodCash, "Cash", "මුදල්") \
    X(methodCard, "Card", "කාඩ්පත") \
    X(methodBank, "Bank", "බැංකුව") \
    X(methodPayLater, "Pay later", "පසුව ගෙවීම") \
    X(advanceLabel, "Paid now (advance)", "දැන් ගෙවූ මුදල (අත්තිකාරම)") \
    X(advanceHint, "Leave empty if nothing is paid now. The rest is owed.", "දැන් කිසිවක් ගෙවන්නේ නැත්නම් හිස්ව තියන්න. ඉතුරුව ණයට යනවා.") \
    X(advancePaidBy, "The advance is paid by", "අත්තිකාරම ගෙවන්නේ") \
    X(cashGiven, "Cash given", "දුන් මුදල") \
    X(changeDue, "Change due", "ඉතුරු දෙන්න") \
    X(warnBankNoCustomer, "Choose a customer above for a bank payment. Only Cash bills can be made without one.", "බැංකු ගෙවීමකට උඩින් කස්ටමර් කෙනෙක් තෝරන්න. කස්ටමර් නැතුව හදන්න පුළුවන් මුදල් බිල් විතරයි.") \
    X(warnCardNoCustomer, "Choose a customer above. Only a Cash bill can be made without one.", "උඩින් කස්ටමර් කෙනෙක් තෝරන්න. කස්ටමර් නැතුව හදන්න පුළුවන් මුදල් බිලක් විතරයි.") \
    X(warnPayLaterNoCustomer, "Choose a customer above. A Pay later bill must belong to someone.", "උඩින් කස්ටමර් කෙනෙක් තෝරන්න. පසුව ගෙවන බිලක් කාගේ හරි වෙන්න ඕන.") \
    X(pickDueDate, "Pick a due date", "ගෙවිය යුතු දිනය තෝරන්න") \
    X(dueTemplate, "Due {date}", "ගෙවිය යුතු දිනය {date}") \
    X(addNote, "Add a note to this bill", "මේ බිලට සටහනක් එකතු කරන්න") \
    X(noteLabel, "Note for this bill (optional)", "මේ බිලේ සටහන (අවශ්ය නම්)") \
    X(noteHint, "Printed on this bill only.", "මුද්රණය වෙන්නේ මේ බිලේ විතරයි.") \
    X(removeNote, "Remove the note", "සටහන ඉවත් කරන්න") \
    X(isJobTick, "This is a job", "මේක වැඩක්") \
    X(isJobLine, "Work the customer comes back for. It goes on the JOBS list.", "කස්ටමර් ආපහු එන වැඩක්. ඒක වැඩ ලැයිස්තුවට යනවා.") \
    X(warnJobNoCustomer, "Choose a customer above, so you can call them when it is ready.", "උඩින් කස්ටමර් කෙනෙක් තෝරන්න, එතකොට ලෑස්ති වුණාම එයාට කතා කරන්න පුළුවන්.") \
    X(readyByOptional, "Ready by (optional)", "සූදානම් විය යුතු දිනය (අවශ්ය නම්)") \
    X(readyByTemplate, "Ready by {date}", "{date} ට සූදානම්") \
    X(noReadyByDate, "No ready-by date", "සූදානම් දිනයක් නැත") \
    X(totalCaps, "TOTAL", "මුළු එකතුව") \
    X(alreadyPaid, "Already paid", "දැනටමත් ගෙවලා") \
    X(paidNow, "Paid now", "දැන් ගෙවූ මුදල") \
    X(toPayNowTemplate, "To pay now ({method})", "දැන් ගෙවන්න ({method})") \
    X(stillOwed, "Still owed", "තව ගෙවන්න තියෙන්නේ") \
    X(giveBackTemplate, "Give back ({method})", "ආපසු දෙන්න ({method})") \
    X(quotation, "Quotation", "මිල ගණන්") \
    X(completeSale, "Complete sale", "විකිණීම අවසන් කරන්න") \
    X(saveChanges, "Save changes", "වෙනස්කම් සුරකින්න") \
    /* Completing, holding, quoting */ \
    X(quotationRanOut, "This quotation has run out, so today's prices are used.", "මේ මිල ගණන් කල් ඉකුත් වෙලා, ඒ නිසා අද මිල ගණන් පාවිච්චි කරනවා.") \
    X(billSaved, "Bill saved.", "බිල සුරැකුවා.") \
    X(scanNotTaken, "That scan was not taken. Finish here first, then scan again.", "ඒ ස්කෑන් එක ගත්තේ නැහැ. මුලින් මෙතන ඉවර කරලා ආයෙ ස්කෑන් කරන්න.") \
    X(quotationSaved, "Quotation saved.", "මිල ගණන් සුරැකුවා.") \
    X(salePutAside, "Sale put aside. Press Held to bring it back.", "විකුණුම පැත්තකින් තිබ්බා. ආයෙ ගන්න \"තබා ගත්\" ඔබන්න.") \
    X(replaceSaleTitle, "Replace the sale on screen?", "තිරයේ තියෙන විකුණුම මාරු කරන්නද?") \
    X(replaceSaleText, "The items in the cart will go. Press Hold first to keep them.", "කරත්තයේ තියෙන භාණ්ඩ යනවා. ඒවා තියාගන්න මුලින් \"තබා ගන්න\" ඔබන්න.") \
    X(replace, "Replace", "මාරු කරන්න") \
    X(heldEmptyRemoved, "That held sale had no products left, so it was removed.", "ඒ තබා ගත් විකුණුමේ භාණ්ඩ කිසිවක් ඉතුරු නැති නිසා ඒක ඉවත් කළා.") \
    /* Held sales */ \
    X(heldSalesTitle, "Held sales", "තබා ගත් විකුණුම්") \
    X(closeButton, "Close", "වසන්න") \
    X(couldNotLoadHeldTemplate, "Could not load held sales: {error}", "තබා ගත් විකුණුම් පූරණය කළ නොහැකි විය: {error}") \
    X(nothingOnHold, "Nothing on hold. Press Hold on the Sell screen to put a sale aside.", "තබා ගත් කිසිවක් නැත. විකුණුමක් පැත්තකින් තියන්න විකිණීම තිරයේ \"තබා ගන්න\" ඔබන්න.") \
    X(emptyParen, "(empty)", "(හිස්)") \
    X(throwAwayTooltip, "Throw this sale away", "මේ විකුණුම ඉවත දමන්න") \
    X(throwAwayTitle, "Throw this sale away?", "මේ විකුණුම ඉවත දමන්නද?") \
    X(heldSaleEmpty, "This held sale is empty.", "මේ තබා ගත් විකුණුම හිස්.") \
    X(keepIt, "Keep it", "තියාගන්න") \
    X(throwAway, "Throw away", "ඉවත දමන්න") \
    /* Till dialogs */ \
    X(qtyTooltip, "Tap to type how many", "ප්රමාණය ටයිප් කරන්න ඔබන්න") \
    X(addCustomItemTitle, "Add a custom item", "වෙනත් අයිතමයක් එකතු කරන්න") \
    X(customItemSub, "For things you don't keep as products, like a service or a delivery. Not counted in stock.", "සේවාවක් හෝ ඩිලිවරියක් වගේ භාණ්ඩ ලෙස තියාගන්නේ නැති දේවල් සඳහා. තොගයට ගණන් වෙන්නේ නැහැ.") \
    X(nameOnBill, "Name on the bill", "බිලේ නම") \
    X(priceEachTemplate, "Price each ({symbol})", "එකක මිල ({symbol})") \
    X(typeThePrice, "Type the price", "මිල ටයිප් කරන්න") \
    X(qtyLabel, "Qty", "ප්රමාණය") \
    X(typeHowMany, "Type how many (1 or more)", "කීයක්ද ටයිප් කරන්න (1 හෝ වැඩි)") \
    X(makeAQuotation, "Make a quotation", "මිල ගණන් හදන්න") \
    X(quotationDialogTemplate, "Total {total}. Valid until {day}. Nothing is sold yet.", "එකතුව {total}. {day} දක්වා වලංගුයි. තවම කිසිවක් විකුණලා නැහැ.") \
    X(changeValidDate, "Change valid date", "වලංගු දිනය වෙනස් කරන්න") \
    X(makeQuotation, "Make quotation", "මිල ගණන් හදන්න") \
    /* Product grid */ \
    X(noProductsYet, "No products yet. Open Products and press ADD PRODUCT.", "තවම භාණ්ඩ නැහැ. භාණ්ඩ විවෘත කරලා ADD PRODUCT ඔබන්න.") \
    X(soldOut, "Sold out", "විකිණී අවසන්") \
    /* Customer picker and form */ \
    X(chooseACustomer, "Choose a customer", "කස්ටමර් කෙනෙක් තෝරන්න") \
    X(newCustomer, "New customer", "අලුත් කස්ටමර්") \
    X(searchByNameOrMobile, "Search by name or mobile", "නමෙන් හෝ ජංගම අංකයෙන් හොයන්න") \
    X(noCustomersFound, "No customers found. Press \"New customer\" to add one.", "කස්ටමර්ලා හමු නොවීය. එකතු කරන්න \"අලුත් කස්ටමර්\" ඔබන්න.") \
    X(editCustomer, "Edit customer", "කස්ටමර් වෙනස් කරන්න") \
    X(addCustomer, "Add customer", "කස්ටමර් එකතු කරන්න") \
    X(mobile, "Mobile", "ජංගම අංකය") \
    X(addressOptional, "Address (optional)", "ලිපිනය (අවශ්ය නම්)") \
    X(nicOptional, "NIC number (optional)", "ජා.හැ.අ. අංකය (අවශ්ය නම්)") \
    X(numberUsedTitle, "This number is already used", "මේ අංකය දැනටමත් පාවිච්චි කරලා") \
    X(alreadyBelongsTemplate, "{number} already belongs to {names}.", "{number} දැනටමත් {names} ට අයිතියි.") \
    X(addSameNumberQuestion, "Add this customer with the same number anyway?", "කොහොම හරි මේ අංකයෙන්ම මේ කස්ටමර්ව එකතු කරන්නද?") \
    X(saveSameNumberQuestion, "Save this customer with the same number anyway?", "කොහොම හරි මේ අංකයෙන්ම මේ කස්ටමර්ව සුරකින්නද?") \
    X(andOneOtherTemplate, "{name} and 1 other", "{name} සහ තවත් {n} දෙනෙක්") \
    X(andOthersTemplate, "{name} and {n} others", "{name} සහ තවත් {n} දෙනෙක්") \
    X(openNameTemplate, "Open {name}", "{name} විවෘත කරන්න") \
    X(addAnyway, "Add anyway", "කොහොම හරි එකතු කරන්න") \
    X(saveAnyway, "Save anyway", "කොහොම හරි සුරකින්න")
// clang-format on
