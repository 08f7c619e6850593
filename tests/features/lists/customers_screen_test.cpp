/*
 * Checks the customers tab and the page of one customer, where unpaid bills are ticked and paid,
 * by driving the widgets and then reading the database to see what was stored. Most tests store
 * customers and bills first, open the page by tapping a row, and wait for the lists and totals,
 * which arrive later than the click that asks for them. A payment goes through the amount field
 * and the button, opens a receipt over the page, and keeps the page busy until that receipt is
 * closed. Amounts are stored in hundredths and typed in whole units, so typing 4 pays 400. The
 * clock stands at noon on 18 March 2026.
 */
#include "features/customers/customer_detail_screen.h"
#include "features/customers/customers_screen.h"

#include "data/db_errors.h"
#include "data/repos/sale_money.h"
#include "data/repos/settings_repo.h"
#include "data/repos/shop_rows.h"
#include "domain/money.h"
#include "features/lists/list_fixture.h"
#include "features/record_pages.h"
#include "kolv_ui/kolv_choice.h"
#include "l10n/strings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <cstring>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Local time, with the minutes left out where a test doesn't care about them.
QDateTime at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// The payment receipt as far as this page needs it, while no receipt page is registered.
void ensureReceiptPage() {
    // The registration is shared by the whole process. Leaving a page that is already there alone
    // makes this safe to call from several tests in any order.
    if (RecordPages::hasPaymentReceiptPage()) return;
    // The payment's id goes into the object name. An otherwise empty widget is enough, because the
    // tests look only at how the pages are stacked.
    RecordPages::setPaymentReceiptPage([](qint64 id) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("paymentReceiptPage-%1").arg(id));
        return page;
    });
}

// Splits the work in two: helpers that go straight to the database to set up and verify, and
// helpers that act on the page as a user would. The page helpers need openPage() to have run.
struct CustomersTest : ::testing::Test {
    ListFixture app;
    void SetUp() override { app.now = at(2026, 3, 18,12); }
    template <class F> auto on(F f) { return await(app.db().run(std::move(f))); }
    CustomersScreen* screen() { return app.find<CustomersScreen>(QStringLiteral("customersScreen")); }
    CustomerDetailScreen* page() { return app.find<CustomerDetailScreen>(QStringLiteral("customerDetailScreen")); }
    KolvListView* list() { return screen() ? screen()->list() : nullptr; }
    // Marked as pending, with total less tillPaid still owed: a total of 700 with 200 paid leaves
    // 500.
    qint64 owedBill(qint64 customer, qint64 total, qint64 tillPaid, const QDateTime& when, qint64 receipt) {
        return on([=](Executor& ex) {
            return addBill(ex, 1, {.at = when, .total = total, .tillPaid = tillPaid, .pending = true,
                                   .customerId = customer, .receiptNo = receipt});
        });
    }
    // Asks the database and not the page, so a wrong figure on the screen can't hide a wrong
    // payment.
    qint64 owedOn(qint64 saleId) { return await(saleBalances(app.db(), {saleId})).value(saleId); }
    // Counts rows in the table itself, which shows that a refused payment stored nothing and that
    // a payment over many bills is a single row.
    int payments() { return on([](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM payments")).toInt(); }); }
    // Waits for at least one unpaid row, so the customer has to owe something. The test of a
    // customer with no bills therefore opens the page by hand.
    void openPage(qint64 customer) {
        app.start();
        app.openTab(MenuTab::customers);
        const QString key = QStringLiteral("customerRow-%1").arg(customer);
        ASSERT_TRUE(app.hasRow(list(), key));
        app.tapRow(list(), key);
        ASSERT_TRUE(waitUntil([&] { return page() && page()->unpaidList()->rows()->recordCount() > 0; }));
    }
    QString selectedTotal() { return app.find<QLabel>(QStringLiteral("selectedTotal"))->text(); }
    QPushButton* take() { return app.find<QPushButton>(QStringLiteral("takePayment")); }
    QLineEdit* amount() { return app.find<QLineEdit>(QStringLiteral("paymentAmount")); }
    // Clicks the middle of the row's tick box, in the coordinates of the list's viewport. It flips
    // the tick, so calling it twice restores the first state.
    void tick(qint64 saleId) {
        KolvListView* l = page()->unpaidList();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->tickRect(QStringLiteral("unpaidRow-%1").arg(saleId)).center());
        pump(20);
    }
    // Replaces whatever the field held. An empty text means paying all that is ticked.
    void pay(const QString& typed) {
        amount()->setText(typed);
        QTest::mouseClick(take(), Qt::LeftButton);
    }
};

// Zara is last by name but owes Rs 25.00, so she has to come first, with the others by name after
// her. The number is stored as +94771234567 and typed as 077 123-4567, so the search must see past
// the leading 0, the blank and the dash.
TEST_F(CustomersTest, OwersComeFirstAndANationalNumberFindsTheCustomer) {
    qint64 amal = 0, zara = 0, nobody = 0;
    on([&](Executor& ex) {
        amal = addCustomer(ex, QStringLiteral("Amal"), QStringLiteral("+94771234567"));
        zara = addCustomer(ex, QStringLiteral("Zara"), QStringLiteral("+94719876543"));
        nobody = addCustomer(ex, QStringLiteral("Bimal"), QStringLiteral("+94712222222"));
        addBill(ex, 1, {.at = at(2026, 3, 1, 9), .total = 2500, .tillPaid = 0, .pending = true, .customerId = zara});
        // Owed only on a cancelled bill: nothing.
        addBill(ex, 1, {.at = at(2026, 3, 1, 9), .total = 900, .tillPaid = 0, .pending = true, .customerId = nobody, .voided = true});
    });
    app.start(UserRole::cashier);
    app.openTab(MenuTab::customers);
    ASSERT_TRUE(app.hasRow(list(), QStringLiteral("customerRow-%1").arg(zara)));
    app.shot(app.root.get(), QStringLiteral("customers_1280"));
    EXPECT_EQ(app.keys(list()), (QStringList{QStringLiteral("customerRow-%1").arg(zara), QStringLiteral("customerRow-%1").arg(amal),
                                             QStringLiteral("customerRow-%1").arg(nobody)}));
    EXPECT_EQ(app.rowText(list(), QStringLiteral("customerRow-%1").arg(zara)), QStringLiteral("Zara\n+94 71 987 6543\nowes Rs 25.00"));
    // The row ends after the number: a customer who owes nothing has no amount line, and a
    // cancelled bill doesn't create one.
    EXPECT_EQ(app.rowText(list(), QStringLiteral("customerRow-%1").arg(nobody)), QStringLiteral("Bimal\n+94 71 222 2222"));
    // Logged in as a cashier here, so this also shows that adding a customer is not kept for the
    // owner.
    EXPECT_TRUE(app.find<QWidget>(QStringLiteral("addCustomerButton"))->isVisible());
    auto* search = app.find<QLineEdit>(QStringLiteral("customerSearch"));
    QTest::keyClicks(search, QStringLiteral("077 123-4567"));
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()) == QStringList{QStringLiteral("customerRow-%1").arg(amal)}; }));
    // Stays in the box while the tabs change, so the last two checks show that the search is
    // dropped and all three customers are back.
    search->setText(QStringLiteral("nobody at all"));
    ASSERT_TRUE(waitUntil([&] {
        return app.find<QLabel>(QStringLiteral("customerListMessage"))->text() == QStringLiteral("Nothing found. Check the spelling or the number.");
    }));
    app.openTab(MenuTab::bills);
    app.openTab(MenuTab::customers);
    ASSERT_TRUE(waitUntil([&] { return screen() && app.keys(list()).size() == 3; }));
    EXPECT_TRUE(app.find<QLineEdit>(QStringLiteral("customerSearch"))->text().isEmpty());
}

// A shop without customers gets its own words, different from those for a search that finds
// nothing.
TEST_F(CustomersTest, AnEmptyShopSaysHowToAddOne) {
    app.start();
    app.openTab(MenuTab::customers);
    ASSERT_TRUE(waitUntil([&] {
        auto* m = app.find<QLabel>(QStringLiteral("customerListMessage"));
        return m->isVisible() && m->text() == QStringLiteral("No customers yet. Press ADD CUSTOMER to add one.");
    }));
}

// The symbol changes in the database while the list is on screen, and the rows must take it up
// without being opened again.
TEST_F(CustomersTest, TheListFollowsTheCurrencySymbolAndSaysWhyItCannotLoad) {
    qint64 zara = 0;
    on([&](Executor& ex) {
        zara = addCustomer(ex, QStringLiteral("Zara"), QStringLiteral("+94719876543"));
        addBill(ex, 1, {.at = at(2026, 3, 1, 9), .total = 2500, .tillPaid = 0, .pending = true, .customerId = zara});
    });
    app.start();
    app.openTab(MenuTab::customers);
    const QString key = QStringLiteral("customerRow-%1").arg(zara);
    ASSERT_TRUE(app.hasRow(list(), key));
    EXPECT_TRUE(app.rowText(list(), key).endsWith(QStringLiteral("owes Rs 25.00")));
    on([](Executor& ex) {
        // Only the field that is set here is meant to change, which leaves the shop's other
        // settings as they were.
        SettingsCompanion symbol;
        symbol.currencySymbol = QStringLiteral("LKR");
        SettingsRepo::write(ex, symbol);
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return app.rowText(list(), key).endsWith(QStringLiteral("owes LKR 25.00")); }));

    // A list that cannot be read says so with the failure's own words, in place of the rows.
    on([](Executor& ex) { ex.execute(QStringLiteral("ALTER TABLE customers RENAME TO customers_elsewhere")); });
    // Leaving the tab and coming back makes the list read again, now that its table has gone by
    // another name.
    app.openTab(MenuTab::bills);
    app.openTab(MenuTab::customers);
    // The fixed opening is 26 characters long, so a length above 27 shows that words about the
    // failure follow it.
    ASSERT_TRUE(waitUntil([&] {
        auto* m = app.find<QLabel>(QStringLiteral("customerListMessage"));
        return m && m->isVisible() && m->text().startsWith(QStringLiteral("Could not load customers: ")) &&
               m->text().contains(QStringLiteral("customers"), Qt::CaseSensitive) && m->text().size() > 27;
    }));
}

// The bills owe 300, 500 and 100, Rs 9.00 in all. With the last one unticked, a payment of 400
// clears the first, takes 100 off the second and leaves the third alone.
TEST_F(CustomersTest, APartPaymentPaysTheOldestFirstAndTheReceiptKeepsThePageBusy) {
    ensureReceiptPage();
    const qint64 c = on([](Executor& ex) { return addCustomer(ex, QStringLiteral("Kamal"), QStringLiteral("+94771234567")); });
    const qint64 older = owedBill(c, 300, 0, at(2026, 3, 1, 9), 1001);
    const qint64 newer = owedBill(c, 700, 200, at(2026, 3, 2, 9), 1002);
    const qint64 third = owedBill(c, 100, 0, at(2026, 3, 3, 9), 1003);
    openPage(c);
    app.shot(app.root.get(), QStringLiteral("customer_page_1280"));
    // All unpaid bills start out ticked, so paying everything needs no tick at all.
    EXPECT_EQ(page()->selectedBillIds(), (QSet<qint64>{older, newer, third}));
    // The ticked total is summed by the database, so it comes a moment after the rows.
    EXPECT_TRUE(waitUntil([&] { return selectedTotal() == QStringLiteral("Rs 9.00"); })) << selectedTotal().toStdString();
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("paymentGuidance"))->text(),
              QStringLiteral("Leave empty to pay it all (Rs 9.00). Less is a part payment, paid to the oldest bill first."));
    EXPECT_EQ(app.rowText(page()->unpaidList(), QStringLiteral("unpaidRow-%1").arg(newer)),
              QStringLiteral("Bill #1002\n02 Mar 2026 · paid Rs 2.00 of Rs 7.00\nRs 5.00"));
    // Refusals store nothing and keep what was typed and ticked.
    const struct {
        const char* typed;
        const char* says;
    } refused[] = {{"abc", "Type an amount, like 500 or 1250.50"}, {"0", "Type how much the customer is paying."},
                   {"9.01", "That is more than these bills owe."}};
    for (const auto& r : refused) {
        pay(QString::fromUtf8(r.typed));
        // The button coming back on shows that the attempt is over. Without that the next one
        // could be pressed while this one still runs.
        ASSERT_TRUE(waitUntil([&] { return app.snack() == QString::fromUtf8(r.says) && take()->isEnabled(); })) << r.typed;
        EXPECT_EQ(amount()->text(), QString::fromUtf8(r.typed));
    }
    EXPECT_EQ(payments(), 0);
    tick(third);
    EXPECT_TRUE(waitUntil([&] { return selectedTotal() == QStringLiteral("Rs 8.00"); })) << selectedTotal().toStdString();
    // The second method, card, is chosen so that the later check can tell a kept choice from the
    // one the page starts with.
    QTest::mouseClick(app.find<QPushButton>(QStringLiteral("paymentMethod-1")), Qt::LeftButton);
    pay(QStringLiteral("4"));
    // The shell's tabs count as depth 0, so 2 is the customer's page with the receipt on top of
    // it.
    ASSERT_TRUE(waitUntil([&] { return app.pages()->top() != page() && app.pages()->depth() == 2; }));
    EXPECT_TRUE(page() == nullptr || !page()->isVisible());
    // page() may or may not find a page that is covered. findChild returns hidden widgets too, so
    // the busy state can be read in either case.
    auto* detail = app.root->findChild<CustomerDetailScreen*>(QStringLiteral("customerDetailScreen"));
    EXPECT_TRUE(detail->saving());
    EXPECT_EQ(owedOn(older), 0);
    // 500 less the 100 that was left of the payment after the oldest bill.
    EXPECT_EQ(owedOn(newer), 400);
    EXPECT_EQ(owedOn(third), 100);
    EXPECT_EQ(payments(), 1);
    // The receipt alone closes: every unpaid bill ticked again, the field empty, the same method.
    app.pages()->pop();
    ASSERT_TRUE(waitUntil([&] { return page() && page()->isVisible() && !page()->saving(); }));
    // The third bill was unticked before the payment and is ticked again now: the ticks start
    // afresh from what is still owed.
    ASSERT_TRUE(waitUntil([&] { return page()->selectedBillIds() == (QSet<qint64>{newer, third}); }));
    EXPECT_TRUE(amount()->text().isEmpty());
    EXPECT_EQ(page()->method(), QStringLiteral("card"));
    EXPECT_EQ(app.find<KolvSegmented>(QStringLiteral("paymentMethod"))->currentIndex(), 1);
    // Paying the rest and going back to billing lands on the shell's tab.
    pay(QString());
    ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == 2; }));
    // Closes the receipt and the customer's page together, so the page goes away while it is still
    // waiting for its receipt to close.
    app.pages()->popToFirst();
    ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == 0 && screen() && screen()->isVisible(); }));
    // Lets events that were still queued run, so that anything set off by the closing page shows
    // up before the counts.
    pump(50);
    EXPECT_EQ(owedOn(newer), 0);
    EXPECT_EQ(owedOn(third), 0);
    EXPECT_EQ(payments(), 2);
}

// The page is open while one of its bills is paid behind its back, and after that the database
// refuses a save. In both cases the ticks must go on matching the bills that are still listed.
TEST_F(CustomersTest, ABillPaidElsewhereDropsOutAndAFailedSaveSaysWhy) {
    const qint64 c = on([](Executor& ex) { return addCustomer(ex, QStringLiteral("Nimali"), QStringLiteral("+94771234567")); });
    const qint64 first = owedBill(c, 300, 0, at(2026, 3, 1, 9), 1001);
    const qint64 second = owedBill(c, 500, 0, at(2026, 3, 2, 9), 1002);
    openPage(c);
    // Goes through the repository and not the page, as a payment made on another screen would. It
    // is the one payment counted at the end.
    await(SaleRepo(app.db()).recordPayment(std::nullopt, c, QStringLiteral("cash"), {first}, 1));
    ASSERT_TRUE(waitUntil([&] { return page()->unpaidList()->rows()->recordCount() == 1; }));
    EXPECT_EQ(page()->selectedBillIds(), QSet<qint64>{second});
    tick(second);
    // With nothing ticked there is nothing to pay, so the button goes off as the total falls to
    // zero.
    EXPECT_FALSE(take()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return selectedTotal() == QStringLiteral("Rs 0.00"); })) << selectedTotal().toStdString();
    // Ticked again, because the failing save needs a bill to pay.
    tick(second);
    // The file refuses new payments.
    on([](Executor& ex) {
        // A temporary trigger belongs to the connection that made it, so it is set through the
        // app's own database. ABORT takes the insert back and reports the given text as the error.
        ex.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_payments BEFORE INSERT ON main.payments "
                                  "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    });
    pay(QStringLiteral("2"));
    ASSERT_TRUE(waitUntil([&] { return app.snack().startsWith(QStringLiteral("Could not save: ")); })) << app.snack().toStdString();
    // The user gets the program's sentence for this kind of error, not the raw words that the
    // trigger raised.
    EXPECT_EQ(app.snack(), QStringLiteral("Could not save: ") + QString::fromUtf8(kDbUnreadableMessage));
    EXPECT_FALSE(page()->saving());
    EXPECT_TRUE(take()->isEnabled());
    // What was typed and ticked stays after a failure, so the same payment can be tried again with
    // one press.
    EXPECT_EQ(amount()->text(), QStringLiteral("2"));
    EXPECT_EQ(page()->selectedBillIds(), QSet<qint64>{second});
    EXPECT_EQ(payments(), 1);
}

// A customer with no bills: both lists say so in words shown whole, in either language, also
// where the page is narrow enough for them to take two lines.
TEST_F(CustomersTest, TheEmptyBillListsShowTheirWholeWords) {
    const qint64 c = on([](Executor& ex) { return addCustomer(ex, QStringLiteral("Ruwan"), QStringLiteral("+94771234567")); });
    app.start();
    app.openTab(MenuTab::customers);
    const QString key = QStringLiteral("customerRow-%1").arg(c);
    ASSERT_TRUE(app.hasRow(list(), key));
    app.tapRow(list(), key);
    // Two languages, two widths and two messages make eight cases. The language is switched while
    // the page is open, so the labels have to take up the new words and the new height in place.
    for (const char* language : {"en", "si"}) {
        await(SettingsRepo(app.db()).setAppLanguage(QString::fromLatin1(language)));
        for (int width : {1280, 700}) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(width));
            app.root->resize(width, 800);
            for (const char* name : {"unpaidListMessage", "pastBillsMessage"}) {
                // A label may still hold the old language for a moment after the setting is
                // stored, so text and language are both waited for before anything is measured.
                ASSERT_TRUE(waitUntil([&] {
                    auto* m = app.find<QLabel>(QString::fromLatin1(name));
                    return m && !m->text().isEmpty() && S::of(m).languageCode() == QLatin1String(language);
                })) << name;
                pump(50);
                auto* message = app.find<QLabel>(QString::fromLatin1(name));
                // The label's rectangle in the coordinates of the widget two levels up, the area
                // it has to fit into.
                const QRect inArea(message->mapTo(message->parentWidget()->parentWidget(), QPoint(0, 0)), message->size());
                // heightForWidth gives the height the wrapped text needs at the present width. A
                // smaller label would lose its last line, even where it lies wholly inside its
                // area.
                EXPECT_GE(message->height(), message->heightForWidth(message->width())) << name;
                EXPECT_TRUE(message->parentWidget()->parentWidget()->rect().contains(inArea)) << name << " cut off";
            }
        }
    }
}

} // namespace

namespace {

// A trade customer: more bills than two windows, more open ones than one, two bills a minute so
// the order also rests on the id.
TEST_F(CustomersTest, ATradeCustomersListsComeInWindowsAndTheTicksHoldOverEveryOpenBill) {
    ensureReceiptPage();
    constexpr int first = CustomerDetailScreen::kFirstWindow, next = CustomerDetailScreen::kNextWindow;
    // Every second bill is open, which makes one first window, one next window and 10 more of
    // them. Both lists thus need more reading after their first window.
    const int count = 2 * (first + next) + 20;
    QList<qint64> all, open;
    qint64 owedInAll = 0;
    const qint64 c = on([&](Executor& ex) {
        const qint64 id = addCustomer(ex, QStringLiteral("Hardware Traders"), QStringLiteral("+94771234567"));
        ex.transaction([&](Executor& t) {
            for (int i = 0; i < count; ++i) {
                const bool owed = i % 2 == 0;
                // An open bill owes its total less 10: 90 for i = 0, 92 for i = 2. The sums differ
                // from bill to bill, so leaving out a wrong one would show in the total.
                const qint64 bill = addBill(t, 1, {.at = at(2026, 1, 5, 8).addSecs(60 * (i / 2)), .total = 100 + i,
                                                   .tillPaid = owed ? 10 : 100 + i, .pending = owed, .customerId = id,
                                                   .receiptNo = 2000 + i});
                // The past list holds paid and open bills alike, newest first, so ids go in at the
                // front. The open ones are appended below, since the unpaid list runs from the
                // oldest.
                all.prepend(bill);
                if (owed) {
                    open << bill;
                    owedInAll += 100 + i - 10;
                }
            }
        });
        return id;
    });
    openPage(c);
    KolvListView* unpaid = page()->unpaidList();
    KolvListView* past = page()->pastList();
    // openPage() waits for the unpaid list alone, and the past list fills on its own time.
    ASSERT_TRUE(waitUntil([&] { return past->rows()->recordCount() > 0; }));
    EXPECT_EQ(unpaid->rows()->recordCount(), first);
    EXPECT_EQ(past->rows()->recordCount(), first);
    // Every open bill ticked, read or not, summed by the database.
    ASSERT_TRUE(waitUntil([&] { return selectedTotal() == Money(owedInAll).format(QStringLiteral("Rs")); }))
        << selectedTotal().toStdString();
    EXPECT_TRUE(take()->isEnabled());
    // Each list scrolls in its own place, its rows measured a few at a time.
    EXPECT_LT(unpaid->height(), 12 * unpaid->sizeHintForRow(0));
    // Less than twelve rows high whatever the number of bills, so the lists do not stretch to
    // their full length inside the page.
    EXPECT_LT(past->height(), 12 * past->sizeHintForRow(0));

    // Cuts the prefix off each key and reads the rest as the bill's id, so that the order on
    // screen can be compared with the order of storing.
    auto ids = [&](KolvListView* list, const char* prefix) {
        QList<qint64> out;
        for (const QString& k : app.keys(list)) out << k.mid(int(std::strlen(prefix))).toLongLong();
        return out;
    };
    ASSERT_TRUE(app.scrollToEnd(past, count));
    EXPECT_EQ(ids(past, "pastRow-"), all);
    // One bill read and unticked: the total drops by what it owes, the rest stay ticked.
    const qint64 kept = open.at(3);
    tick(kept);
    const qint64 owedInKept = owedOn(kept);
    ASSERT_TRUE(waitUntil([&] { return selectedTotal() == Money(owedInAll - owedInKept).format(QStringLiteral("Rs")); }));
    // The later windows are read after the untick, and their arrival must not tick that bill
    // again.
    ASSERT_TRUE(app.scrollToEnd(unpaid, int(open.size())));
    EXPECT_EQ(ids(unpaid, "unpaidRow-"), open);
    // The selection speaks for all open bills but one, which is what the payment below relies on.
    EXPECT_EQ(page()->selectedBillIds().size(), open.size() - 1);
    EXPECT_FALSE(page()->selectedBillIds().contains(kept));

    // The amount empty: every ticked bill paid.
    unpaid->verticalScrollBar()->setValue(0);
    pay(QString());
    ASSERT_TRUE(waitUntil([&] { return payments() == 1; }));
    // The bills from the later windows have to be paid as well, while the unticked one keeps its
    // full debt.
    for (const qint64 bill : open) EXPECT_EQ(owedOn(bill), bill == kept ? owedInKept : 0) << bill;
    app.pages()->pop();
    // The list pointer taken before the payment is used again, because closing the receipt
    // uncovers the same page and does not build a new one.
    ASSERT_TRUE(waitUntil([&] { return page() && page()->isVisible() && unpaid->rows()->recordCount() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return selectedTotal() == Money(owedInKept).format(QStringLiteral("Rs")); }));
    // It had been unticked by hand. After a payment the ticks start over with whatever is still
    // open, so it is ticked now.
    EXPECT_EQ(page()->selectedBillIds(), QSet<qint64>{kept});
}

} // namespace
