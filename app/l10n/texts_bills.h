#pragma once

// The screen texts of a stored bill, its dialogs, the job bar and the quotation page:
// X(id, English, Sinhala). Texts with {placeholders} are filled where they are used.

// clang-format off
#define VK_TEXTS_BILLS(X) \
    /* Bill screen */ \
    X(receiptTitle, "Receipt", "රිසිට්පත") \
    X(billReceiptTitleTemplate, "Bill #{n} receipt", "බිල්පත #{n} රිසිට්පත") \
    X(changeBillMenu, "Change bill", "බිල්පත වෙනස් කරන්න") \
    X(returnItems, "Return items", "භාණ්ඩ ආපසු ගන්න") \
    X(cancelBill, "Cancel bill", "බිල්පත අවලංගු කරන්න") \
    X(addOrChangeItems, "Add or change items", "භාණ්ඩ එක් කරන්න හෝ වෙනස් කරන්න") \
    X(addOrChangeItemsHint, "The customer bought more, or something was wrong", "පාරිභෝගිකයා තව මිලදී ගත්තා, නැතහොත් යමක් වැරදුණා") \
    X(changePaymentOrNote, "Change payment or note", "ගෙවීම හෝ සටහන වෙනස් කරන්න") \
    X(changePaymentOrNoteHint, "Cash, card or bank; due date; note", "මුදල්, කාඩ්පත හෝ බැංකුව; ගෙවිය යුතු දිනය; සටහන") \
    X(cancelledBanner, "CANCELLED", "අවලංගුයි") \
    X(stillOwedTemplate, "Still owed on this bill: {amount}", "මෙම බිල්පතේ තවම ගෙවිය යුතු: {amount}") \
    X(cancelBillQuestionTemplate, "Cancel bill #{n}?", "බිල්පත #{n} අවලංගු කරන්නද?") \
    X(cancelBillText, "The items go back into stock. This cannot be undone.", "භාණ්ඩ නැවත තොගයට යයි. මෙය අහෝසි කළ නොහැක.") \
    X(keepBill, "Keep bill", "බිල්පත තබා ගන්න") \
    X(couldNotCancelBillTemplate, "Could not cancel this bill: {error}", "මෙම බිල්පත අවලංගු කළ නොහැකි විය: {error}") \
    X(itemsReturnedSnack, "Items returned.", "භාණ්ඩ ආපසු ගත්තා.") \
    X(itemsTakenBackTemplate, "Items taken back. Give the customer {amount}.", "භාණ්ඩ ආපසු ගත්තා. පාරිභෝගිකයාට {amount} දෙන්න.") \
    X(itemsTakenBackUnreadTemplate, "Items taken back. Give the customer {amount}, as shown before saving: the saved amount could not be read back.", "භාණ්ඩ ආපසු ගත්තා. සුරැකීමට පෙර පෙන්වූ පරිදි පාරිභෝගිකයාට {amount} දෙන්න: සුරැකූ මුදල නැවත කියවිය නොහැකි විය.") \
    X(pinToChangeBill, "Type your PIN to change this bill.", "මෙම බිල්පත වෙනස් කිරීමට ඔබේ PIN අංකය ටයිප් කරන්න.") \
    X(billChanged, "Bill changed.", "බිල්පත වෙනස් කළා.") \
    X(replaceSale, "Replace", "ප්රතිස්ථාපනය කරන්න") \
    X(couldNotLoadBillTemplate, "Could not load this bill: {error}", "මෙම බිල්පත පූරණය කළ නොහැකි විය: {error}") \
    /* Change-bill dialog */ \
    X(changeBillTitleTemplate, "Change bill #{n}", "බිල්පත #{n} වෙනස් කරන්න") \
    X(advanceLineTemplate, "Advance: {amount} on {date}", "{date} දින අත්තිකාරම: {amount}") \
    X(paidAtTillLineTemplate, "Paid at the till: {amount} on {date}", "{date} දින කවුළුවේදී ගෙවූ: {amount}") \
    X(givenBackLineTemplate, "Given back: {amount} on {date}", "{date} දින ආපසු දුන්: {amount}") \
    X(paymentLineTemplate, "Payment #{n}: {amount} on {date}", "{date} දින ගෙවීම #{n}: {amount}") \
    X(dueOnTemplate, "Due {date}", "ගෙවිය යුතු දිනය {date}") \
    X(billNoteFieldLabel, "Note for this bill (optional)", "මෙම බිල්පත සඳහා සටහන (අත්යවශ්ය නොවේ)") \
    /* Return-items dialog */ \
    X(returnItemsTitleTemplate, "Return items from bill #{n}", "බිල්පත #{n} හි භාණ්ඩ ආපසු ගන්න") \
    X(returnItemsIntro, "Choose how many of each item the customer is bringing back.", "පාරිභෝගිකයා එක් එක් භාණ්ඩයෙන් කීයක් ආපසු ගෙනෙනවාද යන්න තෝරන්න.") \
    X(boughtTemplate, "Bought {qty}", "මිලදී ගත් {qty}") \
    X(boughtReturnedTemplate, "Bought {qty} · already returned {returned}", "මිලදී ගත් {qty} · දැනටමත් ආපසු දුන් {returned}") \
    X(allReturned, "All returned", "සියල්ල ආපසු දුන්නා") \
    X(returnOneLess, "Return one less", "එකක් අඩුවෙන් ආපසු ගන්න") \
    X(returnOneMore, "Return one more", "තව එකක් ආපසු ගන්න") \
    X(giveBack, "Give back", "ආපසු දෙන්න") \
    /* Job bar */ \
    X(jobPending, "Pending", "පොරොත්තුවෙන්") \
    X(jobInProgress, "In progress", "වැඩ කරමින්") \
    X(jobReady, "Ready", "සූදානම්") \
    X(jobDelivered, "Delivered", "භාර දුන්නා") \
    X(jobStartWork, "Start work", "වැඩ අරඹන්න") \
    X(jobMarkReady, "Mark ready", "සූදානම් ලෙස සලකුණු කරන්න") \
    X(jobMarkDelivered, "Mark delivered", "භාර දුන් ලෙස සලකුණු කරන්න") \
    X(makeThisAJob, "Make this a job", "මෙය වැඩක් කරන්න") \
    X(jobMadeSnack, "This bill is now a job (Pending).", "මෙම බිල්පත දැන් වැඩකි (පොරොත්තුවෙන්).") \
    X(jobWord, "JOB", "වැඩ") \
    X(jobLate, "Late", "ප්රමාදයි") \
    X(jobIsNowTemplate, "Job is now: {label}", "වැඩ දැන්: {label}") \
    X(moreForThisJob, "More for this job", "මෙම වැඩ සඳහා තවත්") \
    X(changeReadyByDate, "Change the ready-by date", "සූදානම් කළ යුතු දිනය වෙනස් කරන්න") \
    X(notAJob, "Not a job", "වැඩක් නොවේ") \
    X(ordinaryBillTitle, "Make this an ordinary bill?", "මෙය සාමාන්ය බිල්පතක් කරන්නද?") \
    X(ordinaryBillText, "It leaves the JOBS list. The bill and its money stay as they are.", "එය වැඩ ලැයිස්තුවෙන් ඉවත් වේ. බිල්පත සහ එහි මුදල් එලෙසම පවතී.") \
    /* Quotation screen */ \
    X(quotationsTitle, "Quotations", "මිල ගණන්") \
    X(makeBill, "Make bill", "බිල්පත සාදන්න") \
    X(cancelQuotation, "Cancel quotation", "මිල ගණන අවලංගු කරන්න") \
    X(closePage, "Close", "වසන්න") \
    X(quotationCancelledBanner, "This quotation was cancelled.", "මෙම මිල ගණන අවලංගු කරන ලදී.") \
    X(madeIntoBillTemplate, "Made into Bill #{n}.", "බිල්පත #{n} බවට පත් කළා.") \
    X(quotationRanOutTemplate, "This quotation was valid until {day}. A new bill uses today's prices.", "මෙම මිල ගණන {day} දක්වා වලංගු විය. නව බිල්පතක් අද මිල ගණන් භාවිත කරයි.") \
    X(validUntilLeftTemplate, "Valid until {day} · {left}", "{day} දක්වා වලංගුයි · {left}") \
    X(cancelQuotationQuestionTemplate, "Cancel quotation {number}?", "මිල ගණන {number} අවලංගු කරන්නද?") \
    X(cancelQuotationText, "It stays in the list as Cancelled. Nothing else changes.", "එය ලැයිස්තුවේ අවලංගු ලෙස පවතී. වෙන කිසිවක් වෙනස් නොවේ.") \
    X(quotationRanOutSnack, "This quotation has run out, so today's prices are used.", "මෙම මිල ගණන කල් ඉකුත් වී ඇති බැවින් අද මිල ගණන් භාවිත වේ.") \
    X(quotationMissing, "This quotation is not there any more.", "මෙම මිල ගණන තවදුරටත් නැත.")
// clang-format on
