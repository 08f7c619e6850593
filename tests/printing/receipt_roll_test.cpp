/*
 * Checks what the 80 mm roll prints for sales, payments and quotations, in English and in Sinhala.
 * The whole path is tested by making a PDF and reading its words, lines and pictures through
 * PdfProbe; the parts behind it, such as labels, stamps, payment rows and logos, are also called
 * directly on a Kit loaded from the same shop values. Sinhala labels are printed as pictures, so
 * they are checked by drawing the expected text again and comparing sizes or ink, while amounts
 * and names are still read as text. The last case covers names with text-reversing marks on both
 * paper sizes.
 */
#include "printing/fixtures.h"
#include "printing/pdf_tools.h"
#include "printing/pdf_text.h"
#include "l10n/date_format.h"

#include "domain/money.h"
#include "l10n/strings.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

using namespace test;
using receipt_parts::Kit;

// Gives the printed text line by line in the order PdfProbe reads it. The default shop is the
// English roll.
QStringList rollLines(const ReceiptData& bill, const PrintValues& v = printShop()) {
    return PdfProbe(saleReceiptPdf(v, bill, kPrintNow)).lines();
}

// The second argument of Kit::load chooses A4, so false loads the parts as the roll uses them.
Kit englishKit() { return Kit::load(printShop(), false, kPrintNow); }

TEST(RollBill, WorkedExamplePrintsLineByLine) {
    PdfProbe pdf(saleReceiptPdf(printShop(), workedExample(), kPrintNow));
    // Item rows print amounts without grouping or symbol (2500.00), the totals with both (Rs
    // 3,105.00). The sums follow on: 2500 + 350 + 255 = 3105, less 10% (310.50) is 2794.50, and
    // 3000 given leaves 205.50.
    EXPECT_EQ(pdf.lines(), (QStringList{
                               "LANKA STORES", "12 Galle Road, Colombo", "+94 77 123 4567",
                               "Bill #1042 14-Mar-2026 10:30 AM", "Cashier: Nimal",
                               "Rice 5kg x2 2500.00", "Dhal x1 350.00", "Soap x3 255.00",
                               "Subtotal Rs 3,105.00", "Discount (10%) -Rs 310.50", "TOTAL Rs 2,794.50",
                               "Paid (Cash) Rs 2,794.50", "Cash given Rs 3,000.00", "Balance Rs 205.50",
                               "Thank you - come again!", "Powered by Ostrivane"}));
    const QList<QSizeF> pages = pdf.pages();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].width(), 227);
}

// A 12 pt bold amount is wider than the value column; it keeps to one line at the right margin.
TEST(RollBill, WideAmountsStayOnOneLineAtTheRightMargin) {
    ReceiptData bill = advanceBill();
    // The fixture has 500.00 paid at the till, so a total of 12,500.00 leaves a balance of
    // 12,000.00, and both wide figures appear in bold rows.
    bill.lines = {{QStringLiteral("Fridge"), 1, 1250000}};
    bill.totalCents = 1250000;
    PdfProbe pdf(saleReceiptPdf(printShop(), bill, kPrintNow));
    const QStringList lines = pdf.lines();
    EXPECT_TRUE(lines.contains("TOTAL Rs 12,500.00"));
    EXPECT_TRUE(lines.contains("BALANCE DUE Rs 12,000.00"));
    const QPair<QString, QString> rows[] = {{"TOTAL", "12,500.00"}, {"DUE", "12,000.00"}};
    for (const auto& [label, figure] : rows) {
        const auto labelWords = pdf.find(label);
        ASSERT_EQ(labelWords.size(), 1) << label.toStdString();
        const qreal top = labelWords[0].box.top();
        std::optional<PdfProbe::Word> value;
        // The same figure may stand in another row, such as the subtotal, so the value is taken
        // from the label's own row, with half a point allowed for the tops.
        for (const auto& w : pdf.words())
            if (w.text == figure && std::abs(w.box.top() - top) < 0.5) value = w;
        ASSERT_TRUE(value) << figure.toStdString();
        // The printable width is 194.77 pt after a 16 pt left margin, so the figure has to end at
        // 210.77.
        EXPECT_NEAR(value->box.right(), 16 + 194.77, 0.5) << figure.toStdString();
        bool rsBeside = false;
        // The symbol has to be on the same row and wholly left of the figure; an Rs that wrapped
        // to the row above would not count.
        for (const auto& rs : pdf.find("Rs")) rsBeside |= std::abs(rs.box.top() - top) < 0.5 && rs.box.right() < value->box.left();
        EXPECT_TRUE(rsBeside) << figure.toStdString();
    }
}

TEST(RollBill, StatusAndPaymentRowsFollowTheBill) {
    struct Case {
        const char* name;
        ReceiptData bill;
        QStringList expected;
        QStringList absent;
    };
    ReceiptData overdue = advanceBill(-1);
    // Due today is not yet overdue: the status changes only once the due day has passed, as in the
    // -1 case above.
    ReceiptData dueToday = advanceBill(0);
    ReceiptData nothingPaid = advanceBill();
    nothingPaid.tillPaidCents = 0;
    // Without a due date the row reads just "Pay later", and with nothing paid the status is
    // PENDING and not PART PAID.
    nothingPaid.dueDate.reset();
    ReceiptData cancelled = advanceBill();
    cancelled.voidedAt = kPrintNow;
    // A pending job is set on purpose: cancelling must hide the job line as well as the part-paid
    // status.
    cancelled.jobStatus = JobStatus::pending;
    ReceiptData laterPayments = advanceBill();
    // Later payments join the till's 500.00: 500 + 700 - 200 = 1000 paid of 2000, so 1,000.00 is
    // still due. The negative one prints as "Given back".
    laterPayments.payments = {{1, 1050, kPrintNow.addDays(-1), "cash", 70000}, {2, 1051, kPrintNow, "cash", -20000}};
    ReceiptData job = advanceBill();
    job.jobStatus = JobStatus::inProgress;
    job.jobDue = kPrintNow.addDays(2);
    const Case cases[] = {
        {"advance", advanceBill(),
         {"Advance paid (Card) Rs 500.00", "BALANCE DUE Rs 1,500.00", "Pay later - due 21-Mar-2026",
          "*** PART PAID · Balance Rs 1,500.00 ***", "Customer: Kamal Perera · +94 77 123 4567"},
         {}},
        {"overdue", overdue, {"*** OVERDUE · Balance Rs 1,500.00 ***"}, {}},
        {"due today", dueToday, {"*** PART PAID · Balance Rs 1,500.00 ***"}, {}},
        {"nothing paid", nothingPaid, {"BALANCE DUE Rs 2,000.00", "Pay later", "*** PENDING ***"}, {}},
        {"cancelled", cancelled, {"*** CANCELLED ***"}, {"JOB", "PART PAID"}},
        {"later payments", laterPayments,
         {"Advance paid (Card) Rs 500.00", "Paid 13-Mar-2026 Rs 700.00", "Given back 14-Mar-2026 -Rs 200.00", "(Cash)",
          "BALANCE DUE Rs 1,000.00"},
         {}},
        {"job", job, {"JOB · Ready by 16-Mar-2026"}, {}},
    };
    for (const Case& c : cases) {
        // Lines joined, so a text wrapped over two lines reads whole.
        const QString text = rollLines(c.bill).join(QLatin1Char(' '));
        for (const QString& e : c.expected) EXPECT_TRUE(text.contains(e)) << c.name << ": " << e.toStdString() << "\n" << text.toStdString();
        for (const QString& a : c.absent) EXPECT_FALSE(text.contains(a)) << c.name << ": " << a.toStdString();
    }
    // The payment rows come in order, the till first; a label longer than its column wraps under itself.
    const QStringList lines = rollLines(laterPayments);
    const int till = int(lines.indexOf("Advance paid (Card) Rs 500.00"));
    // The figure stays on the label's first line, so "(Cash)" comes after the amount in reading
    // order. Five lines from the till row cover all three payments.
    EXPECT_EQ(lines.mid(till, 5), (QStringList{"Advance paid (Card) Rs 500.00", "Paid 13-Mar-2026 Rs 700.00", "(Cash)",
                                               "Given back 14-Mar-2026 -Rs 200.00", "(Cash)"}));
}

// Every "Rs" on the page stands on the line of the figure that follows it.
void expectSymbolsKeepTheirFigures(const PdfProbe& pdf, const std::string& name) {
    const QList<PdfProbe::Word> words = pdf.words();
    for (int i = 0; i < words.size(); ++i) {
        // Matching the end of the word also takes in "-Rs", as printed on discounts and refunds.
        if (!words[i].text.endsWith(QLatin1String("Rs"))) continue;
        // A failed ASSERT leaves only this helper, not the test that called it. It also keeps
        // words[i + 1] within the list.
        ASSERT_LT(i + 1, words.size()) << name;
        EXPECT_NEAR(words[i + 1].box.top(), words[i].box.top(), 0.5) << name << ": Rs " << words[i + 1].text.toStdString();
        EXPECT_GT(words[i + 1].box.left(), words[i].box.right()) << name;
    }
}

// The status line of an owed bill keeps whole where it fits (set down to 8 pt at the least) and
// otherwise breaks only after the title's dot; the symbol never parts from its figure.
TEST(RollBill, StatusLineKeepsWholeOrBreaksAfterTheTitle) {
    struct Case {
        int dueInDays;
        qint64 balanceCents;
        QStringList english;  // the status line as printed, line by line
        // The number of lines expected in Sinhala; it can differ from the English count because
        // the titles have other widths.
        int siLines;
    };
    const Case cases[] = {
        {7, 50000, {"*** PART PAID · Balance Rs 500.00 ***"}, 2},
        {7, 150000, {"*** PART PAID · Balance Rs 1,500.00 ***"}, 2},
        {7, 123456789, {"*** PART PAID ·", "Balance Rs 1,234,567.89 ***"}, 2},
        {-1, 50000, {"*** OVERDUE · Balance Rs 500.00 ***"}, 1},
        {-1, 150000, {"*** OVERDUE · Balance Rs 1,500.00 ***"}, 1},
        {-1, 123456789, {"*** OVERDUE ·", "Balance Rs 1,234,567.89 ***"}, 1},
    };
    for (const Case& c : cases) {
        ReceiptData bill = advanceBill(c.dueInDays);
        // The till payment of 50000 is added back so that the balance comes out as the case
        // states: 150000 needs a total of 200000. The single line takes the same total to keep the
        // bill consistent.
        bill.totalCents = c.balanceCents + 50000;
        bill.lines = {{QStringLiteral("Phone repair"), 1, bill.totalCents}};
        const std::string name = std::to_string(c.dueInDays) + "/" + std::to_string(c.balanceCents);

        PdfProbe english(saleReceiptPdf(printShop(), bill, kPrintNow));
        const QStringList lines = english.lines();
        const int at = int(lines.indexOf(c.english.first()));
        ASSERT_GE(at, 0) << name << "\n" << lines.join('\n').toStdString();
        // Comparing exactly as many lines as the case lists shows where the break falls:
        // 1,234,567.89 is too wide beside the title, so the line splits after the dot.
        EXPECT_EQ(lines.mid(at, c.english.size()), c.english) << name;
        EXPECT_TRUE(lines.contains(QStringLiteral("BALANCE DUE ") + Money(c.balanceCents).format("Rs"))) << name;
        // No word may pass the right margin at 210.77 pt, with half a point of tolerance.
        for (const auto& w : english.words()) EXPECT_LE(w.box.right(), 16 + 194.77 + 0.5) << name << " " << w.text.toStdString();
        expectSymbolsKeepTheirFigures(english, name);

        // In Sinhala the line is a picture: as many lines as the case says, each one line high and
        // within the roll, the amount whole after a no-break space, and those pictures printed.
        const PrintValues sinhala = printShop("80mm", "si");
        const Kit kit = Kit::load(sinhala, false, kPrintNow);
        // Asks the layout code itself for the lines and the font size it settles on, so the
        // pictures drawn below can be compared with those in the PDF.
        const auto status = receipt_parts::rollStatusLines(kit, receipt_parts::saleStamp(kit, bill));
        ASSERT_EQ(status.lines.size(), c.siLines) << name;
        if (c.siLines == 2) {
            EXPECT_TRUE(status.lines[0].endsWith(QStringLiteral(" ·"))) << name;
        }
        // The amount is looked for in the last line only: in a two-line status the first ends at
        // the dot, so Rs and its figure both come after the break.
        EXPECT_TRUE(status.lines.last().contains(QStringLiteral("Rs\u00A0") + Money(c.balanceCents).format("").trimmed())) << name;
        PdfProbe printed(saleReceiptPdf(sinhala, bill, kPrintNow));
        const auto images = printed.images();
        PdfTextStyle bold;
        bold.isBold = true;
        bold.align = pdf::HAlign::centre;
        // The status lines are already split, so drawing must not wrap them again; a second wrap
        // would make the picture taller than one line.
        bold.maxWidth = receipt_parts::kUnwrapped;
        for (const QString& line : status.lines) {
            const QImage picture = PdfTextMaker::drawnImage(line, status.size, bold);
            // Pictures have four pixels to a point. At 8 pt that is 32 pixels, 1.3 times which is
            // 41.6, rounded up to 42, plus 2 makes 44. A wrapped line would be higher.
            EXPECT_EQ(picture.height(), int(std::ceil(1.3 * std::lround(status.size * 4))) + 2) << name;
            EXPECT_LE(picture.width() / 4.0, 194.77) << name;
            // The match is by pixel size alone, so the style given above has to agree with the one
            // used for printing.
            const bool found = std::any_of(images.begin(), images.end(), [&](const PdfProbe::Image& i) {
                return i.width == picture.width() && i.height == picture.height();
            });
            EXPECT_TRUE(found) << name << ": " << line.toStdString();
        }
        expectSymbolsKeepTheirFigures(printed, name + " si");
    }
}

TEST(RollBill, DiscountsMethodsAndMissingParts) {
    ReceiptData amount = workedExample();
    // Without a percentage the row has no bracket, but the amount is still taken off.
    amount.discountPercent.reset();
    EXPECT_TRUE(rollLines(amount).contains("Discount -Rs 310.50"));
    ReceiptData none = workedExample();
    none.discountCents = 0;
    none.discountPercent.reset();
    // With the discount gone the total goes back to the subtotal of 3,105.00, and the till payment
    // follows so the bill stays paid in full.
    none.totalCents = 310500;
    none.tillPaidCents = 310500;
    for (const QString& l : rollLines(none)) EXPECT_FALSE(l.startsWith("Discount"));
    ReceiptData half = workedExample();
    // The percentage is only a label: 12.5% of 3,105.00 would be more than 310.50, yet the stored
    // discount is what prints.
    half.discountPercent = 12.5;
    EXPECT_TRUE(rollLines(half).contains("Discount (12.5%) -Rs 310.50"));

    const Kit kit = englishKit();
    // Only the first letter is raised and the rest is left alone, so "payLater" keeps its inner
    // capital. An empty method gives an empty text.
    EXPECT_EQ(kit.method("payLater"), "PayLater");
    EXPECT_EQ(kit.method(""), "");
    EXPECT_EQ(kit.method("bank"), "Bank");
    // Percentages keep at most two decimals and drop trailing zeros: 33.333 gives 33.33, 12.5
    // stays 12.5 and 10 has no point.
    EXPECT_EQ(Kit::percent(33.333), "33.33");
    EXPECT_EQ(Kit::percent(10), "10");

    PrintValues blank = printShop();
    // An address of spaces alone counts as missing. With no phone either, the bill number moves up
    // to the second line and no blank row is left.
    blank.address = QStringLiteral("   ");
    blank.phone.reset();
    const QStringList lines = rollLines(workedExample(), blank);
    EXPECT_EQ(lines.value(0), "LANKA STORES");
    EXPECT_TRUE(lines.value(1).startsWith("Bill #1042"));
    EXPECT_TRUE(PdfProbe(saleReceiptPdf(blank, workedExample(), kPrintNow)).images().isEmpty());
}

TEST(RollBill, SaleStampAndPaymentRowsOverFixtures) {
    const Kit kit = englishKit();
    struct Case {
        ReceiptData bill;
        QString title;
        // No value means that the stamp has a title alone, as on a cancelled bill.
        std::optional<QString> sub;
        QColor colour;
    };
    ReceiptData nothingPaid = advanceBill();
    nothingPaid.tillPaidCents = 0;
    ReceiptData paidLater = advanceBill();
    // The status is set along with the payment that settles the bill: 500.00 at the till and
    // 1,500.00 later make 2,000.00. The stamp then carries the date of that later payment, 11-Mar,
    // not the day of sale.
    paidLater.paymentStatus = PaymentStatus::paid;
    paidLater.payments = {{1, 1050, kPrintNow.addDays(-3), "bank", 150000}};
    ReceiptData cancelled = workedExample();
    cancelled.voidedAt = kPrintNow;
    const Case cases[] = {
        {advanceBill(), "PART PAID", QStringLiteral("Balance Rs\u00A01,500.00"), QColor(0xC2, 0x5E, 0x00)},
        {advanceBill(-1), "OVERDUE", QStringLiteral("Balance Rs\u00A01,500.00"), QColor(0xC6, 0x28, 0x28)},
        {nothingPaid, "PENDING", QStringLiteral("Due 21-Mar-2026"), QColor(0xD8, 0x43, 0x15)},
        {paidLater, "PAID", QStringLiteral("11-Mar-2026"), QColor(0x1B, 0x7F, 0x3A)},
        {workedExample(), "PAID", QStringLiteral("14-Mar-2026"), QColor(0x1B, 0x7F, 0x3A)},
        {cancelled, "CANCELLED", std::nullopt, QColor(0x75, 0x75, 0x75)},
    };
    for (const Case& c : cases) {
        const auto s = receipt_parts::saleStamp(kit, c.bill);
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.sub, c.sub) << c.title.toStdString();
        EXPECT_EQ(s.color, c.colour) << c.title.toStdString();
    }
    EXPECT_TRUE(receipt_parts::simplePaid(workedExample()));
    EXPECT_FALSE(receipt_parts::simplePaid(advanceBill()));
    // Fully paid is not enough here: this bill was settled by a later payment, so it needs the
    // separate payment rows.
    EXPECT_FALSE(receipt_parts::simplePaid(paidLater));
    // A bill made without the till payment (the sample) counts as paid in full at the till.
    ReceiptData sample = workedExample();
    // An absent till payment differs from zero: absent counts as paid in full, while zero, as in
    // nothingPaid, means that nothing was received.
    sample.tillPaidCents.reset();
    EXPECT_TRUE(receipt_parts::simplePaid(sample));
    using Rows = QList<QPair<QString, QString>>;
    EXPECT_EQ(receipt_parts::paymentRows(kit, paidLater),
              (Rows{{"Advance paid (Card)", QStringLiteral("Rs\u00A0500.00")}, {"Paid 11-Mar-2026 (Bank)", QStringLiteral("Rs\u00A01,500.00")}}));
    // A till payment of zero gives no row at all, not a row with 0.00.
    EXPECT_EQ(receipt_parts::paymentRows(kit, nothingPaid), Rows{});
}

TEST(RollPaymentAndQuotation, PrintTheirLines) {
    const QStringList back = PdfProbe(paymentReceiptPdf(printShop(), paymentOf(-20000, {12}), kPrintNow)).lines();
    for (const char* l : {"Payment #1077 14-Mar-2026 10:30 AM", "Given back on bill #12", "GIVEN BACK Rs 200.00", "Given back (Cash)"})
        EXPECT_TRUE(back.contains(l)) << l;
    PaymentReceiptData owed = paymentOf(70000, {12, 13});
    // The amount still owed is a field of the receipt data, so the fixture's payment of 700.00
    // prints unchanged and the 300.00 gets its own row.
    owed.stillOwedCents = 30000;
    const QStringList paid = PdfProbe(paymentReceiptPdf(printShop(), owed, kPrintNow)).lines();
    for (const char* l : {"Bills paid: #12, #13", "TOTAL Rs 700.00", "Paid (Cash)", "Still owed Rs 300.00"})
        EXPECT_TRUE(paid.contains(l)) << l;

    QuotationData q = quotationOf();
    q.note = QStringLiteral("Delivery in two days");
    const QStringList quote = PdfProbe(quotationPdf(printShop(), q, kPrintNow)).lines();
    // Skips the shop's name, address and phone, then compares everything to the end, so an extra
    // or missing row fails.
    EXPECT_EQ(quote.mid(3), (QStringList{"QUOTATION", "Q-1001 14-Mar-2026 10:30 AM", "Cashier: Nimal", "Valid until 28-Mar-2026",
                                         "Paint 4L x2 9000.00", "Subtotal Rs 9,000.00", "TOTAL Rs 9,000.00",
                                         "Note: Delivery in two days", "This is a quotation, not a bill.",
                                         "Thank you for your enquiry.", "Powered by Ostrivane"}));
    // The cancel time alone brings the status line; the quotation's status is left as the fixture
    // set it.
    q.cancelledAt = kPrintNow;
    EXPECT_TRUE(PdfProbe(quotationPdf(printShop(), q, kPrintNow)).lines().contains("*** CANCELLED ***"));
}

// Builds a plain one-colour picture as PNG bytes. PNG is lossless, so the colour can be compared
// exactly after loading.
QByteArray pngOf(int w, int h, QColor colour) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

TEST(RollLogo, FitsItsBoxAndIsMadeBlackOnTheRoll) {
    struct Case {
        QSize pixels;
        bool a4;
        QSizeF printed;
    };
    // The logo keeps its proportions. On A4 a 100 x 50 picture made 150 wide would be 75 high, so
    // the height of 70 limits it to 140; 300 x 100 reaches 150 wide at a height of 50. On the roll
    // 800 x 200 becomes 113 wide and 113 / 4 = 28.25 high.
    const Case cases[] = {{{100, 50}, false, {113, 56.5}}, {{100, 50}, true, {140, 70}}, {{800, 200}, false, {113, 28.25}},
                          {{300, 100}, true, {150, 50}}};
    for (const Case& c : cases) {
        PrintValues v = printShop(c.a4 ? "a4" : "80mm");
        v.logoPng = pngOf(c.pixels.width(), c.pixels.height(), Qt::darkBlue);
        const Kit kit = Kit::load(v, c.a4, kPrintNow);
        ASSERT_TRUE(kit.logo);
        EXPECT_NEAR(kit.logo->width, c.printed.width(), 0.01);
        EXPECT_NEAR(kit.logo->height, c.printed.height(), 0.01);
    }
    // Colour logo switched on but only a black-and-white one stored: that one prints, made black.
    PrintValues v = printShop();
    v.rollLogoColour = true;
    v.logoBwPng = pngOf(40, 40, QColor(60, 60, 60));
    const Kit kit = Kit::load(v, false, kPrintNow);
    ASSERT_TRUE(kit.logo);
    EXPECT_EQ(kit.logo->image.pixelColor(10, 10), QColor(Qt::black));
    // With the colour one stored and switched on, it prints as it is.
    v.logoPng = pngOf(40, 40, QColor(200, 30, 30));
    EXPECT_EQ(Kit::load(v, false, kPrintNow).logo->image.pixelColor(10, 10), QColor(200, 30, 30));
    // Bytes that are no picture leave the logo out.
    v.logoPng = QByteArray("not a picture");
    v.rollLogoColour = true;
    // The black-and-white logo from above is still stored, so this also shows that an unreadable
    // colour logo is not replaced by it.
    EXPECT_FALSE(Kit::load(v, false, kPrintNow).logo);
    // The logo prints as a picture above the shop name.
    v.logoPng = pngOf(100, 50, Qt::darkBlue);
    PdfProbe pdf(saleReceiptPdf(v, workedExample(), kPrintNow));
    // English labels are text, so the logo is the only picture to be found.
    ASSERT_EQ(pdf.images().size(), 1);
    EXPECT_NE(pdf.images()[0].encoding, "jpeg");
}

// Six-digit numbers make the roll's top line wrap: the time keeps its am/pm beside it.
TEST(RollTopLine, TimeKeepsItsAmPmWhenTheLineWraps) {
    const QDateTime at(QDate(2026, 12, 16), QTime(11, 43));
    ReceiptData bill = workedExample();
    bill.receiptNo = 218563;
    bill.createdAt = at;
    // The bill paid has another number than the receipt itself, so the search for #218563 below
    // can match only the receipt's own number.
    PaymentReceiptData pay = paymentOf(50000, {218560});
    pay.receiptNo = 218563;
    pay.createdAt = at;
    for (const QByteArray& pdf : {saleReceiptPdf(printShop(), bill, at), paymentReceiptPdf(printShop(), pay, at)}) {
        const PdfProbe probe(pdf);
        QList<PdfProbe::Word> time, amPm;
        for (const PdfProbe::Word& w : probe.words()) {
            // The time and its am/pm may be read as one word or as two. Testing the start for one
            // and the end for the other handles both, and a joined word goes into both lists.
            if (w.text.startsWith("11:43")) time << w;
            if (w.text.endsWith("AM")) amPm << w;
        }
        ASSERT_EQ(time.size(), 1) << probe.text().toStdString();
        ASSERT_EQ(amPm.size(), 1) << probe.text().toStdString();
        EXPECT_NEAR(amPm[0].box.top(), time[0].box.top(), 0.5) << probe.text().toStdString();
        // The number and the date stay on the line above.
        EXPECT_EQ(probe.find("#218563").size(), 1);
    }

    // In Sinhala the line is a picture: its last line is more than the am/pm alone.
    const PrintValues si = printShop("80mm", "si");
    const Kit kit = Kit::load(si, false, at);
    const QString amPmSi = formatDate(at, QStringLiteral("a"), QStringLiteral("si"));
    // Puts the top line together from the same label and date texts as the roll, so that its
    // wrapping can be examined in a picture.
    const QString line = kit.label(labels::billNo, QStringLiteral("218563")) + QStringLiteral("  ") + kit.when(at);
    // If the line did not end in the am/pm, its last row would prove nothing about the time
    // staying beside it.
    ASSERT_TRUE(line.endsWith(amPmSi));
    PdfTextStyle style;
    // The width between the roll's margins; the wrap depends on it.
    style.maxWidth = pdf::kRollWidth - 2 * pdf::kRollMargin;
    const QImage drawn = PdfTextMaker::drawnImage(line, 9, style);
    const QImage alone = PdfTextMaker::drawnImage(amPmSi, 9, style);
    // Finds text lines as runs of rows holding ink; one blank row starts a new run, so ink in rows
    // 3, 4 and 6 gives {3, 4} and {6, 6}. Alpha of 64 or less is ignored as faint edge.
    auto inkRows = [](const QImage& image) {
        QList<std::pair<int, int>> rows;  // runs of rows with ink: first, last
        for (int y = 0; y < image.height(); ++y) {
            bool ink = false;
            for (int x = 0; x < image.width() && !ink; ++x) ink = qAlpha(image.pixel(x, y)) > 64;
            if (!ink) continue;
            if (!rows.isEmpty() && rows.last().second >= y - 1) rows.last().second = y;
            else rows.append({y, y});
        }
        return rows;
    };
    // Both ends count, so ink from column 5 to 9 is 5 wide. Rows without ink give a negative
    // width, which cannot pass the comparison below.
    auto inkWidth = [](const QImage& image, int from, int to) {
        int left = image.width(), right = -1;
        for (int y = from; y <= to; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 64) left = std::min(left, x), right = std::max(right, x);
        return right - left + 1;
    };
    const auto lines = inkRows(drawn);
    ASSERT_GE(lines.size(), 2) << "the line no longer wraps: make the number longer";
    // Had the am/pm wrapped alone, both widths would be about equal. More than twice the width
    // means that the time came down with it.
    EXPECT_GT(inkWidth(drawn, lines.last().first, lines.last().second), inkWidth(alone, 0, alone.height() - 1) * 2);
}

TEST(RollSinhala, LabelsArePicturesWhileAmountsAndNamesStayText) {
    const PrintValues v = printShop("80mm", "si");
    PdfProbe pdf(saleReceiptPdf(v, workedExample(), kPrintNow));
    const QString text = pdf.text();
    for (const char* t : {"LANKA STORES", "Rice 5kg x2", "2500.00", "Rs 2,794.50", "Rs 205.50", "Powered by Ostrivane"})
        EXPECT_TRUE(text.contains(t)) << t;
    // Text read from the PDF must hold no character of the Sinhala block, since the labels are
    // drawn and not set in a font.
    for (QChar c : text) EXPECT_FALSE(c.unicode() >= 0x0D80 && c.unicode() <= 0x0DFF);
    const auto images = pdf.images();
    EXPECT_GE(images.size(), 8);
    for (const auto& i : images) EXPECT_NE(i.encoding, "jpeg");

    const Kit kit = Kit::load(v, false, kPrintNow);
    EXPECT_EQ(kit.label(labels::total), QString::fromUtf8("මුළු මුදල"));
    EXPECT_TRUE(kit.when(kPrintNow).contains(QString::fromUtf8("මාර්තු")));
    // The value goes where the language wants it: Sinhala puts the 28 before the words, English
    // after them.
    EXPECT_EQ(kit.label(labels::validUntil, "28"), QString::fromUtf8("28 දක්වා වලංගුයි"));
}

// The printed tables join the letters as Sinhala writing does; without the joiner they print a bare virama.
TEST(RollSinhala, PrintedLabelsCarryTheJoiner) {
    const Kit kit = Kit::load(printShop("80mm", "si"), false, kPrintNow);
    const QChar zwj(0x200D);
    // Pointers to the label pairs let a failure name the label by its English text.
    for (const auto* pair : {&labels::quotation, &labels::colQty, &labels::walkIn})
        EXPECT_TRUE(kit.label(*pair).contains(zwj)) << pair->en;
    EXPECT_EQ(kit.label(labels::colQty), joinSinhalaConjuncts(QString::fromUtf8("ප්රමාණය")));
    // Data prints as stored.
    EXPECT_EQ(receipt_parts::customerLine(QString::fromUtf8("ප්රසාද්"), std::nullopt), QString::fromUtf8("ප්රසාද්"));
}

} // namespace
} // namespace varnoke

namespace varnoke {
namespace {

using namespace test;

// A name may hold marks that turn text around (an old shop file, a file from outside): on its
// line the name comes first and " x<qty>" after it, so a bill of 1 and one of 7 at the same amount
// differ after the name (at least 20 pt in), never at the line's start.
TEST(PrintedNames, AReversingNameKeepsItsQuantityAfterIt) {
    // U+202E turns what follows it right to left, so this name is seen as "50.00 blue". If it also
    // reached the quantity, " x7" would be drawn reversed at the left, in front of the name.
    const QString name = QString(QChar(0x202E)) + QStringLiteral("eulb 00.05");
    const auto firstDifference = [](const QByteArray& one, const QByteArray& seven) {
        const QImage a = PdfProbe(one).render(1, 144), b = PdfProbe(seven).render(1, 144);
        int first = std::numeric_limits<int>::max();
        // Pages of different size cannot be compared pixel by pixel; -1 lies below each limit used
        // here and fails the check.
        if (a.size() != b.size()) return -1;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) first = std::min(first, x);
        // Rendering at 144 dpi gives two pixels to a point.
        return first / 2;  // points
    };
    // The roll's line, then its return line.
    ReceiptData bill = workedExample();
    bill.lines = {{name, 1, 70000}};
    ReceiptData seven = bill;
    // 7 x 100.00 equals 1 x 700.00, so the amount column is the same in both prints and the
    // quantity is what differs.
    seven.lines = {{name, 7, 10000}};
    const qreal margin = 16;
    EXPECT_GT(firstDifference(saleReceiptPdf(printShop(), bill, kPrintNow), saleReceiptPdf(printShop(), seven, kPrintNow)),
              margin + 20);
    for (const char* paper : {"80mm", "a4"}) {
        SCOPED_TRACE(paper);
        ReceiptData back = workedExample();
        back.returns = {{name, 1, 70000}};
        ReceiptData backSeven = back;
        // Return lines are given 70000 for both quantities, unlike the sale lines above, where the
        // price had to drop to 10000 to keep the amount equal.
        backSeven.returns = {{name, 7, 70000}};
        const int at = firstDifference(saleReceiptPdf(printShop(paper), back, kPrintNow),
                                       saleReceiptPdf(printShop(paper), backSeven, kPrintNow));
        // The limit is the left edge of the text plus 20 pt of name: 60 pt on A4 and 36 pt on the
        // roll.
        EXPECT_GT(at, (QLatin1String(paper) == QLatin1String("a4") ? 40 : margin) + 20);
    }
}

} // namespace
} // namespace varnoke
