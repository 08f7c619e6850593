#pragma once

// The screen texts of printing, the sample bill and the payment receipt: X(id, English, Sinhala).
// The printed labels of the documents are not here: they follow the bill language
// (printing/receipt_labels.h). Texts with {placeholders} are filled where they are used.

// clang-format off
#define VK_TEXTS_PRINTING(X) \
    /* Preview */ \
    X(printDocument, "Print", "මුද්රණය කරන්න") \
    X(printingNow, "Printing…", "මුද්රණය කරමින්…") \
    X(saveCopy, "Save a copy", "පිටපතක් සුරකින්න") \
    X(pdfDocuments, "PDF documents", "PDF ලේඛන") \
    X(copySavedTemplate, "Saved to {path}", "{path} වෙත සුරැකුණා") \
    X(copyNotSavedTemplate, "Could not save the copy: {error}", "පිටපත සුරැකිය නොහැකි විය: {error}") \
    X(documentFailedTemplate, "Could not make the document: {error}", "ලේඛනය සෑදිය නොහැකි විය: {error}") \
    X(printFailedTemplate, "Could not print: {error}", "මුද්රණය කළ නොහැකි විය: {error}") \
    X(printSentTemplate, "Sent to {printer}", "{printer} වෙත යැව්වා") \
    X(printSentStoppedTemplate, "Sent to {printer}, but it is stopped: {reason}. Start it to print.", "{printer} වෙත යැව්වා, නමුත් එය නවත්වලා: {reason}. මුද්රණය වෙන්න එය පටන් ගන්න.") \
    X(printSentStoppedPlainTemplate, "Sent to {printer}, but it is stopped. Start it to print.", "{printer} වෙත යැව්වා, නමුත් එය නවත්වලා. මුද්රණය වෙන්න එය පටන් ගන්න.") \
    X(printSentHeldTemplate, "Sent to {printer}, but the job is held there. Release it to print.", "{printer} වෙත යැව්වා, නමුත් වැඩේ එහි රඳවලා. මුද්රණය වෙන්න එය නිදහස් කරන්න.") \
    X(printGivenUpTemplate, "{document} did not print: the printer gave it up. Press Print again.", "{document} මුද්රණය වුණේ නැහැ: ප්රින්ටර් එක ඒක අත්හැරියා. ආයෙත් මුද්රණය කරන්න ඔබන්න.") \
    X(printNoAnswerTemplate, "The print system did not answer; the {document} may not have printed. Press Print again.", "මුද්රණ පද්ධතිය උත්තර දුන්නේ නැහැ; {document} මුද්රණය නොවුණා වෙන්න පුළුවන්. ආයෙත් මුද්රණය කරන්න ඔබන්න.") \
    /* A print's outcome told on the main window once its page has gone */ \
    X(printOutcomeOfTemplate, "{document}: {outcome}", "{document}: {outcome}") \
    X(printMayNotHavePrintedTemplate, "{document} may not have printed: the print system did not answer.", "{document} මුද්රණය නොවුණා වෙන්න පුළුවන්: මුද්රණ පද්ධතිය උත්තර දුන්නේ නැහැ.") \
    /* The printed documents: as a sentence names them, and by their number */ \
    X(printedBill, "bill", "බිල්පත") \
    X(printedPaymentReceipt, "payment receipt", "ගෙවීම් රිසිට්පත") \
    X(printedQuotation, "quotation", "මිල ගණන") \
    X(printedSampleBill, "sample bill", "නියැදි බිල්පත") \
    X(printedDocument, "document", "ලේඛනය") \
    X(printedBillTemplate, "Bill #{n}", "බිල්පත #{n}") \
    X(printedPaymentReceiptTemplate, "Payment receipt #{n}", "ගෙවීම් රිසිට්පත #{n}") \
    X(printedQuotationTemplate, "Quotation {n}", "මිල ගණන {n}") \
    X(printedSampleBillName, "The sample bill", "නියැදි බිල්පත") \
    X(printedDocumentName, "The document", "ලේඛනය") \
    /* Printer chooser */ \
    X(printerLabel, "Printer", "ප්රින්ටර් එක") \
    X(printCopiesLabel, "Copies", "පිටපත් ගණන") \
    X(printPagesLabel, "Pages", "පිටු") \
    X(printAllPages, "All pages", "සියලුම පිටු") \
    X(printSomePages, "Some pages", "පිටු කිහිපයක්") \
    X(printPageRangeTemplate, "From page {from} to {to}", "පිටු {from} සිට {to} දක්වා") \
    X(printerIsDefault, "Default", "පෙරනිමි") \
    X(printerReady, "Ready", "සූදානම්") \
    X(printerPrinting, "Printing", "මුද්රණය කරමින්") \
    X(printerStopped, "Stopped", "නවත්වලා") \
    X(printerNotTakingJobs, "Not taking jobs", "වැඩ භාරගන්නේ නැහැ") \
    /* Payment receipt */ \
    X(paymentReceiptTitle, "Payment receipt", "ගෙවීම් රිසිට්පත") \
    X(backToBilling, "Back to billing", "බිල් කිරීමට ආපසු") \
    /* Sample bill */ \
    X(sampleBillTitle, "Your bill will look like this", "ඔබේ බිල්පත මෙලෙස පෙනෙනු ඇත") \
    X(sampleBillFailed, "Varnoke can't draw the sample bill on this computer. Press \"Open sample bill\" below.", "Varnoke හට මෙම පරිගණකයේ නියැදි බිල්පත ඇඳිය නොහැක. පහත \"නියැදි බිල්පත විවෘත කරන්න\" ඔබන්න.") \
    X(openSampleBill, "Open sample bill (to test print)", "නියැදි බිල්පත විවෘත කරන්න (මුද්රණය පරීක්ෂා කිරීමට)") \
    VK_TEXTS_PRINT_FAILURES(X)

// Why a print did not go out, in the program's own words; a reason of the print system follows
// some of them after ": " as it stands.
#define VK_TEXTS_PRINT_FAILURES(X) \
    X(printerNotAnswering, "The printer is not answering. Check that it is switched on and connected, then press Print again.", "ප්රින්ටර් එක උත්තර දෙන්නේ නැහැ. ඒක ඔන් කරලා සම්බන්ධ කරලාද කියලා බලලා ආයෙත් මුද්රණය කරන්න ඔබන්න.") \
    X(printSystemNotRunning, "The print system is not running. Start the print service (CUPS) on this computer, or on the computer that shares the printers, then press Print again.", "මුද්රණ පද්ධතිය වැඩ කරන්නේ නැහැ. මේ පරිගණකයේ, නැත්නම් ප්රින්ටර් බෙදාදෙන පරිගණකයේ මුද්රණ සේවාව (CUPS) පටන් අරගෙන ආයෙත් මුද්රණය කරන්න ඔබන්න.") \
    X(noPrinterSetUp, "No printer is set up on this computer. Add one in the computer's printer settings, or press \"Save a copy\" to keep the document as a PDF file.", "මේ පරිගණකයේ ප්රින්ටර් එකක් සකසලා නැහැ. පරිගණකයේ ප්රින්ටර් සැකසුම් වලින් එකක් එකතු කරන්න, නැත්නම් ලේඛනය PDF ෆයිල් එකක් විදිහට තියාගන්න \"පිටපතක් සුරකින්න\" ඔබන්න.") \
    X(printSystemNoAnswer, "The print system did not answer", "මුද්රණ පද්ධතිය උත්තර දුන්නේ නැහැ") \
    X(printerNotFound, "The printer was not found", "ප්රින්ටර් එක හොයාගන්න බැරි වුණා") \
    X(printerRefusedJob, "The printer did not take the job", "ප්රින්ටර් එක මේ වැඩේ භාරගත්තේ නැහැ") \
    X(printerRefusedDocument, "The printer did not take the document", "ප්රින්ටර් එක ලේඛනය භාරගත්තේ නැහැ") \
    X(printerRefusedPage, "The printer did not take the next page.", "ප්රින්ටර් එක ඊළඟ පිටුව භාරගත්තේ නැහැ.") \
    X(printerDidNotStart, "The printer did not start.", "ප්රින්ටර් එක පටන් ගත්තේ නැහැ.") \
    X(documentUnreadable, "The document could not be read.", "ලේඛනය කියවන්න බැරි වුණා.") \
    X(pageNotDrawn, "The page could not be drawn.", "පිටුව අඳින්න බැරි වුණා.") \
    X(noChosenPages, "The document has none of the chosen pages.", "තෝරපු පිටු වලින් එකක්වත් ලේඛනයේ නැහැ.") \
    X(noSuchPage, "The document has no such page.", "ලේඛනයේ ඒ පිටුව නැහැ.") \
    X(noCupsPrinting, "This build of Varnoke cannot print through CUPS.", "Varnoke හි මේ සංස්කරණයට CUPS හරහා මුද්රණය කරන්න බැහැ.")
// clang-format on
