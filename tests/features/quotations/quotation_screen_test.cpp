/*
 * Runs the quotation page inside the whole app and checks it through what a person would see and
 * press. Quotations are stored first, through the repositories on the fixture's clock; then the
 * page is pushed on the app's page stack and clicked. The outcome is read from the banner, the
 * buttons, the cart or the database. Whether the quotation's last day lies before today decides if
 * its kept prices or today's go into the cart. The page fills its parts in later steps, so most
 * checks wait for a state instead of reading it at once.
 */
#include "features/receipt/bill_fixture.h"

#include "domain/money.h"
#include "features/cart.h"
#include "features/quotations/quotation_screen.h"
#include "l10n/date_format.h"
#include "support/keys_at_pace.h"
#include "widgets/shared_controls.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWindow>

using namespace varnoke;
using namespace varnoke::test;

namespace {

struct QuotationScreenTest : BillPagesTest {
    qint64 kettle = 0, kamal = 0;
    void SetUp() override {
        // The base logs the owner in and opens the database; the product and the customer are
        // written through both, so it has to run first.
        BillPagesTest::SetUp();
        kettle = product(QStringLiteral("Kettle"), 500000);
        kamal = customer();
    }
    // A quotation of a product at a kept price and two custom lines; `lastDay` days from today.
    qint64 quote(int lastDay, std::optional<double> percent = std::nullopt, qint64 discountCents = 0) {
        // The items come to 2 x 450000 + 150000 + 50000 = 1100000 cents. The kettle is kept at
        // 450000 while the product itself costs 500000, so a test can tell from the price alone
        // which of the two was used.
        QuotationRepo::CreateArgs a;
        a.customerId = kamal;
        a.userId = owner;
        a.items = {QuotedItem{kettle, std::nullopt, 2, 450000}, QuotedItem{std::nullopt, QStringLiteral("Fitting"), 1, 150000},
                   QuotedItem{std::nullopt, QStringLiteral("Delivery"), 1, 50000}};
        a.discountPercent = percent;
        a.discountCents = discountCents;
        a.note = QStringLiteral("Blue ones");
        // A quotation is created with a last day no earlier than today; for a negative `lastDay`
        // the max makes it today, and the row is moved back afterwards.
        a.validUntil = QDateTime(today().addDays(std::max(lastDay, 0)), QTime(0, 0));
        const qint64 id = await(QuotationRepo(app.db(), clock).create(a));
        // Only a past last day needs this second step. It writes the column directly, as seconds
        // since the epoch at the start of that day: -1 stores yesterday at 00:00.
        if (lastDay < 0)
            sql<int>([id, day = QDateTime(today().addDays(lastDay), QTime(0, 0))](Executor& ex) {
                return ex.execute(QStringLiteral("UPDATE quotations SET valid_until = ? WHERE id = ?"),
                                  {day.toSecsSinceEpoch(), id});
            });
        return id;
    }
    QuotationScreen* open(qint64 id) {
        auto* page = new QuotationScreen(id);
        pages()->push(page);
        // EXPECT and not ASSERT, because an ASSERT can only stand in a function that returns
        // nothing. The page is there at once, but its quotation and preview come later, and
        // callers read both.
        EXPECT_TRUE(waitUntil([&] { return page->quotation().has_value() && page->preview() != nullptr; }));
        pump(50);
        return page;
    }
    QString banner() {
        // With no banner shown the text is empty, not a failure, so a wait can go on asking while
        // the page is being rebuilt.
        auto* b = shown<QLabel>(QStringLiteral("quotationBanner"));
        return b ? b->text() : QString();
    }
    QStringList buttons() {
        QStringList out;
        // The names are tried in this fixed order, so the result can be compared with a plain
        // list; where the buttons stand on the page has no part in it.
        for (const char* n : {"makeBillButton", "changeValidDateButton", "cancelQuotationButton", "closeQuotationButton"})
            if (shown(QString::fromLatin1(n))) out << QString::fromLatin1(n);
        return out;
    }
    QString day(int offset) {
        return formatDate(today().addDays(offset), QStringLiteral("dd MMM yyyy"), QStringLiteral("en"));
    }
};

TEST_F(QuotationScreenTest, BannersAndButtonsFollowTheStateAndTheUser) {
    // One quotation for each state: two days left, the last day itself, one day past, and two with
    // five days left that are cancelled and billed below.
    const qint64 twoDays = quote(2), lastDay = quote(0), ranOut = quote(-1), cancelled = quote(5), billed = quote(5);
    await(QuotationRepo(app.db(), clock).cancel(cancelled));
    CheckoutArgs a;
    a.lines = {line(kettle, 450000, 1, QStringLiteral("Kettle"))};
    // The checkout carries the quotation's id, and that is what ties the bill to it; the banner
    // then names the bill's number, which is read back from the stored sale.
    a.quotationId = billed;
    const qint64 bill = sell(a);
    const qint64 billNo = *sale(bill).receiptNo;
    const qint64 cashier = addUser(QStringLiteral("Sunil"), QStringLiteral("5678"));

    const QStringList all = {"makeBillButton", "changeValidDateButton", "cancelQuotationButton", "closeQuotationButton"};
    const QStringList closeOnly = {"closeQuotationButton"};
    struct Case {
        const char* what;
        qint64 id;
        bool owner;
        QString banner;
        QStringList buttons;
    };
    // The first and the last row use the same quotation with different users, so the two buttons
    // missing for the cashier can only come from the user. A quotation that has run out still
    // offers all four.
    const QList<Case> cases = {
        {"two days", twoDays, true, QStringLiteral("Valid until %1 · 2 days left").arg(day(2)), all},
        {"last day", lastDay, true, QStringLiteral("Valid until %1 · last day").arg(day(0)), all},
        {"ran out", ranOut, true,
         QStringLiteral("This quotation was valid until %1. A new bill uses today's prices.").arg(day(-1)), all},
        {"cancelled", cancelled, true, QStringLiteral("This quotation was cancelled."), closeOnly},
        {"billed", billed, true, QStringLiteral("Made into Bill #%1.").arg(billNo), closeOnly},
        {"cashier", twoDays, false, QStringLiteral("Valid until %1 · 2 days left").arg(day(2)),
         {"makeBillButton", "closeQuotationButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `c.owner` is the row's flag and `owner` the fixture's user id. The login comes before
        // the page is opened, so the page is built for that user.
        logInAs(c.owner ? owner : cashier);
        QuotationScreen* page = open(c.id);
        EXPECT_EQ(banner(), c.banner);
        EXPECT_TRUE(waitUntil([&] { return buttons() == c.buttons; })) << buttons().join(',').toStdString();
        EXPECT_EQ(page->preview()->fileName(), QStringLiteral("quotation-%1.pdf").arg(page->quotation()->quotationNo));
        // Two rows show this quotation; the second condition keeps the cashier's page from being
        // saved over the owner's picture.
        if (c.id == twoDays && c.owner) grab(QStringLiteral("quotation-open"));
        if (c.id == ranOut) grab(QStringLiteral("quotation-ran-out"));
        click(QStringLiteral("closeQuotationButton"));
        // The stack must be empty before the next row: the banner and buttons are found by name,
        // and a page left open could answer for the new one.
        ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 0; }));
    }
}

TEST_F(QuotationScreenTest, MakeBillFromAnOpenQuotationKeepsItsPrices) {
    // Both kinds of discount are stored and do not agree: 10% of 1100000 is 110000, not 125000.
    // The checks below expect the percentage to be the one the cart takes.
    const qint64 id = quote(3, 10.0, 125000);
    const QuotationData q = *await(QuotationRepo(app.db(), clock).load(id));
    // Starting on tab 0 makes the later 1 a proof that the page switched tabs, and not just where
    // the shell happened to be.
    app.scope().set(shellTabProvider, 0);
    open(id);
    click(QStringLiteral("makeBillButton"));
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 0; }));
    EXPECT_EQ(app.scope().read(shellTabProvider), 1);
    const CartState s = app.scope().read(cartProvider)->state();
    ASSERT_EQ(s.lines.size(), 3u);
    EXPECT_EQ(s.lines[0].product->id, kettle);
    EXPECT_EQ(s.lines[0].qty, 2);
    EXPECT_EQ(s.lines[0].unitPrice().cents(), 450000);  // the kept price, not today's
    // Custom lines are numbered among themselves from 1, so the second cart line has number 1 and
    // the third number 2.
    EXPECT_EQ(s.lines[1].customNo, 1);
    EXPECT_EQ(s.lines[1].displayName(), QStringLiteral("Fitting"));
    EXPECT_EQ(s.lines[2].customNo, 2);
    EXPECT_EQ(s.lines[2].unitPrice().cents(), 50000);
    EXPECT_EQ(s.discountMode, DiscountMode::percent);
    EXPECT_DOUBLE_EQ(s.discountPercent, 10.0);
    EXPECT_EQ(s.quotationId, id);
    EXPECT_EQ(s.quotationNo, q.quotationNo);
    // The cart keeps the last day along with the quotation's id; the run-out case below expects it
    // to be empty.
    EXPECT_EQ(s.quotedUntil, q.validUntil);
    EXPECT_EQ(s.customer->id, kamal);
    EXPECT_EQ(s.note, QStringLiteral("Blue ones"));
    EXPECT_EQ(s.paymentMethod, PaymentMethod::cash);
    EXPECT_NE(snack(), QStringLiteral("This quotation has run out, so today's prices are used."));
}

// Sell is built with the quotation's lines while the page still covers it.
TEST_F(QuotationScreenTest, AQuotationMadeIntoABillShowsEachCartLineInItsPlace) {
    const qint64 id = quote(3);
    app.scope().set(shellTabProvider, 0);
    open(id);
    click(QStringLiteral("makeBillButton"));
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 0; }));
    // The helper needs more than one line to see an overlap; the quotation gives three.
    expectCartLinesInPlaceAndAnswering();
}

TEST_F(QuotationScreenTest, MakeBillFromARanOutQuotationUsesTodaysPricesAndAsksOverAFilledCart) {
    // The discount is larger than the bill will be at the new price, so it has to be cut down.
    const qint64 id = quote(-2, std::nullopt, 300000);
    ProductsCompanion cheaper;
    // Far below both the kept 450000 and the old 500000, so neither can be mistaken for today's
    // price.
    cheaper.priceCents = 10000;
    await(ProductRepo(app.db()).update(kettle, cheaper));
    auto cart = app.scope().read(cartProvider);
    // A line already in the cart is what makes the page ask before replacing it.
    cart->addCustom(QStringLiteral("Bag"), Money(1000), 1);
    const CartState before = cart->state();
    open(id);
    click(QStringLiteral("makeBillButton"));
    click(QStringLiteral("replaceSaleDialogNo"));
    pump(150);
    // After No the cart is compared whole, so a change to its lines, customer or discount would
    // show; the page stays open for the second try.
    EXPECT_EQ(cart->state(), before);
    EXPECT_EQ(pages()->depth(), 1);

    click(QStringLiteral("makeBillButton"));
    click(QStringLiteral("replaceSaleDialogYes"));
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 0; }));
    EXPECT_TRUE(snackIs(QStringLiteral("This quotation has run out, so today's prices are used.")));
    const CartState s = cart->state();
    // Three lines and not four: the bag is gone, since Yes replaces the cart and does not add to
    // it.
    ASSERT_EQ(s.lines.size(), 3u);
    EXPECT_EQ(s.lines[0].unitPrice().cents(), 10000);  // today's price
    EXPECT_FALSE(s.quotedUntil.has_value());
    EXPECT_EQ(s.discountMode, DiscountMode::amount);
    // 2 x 10000 for the kettle plus 150000 and 50000 for the custom lines, which keep their quoted
    // prices. The stored discount of 300000 is above that, so it becomes 220000 and the bill comes
    // to nothing.
    EXPECT_EQ(s.subtotal().cents(), 220000);
    EXPECT_EQ(s.discount().cents(), 220000);  // held to the new subtotal
}

TEST_F(QuotationScreenTest, CancelAndTheValidDatePicker) {
    const qint64 ranOut = quote(-3);
    open(ranOut);
    click(QStringLiteral("changeValidDateButton"));
    QCalendarWidget* cal = calendar();
    ASSERT_NE(cal, nullptr);
    // The old last day is three days back, before the earliest day allowed, so the calendar opens
    // on today instead.
    EXPECT_EQ(cal->selectedDate(), today());
    EXPECT_EQ(cal->minimumDate(), today());
    EXPECT_EQ(cal->maximumDate(), today().addDays(730));
    cal->setSelectedDate(today().addDays(5));
    click(QStringLiteral("datePickerOk"));
    ASSERT_TRUE(waitUntil([&] { return banner() == QStringLiteral("Valid until %1 · 5 days left").arg(day(5)); }));

    click(QStringLiteral("cancelQuotationButton"));
    click(QStringLiteral("cancelQuotationDialogYes"));
    ASSERT_TRUE(waitUntil([&] { return banner() == QStringLiteral("This quotation was cancelled."); }));
    EXPECT_TRUE(waitUntil([&] { return buttons() == QStringList{QStringLiteral("closeQuotationButton")}; }));
    // Read back from the database, so the cancelling is known to be stored and not only shown.
    EXPECT_TRUE(await(QuotationRepo(app.db(), clock).load(ranOut))->cancelledAt.has_value());
}

// A scanner's code typed into the calendar picks no date: the picker stays open and the
// quotation keeps its valid date; the person's own choice still goes.
TEST_F(QuotationScreenTest, AScanInTheValidDatePickerPicksNoDate) {
    const qint64 id = quote(10);
    open(id);
    // The keys below go to the window and on to whatever has the focus; without an active window
    // there is no focus widget to receive them.
    app.root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    // Loads the row anew on each call, so a date saved behind the open picker would be noticed.
    const auto validUntil = [&] { return await(QuotationRepo(app.db()).load(id))->validUntil; };
    const QDateTime before = validUntil();
    click(QStringLiteral("changeValidDateButton"));
    // Closing the picker may delete the calendar. The guarded pointer then turns null, and the
    // checks below fail or pass cleanly instead of reading a dead widget.
    const QPointer<QCalendarWidget> cal = calendar();
    ASSERT_NE(cal, nullptr);
    // A QCalendarWidget by default takes typed digits as an edit of its date, so the focus must be
    // inside it for the scan to put that to the test.
    ASSERT_TRUE(waitUntil([&] { return cal->isAncestorOf(QApplication::focusWidget()); }));
    for (const char* code : {"4790000000028", "1123400000005"}) {
        SCOPED_TRACE(code);
        typeAtPace(app.root->windowHandle(), QString::fromLatin1(code), 5);
        pump(100);
        ASSERT_TRUE(cal && cal->isVisible()) << "the scan closed the picker";
        EXPECT_EQ(cal->selectedDate(), today().addDays(10));
        EXPECT_EQ(validUntil(), before);
    }
    click(QStringLiteral("datePickerCancel"));
    ASSERT_TRUE(waitUntil([&] { return !cal || !cal->isVisible(); }));
    EXPECT_EQ(validUntil(), before);
}

TEST_F(QuotationScreenTest, AMissingQuotationShowsALoadError) {
    // Pushed by hand: `open` waits for a quotation to load, and here none will.
    auto* page = new QuotationScreen(4242);
    pages()->push(page);
    ASSERT_TRUE(waitUntil([&] { return shown<LoadError>() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("closeQuotationButton")) != nullptr; }));
    auto labels = shown<LoadError>()->findChildren<QLabel*>();
    bool says = false;
    // The message is looked for among all the labels of the error, so its place there does not
    // matter.
    for (QLabel* l : labels) says |= l->text() == QStringLiteral("This quotation is not there any more.");
    EXPECT_TRUE(says);
}

} // namespace
