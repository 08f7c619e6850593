/*
 * Checks the return of sold items from the receipt page: what the dialog previews, what gets
 * stored and what the user is told must be the same money. Each test sells a bill, opens its page
 * and the dialog, counts units with the plus buttons and confirms, then reads the refunds table.
 * Each count is priced in the background, so the confirm button is waited for before it is
 * pressed. Two tests hold the database with a semaphore to fix the order in which its jobs run.
 * Refusals are made by changing the sale or the user behind the open dialog.
 */
#include "features/receipt/bill_fixture.h"

#include "domain/money.h"
#include "features/receipt/receipt_screen.h"
#include "features/receipt/return_items_dialog.h"

#include <QLabel>
#include <QSemaphore>

using namespace varnoke;
using namespace varnoke::test;

namespace {

QString rs(qint64 cents) { return Money(cents).format(QStringLiteral("Rs")); }

// Opens the page and its dialog, and reads the money from both sides: amount() from the dialog,
// storedRefunds() from the table.
struct ReturnItemsTest : BillPagesTest {
    ReceiptScreen* open(qint64 id) {
        auto* page = new ReceiptScreen(id);
        pages()->push(page);
        EXPECT_TRUE(waitUntil([&] { return page->receipt().has_value() && page->preview() != nullptr; }));
        return page;
    }
    QList<RefundableLine> lines(qint64 bill) { return await(sales().loadRefundable(bill)); }
    // The amount label is the sign that the dialog is up. It must be gone again before the next
    // call, or the wait would be met by the old dialog.
    void openDialog() {
        click(QStringLiteral("returnItemsButton"));
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("returnAmount")) != nullptr; }));
    }
    // A bill of two cups at Rs 10.00, its return dialog open with one cup counted.
    qint64 cupBillWithOneCounted() {
        // The arguments are built in a lambda called on the spot, which keeps them out of the rest
        // of the function.
        const qint64 bill = sell([&] {
            CheckoutArgs a;
            a.lines = {line(std::nullopt, 1000, 2, QStringLiteral("Cup"))};
            return a;
        }());
        const QList<RefundableLine> ls = lines(bill);
        open(bill);
        openDialog();
        // The price of this one cup may still be on its way when the helper returns, so callers
        // wait for the confirm button first.
        click(QStringLiteral("returnPlus-%1").arg(ls[0].saleItemId));
        return bill;
    }
    // Reads the label without a null check, so it may be called only while the dialog is open.
    QString amount() { return shown<QLabel>(QStringLiteral("returnAmount"))->text(); }
    QAbstractButton* confirm() { return shown<QAbstractButton>(QStringLiteral("returnConfirm")); }
    // Adds up the bill's refunds as stored; a bill with none gives 0.
    qint64 storedRefunds(qint64 bill) {
        return sql<qint64>([bill](Executor& ex) {
            qint64 sum = 0;
            for (const Refund& r : ex.selectRows<RefundsTable>(QStringLiteral("sale_id = ?"), {bill})) sum += r.amountCents;
            return sum;
        });
    }
};

TEST_F(ReturnItemsTest, ReturningALineOfADiscountedBillGivesBackItsShare) {
    CheckoutArgs a;
    a.lines = {line(product(QStringLiteral("Kettle"), 60000), 60000, 1, QStringLiteral("Kettle")),
               line(product(QStringLiteral("Iron"), 50000), 50000, 1, QStringLiteral("Iron"))};
    // 10 percent of 60000 + 50000 is 11000, which leaves 99000 to pay. The iron carries 5000 of
    // the discount, so returning it gives back 50000 - 5000 = 45000.
    a.discountCents = 11000;
    a.discountPercent = 10;
    const qint64 bill = sell(a);
    const QList<RefundableLine> ls = lines(bill);
    ReceiptScreen* page = open(bill);
    openDialog();
    // With nothing counted there is nothing to give back, so neither confirming nor counting down
    // is possible.
    EXPECT_EQ(amount(), rs(0));
    EXPECT_FALSE(confirm()->isEnabled());
    EXPECT_FALSE(shown<QAbstractButton>(QStringLiteral("returnMinus-%1").arg(ls[1].saleItemId))->isEnabled());
    grab(QStringLiteral("return-dialog"));
    click(QStringLiteral("returnPlus-%1").arg(ls[1].saleItemId));
    ASSERT_TRUE(waitUntil([&] { return amount() == rs(45000) && confirm()->isEnabled(); }));
    // Bought once: the plus stops at 1.
    EXPECT_FALSE(shown<QAbstractButton>(QStringLiteral("returnPlus-%1").arg(ls[1].saleItemId))->isEnabled());
    click(QStringLiteral("returnConfirm"));
    EXPECT_TRUE(snackIs(QStringLiteral("Items taken back. Give the customer ") + rs(45000) + QStringLiteral(".")));
    // The page reads its bill again after the return; the document is checked only then.
    ASSERT_TRUE(waitUntil([&] { return page->receipt()->returns.size() == 1; }));
    const QString text = documentText(page->preview());
    EXPECT_TRUE(text.contains(QStringLiteral("Items returned"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("NET TOTAL"))) << text.toStdString();
    // The net total is what was paid less what went back: 99000 - 45000 = 54000.
    EXPECT_TRUE(text.contains(rs(54000))) << text.toStdString();
    // After a return: no cancel, no change of items; changing payment and returning stay.
    EXPECT_TRUE(waitUntil([&] {
        return shown(QStringLiteral("cancelBillButton")) == nullptr && shown(QStringLiteral("returnItemsButton")) != nullptr;
    }));
}

// The odd cent goes to the last unit, so the three refunds add up to the total.
TEST_F(ReturnItemsTest, ThreeUnitsReturnedOneAtATimeAddUpToTheTotal) {
    CheckoutArgs a;
    a.lines = {line(std::nullopt, 100, 1, QStringLiteral("A")), line(std::nullopt, 100, 1, QStringLiteral("B")),
               line(std::nullopt, 100, 1, QStringLiteral("C"))};
    // 300 less 100 leaves 200 for three equal units, or 66.67 each. Rounding each one alone would
    // give 67 three times, 201 in all, one cent more than was paid.
    a.discountCents = 100;
    const qint64 bill = sell(a);
    const QList<RefundableLine> ls = lines(bill);
    open(bill);
    const qint64 expected[] = {67, 67, 66};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        openDialog();
        // Lines returned in earlier rounds are marked as fully returned in the newly opened
        // dialog.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(shown(QStringLiteral("returnAll-%1").arg(ls[j].saleItemId)), nullptr);
        click(QStringLiteral("returnPlus-%1").arg(ls[i].saleItemId));
        ASSERT_TRUE(waitUntil([&] { return amount() == rs(expected[i]) && confirm()->isEnabled(); }))
            << amount().toStdString() << " "
            << (shown<QLabel>(QStringLiteral("returnError")) ? shown<QLabel>(QStringLiteral("returnError"))->text().toStdString() : "");
        click(QStringLiteral("returnConfirm"));
        ASSERT_TRUE(snackIs(QStringLiteral("Items taken back. Give the customer ") + rs(expected[i]) + QStringLiteral(".")));
        // The old dialog has to be gone before the next round opens one, as openDialog() would
        // otherwise find its amount label.
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("returnItemsDialog")) == nullptr; }));
    }
    // 67 + 67 + 66 = 200, exactly what the bill came to after its discount.
    EXPECT_EQ(storedRefunds(bill), 200);
}

// While the newest count is being priced, the button waits; the money told is the money recorded.
TEST_F(ReturnItemsTest, ReturnWaitsForTheNewestPreviewAndTellsTheStoredAmount) {
    CheckoutArgs a;
    a.lines = {line(std::nullopt, 1000, 3, QStringLiteral("Cup")), line(std::nullopt, 700, 1, QStringLiteral("Plate"))};
    a.discountCents = 1;
    const qint64 bill = sell(a);
    const QList<RefundableLine> ls = lines(bill);
    open(bill);
    openDialog();
    // The job occupies the database until the semaphore is released, so the previews asked for
    // meanwhile cannot finish. It is shared because the job holds it as well.
    auto gate = std::make_shared<QSemaphore>(0);
    QFuture<int> held = app.db().run([gate](Executor&) {
        gate->acquire();
        return 0;
    });
    click(QStringLiteral("returnPlus-%1").arg(ls[0].saleItemId));
    click(QStringLiteral("returnPlus-%1").arg(ls[0].saleItemId));
    click(QStringLiteral("returnPlus-%1").arg(ls[1].saleItemId));
    // Time for a wrong early result to show: the amount must still be the old 0 and the button
    // off, although three units are counted.
    pump(100);
    EXPECT_FALSE(confirm()->isEnabled());
    EXPECT_EQ(amount(), rs(0));
    // Released before the await; the other way round the test would wait for a job that waits for
    // the test.
    gate->release();
    await(held);
    ASSERT_TRUE(waitUntil([&] { return confirm()->isEnabled(); })) << amount().toStdString();
    // Kept now, because the label goes away with the dialog once the return is recorded.
    const QString shownAmount = amount();
    click(QStringLiteral("returnConfirm"));
    ASSERT_TRUE(waitUntil([&] { return storedRefunds(bill) > 0; }));
    EXPECT_TRUE(snackIs(QStringLiteral("Items taken back. Give the customer ") + rs(storedRefunds(bill)) + QStringLiteral(".")));
    EXPECT_EQ(shownAmount, rs(storedRefunds(bill)));
    // The request keeps the order the lines were first counted in.
    QHash<qint64, qint64> counts{{1, 2}, {2, 0}, {3, 1}};
    EXPECT_EQ(refundRequestOf({3, 2, 1}, counts), (RefundRequest{{3, 1}, {1, 2}}));
}

// Once recorded, the return is never offered again: when the money cannot be read back, the
// dialog has closed all the same and the page tells the previewed money as such.
TEST_F(ReturnItemsTest, AReturnWhoseAmountCannotBeReadBackIsRecordedOnce) {
    const qint64 bill = cupBillWithOneCounted();
    // The preview must be finished before the database is held, or the button could not be
    // pressed.
    ASSERT_TRUE(waitUntil([&] { return amount() == rs(1000) && confirm()->isEnabled(); }));
    // The write goes through; the table is taken away right behind it, so the read fails.
    auto gate = std::make_shared<QSemaphore>(0);
    QFuture<int> held = app.db().run([gate](Executor&) {
        gate->acquire();
        return 0;
    });
    // The order matters: with the database held, the click queues the write first and the rename
    // lines up behind it. The amount is read back only after the write, and by then the table has
    // lost its name.
    click(QStringLiteral("returnConfirm"));
    QFuture<void> gone = app.db().run([](Executor& ex) { ex.execute(QStringLiteral("ALTER TABLE refunds RENAME TO refunds_gone")); });
    gate->release();
    await(held);
    await(gone);
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("returnItemsDialog")) == nullptr; }));
    EXPECT_TRUE(snackIs(QStringLiteral("Items taken back. Give the customer ") + rs(1000) +
                        QStringLiteral(", as shown before saving: the saved amount could not be read back.")));
    // The table gets its name back so that the checks below can read it.
    await(app.db().run([](Executor& ex) { ex.execute(QStringLiteral("ALTER TABLE refunds_gone RENAME TO refunds")); }));
    EXPECT_EQ(storedRefunds(bill), 1000);
    // The sum alone would not show how often the return was written; one row does.
    EXPECT_EQ(sql<qint64>([bill](Executor& ex) { return qint64(ex.selectRows<RefundsTable>(QStringLiteral("sale_id = ?"), {bill}).size()); }), 1);
}

TEST_F(ReturnItemsTest, ARefusedReturnLeavesTheDialogUsable) {
    const qint64 bill = cupBillWithOneCounted();
    ASSERT_TRUE(waitUntil([&] { return confirm()->isEnabled(); }));
    // Cancelled in the repository while the dialog is open, so the refusal comes from the write
    // and not from a disabled button.
    await(sales().voidSale(bill, owner));
    click(QStringLiteral("returnConfirm"));
    ASSERT_TRUE(waitUntil([&] {
        auto* e = shown<QLabel>(QStringLiteral("returnError"));
        return e && e->text() == QStringLiteral("This bill was cancelled, so nothing can be returned.");
    }));
    // After a refusal both buttons must work again, so the user can retry or leave.
    EXPECT_TRUE(confirm()->isEnabled());
    EXPECT_TRUE(shown<QAbstractButton>(QStringLiteral("returnCancel"))->isEnabled());
    EXPECT_EQ(storedRefunds(bill), 0);
    click(QStringLiteral("returnCancel"));
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("returnItemsDialog")) == nullptr; }));
}

} // namespace

namespace {

// The owner's role was taken away while the dialog stood open: the return is refused when it
// runs, in the person's language, and nothing is written.
TEST_F(ReturnItemsTest, AReturnByAUserNoLongerAnOwnerIsRefusedInTheirLanguage) {
    for (const char* language : {"en", "si"}) {
        SCOPED_TRACE(language);
        await(SettingsRepo(app.db()).setBothLanguages(QString::fromLatin1(language)));
        ASSERT_TRUE(waitUntil([&] { return S::of(pages()).isSinhala() == (std::string(language) == "si"); }));
        const qint64 bill = cupBillWithOneCounted();
        ASSERT_TRUE(waitUntil([&] { return confirm()->isEnabled(); }));
        // Only the stored role changes; the same user stays logged in and the dialog stays open,
        // so the role has to be checked again when the return runs.
        await(app.db().run([this](Executor& ex) {
            ex.execute(QStringLiteral("UPDATE users SET role = 'cashier' WHERE id = ?"), {owner});
        }));
        click(QStringLiteral("returnConfirm"));
        // The expected sentence is looked up from the English one in the language now in use.
        const QString refusal = S::of(pages()).known(QStringLiteral("Only an owner can take items back on a bill."));
        ASSERT_TRUE(waitUntil([&] {
            auto* e = shown<QLabel>(QStringLiteral("returnError"));
            return e && e->text() == refusal;
        }));
        EXPECT_EQ(storedRefunds(bill), 0);
        // A sum of 0 could also come from a refund of no money, so the absence of any row is
        // checked too.
        EXPECT_TRUE(sql<bool>([bill](Executor& ex) { return ex.selectRows<RefundsTable>(QStringLiteral("sale_id = ?"), {bill}).empty(); }));
        click(QStringLiteral("returnCancel"));
        EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("returnItemsDialog")) == nullptr; }));
        // The role is given back for the next language, whose bill again needs an owner to open
        // the dialog.
        await(app.db().run([this](Executor& ex) {
            ex.execute(QStringLiteral("UPDATE users SET role = 'owner' WHERE id = ?"), {owner});
        }));
        pages()->popToFirst();
    }
}

} // namespace
