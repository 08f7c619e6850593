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
    /* Payment receipt */ \
    X(paymentReceiptTitle, "Payment receipt", "ගෙවීම් රිසිට්පත") \
    X(backToBilling, "Back to billing", "බිල් කිරීමට ආපසු") \
    /* Sample bill */ \
    X(sampleBillTitle, "Your bill will look like this", "ඔබේ බිල්පත මෙලෙස පෙනෙනු ඇත") \
    X(sampleBillFailed, "Varnoke can't draw the sample bill on this computer. Press \"Open sample bill\" below.", "Varnoke හට මෙම පරිගණකයේ නියැදි බිල්පත ඇඳිය නොහැක. පහත \"නියැදි බිල්පත විවෘත කරන්න\" ඔබන්න.") \
    X(openSampleBill, "Open sample bill (to test print)", "නියැදි බිල්පත විවෘත කරන්න (මුද්රණය පරීක්ෂා කිරීමට)")
// clang-format on
