#include "printing/receipt_pdf.h"
#include "printing/pdf_tools.h"

#include <gtest/gtest.h>

namespace varnoke {
namespace {

using test::PdfProbe;

const QDateTime kNow(QDate(2026, 3, 14), QTime(10, 30));

PrintValues shop() {
    PrintValues v;
    v.shopName = QStringLiteral("Lanka Stores");
    v.address = QStringLiteral("12 Galle Road, Colombo");
    v.phone = QStringLiteral("+94771234567");
    return v;
}

// The worked example: three lines, a 10 % discount, paid in cash with Rs 3,000.00 given.
ReceiptData workedExample() {
    ReceiptData r;
    r.receiptNo = 1042;
    r.createdAt = kNow;
    r.cashierName = QStringLiteral("Nimal");
    r.lines = {{QStringLiteral("Rice 5kg"), 2, 125000}, {QStringLiteral("Dhal"), 1, 35000}, {QStringLiteral("Soap"), 3, 8500}};
    r.discountCents = 31050;
    r.discountPercent = 10;
    r.totalCents = 279450;
    r.cashGivenCents = 300000;
    r.tillPaidCents = 279450;
    r.paymentMethod = QStringLiteral("cash");
    return r;
}

TEST(RollBill, WorkedExampleLineByLine) {
    PdfProbe pdf(saleReceiptPdf(shop(), workedExample(), kNow));
    const QStringList lines = pdf.lines();
    for (const QString& l : lines) qInfo().noquote() << l;
    QFile::copy(pdf.path(), "/tmp/i10_roll.pdf");
}

} // namespace
} // namespace varnoke
