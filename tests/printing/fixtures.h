/*
 * Builds the shop, bills, payment and quotation that printing tests turn into documents. The dates
 * are counted from kPrintNow, so they do not depend on the day the tests run. Amounts are in cents
 * and mostly written out rather than worked out, so a changed price or quantity needs its
 * discount, total and paid amount changed by hand.
 */
#pragma once

#include "printing/receipt_pdf.h"

namespace varnoke::test {

inline const QDateTime kPrintNow(QDate(2026, 3, 14), QTime(10, 30));

inline PrintValues printShop(const QString& paper = QStringLiteral("80mm"), const QString& language = QStringLiteral("en")) {
    PrintValues v;
    v.shopName = QStringLiteral("Lanka Stores");
    v.address = QStringLiteral("12 Galle Road, Colombo");
    v.phone = QStringLiteral("+94771234567");
    v.receiptPaperSize = paper;
    v.billLanguage = language;
    return v;
}

// Three lines (2 at 1,250.00, 1 at 350.00, 3 at 85.00), 10 % off, paid in cash with 3,000.00 given.
inline ReceiptData workedExample() {
    ReceiptData r;
    r.receiptNo = 1042;
    r.createdAt = kPrintNow;
    r.cashierName = QStringLiteral("Nimal");
    r.lines = {{QStringLiteral("Rice 5kg"), 2, 125000}, {QStringLiteral("Dhal"), 1, 35000}, {QStringLiteral("Soap"), 3, 8500}};
    // The lines come to 250000 + 35000 + 25500 = 310500; 10 % of that is 31050, which leaves
    // 279450.
    r.discountCents = 31050;
    r.discountPercent = 10;
    r.totalCents = 279450;
    r.cashGivenCents = 300000;
    // What the till keeps, not what was handed over: 300000 less 279450 leaves 20550 in change.
    r.tillPaidCents = 279450;
    r.paymentMethod = QStringLiteral("cash");
    return r;
}

// 500.00 paid by card on a total of 2,000.00, due in a week, for a customer.
inline ReceiptData advanceBill(int dueInDays = 7) {
    ReceiptData r;
    r.receiptNo = 1043;
    r.createdAt = kPrintNow.addDays(-1);
    r.cashierName = QStringLiteral("Nimal");
    r.lines = {{QStringLiteral("Phone repair"), 1, 200000}};
    r.totalCents = 200000;
    r.tillPaidCents = 50000;
    r.paymentMethod = QStringLiteral("card");
    r.paymentStatus = PaymentStatus::pending;
    // Counted from kPrintNow, not from the sale a day earlier: 7 gives a bill due on 21 March, and
    // a negative number one already overdue at printing.
    r.dueDate = kPrintNow.addDays(dueInDays);
    r.customerName = QStringLiteral("Kamal Perera");
    r.customerMobile = QStringLiteral("+94771234567");
    return r;
}

// The count sets the length of the document: 40 lines take two pages on A4. Each line is 100.00,
// so 40 come to 4,000.00, paid in full.
inline ReceiptData billOfLines(int count, qint64 receiptNo = 57) {
    ReceiptData r;
    r.receiptNo = receiptNo;
    r.createdAt = kPrintNow;
    r.cashierName = QStringLiteral("Nimal");
    for (int i = 0; i < count; ++i) r.lines.append({QStringLiteral("Item %1").arg(i + 1), 1, 10000});
    r.totalCents = count * 10000;
    r.paymentMethod = QStringLiteral("cash");
    r.tillPaidCents = r.totalCents;
    return r;
}

inline PaymentReceiptData paymentOf(qint64 cents, QList<qint64> bills) {
    PaymentReceiptData p;
    p.receiptNo = 1077;
    p.createdAt = kPrintNow;
    p.cashierName = QStringLiteral("Nimal");
    p.customerName = QStringLiteral("Kamal Perera");
    p.amountCents = cents;
    p.paymentMethod = QStringLiteral("cash");
    p.billReceiptNos = bills;
    return p;
}

inline QuotationData quotationOf(QuotationStatus status = QuotationStatus::open) {
    QuotationData q;
    q.id = 3;
    q.quotationNo = 1001;
    q.createdAt = kPrintNow;
    q.validUntil = kPrintNow.addDays(14);
    q.makerName = QStringLiteral("Nimal");
    q.lines.push_back(QuotationLine{std::nullopt, QStringLiteral("Paint 4L"), 2, 450000});
    q.totalCents = 900000;
    q.status = status;
    return q;
}

} // namespace varnoke::test
