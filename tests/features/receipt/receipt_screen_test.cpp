/*
 * Drives the receipt page as a user would and checks what it shows against what the database then
 * holds. A test sells a bill through the fixture, pushes a ReceiptScreen for its id, waits until
 * the bill and its preview are there, then clicks widgets found by object name. Changes go from a
 * menu entry through the PIN to a dialog or to the cart, and the stored sale or payment is read
 * back afterwards. Page, database and settings work asynchronously, so a result is waited for
 * before it is read. The tests share the app, its page stack and its window, so a test that opens
 * several pages leaves one before it opens the next.
 */
#include "features/receipt/bill_fixture.h"

#include "domain/money.h"
#include "features/cart.h"
#include "features/receipt/change_bill_dialog.h"
#include "features/receipt/change_bill_menu.h"
#include "features/receipt/receipt_screen.h"
#include "l10n/strings.h"
#include "widgets/shared_controls.h"

#include <QLabel>
#include <QMenu>
#include <QPdfPageRenderer>
#include <QPointer>
#include <QWidgetAction>
#include <QPlainTextEdit>
#include <QSemaphore>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Amounts are in cents throughout, so an expected text is built from the same number the test
// sells with: rs(300000) is three thousand rupees.
QString rs(qint64 cents) { return Money(cents).format(QStringLiteral("Rs")); }

// Two products and one customer stand ready for each test. The two ways to sell are a bill paid at
// once, 60000 + 50000 = 110000 cents, and a bill of 500000 cents put on the customer's account.
struct ReceiptScreenTest : BillPagesTest {
    qint64 soap = 0, rice = 0, kamal = 0;
    // The base set-up has to come first, since the products and the customer are made with its
    // helpers.
    void SetUp() override {
        BillPagesTest::SetUp();
        soap = product(QStringLiteral("Soap"), 60000);
        rice = product(QStringLiteral("Rice"), 50000);
        kamal = customer();
    }
    // Both lines carry a product id, so selling and cancelling move stock; payLater is left as it
    // is, which makes this the bill paid at the till.
    CheckoutArgs paidArgs(std::optional<qint64> customerId = std::nullopt) {
        CheckoutArgs a;
        a.lines = {line(soap, 60000, 1, QStringLiteral("Soap")), line(rice, 50000, 1, QStringLiteral("Rice"))};
        a.customerId = customerId;
        return a;
    }
    qint64 paidBill(std::optional<qint64> customerId = std::nullopt) { return sell(paidArgs(customerId)); }
    // Its single line has no product, so no stock is touched. The customer is set because the
    // debt, and any later payment, is booked on him. An advance of 200000 leaves 500000 - 200000 =
    // 300000 owed.
    qint64 owedBill(qint64 advance = 0, std::optional<QDateTime> due = std::nullopt) {
        CheckoutArgs a;
        a.lines = {line(std::nullopt, 500000, 1, QStringLiteral("Repair"))};
        a.customerId = kamal;
        a.payLater = true;
        a.advanceCents = advance;
        a.dueDate = due;
        return sell(a);
    }
    // Returns once the bill is read and a preview exists, which is earlier than the preview being
    // drawn: tests that need the finished PDF wait for the ready state themselves. The function
    // returns a value, so it can only use EXPECT, and a page that never loaded is still handed
    // back.
    ReceiptScreen* open(qint64 id) {
        auto* page = new ReceiptScreen(id);
        pages()->push(page);
        EXPECT_TRUE(waitUntil([&] { return page->receipt().has_value() && page->preview() != nullptr; }));
        pump(50);
        return page;
    }
    // Names are collected in this fixed order, whatever the layout, so a test can compare the
    // whole list with ==. An expected list must therefore keep the same order.
    QStringList actionsShown() {
        QStringList out;
        for (const char* name : {"changeBillMenu", "returnItemsButton", "cancelBillButton", "backToBillingButton"})
            if (shown(QString::fromLatin1(name))) out << QString::fromLatin1(name);
        return out;
    }
    // Reads the entries without opening the menu. Where there is no menu the list is empty, which
    // is what the cashier and cancelled cases expect.
    QStringList menuEntries() {
        QStringList out;
        QMenu* menu = changeBillMenuOf(shown<QToolButton>(QStringLiteral("changeBillMenu")));
        if (!menu) return out;
        for (QAction* a : menu->actions()) out << a->objectName();
        return out;
    }
    // The menu as a press of "Change bill" opens it.
    QMenu* openMenu() {
        // A fatal failure ends only the function it happens in, so a test may still arrive here
        // after one; stopping at once avoids a second, misleading failure.
        if (HasFatalFailure()) return nullptr;
        // The menu comes once the user's rights are read.
        auto* button = shownSoon<QToolButton>(QStringLiteral("changeBillMenu"));
        if (!button) return nullptr;
        click(QStringLiteral("changeBillMenu"));
        // The menu is asked for through changeBillMenuOf because the button's own menu() is null,
        // as the menu test checks.
        QMenu* menu = changeBillMenuOf(button);
        return menu && waitUntil([&] { return menu->isVisible(); }) ? menu : nullptr;
    }
    // No banner reads as an empty string, so a bill without one compares equal to an empty
    // expectation and needs no case of its own.
    QString banner() {
        auto* b = shown<QLabel>(QStringLiteral("receiptBanner"));
        return b ? b->text() : QString();
    }
    // Clicks the middle of the entry inside the open menu, so the press takes the path of a real
    // one rather than a direct trigger. The return leaves the function at the first match; FAIL is
    // reached only when no entry has that name.
    void openMenuEntry(const QString& name) {
        if (HasFatalFailure()) return;
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->objectName() == name) return QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        FAIL() << "no entry " << name.toStdString();
    }
    // Changing a bill: the entry, the PIN, the dialog shown.
    void openChangeDialog() {
        // Each step is wrapped because a failed ASSERT in a helper returns from that helper alone;
        // without the wrapper the PIN would be typed with no prompt to take it.
        ASSERT_NO_FATAL_FAILURE(openMenuEntry(QStringLiteral("changePaymentEntry")));
        ASSERT_NO_FATAL_FAILURE(typePin());
        ASSERT_NE(shownSoon(QStringLiteral("changeBillDialog")), nullptr);
    }
};

// Each entry of the "Change bill" menu is its title over a quieter line, and the menu stays
// inside the window, wide or narrow, in both languages; the button carries no menu indicator.
TEST_F(ReceiptScreenTest, ChangeBillMenuShowsTitlesOverTheirLinesInsideTheWindow) {
    const qint64 bill = paidBill();
    for (const char* language : {"en", "si"}) {
        await(SettingsRepo(app.db()).setAppLanguage(QString::fromUtf8(language)));
        // The language reaches the widgets some time after the setting is written. The page is
        // opened only then, so that its texts and the expected ones come from the same language.
        ASSERT_TRUE(waitUntil([&] { return S::of(pages()).isSinhala() == (std::string(language) == "si"); }));
        open(bill);
        const S& s = S::of(pages());
        const QList<QPair<QString, QString>> texts{{s.addOrChangeItems(), s.addOrChangeItemsHint()},
                                                   {s.changePaymentOrNote(), s.changePaymentOrNoteHint()}};
        for (int width : {1280, 800}) {
            const std::string name = std::string(language) + " " + std::to_string(width);
            app.root->resize(width, 800);
            pump(100);
            // The page may still be reading its bill on a slow (sanitized) build.
            ASSERT_TRUE(waitUntil([&] { return shown<QToolButton>(QStringLiteral("changeBillMenu")) != nullptr; })) << name;
            auto* button = shown<QToolButton>(QStringLiteral("changeBillMenu"));
            ASSERT_EQ(button->menu(), nullptr) << name;  // a button's own menu brings its indicator
            QMenu* menu = openMenu();
            ASSERT_TRUE(menu) << name;
            // A popup's geometry is in screen coordinates, so the window's rectangle is mapped to
            // the screen before the two are compared.
            const QRect window(app.root->mapToGlobal(QPoint(0, 0)), app.root->size());
            EXPECT_TRUE(window.contains(menu->geometry())) << name << " " << menu->geometry().x() << "+" << menu->geometry().width();
            ASSERT_EQ(menu->actions().size(), texts.size()) << name;
            for (int i = 0; i < texts.size(); ++i) {
                // The cast is unchecked: it relies on each entry being a QWidgetAction with a
                // widget of its own. The size check above keeps the index inside both lists.
                QWidget* face = static_cast<QWidgetAction*>(menu->actions()[i])->defaultWidget();
                auto* title = face->findChild<QLabel*>(QStringLiteral("changeBillEntryTitle"));
                auto* hint = face->findChild<QLabel*>(QStringLiteral("changeBillEntryHint"));
                ASSERT_TRUE(title && hint) << name;
                EXPECT_EQ(title->text(), texts[i].first) << name;
                EXPECT_EQ(hint->text(), texts[i].second) << name;
                // QRect's bottom() is top + height - 1. A title at 0 that is 20 high ends at 19,
                // so a line starting directly below it, at 20, passes.
                EXPECT_GE(hint->geometry().top(), title->geometry().bottom()) << name;
                EXPECT_GT(title->fontInfo().pixelSize(), hint->fontInfo().pixelSize()) << name;
                EXPECT_NE(title->palette().color(QPalette::WindowText), hint->palette().color(QPalette::WindowText)) << name;
                // The entry's wanted width must fit in the menu, otherwise the longer texts would
                // be cut.
                EXPECT_LE(face->sizeHint().width(), menu->width()) << name;
            }
            // The popup has to be gone before the next width is set, or the next openMenu() could
            // take the old one for its own.
            QTest::keyClick(menu, Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); })) << name;
        }
        pages()->pop();
    }
}

// What each kind of bill offers, to an owner and to a cashier.
TEST_F(ReceiptScreenTest, ActionsMenuAndBannersFollowTheBillAndTheUser) {
    const qint64 paid = paidBill();
    // 500000 less the advance of 200000 leaves the 300000 that the banner must name.
    const qint64 pending = owedBill(200000);
    const qint64 cancelled = paidBill();
    await(sales().voidSale(cancelled, owner));
    const qint64 returned = paidBill();
    // One of the two lines is taken back in full, so the bill still has something to return.
    const QList<RefundableLine> lines = await(sales().loadRefundable(returned));
    await(sales().refundItems({{lines[0].saleItemId, 1}}, returned, owner));
    const qint64 laterPaid = owedBill();
    // No amount is given and only this bill is listed. The pending bill belongs to the same
    // customer and must keep its 300000, which its own case checks.
    await(sales().recordPayment(std::nullopt, kamal, QStringLiteral("cash"), {laterPaid}, owner));
    const qint64 cashier = addUser(QStringLiteral("Sunil"), QStringLiteral("5678"));

    const QString menu = QStringLiteral("changeBillMenu"), ret = QStringLiteral("returnItemsButton"),
                  cancel = QStringLiteral("cancelBillButton"), back = QStringLiteral("backToBillingButton");
    const QString items = QStringLiteral("changeItemsEntry"), pay = QStringLiteral("changePaymentEntry");
    // One row of the table: who looks at which bill, and what must be offered. The member owner is
    // a flag and hides nothing in the loop, where c.owner is the flag and owner the user's id.
    struct Case {
        const char* what;
        qint64 bill;
        bool owner;
        QStringList actions;
        QStringList entries;
        QString banner;
    };
    // Cancelling leaves only the way back. A return takes away both cancelling and the items
    // entry, but not the payment entry. Bills sold on account offer no return, even once paid. A
    // cashier gets no action that changes a bill, yet still sees the banners. The lists follow the
    // order in actionsShown().
    const QList<Case> cases = {
        {"paid", paid, true, {menu, ret, cancel, back}, {items, pay}, {}},
        {"pending", pending, true, {menu, cancel, back}, {items, pay}, QStringLiteral("Still owed on this bill: ") + rs(300000)},
        {"cancelled", cancelled, true, {back}, {}, QStringLiteral("CANCELLED")},
        {"returned", returned, true, {menu, ret, back}, {pay}, {}},
        {"later paid", laterPaid, true, {menu, cancel, back}, {items, pay}, {}},
        {"paid, cashier", paid, false, {back}, {}, {}},
        {"pending, cashier", pending, false, {back}, {}, QStringLiteral("Still owed on this bill: ") + rs(300000)},
        {"cancelled, cashier", cancelled, false, {back}, {}, QStringLiteral("CANCELLED")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The user is switched before the page is opened, so the page is built for the right
        // person from the start.
        logInAs(c.owner ? owner : cashier);
        ReceiptScreen* page = open(c.bill);
        // open() waits for the bill, not for the user's rights, so the actions may still be on
        // their way. Once they match, the menu and the banner can be read directly.
        ASSERT_TRUE(waitUntil([&] { return actionsShown() == c.actions; })) << actionsShown().join(',').toStdString();
        EXPECT_EQ(menuEntries(), c.entries);
        EXPECT_EQ(banner(), c.banner);
        EXPECT_EQ(shown(QStringLiteral("jobBar")), nullptr);  // jobs are off
        // The file is named after the receipt number, which need not equal the row id used to open
        // the page.
        EXPECT_EQ(page->preview()->fileName(), QStringLiteral("receipt-%1.pdf").arg(page->receipt()->receiptNo));
        // The back button is itself under test here, and the stack must be empty before the next
        // case pushes its page.
        click(back);
        ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 0; }));
    }
}

TEST_F(ReceiptScreenTest, CancelPutsStockBackAndALaterPaidBillIsRefused) {
    const qint64 bill = paidBill();
    // The product starts with 10 in stock and the bill took one, so 9 now and 10 again after the
    // cancel.
    ASSERT_EQ(stockOf(soap), 9);
    open(bill);
    click(QStringLiteral("cancelBillButton"));
    click(QStringLiteral("cancelBillDialogNo"));  // "Keep bill"
    // Nothing visible follows a "no", so there is nothing to wait for; the pause gives a wrongly
    // started cancel time to be written before the sale is read.
    pump(100);
    EXPECT_FALSE(sale(bill).voidedAt.has_value());
    click(QStringLiteral("cancelBillButton"));
    click(QStringLiteral("cancelBillDialogYes"));
    ASSERT_TRUE(waitUntil([&] { return banner() == QStringLiteral("CANCELLED"); }));
    EXPECT_TRUE(sale(bill).voidedAt.has_value());
    EXPECT_EQ(stockOf(soap), 10);
    // The banner and the actions need not change in the same moment, so the actions get a wait of
    // their own.
    EXPECT_TRUE(waitUntil([&] { return actionsShown() == QStringList{QStringLiteral("backToBillingButton")}; }));
    grab(QStringLiteral("bill-cancelled"));
    pages()->popToFirst();

    const qint64 owed = owedBill();
    const qint64 payment = await(sales().recordPayment(std::nullopt, kamal, QStringLiteral("cash"), {owed}, owner));
    // The refusal names the payment by its receipt number and not by its id, so the number is read
    // from the stored row.
    const qint64 paymentNo = sql<qint64>([payment](Executor& ex) {
        return *ex.selectSingle<PaymentsTable>(QStringLiteral("id = ?"), {payment}).receiptNo;
    });
    open(owed);
    click(QStringLiteral("cancelBillButton"));
    click(QStringLiteral("cancelBillDialogYes"));
    EXPECT_TRUE(snackIs(QStringLiteral("Could not cancel this bill: This bill was already paid off by payment #%1.").arg(paymentNo))) << snack().toStdString();
    EXPECT_FALSE(sale(owed).voidedAt.has_value());
    // The actions are built anew after the refusal: wait for the new button rather than read a gone one.
    EXPECT_TRUE(waitUntil([&] {
        auto* cancel = shown<QAbstractButton>(QStringLiteral("cancelBillButton"));
        return cancel && cancel->isEnabled();
    }));
}

// Follows one change all the way: from the dialog to the stored sale, on to the page's own copy of
// the bill, and into the text of the document.
TEST_F(ReceiptScreenTest, ChangePaymentFromCashToCardShowsOnTheDocument) {
    const qint64 bill = paidBill();
    ReceiptScreen* page = open(bill);
    ASSERT_NO_FATAL_FAILURE(openChangeDialog());
    // The compared label is 18 characters long with its trailing space; what follows it is the
    // amount and is left out of the check.
    EXPECT_EQ(shown<QLabel>(QStringLiteral("tillLine"))->text().left(18), QStringLiteral("Paid at the till: "));
    EXPECT_EQ(shown(QStringLiteral("dueButton")), nullptr);  // a paid bill has no due date
    // The number in the name is the position of the method: 1 ends up stored as card, and 2 as
    // bank in the later payment's test.
    click(QStringLiteral("tillMethod-1"));
    click(QStringLiteral("changeBillSave"));
    EXPECT_TRUE(snackIs(QStringLiteral("Bill changed.")));
    EXPECT_EQ(sale(bill).paymentMethod, QStringLiteral("card"));
    // The page under the dialog reads its bill again after the save. The preview is asked for only
    // after that, since its text would otherwise be that of the old bill.
    ASSERT_TRUE(waitUntil([&] { return page->receipt()->paymentMethod == QStringLiteral("card"); }));
    const QString text = documentText(page->preview());
    EXPECT_TRUE(text.contains(QStringLiteral("Paid (Card)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Changed on"))) << text.toStdString();
}

// Three saves in a row on three bills: one that changes a later payment, one that changes nothing,
// and one that is refused. Each bill is fresh, so an edit mark left by one part cannot satisfy
// another.
TEST_F(ReceiptScreenTest, OnlyWhatChangedIsWrittenAndARefusalStaysInTheDialog) {
    // A later payment's method alone: only that payment is written.
    const qint64 owed = owedBill();
    const qint64 payment = await(sales().recordPayment(std::nullopt, kamal, QStringLiteral("cash"), {owed}, owner));
    open(owed);
    ASSERT_NO_FATAL_FAILURE(openChangeDialog());
    EXPECT_EQ(shown(QStringLiteral("tillLine")), nullptr);  // nothing was paid at the till
    // The name holds the payment's id and then the method's position, since a bill can have
    // several later payments: for payment 7 it is paymentMethod-7-2.
    click(QStringLiteral("paymentMethod-%1-2").arg(payment));
    click(QStringLiteral("changeBillSave"));
    EXPECT_TRUE(snackIs(QStringLiteral("Bill changed.")));
    EXPECT_EQ(sql<QString>([payment](Executor& ex) {
                  return ex.selectSingle<PaymentsTable>(QStringLiteral("id = ?"), {payment}).paymentMethod;
              }), QStringLiteral("bank"));
    // The note field was left blank, and that must stay an absent note and not become a stored
    // empty one.
    EXPECT_FALSE(sale(owed).note.has_value());
    pages()->popToFirst();

    // Nothing changed: nothing written, yet saved.
    const qint64 paid = paidBill();
    open(paid);
    ASSERT_NO_FATAL_FAILURE(openChangeDialog());
    click(QStringLiteral("changeBillSave"));
    EXPECT_TRUE(snackIs(QStringLiteral("Bill changed.")));
    // An edit time would make the document say that the bill was changed, so a save without
    // changes must not set one.
    EXPECT_FALSE(sale(paid).editedAt.has_value());
    pages()->popToFirst();

    // Cancelled on another page meanwhile: the refusal shows in the dialog, which stays usable.
    const qint64 other = paidBill();
    open(other);
    ASSERT_NO_FATAL_FAILURE(openChangeDialog());
    // Cancelled directly in the repository: the open dialog still holds the bill as it was and
    // learns of the cancel only when it tries to save.
    await(sales().voidSale(other, owner));
    // Puts another text over the "Bill changed." left from the part before; otherwise the last
    // check of this test would find the old message and fail.
    showSnackBar(pages(), QStringLiteral("-"));
    click(QStringLiteral("tillMethod-1"));
    click(QStringLiteral("changeBillSave"));
    ASSERT_TRUE(waitUntil([&] {
        auto* e = shown<QLabel>(QStringLiteral("changeBillError"));
        return e && e->text() == QStringLiteral("This bill was cancelled, so it cannot be changed.");
    }));
    // The button is looked up again after the refusal, because the dialog may have rebuilt it.
    auto* save = shownSoon<QAbstractButton>(QStringLiteral("changeBillSave"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isEnabled());
    // The refused save must leave no trace: the method is still the cash it was sold with, not the
    // card just picked.
    EXPECT_EQ(sale(other).paymentMethod, QStringLiteral("cash"));
    // Closing shows the bill as it now is.
    click(QStringLiteral("changeBillCancel"));
    EXPECT_TRUE(waitUntil([&] { return banner() == QStringLiteral("CANCELLED"); }));
    EXPECT_NE(snack(), QStringLiteral("Bill changed."));
}

// The due picker opens on the stored day wherever it lies; its ends take that day in.
TEST_F(ReceiptScreenTest, DuePickerOpensOnAnOldOrAFarDueDate) {
    // Taken once, so the expected days are all counted from the same date.
    const QDate day = today();
    // Without a due date the picker opens 30 days ahead and reaches from 1 January of last year to
    // 730 days ahead.
    EXPECT_EQ(duePick(std::nullopt, day).opening, day.addDays(30));
    EXPECT_EQ(duePick(std::nullopt, day).first, QDate(day.year() - 1, 1, 1));
    EXPECT_EQ(duePick(std::nullopt, day).last, day.addDays(730));
    // Both days lie outside that usual range: three years back is before 1 January of last year,
    // and five years ahead is well past 730 days. Each one forces a different end to move.
    for (const QDate due : {day.addYears(-3), day.addYears(5)}) {
        SCOPED_TRACE(due.toString(Qt::ISODate).toStdString());
        // The bill has to be one on account, since a paid bill shows no due button.
        open(owedBill(100000, QDateTime(due, QTime(0, 0))));
        ASSERT_NO_FATAL_FAILURE(openChangeDialog());
        auto* dueButton = shownSoon<QAbstractButton>(QStringLiteral("dueButton"));
        ASSERT_NE(dueButton, nullptr);
        EXPECT_TRUE(dueButton->text().startsWith(QStringLiteral("Due ")));
        click(QStringLiteral("dueButton"));
        QCalendarWidget* cal = calendar();
        ASSERT_NE(cal, nullptr);
        EXPECT_EQ(cal->selectedDate(), due);
        EXPECT_LE(cal->minimumDate(), due);
        EXPECT_GE(cal->maximumDate(), due);
        // For the old date the lower end becomes the due day and the upper one stays at 730 days;
        // for the far date it is the other way round. A calendar whose range left the day out
        // would move the selection to its nearest end.
        EXPECT_EQ(cal->minimumDate(), std::min(due, QDate(day.year() - 1, 1, 1)));
        EXPECT_EQ(cal->maximumDate(), std::max(due, day.addDays(730)));
        // Closed from the top down: the picker lies over the dialog, and the dialog over the page.
        click(QStringLiteral("datePickerCancel"));
        click(QStringLiteral("changeBillCancel"));
        pages()->popToFirst();
        pump(100);
    }
}

// The bill's lines reach the cart while its page covers Sell.
TEST_F(ReceiptScreenTest, ABillsItemsChangedShowEachCartLineInItsPlace) {
    const qint64 bill = paidBill();
    // Starts away from the tab the cart is shown on, so that the switch is made by the change
    // itself and the cart's lines are laid out while covered.
    app.scope().set(shellTabProvider, 0);
    open(bill);
    ASSERT_NO_FATAL_FAILURE(openMenuEntry(QStringLiteral("changeItemsEntry")));
    ASSERT_NO_FATAL_FAILURE(typePin());
    // An empty stack means the receipt page has left by itself; the test never presses back.
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 0; }));
    expectCartLinesInPlaceAndAnswering();
}

TEST_F(ReceiptScreenTest, ChangeItemsPutsTheBillInTheCartAskingFirstOverAFilledCart) {
    const qint64 bill = paidBill();
    auto cart = app.scope().read(cartProvider);
    open(bill);
    ASSERT_NO_FATAL_FAILURE(openMenuEntry(QStringLiteral("changeItemsEntry")));
    ASSERT_NO_FATAL_FAILURE(typePin());
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 0; }));
    EXPECT_EQ(cart->state().editingSaleId, bill);
    EXPECT_EQ(cart->state().lines.size(), 2u);
    // The page moves the shell to tab 1 as part of the change.
    EXPECT_EQ(app.scope().read(shellTabProvider), 1);

    // A filled cart: Cancel keeps it and the page; Replace goes on.
    cart->clear();
    // Value-initialised, so the fields not set here are zero or empty and not random.
    Product p{};
    p.id = soap;
    p.name = QStringLiteral("Soap");
    p.priceCents = 60000;
    cart->addProduct(p, 3);
    // A copy of the whole state, so the check after "no" covers the lines, their quantities and
    // the bill being edited at once.
    const CartState before = cart->state();
    app.scope().set(shellTabProvider, 0);
    open(bill);
    ASSERT_NO_FATAL_FAILURE(openMenuEntry(QStringLiteral("changeItemsEntry")));
    ASSERT_NO_FATAL_FAILURE(typePin());
    click(QStringLiteral("replaceSaleDialogNo"));
    // Keeping the cart shows nothing new, so the pause lets a wrong replacement come through
    // before the comparison.
    pump(150);
    EXPECT_EQ(cart->state(), before);
    EXPECT_EQ(pages()->depth(), 1);
    // The refusal to replace ends the attempt: the second one starts from the menu again and asks
    // for the PIN again.
    ASSERT_NO_FATAL_FAILURE(openMenuEntry(QStringLiteral("changeItemsEntry")));
    ASSERT_NO_FATAL_FAILURE(typePin());
    click(QStringLiteral("replaceSaleDialogYes"));
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 0; }));
    EXPECT_EQ(cart->state().editingSaleId, bill);
}

TEST_F(ReceiptScreenTest, AMissingBillShowsALoadError) {
    // No bill is sold in this test, so the id matches nothing. The page is pushed by hand because
    // open() would wait for a receipt that never comes.
    auto* page = new ReceiptScreen(4242);
    pages()->push(page);
    ASSERT_TRUE(waitUntil([&] { return shown<LoadError>() != nullptr; }));
    // The way back must be offered even without a bill, or the user would be stuck on the error.
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("backToBillingButton")) != nullptr; }));
}

} // namespace

namespace {

// Pictures of the page for a person to look at (in /tmp), with what each of them must show: the
// whole title at every width, the actions with their words where all of them fit, the banner.
TEST_F(ReceiptScreenTest, ScreenshotsAtTheShellWidths) {
    ReceiptScreen* page = open(paidBill());
    // Drawing the PDF takes far longer than reading the bill, hence the larger limit.
    ASSERT_TRUE(waitUntil([&] { return page->preview()->state() == PdfPreview::State::ready; }, 15000));
    const QString title = QStringLiteral("Bill #%1 receipt").arg(page->receipt()->receiptNo);
    // The flag tells whether the actions carry words at that width: at 1280 and 900 they do, at
    // 700 and 600 only the icons remain.
    for (auto [width, words] : {std::pair{1280, true}, {900, true}, {700, false}, {600, false}}) {
        SCOPED_TRACE(width);
        grab(QStringLiteral("bill-paid-roll-%1").arg(width), width);
        EXPECT_EQ(shown<QLabel>(QStringLiteral("receiptTitle"))->text(), title);
        for (const char* name : {"changeBillMenu", "returnItemsButton", "cancelBillButton", "backToBillingButton"}) {
            auto* action = shown<QToolButton>(QString::fromLatin1(name));
            ASSERT_TRUE(action) << name;
            // Both sides are booleans, so this fails in either direction: words missing where they
            // fit, or words kept where they do not.
            EXPECT_EQ(action->toolButtonStyle() != Qt::ToolButtonIconOnly && !action->text().isEmpty(), words) << name;
        }
        EXPECT_EQ(page->preview()->state(), PdfPreview::State::ready);
    }
    app.root->resize(1280, 900);
    pump(300);
    ASSERT_NO_FATAL_FAILURE(openChangeDialog());
    grab(QStringLiteral("change-bill-dialog"));
    click(QStringLiteral("changeBillCancel"));
    pages()->popToFirst();

    // There is no WHERE, so the paper size is set on whatever rows settings has. It is written
    // before the next page is opened, which then makes its document on A4.
    sql<int>([](Executor& ex) { return ex.execute(QStringLiteral("UPDATE settings SET receipt_paper_size = 'a4'")); });
    await(SettingsRepo(app.db()).setA4Stamp(true));
    page = open(owedBill(100000, QDateTime(today().addDays(7), QTime(0, 0))));
    ASSERT_TRUE(waitUntil([&] { return page->preview()->state() == PdfPreview::State::ready; }, 15000));
    grab(QStringLiteral("bill-pending-a4"));
    // 500000 less the advance of 100000 leaves 400000.
    EXPECT_EQ(shown<QLabel>(QStringLiteral("receiptBanner"))->text(), "Still owed on this bill: " + rs(400000));
    pages()->popToFirst();

    await(SettingsRepo(app.db()).setBothLanguages(QStringLiteral("si")));
    ASSERT_TRUE(waitUntil([&] { return S::of(pages()).isSinhala(); }));
    page = open(paidBill(kamal));
    ASSERT_TRUE(waitUntil([&] { return page->preview()->state() == PdfPreview::State::ready; }, 15000));
    // The expected title comes from the Sinhala texts by name, not from the page's current
    // language, so a page left in English would fail here.
    EXPECT_EQ(shown<QLabel>(QStringLiteral("receiptTitle"))->text(),
              S::sinhala().billReceiptTitleTemplate().replace(QStringLiteral("{n}"), QString::number(page->receipt()->receiptNo)));
    grab(QStringLiteral("bill-sinhala"));
}

} // namespace

namespace {

// A six-digit bill number stays whole in the page's title at every width, in both languages: the
// rest of the title yields with an ellipsis, and an action whose words do not fit beside it shows
// its icon alone with its name as its tip.
TEST_F(ReceiptScreenTest, TitleKeepsItsNumberAndActionsShowWordsOnlyWhereTheyFit) {
    const qint64 id = paidBill();
    // Written straight into the row, before any page reads the bill, to get a number of the wanted
    // length.
    sql<int>([id](Executor& ex) { return ex.execute(QStringLiteral("UPDATE sales SET receipt_no = 218560 WHERE id = ?"), {id}); });
    for (const char* language : {"en", "si"}) {
        await(SettingsRepo(app.db()).setBothLanguages(QString::fromLatin1(language)));
        ASSERT_TRUE(waitUntil([&] { return S::of(pages()).languageCode() == QLatin1String(language); }));
        ReceiptScreen* page = open(id);
        // The actions take their room from the title, so measuring before all four are there would
        // give the title too much.
        ASSERT_TRUE(waitUntil([&] { return actionsShown().size() == 4; }));
        const QString full = S::of(page).billReceiptTitleTemplate().replace(QStringLiteral("{n}"), QStringLiteral("218560"));
        for (int width : {700, 800, 1024, 1280}) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(width));
            app.root->window()->resize(width, 800);
            pump(100);
            auto* title = shown<QLabel>(QStringLiteral("receiptTitle"));
            ASSERT_TRUE(title);
            const QString text = title->text();
            EXPECT_TRUE(text.contains(QStringLiteral("#218560"))) << text.toStdString();
            // Either nothing was cut or the text ends in the ellipsis character U+2026; a title
            // clipped without a sign fails.
            EXPECT_TRUE(text == full || text.endsWith(QChar(0x2026))) << text.toStdString();
            // The label must hold the text it was given: a shortened text that is still wider than
            // its label would be clipped when painted.
            EXPECT_LE(title->fontMetrics().horizontalAdvance(text), title->contentsRect().width()) << text.toStdString();
            if (width == 1280) {
                EXPECT_EQ(text, full);
            }
            for (const char* name : {"changeBillMenu", "returnItemsButton", "cancelBillButton", "backToBillingButton"}) {
                auto* button = shown<QToolButton>(QString::fromLatin1(name));
                ASSERT_TRUE(button) << name;
                // The tip has to name an action that shows no words. One that does show them must
                // be at least as wide as it asks to be.
                if (button->toolButtonStyle() == Qt::ToolButtonIconOnly)
                    EXPECT_EQ(button->toolTip(), button->accessibleName()) << name;
                else
                    EXPECT_GE(button->width(), button->sizeHint().width()) << name << ": its words are cut";
                // The button's x is counted from its parent, so the parent's offset in the page is
                // added: x 20 in a bar that starts at 600 gives 620. The action must not begin
                // before the title ends.
                EXPECT_GE(button->x() + button->parentWidget()->mapTo(page, QPoint()).x(), title->geometry().right()) << name;
            }
        }
        app.root->window()->resize(1280, 900);
        pages()->popToFirst();
        pump(50);
    }
}

// Every header action takes the accent colour for its words, the menu that changes the bill too.
TEST_F(ReceiptScreenTest, HeaderActionsShareTheAccentColour) {
    ReceiptScreen* page = open(paidBill());
    ASSERT_TRUE(waitUntil([&] { return actionsShown().size() == 4; }));
    for (const QString& name : actionsShown()) {
        SCOPED_TRACE(name.toStdString());
        auto* action = shown<QToolButton>(name);
        ASSERT_TRUE(action);
        // Colours from a style sheet reach the palette when the widget is polished; read earlier,
        // the palette could still hold the defaults.
        action->ensurePolished();
        EXPECT_EQ(action->palette().color(QPalette::ButtonText), kolv::gold);
    }
    EXPECT_TRUE(page->isVisible());
}

} // namespace

namespace {

// A till shows a bill page after every sale, all day: what a page made goes with it. Its PDF's
// bytes are held by nobody once it is gone; its view's drawing thread is deleted, not only ended
// (it is deleted when the view is made to draw on the GUI thread before it goes); and the next
// page's toolbar shows the same icons rather than new ones, whose copies at the button's size Qt
// would otherwise keep in its pixmap cache page after page.
TEST_F(ReceiptScreenTest, ABillPageKeepsNothingOnceItIsGone) {
    // What is kept of a page after it has gone: a share of the PDF's bytes, a pointer that turns
    // null when the renderer is deleted, and the keys of the toolbar icons.
    struct Shown {
        QByteArray bytes;
        QPointer<QPdfPageRenderer> renderer;
        QList<qint64> icons;
    };
    // Lives outside the helper because the signal arrives while the page is being torn down. The
    // slot keeps an index and not a reference, since a later emplace_back may move the elements.
    std::vector<std::optional<QPdfPageRenderer::RenderMode>> modeAtEnd;
    auto showAndLeave = [&]() -> Shown {
        Shown out;
        if (HasFatalFailure()) return out;
        ReceiptScreen* page = open(paidBill());
        EXPECT_TRUE(waitUntil([&] { return page->preview()->state() == PdfPreview::State::ready; }, 15000));
        // QByteArray shares its data, so this copy adds one holder. After the page has gone it
        // should be the only one left.
        out.bytes = page->preview()->bytes();
        out.renderer = page->preview()->findChild<QPdfPageRenderer*>();
        EXPECT_NE(out.renderer, nullptr);
        if (out.renderer) {
            // The mode the renderer is in when it is deleted.
            const size_t at = modeAtEnd.size();
            // The starting mode is stored first, as the signal only tells of changes; a renderer
            // that never switches then keeps its first mode and fails the check at the end.
            modeAtEnd.emplace_back(out.renderer->renderMode());
            QObject::connect(out.renderer, &QPdfPageRenderer::renderModeChanged, out.renderer,
                             [&modeAtEnd, at](QPdfPageRenderer::RenderMode m) { modeAtEnd[at] = m; });
        }
        for (const char* name : {"changeBillMenu", "returnItemsButton", "cancelBillButton", "backToBillingButton"}) {
            auto* b = shown<QToolButton>(QString::fromLatin1(name));
            EXPECT_NE(b, nullptr) << name;
            // Equal cache keys mean the same icon and not merely one that looks alike; 0 stands
            // for a missing button.
            out.icons << (b ? b->icon().cacheKey() : 0);
        }
        pump(200);  // drawn, as a cashier sees it
        click(QStringLiteral("backToBillingButton"));
        // The renderer may be deleted a little after the page leaves the stack, so both are waited
        // for.
        EXPECT_TRUE(waitUntil([&] { return pages()->depth() == 0 && !out.renderer; }));
        pump(50);
        return out;
    };
    const Shown first = showAndLeave();
    // A second round is needed to compare the icons, and it shows that the clean-up does not
    // depend on being the first page.
    const Shown second = showAndLeave();
    // Without this count, a renderer that was never found would leave the loop below with nothing
    // to check.
    ASSERT_EQ(modeAtEnd.size(), 2u);
    for (const Shown* s : {&first, &second}) {
        EXPECT_FALSE(s->bytes.isEmpty());
        // isDetached() is true only while nobody else shares the data.
        EXPECT_TRUE(s->bytes.isDetached()) << "the PDF's bytes are still held after the page went";
    }
    for (const auto& mode : modeAtEnd)
        EXPECT_EQ(mode, QPdfPageRenderer::RenderMode::SingleThreaded) << "the view's drawing thread was left undeleted";
    EXPECT_EQ(second.icons, first.icons);
}

} // namespace
