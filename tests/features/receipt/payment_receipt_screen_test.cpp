/*
 * Checks the page that shows the receipt of one payment on a bill. The fixture sets up a shop,
 * sells on credit and records a part payment; a test then opens the page by payment id and waits
 * for its PDF. The PDF is judged by its words, taken out with the pdftotext program, and by its
 * page width. Closing the page and the failure to load a payment are covered too.
 */
#include "features/receipt/payment_receipt_screen.h"

#include "features/record_pages.h"
#include "features/setup/shop_fixture.h"
#include "printing/pdf_preview.h"
#include "printing/print_facility.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"

#include <QApplication>
#include <QLabel>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryFile>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

QString textOf(const QByteArray& pdf) {
    // pdftotext reads a file, so the bytes go to a temporary one, which is removed again when `f`
    // goes out of scope.
    QTemporaryFile f;
    f.open();
    f.write(pdf);
    // Without the flush the other program could find the file empty or cut short, since the bytes
    // may still be in this one's buffer.
    f.flush();
    QProcess p;
    p.start("pdftotext", {"-layout", f.fileName(), "-"});
    p.waitForFinished(30000);
    // Runs of spaces and line ends become one space, so "TOTAL Rs 700.00" is found however far
    // apart the columns stand. If the program gives no output the text is empty and the checks for
    // words fail.
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

struct PaymentReceiptTest : ::testing::Test {
    ShopFixture app{QSize(1100, 800)};
    qint64 owner = 0;
    qint64 paymentId = 0;
    qint64 paymentNo = 0;

    void SetUp() override {
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        // The tour is marked seen before the shell comes: else it may open over the test.
        owner = app.setUpAndLogIn(QStringLiteral("Nimal"), QStringLiteral("1234"), true);
        ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
        const qint64 customer = await(CustomerRepo(app.db()).create(CustomersCompanion::insert("Kamal Perera", "+94771234567")));
        SaleRepo sales(app.db());
        CheckoutArgs bill;
        bill.userId = owner;
        bill.lines = {CartLine{std::nullopt, QStringLiteral("Phone repair"), 1, 200000, std::nullopt}};
        bill.customerId = customer;
        // Nothing is paid at the sale, so the whole 200000 cents is owed and the payment below has
        // something to go against.
        bill.payLater = true;
        const qint64 sale = await(sales.checkout(bill));
        // 70000 of the 200000 is paid, which leaves 130000: the receipt is expected to say Rs
        // 700.00 in total and Rs 1,300.00 still owed.
        paymentId = await(sales.recordPayment(70000, customer, "cash", {sale}, owner));
        // The number printed on the receipt is separate from the row's id: the page is opened by
        // the id, but its file is named after the number.
        paymentNo = await(sales.loadPaymentReceipt(paymentId)).receiptNo;
    }
    PaymentReceiptScreen* open(qint64 id) {
        PageStack* pages = app.find<PageStack>(QString());
        if (!pages) pages = app.root->findChild<PageStack*>();
        auto* page = RecordPages::paymentReceiptPage(id);
        pages->push(page);
        // Null if the page made for the id is of another class, so a test can check the pointer.
        return qobject_cast<PaymentReceiptScreen*>(page);
    }
    bool ready(PaymentReceiptScreen* s) {
        // There is no preview until the payment is loaded, so it is asked for first; building the
        // PDF may then take some seconds.
        return waitUntil([&] { return s->preview() && s->preview()->state() == PdfPreview::State::ready; }, 10000);
    }
};

// Escape closes the receipt alone, back to the page it was opened from.
TEST_F(PaymentReceiptTest, EscapeClosesTheReceiptAloneBackToThePageBeneath) {
    PageStack* pages = app.root->findChild<PageStack*>();
    ASSERT_TRUE(pages);
    // A second page on the stack lets the test see that Escape takes away one page and not both.
    auto* beneath = new QWidget;
    beneath->setObjectName(QStringLiteral("pageBeneath"));
    pages->push(beneath);
    PaymentReceiptScreen* screen = open(paymentId);
    ASSERT_TRUE(ready(screen));
    ASSERT_EQ(pages->depth(), 2);
    QWidget* focus = QApplication::focusWidget();
    // The key is sent to the widget with the focus, as a real one would be, so the focus must
    // already be inside the receipt.
    ASSERT_TRUE(focus && (focus == screen || screen->isAncestorOf(focus)));
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return pages->depth() == 1 && pages->top() == beneath && beneath->isVisible(); }));
    // On the page beneath, Escape is its own business.
    QTest::keyClick(beneath, Qt::Key_Escape);
    pump(50);
    EXPECT_EQ(pages->depth(), 1);
}

TEST_F(PaymentReceiptTest, ShowsTheReceiptNamedAfterItsNumberAndGoesBackToBilling) {
    ASSERT_TRUE(RecordPages::hasPaymentReceiptPage());
    PaymentReceiptScreen* screen = open(paymentId);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(ready(screen));
    EXPECT_EQ(screen->preview()->fileName(), QStringLiteral("payment-%1.pdf").arg(paymentNo));
    const QString text = textOf(screen->preview()->bytes());
    EXPECT_TRUE(text.contains("TOTAL Rs 700.00")) << text.toStdString();
    EXPECT_TRUE(text.contains("Still owed Rs 1,300.00"));
    // Page widths are in points: the receipt roll is 227 wide here, and A4 paper is 595 below.
    EXPECT_EQ(screen->preview()->document()->pagePointSize(0).width(), 227);
    EXPECT_EQ(app.find<QLabel>("paymentReceiptTitle")->text(), "Payment receipt");
    pump(300);
    app.shoot(app.root.get(), "payment_receipt_roll");

    // The paper follows the settings: A4 once the stored paper is A4.
    await(SettingsRepo(app.db()).save("Lanka Stores", std::nullopt, std::nullopt, "LK", "a4", std::nullopt));
    // The open page has to notice the changed setting and build its PDF again, so the width is
    // polled through the preview each time.
    ASSERT_TRUE(waitUntil([&] { return screen->preview()->document()->pagePointSize(0).width() == 595; }, 10000));
    EXPECT_TRUE(textOf(screen->preview()->bytes()).contains("PAYMENT"));

    // Taken before the click, because the screen may be gone once it has been closed.
    PageStack* pages = PageStack::of(screen);
    QTest::mouseClick(app.find<QToolButton>("backToBilling"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return pages->depth() == 0; }));
}

// A payment that cannot be read says why and offers to try again; Back to billing stays.
TEST_F(PaymentReceiptTest, AnUnreadablePaymentShowsTheFailure) {
    // No payment has this id, so loading fails. `ready` is not used, since no preview will come.
    PaymentReceiptScreen* screen = open(paymentId + 100);
    ASSERT_TRUE(waitUntil([&] { return app.find<LoadError>("paymentReceiptError") && app.find<LoadError>("paymentReceiptError")->isVisible(); }));
    EXPECT_FALSE(screen->preview());
    EXPECT_TRUE(app.find<QToolButton>("backToBilling")->isVisible());
    app.shoot(app.root.get(), "payment_receipt_error");
}

} // namespace
