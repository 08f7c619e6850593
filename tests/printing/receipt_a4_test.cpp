/*
 * Checks A4 bills, payment receipts and quotations by making the finished PDF and reading it back.
 * Most cases take a fixture, change a few fields and compare the words, lines, fonts, pictures or
 * page sizes that PdfProbe finds. Where text cannot show the result, as with the stamp's slant and
 * the table's head band, the page is rasterised and its pixels are read. The print time is passed
 * in as kPrintNow, so dates and overdue states do not depend on the day of the run. One case
 * changes the shared Montserrat paths and has to put them back.
 */
#include "printing/fixtures.h"
#include "printing/pdf_tools.h"
#include "printing/print_facility.h"

#include <QBuffer>
#include <QPdfDocument>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

using namespace test;

PdfProbe a4Bill(const ReceiptData& bill, bool stamp = true, const QString& language = "en") {
    PrintValues v = printShop("a4", language);
    v.a4Stamp = stamp;
    return PdfProbe(saleReceiptPdf(v, bill, kPrintNow));
}

TEST(A4Bill, OnePageHasNoFooterAndALongBillFlowsOntoASecond) {
    PdfProbe one = a4Bill(billOfLines(3));
    EXPECT_EQ(one.pages(), (QList<QSizeF>{{595, 842}}));
    EXPECT_FALSE(one.text().contains("1 / 1"));

    PdfProbe two = a4Bill(billOfLines(40));
    // Stops the test unless there are exactly two pages, because footRight below has two slots
    // indexed by the word's page.
    ASSERT_EQ(two.pages(), (QList<QSizeF>{{595, 842}, {595, 842}}));
    const QStringList lines = two.lines();
    EXPECT_TRUE(lines.contains("#57 · 1 / 2"));
    EXPECT_TRUE(lines.contains("#57 · 2 / 2"));
    // The page line sits at the right of each page's foot; rows run on, totals follow the last row.
    qreal footRight[2] = {0, 0};
    // Only words starting in the last 42 pt of the 842 pt page count as foot. The greatest right
    // edge per page should be 595.28 - 32 = 563.28, the right margin.
    for (const auto& w : two.words())
        if (w.box.top() > 800) footRight[w.page] = std::max(footRight[w.page], w.box.right());
    for (qreal right : footRight) EXPECT_NEAR(right, 595.28 - 32, 0.5);
    int itemsOnPage2 = 0;
    qreal lastRowTop = 0;
    // Pages count from 0, so page 1 is the second sheet. The match is case-sensitive and picks the
    // item names out of the rows.
    for (const auto& w : two.words())
        if (w.page == 1 && w.text == "Item") {
            ++itemsOnPage2;
            lastRowTop = std::max(lastRowTop, w.box.top());
        }
    EXPECT_GT(itemsOnPage2, 0);
    const auto subtotal = two.find("Subtotal");
    ASSERT_EQ(subtotal.size(), 1);
    EXPECT_EQ(subtotal[0].page, 1);
    EXPECT_GT(subtotal[0].box.top(), lastRowTop);
}

TEST(A4Bill, PaymentColumnNamesEachMethodOnce) {
    ReceiptData bill = workedExample();
    // The worked example's till payment is already cash, so card, card and cash on top of it must
    // still give just two names, cash first.
    bill.payments = {{1, 1050, kPrintNow, "card", 0}, {2, 1051, kPrintNow, "card", 100}, {3, 1052, kPrintNow, "cash", 100}};
    EXPECT_TRUE(a4Bill(bill).lines().join(' ').contains("Paid (Cash, Card)"));
    ReceiptData pending = advanceBill();
    const QString text = a4Bill(pending).lines().join(' ');
    EXPECT_TRUE(text.contains("Pay later - due 21-Mar-2026"));
    EXPECT_TRUE(text.contains("BALANCE DUE Rs 1,500.00"));
}

TEST(A4Bill, TableAmountsCarryNoSymbolAndTotalsDo) {
    ReceiptData bill = billOfLines(1);
    // Replacing the line means setting the totals by hand too: 2 x 123450 = 246900 cents, which
    // prints as 2,469.00.
    bill.lines = {{QStringLiteral("Drill"), 2, 123450}};
    bill.totalCents = 246900;
    bill.tillPaidCents = 246900;
    const QStringList lines = a4Bill(bill).lines();
    EXPECT_TRUE(lines.contains("1 Drill 2 1,234.50 2,469.00")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.join(' ').contains("TOTAL Rs 2,469.00"));
}

// The stamp prints only with its switch, and a cancelled bill carries the boxed mark as well.
TEST(A4Bill, StampFollowsItsSwitch) {
    ReceiptData paid = workedExample();
    EXPECT_TRUE(a4Bill(paid, true).drawnText().contains("PAID 14-Mar-2026"));
    EXPECT_FALSE(a4Bill(paid, false).drawnText().contains("PAID"));
    ReceiptData cancelled = workedExample();
    cancelled.voidedAt = kPrintNow;
    EXPECT_EQ(a4Bill(cancelled, true).drawnText().count("CANCELLED"), 2);
    EXPECT_EQ(a4Bill(cancelled, false).drawnText().count("CANCELLED"), 1);
    // A due date one day before kPrintNow turns the same part-paid bill into an overdue one.
    EXPECT_TRUE(a4Bill(advanceBill(-1)).drawnText().contains("OVERDUE Balance Rs 1,500.00"));
}

// Rendered, the stamp's ink rises to the right: it is turned counter-clockwise as seen.
TEST(A4Bill, StampLeansCounterClockwiseOnTheRenderedPage) {
    // At 72 dpi one pixel is one point, so pixel positions below can be read as page points.
    const QImage page = rasterisePdfPage(saleReceiptPdf(printShop("a4"), workedExample(), kPrintNow), 0, 72);
    ASSERT_EQ(page.size(), QSize(595, 842));
    EXPECT_EQ(page.pixelColor(5, 5), QColor(Qt::white));
    page.save("/tmp/a4_stamp_page.png");
    // Green ink of the PAID stamp: the top-most green pixel in its left and right quarters.
    int minX = page.width(), maxX = 0;
    auto green = [&](int x, int y) {
        const QColor c = page.pixelColor(x, y);
        // The PAID colour (27, 127, 58) passes all three limits. White fails on red, and so do the
        // palest edge pixels, which keeps the measured outline tight.
        return c.green() > 100 && c.red() < 90 && c.blue() < 110;
    };
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (green(x, y)) minX = std::min(minX, x), maxX = std::max(maxX, x);
    // With no green at all minX stays at the page width and maxX at 0, so this also catches a
    // missing stamp.
    ASSERT_LT(minX, maxX);
    auto topOf = [&](int from, int to) {
        for (int y = 0; y < page.height(); ++y)
            for (int x = from; x < to; ++x)
                if (green(x, y)) return y;
        return -1;
    };
    const int quarter = (maxX - minX) / 4;
    const int leftTop = topOf(minX, minX + quarter);
    // The end of the range is exclusive, hence maxX + 1; the quarter then holds at least the pixel
    // that set maxX.
    const int rightTop = topOf(maxX - quarter, maxX + 1);
    // Rows count downwards, so a larger value is lower on the page. With the left top at 200 and
    // the right at 180, 200 > 190 holds and the stamp rises to the right.
    EXPECT_GT(leftTop, rightTop + 10);
    EXPECT_LT(maxX, 595 / 2 + 40);  // left of the totals column
}

// The head band of the table (#EEEEEE) lies between two black rules, in both languages.
TEST(A4Bill, TableHeadBandHasBlackRulesAboveAndBelow) {
    for (const char* language : {"en", "si"}) {
        PrintValues v = printShop("a4", language);
        // 144 dpi gives two pixels to a point, which is why x is 250 * 2 and the row limits below
        // are in half points.
        const QImage page = rasterisePdfPage(saleReceiptPdf(v, workedExample(), kPrintNow), 0, 144);
        // Down a column of the ITEM cell right of its heading, where the band holds no ink.
        const int x = 250 * 2;
        auto grey = [&](int y) { return std::abs(qGray(page.pixel(x, y)) - 0xEE) <= 3; };
        // The first run of grey rows as tall as the band (7.5 pt text and 12 pt of margin).
        int top = 0, bottom = -1;
        // Starting at row 1 keeps top - 1 inside the image. The search ends with the first run
        // that is tall enough.
        for (int y = 1; y < page.height() && bottom < 0; ++y) {
            if (!grey(y)) continue;
            int end = y;
            while (end + 1 < page.height() && grey(end + 1)) ++end;
            // The 12 pt of margin alone is 24 rows, so the band clears this limit while a few grey
            // rows at the edge of a rule or letter do not.
            if (end - y > 20) top = y, bottom = end;
            y = end;
        }
        ASSERT_GT(bottom, top) << language;
        // The row directly next to the band must be dark, so a missing rule fails, and so does a
        // white gap between rule and band.
        EXPECT_LT(qGray(page.pixel(x, top - 1)), 40) << language << " above, row " << top - 1;
        EXPECT_LT(qGray(page.pixel(x, bottom + 1)), 40) << language << " below, row " << bottom + 1;
    }
}

TEST(A4Bill, PageLineIsHelveticaAndWithoutMontserratAllIs) {
    // Forty lines are needed because the page line is printed only when the bill runs to a second
    // page.
    const QString fonts = a4Bill(billOfLines(40)).fonts();
    EXPECT_TRUE(fonts.contains("Montserrat-Regular"));
    EXPECT_TRUE(fonts.contains("LiberationSans"));
    setMontserratFiles("/nonexistent/Montserrat-Regular.ttf", "/nonexistent/Montserrat-Bold.ttf");
    const QString without = a4Bill(billOfLines(40)).fonts();
    // The paths outlive this test, so they are restored before the checks; otherwise later prints
    // in the same process would lack Montserrat.
    setMontserratFiles(":/assets/fonts/Montserrat-Regular.ttf", ":/assets/fonts/Montserrat-Bold.ttf");
    EXPECT_FALSE(without.contains("Montserrat"));
    EXPECT_TRUE(without.contains("LiberationSans-Bold"));
    EXPECT_FALSE(without.contains("DejaVu"));
}

TEST(A4Pictures, EnglishWithoutLogoHasNoneAndSinhalaHasNoJpeg) {
    EXPECT_TRUE(a4Bill(workedExample()).images().isEmpty());
    PdfProbe si = a4Bill(workedExample(), true, "si");
    const auto images = si.images();
    EXPECT_GE(images.size(), 10);
    for (const auto& i : images) EXPECT_NE(i.encoding, "jpeg");
    const QString text = si.text();
    for (const char* t : {"Rice 5kg", "1,250.00", "2,500.00", "Rs 2,794.50", "Lanka Stores"}) EXPECT_TRUE(text.contains(t)) << t;
}

// A Sinhala title of 11 UTF-16 units or more is set at 15 pt; "කල් ඉකුත්" has 9 and stays at 20 pt.
TEST(A4Stamp, TitleSizeCountsUtf16Units) {
    const auto kit = receipt_parts::Kit::load(printShop("a4", "si"), true, kPrintNow);
    // Sinhala vowel signs and the virama are code units of their own, so size() is larger than the
    // number of letters seen.
    EXPECT_EQ(kit.label(labels::overdue).size(), 9);
    EXPECT_EQ(receipt_parts::stampTitleSize(kit.label(labels::overdue)), 20);
    EXPECT_EQ(kit.label(labels::partPaid).size(), 14);
    EXPECT_EQ(receipt_parts::stampTitleSize(kit.label(labels::partPaid)), 15);
    EXPECT_EQ(receipt_parts::stampTitleSize("PART PAID"), 20);
}

TEST(A4PaymentAndQuotation, PrintTheirBlocksAndStamps) {
    PrintValues v = printShop("a4");
    // The negative amount makes this a refund: -20000 cents prints as GIVEN BACK Rs 200.00,
    // without a minus sign.
    const QString back = PdfProbe(paymentReceiptPdf(v, paymentOf(-20000, {12}), kPrintNow)).drawnText();
    EXPECT_TRUE(back.contains("PAYMENT RECEIPT Payment #1077"));
    EXPECT_TRUE(back.contains("Given back on bill #12"));
    EXPECT_TRUE(back.contains("GIVEN BACK Rs 200.00"));
    EXPECT_FALSE(back.contains("RECEIVED"));
    const QString paid = PdfProbe(paymentReceiptPdf(v, paymentOf(70000, {12, 13}), kPrintNow)).drawnText();
    EXPECT_TRUE(paid.contains("Bills paid: #12, #13"));
    EXPECT_TRUE(paid.contains("RECEIVED 14-Mar-2026"));
    EXPECT_TRUE(paid.contains("BILL TO Kamal Perera"));

    const QString valid = PdfProbe(quotationPdf(v, quotationOf(), kPrintNow)).drawnText();
    // The comparison is case-sensitive, so "Valid until", "VALID until" and "VALID UNTIL" are
    // three separate pieces of the page.
    for (const char* t : {"QUOTATION", "Q-1001", "Valid until 28-Mar-2026", "VALID until 28-Mar-2026", "QUOTATION FOR",
                          "VALID UNTIL", "Walk-in customer", "This is a quotation, not a bill.", "Thank you for your enquiry."})
        EXPECT_TRUE(valid.contains(t)) << t;
    QuotationData billed = quotationOf(QuotationStatus::billed);
    billed.billReceiptNo = 1200;
    EXPECT_TRUE(PdfProbe(quotationPdf(v, billed, kPrintNow)).drawnText().contains("BILLED Bill #1200"));
}

} // namespace
} // namespace varnoke
