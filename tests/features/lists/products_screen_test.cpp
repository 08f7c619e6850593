/*
 * Drives the products screen inside a running app: adding and editing a product, booking stock,
 * the low-stock filter, the row layout, and reading a long list in parts. A test seeds its
 * products, starts the app, opens the screen, then acts through clicks and keys on widgets found
 * by object name. Results are checked in two places, the stored rows and what the list shows.
 * These do not change at the same moment, because the database does its work on a worker, so waits
 * stand between an action and the check that depends on it.
 */
#include "features/products/products_screen.h"

#include "domain/typed_text.h"
#include "features/record_pages.h"
#include "features/lists/list_fixture.h"
#include "widgets/busy_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <atomic>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Holds the running app as a member, so a test starts with its own app and database. Products can
// be seeded before app.start(), because addProduct needs just app.db().
struct ProductsTest : ::testing::Test {
    ListFixture app;

    ProductsScreen* screen() { return app.find<ProductsScreen>(QStringLiteral("productsScreen")); }
    // Null while no products screen is found, so a wait may test it before reading rows.
    KolvListView* list() { return screen() ? screen()->list() : nullptr; }
    // Writes through the repository, past the form and its rules. With the defaults a product is
    // untracked, has 0 in stock and a low-stock threshold of 5; the returned id is what key()
    // turns into a row key.
    qint64 addProduct(const QString& name, qint64 price, bool track = false, qint64 qty = 0, qint64 threshold = 5,
                      std::optional<QString> barcode = std::nullopt) {
        ProductsCompanion c = ProductsCompanion::insert(name);
        c.priceCents = price;
        c.trackStock = track;
        c.stockQty = qty;
        c.lowStockThreshold = threshold;
        c.barcode = barcode;
        return await(ProductRepo(app.db()).create(c));
    }
    // Sorted by id, so an index is stable: [0] is the product added first and back() the one added
    // last. It waits on the database, so calling it while holdDatabase() is in force would not
    // return.
    std::vector<Product> products() {
        return await(app.db().run([](Executor& ex) { return ex.selectRows<ProductsTable>({}, {}, QStringLiteral("id")); }));
    }
    QString key(qint64 id) { return QStringLiteral("productRow-%1").arg(id); }
    // Adds "Edit" to the field's name, so the same short name, such as productCost, serves here
    // and in app.errorOf. The add-stock quantity and the search box have no such ending and are
    // looked up directly.
    QLineEdit* edit(const QString& field) { return app.find<QLineEdit>(field + QStringLiteral("Edit")); }
    // Sends single key presses, so whatever the field does with typed input takes part, which
    // setText would skip. The old text goes first; an empty text therefore just leaves the field
    // blank.
    void type(const QString& field, const QString& text) {
        edit(field)->clear();
        QTest::keyClicks(edit(field), text);
    }
    // ASSERT_TRUE needs a function that returns void, and when it fails it leaves this helper, not
    // the test that called it.
    void openForm() {
        app.click(QStringLiteral("addProductButton"));
        ASSERT_TRUE(waitUntil([&] { return app.dialog(QStringLiteral("productForm")) != nullptr; }));
    }
    // Holds the database worker until released, so a save stays in flight.
    std::shared_ptr<std::atomic<bool>> holdDatabase() {
        // Shared between the caller and the queued job, so the flag stays alive for whichever of
        // them finishes last. It is atomic because one thread sets it while another reads it.
        auto gate = std::make_shared<std::atomic<bool>>(false);
        // Not awaited: the job ends once the gate is true, and the caller does not have the gate
        // yet. The caller must open it before awaiting other database work.
        app.db().run([gate](Executor&) {
            while (!*gate) QThread::msleep(5);
        });
        return gate;
    }
};

// Covers trimming, the thousands comma and blank optional fields in one save: "  Tea dust " is
// stored as "Tea dust", "1,250.50" as 125050 cents, and a barcode of three spaces as null.
TEST_F(ProductsTest, AddingStoresTypedValuesWithBlanksAsNull) {
    app.start();
    app.openTab(MenuTab::products);
    ASSERT_TRUE(waitUntil([&] { return app.find<QLabel>(QStringLiteral("productsEmpty"))->isVisible(); }));
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("productsEmpty"))->text(),
              QStringLiteral("No products yet. Press ADD PRODUCT to add your first one."));
    app.shot(app.root.get(), QStringLiteral("products_empty"));
    openForm();
    EXPECT_FALSE(app.find<QCheckBox>(QStringLiteral("productTrackStock"))->isChecked());
    app.shot(app.root.get(), QStringLiteral("product_form"));
    type(QStringLiteral("productName"), QStringLiteral("  Tea dust "));
    type(QStringLiteral("productPrice"), QStringLiteral("1,250.50"));
    type(QStringLiteral("productBarcode"), QStringLiteral("   "));
    type(QStringLiteral("productCost"), QStringLiteral("abc"));
    app.click(QStringLiteral("productSave"));
    pump(50);
    EXPECT_EQ(app.errorOf(QStringLiteral("productCost")), QStringLiteral("Type an amount"));
    // The cost may be left out but may not be nonsense: "abc" stopped the first save, while a
    // blank field lets this one through and is stored as null.
    type(QStringLiteral("productCost"), QString());
    app.click(QStringLiteral("productSave"));
    ASSERT_TRUE(waitUntil([&] { return app.dialog(QStringLiteral("productForm")) == nullptr; }));
    const auto rows = products();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Tea dust"));
    EXPECT_EQ(rows[0].priceCents, 125050);
    EXPECT_EQ(rows[0].costPriceCents, std::nullopt);
    EXPECT_EQ(rows[0].sku, std::nullopt);
    EXPECT_EQ(rows[0].barcode, std::nullopt);
    EXPECT_FALSE(rows[0].trackStock);
    // Stock was never switched on in the form, yet the row still gets definite figures, 0 in stock
    // and a threshold of 5, rather than nulls.
    EXPECT_EQ(rows[0].stockQty, 0);
    EXPECT_EQ(rows[0].lowStockThreshold, 5);
    ASSERT_TRUE(app.hasRow(list(), key(rows[0].id)));
    EXPECT_EQ(app.rowText(list(), key(rows[0].id)), QStringLiteral("Tea dust\nRs 1,250.50\nNot tracked"));
}

// A pasted name, or one a move file brought, cannot carry marks that turn the words around it or
// draw nothing: they are taken out as it is saved, and a line break is a space.
TEST_F(ProductsTest, ASavedNameLosesControlAndDirectionMarks) {
    app.start();
    app.openTab(MenuTab::products);
    // The first case starts with the right-to-left override, the second has a null character
    // inside the word gap, and the third ends with a direction isolate and a control character. In
    // the last, three whitespace characters become two spaces, so runs of spaces inside a name are
    // not squeezed into one.
    const struct {
        QString pasted;
        QString stored;
    } cases[] = {
        {QString(QChar(0x202E)) + QStringLiteral("eulb 00.05"), QStringLiteral("eulb 00.05")},
        {QStringLiteral("Tea") + QChar(0) + QStringLiteral(" dust"), QStringLiteral("Tea dust")},
        {QStringLiteral("Tea\ndust") + QChar(0x2066) + QChar(0x009C), QStringLiteral("Tea dust")},
        {QStringLiteral("Tea\r\n\tdust"), QStringLiteral("Tea  dust")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        openForm();
        // Set as a whole, as a paste would arrive, since key presses are no way to bring in these
        // characters.
        edit(QStringLiteral("productName"))->setText(c.pasted);
        type(QStringLiteral("productPrice"), QStringLiteral("50"));
        app.click(QStringLiteral("productSave"));
        ASSERT_TRUE(waitUntil([&] { return app.dialog(QStringLiteral("productForm")) == nullptr; }));
        // Each pass adds a product and leaves the earlier ones, so the newest row is the one to
        // check. Two cases store "Tea dust", which also shows that a name may repeat.
        EXPECT_EQ(products().back().name, c.stored);
    }
}

TEST_F(ProductsTest, FormRulesAndADuplicateBarcodeKeepTheDialogOpen) {
    addProduct(QStringLiteral("Soap"), 100, false, 0, 5, QStringLiteral("123"));
    app.start();
    app.openTab(MenuTab::products);
    openForm();
    app.click(QStringLiteral("productSave"));
    pump(50);
    EXPECT_EQ(app.errorOf(QStringLiteral("productName")), QStringLiteral("Required"));
    EXPECT_EQ(app.errorOf(QStringLiteral("productPrice")), QStringLiteral("Type a price"));
    type(QStringLiteral("productName"), QStringLiteral("Soap 2"));
    type(QStringLiteral("productPrice"), QStringLiteral("50"));
    // Stock counting is switched on so that the stock quantity is checked and saved; the cases
    // below depend on it.
    app.find<QCheckBox>(QStringLiteral("productTrackStock"))->click();
    // The second entry has twenty digits, more than a 64-bit integer holds, and must be refused
    // instead of wrapping round. The last has an empty error: spaces are trimmed and a negative
    // stock is allowed.
    const struct {
        const char* typed;
        const char* error;
    } numbers[] = {{"4.5", "Type a whole number"}, {"99999999999999999999", "Type a whole number"}, {"x", "Type a whole number"}, {" -4 ", ""}};
    for (const auto& n : numbers) {
        type(QStringLiteral("productStockQty"), QString::fromUtf8(n.typed));
        // The spaces matter: the barcode must be trimmed to "123" before it is compared, or it
        // would not clash with Soap's.
        type(QStringLiteral("productBarcode"), QStringLiteral(" 123 "));
        app.click(QStringLiteral("productSave"));
        // For a bad number the field's own error is enough. For " -4 " the expected error is
        // empty, which the field may show before the save has been answered, so the wait also asks
        // for the form's message, the sign that the barcode was refused.
        ASSERT_TRUE(waitUntil([&] {
            return app.errorOf(QStringLiteral("productStockQty")) == QString::fromUtf8(n.error) &&
                   (*n.error || app.find<QLabel>(QStringLiteral("productFormError"))->isVisible());
        })) << n.typed;
    }
    // Twice, and the second try is refused the same way.
    app.click(QStringLiteral("productSave"));
    // Gives the second save time to start, so that the wait for an idle button does not pass
    // before the button has become busy.
    pump(100);
    ASSERT_TRUE(waitUntil([&] { return !app.find<BusyButton>(QStringLiteral("productSave"))->busy(); }));
    EXPECT_EQ(app.find<QLabel>(QStringLiteral("productFormError"))->text(),
              QStringLiteral("Another product already has the barcode \"123\"."));
    EXPECT_NE(app.dialog(QStringLiteral("productForm")), nullptr);
    EXPECT_EQ(products().size(), 1u);
    type(QStringLiteral("productBarcode"), QString());
    app.click(QStringLiteral("productSave"));
    ASSERT_TRUE(waitUntil([&] { return products().size() == 2; }));
    // The -4 typed before the refusals is what gets stored, so a refused save leaves the other
    // fields as they were.
    EXPECT_EQ(products()[1].stockQty, -4);
}

// Rice starts with 12 in stock and a threshold of 3. The 999 typed after counting is switched off
// must not reach the database, so that switching it on again later finds the old figures.
TEST_F(ProductsTest, SwitchingStockCountOffKeepsTheStoredFigures) {
    const qint64 id = addProduct(QStringLiteral("Rice"), 1200, true, 12, 3);
    app.start();
    app.openTab(MenuTab::products);
    ASSERT_TRUE(app.hasRow(list(), key(id)));
    app.tapRow(list(), key(id));
    ASSERT_TRUE(waitUntil([&] { return app.dialog(QStringLiteral("productForm")) != nullptr; }));
    EXPECT_EQ(edit(QStringLiteral("productPrice"))->text(), QStringLiteral("12.00"));
    app.find<QCheckBox>(QStringLiteral("productTrackStock"))->click();
    type(QStringLiteral("productStockQty"), QStringLiteral("999"));
    app.click(QStringLiteral("productSave"));
    ASSERT_TRUE(waitUntil([&] { return !products()[0].trackStock; }));
    EXPECT_EQ(products()[0].stockQty, 12);
    EXPECT_EQ(products()[0].lowStockThreshold, 3);
    // The wait above proves just the stored row. The list follows by reading again, and the row
    // must be up to date before it is tapped for the second form.
    ASSERT_TRUE(waitUntil([&] { return app.rowText(list(), key(id)).endsWith(QStringLiteral("Not tracked")); }));
    app.tapRow(list(), key(id));
    ASSERT_TRUE(waitUntil([&] { return app.dialog(QStringLiteral("productForm")) != nullptr; }));
    // Ticking the box again brings up the stored 12 and 3, not the 999 or the form's defaults.
    app.find<QCheckBox>(QStringLiteral("productTrackStock"))->click();
    EXPECT_EQ(edit(QStringLiteral("productStockQty"))->text(), QStringLiteral("12"));
    EXPECT_EQ(edit(QStringLiteral("productLowStock"))->text(), QStringLiteral("3"));
}

TEST_F(ProductsTest, WhileSavingTheFormCannotBeClosed) {
    app.start();
    app.openTab(MenuTab::products);
    openForm();
    type(QStringLiteral("productName"), QStringLiteral("Sugar"));
    type(QStringLiteral("productPrice"), QStringLiteral("300"));
    // Taken before the click, so the save queues behind the held job and the form can be looked at
    // while it is still saving.
    auto gate = holdDatabase();
    app.click(QStringLiteral("productSave"));
    pump(50);
    KolvDialog* d = app.dialog(QStringLiteral("productForm"));
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(app.find<QPushButton>(QStringLiteral("productCancel"))->isEnabled());
    // Escape and a press near the dialog's corner are tried as ways out besides the disabled
    // Cancel button. The pump lets a wrongly accepted close take effect before it is checked.
    QTest::keyClick(d, Qt::Key_Escape);
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
    pump(50);
    EXPECT_FALSE(d->isFinished());
    *gate = true;
    ASSERT_TRUE(waitUntil([&] { return app.dialog(QStringLiteral("productForm")) == nullptr; }));
    // Read after the gate is open, since this query waits for the same worker. One row shows that
    // the attempts to close neither lost the save nor doubled it.
    EXPECT_EQ(products().size(), 1u);
}

// Flour starts at -2, so the sums below also show that stock below zero is added to as it stands
// and not counted from 0.
TEST_F(ProductsTest, AddStockTakesDigitsOnlyAndReportsTheShownStockPlusTheQuantity) {
    const qint64 id = addProduct(QStringLiteral("Flour"), 500, true, -2, 5);
    app.start();
    app.openTab(MenuTab::products);
    ASSERT_TRUE(app.hasRow(list(), key(id)));
    app.shot(app.root.get(), QStringLiteral("products_list"));
    app.tapRowButton(list(), key(id), QStringLiteral("addStock"));
    ASSERT_TRUE(waitUntil([&] { return app.dialog(QStringLiteral("addStockDialog")) != nullptr; }));
    app.shot(app.root.get(), QStringLiteral("add_stock"));
    auto* qty = app.find<QLineEdit>(QStringLiteral("addStockQuantity"));
    // Nothing typed, and digits that amount to 0, are both refused with the same message, and the
    // dialog stays open for the next try.
    for (const char* refused : {"", "0", "00"}) {
        qty->clear();
        QTest::keyClicks(qty, QString::fromUtf8(refused));
        app.click(QStringLiteral("addStockAdd"));
        pump(30);
        EXPECT_EQ(app.find<QLabel>(QStringLiteral("addStockError"))->text(), QStringLiteral("Type a number, 1 or more"));
        EXPECT_TRUE(app.find<QLabel>(QStringLiteral("addStockError"))->isVisible());
    }
    qty->clear();
    // Letters, the minus and the point are dropped key by key, leaving 1234567; the seventh digit
    // finds the field full at six.
    QTest::keyClicks(qty, QStringLiteral("1a2-3.4567"));
    EXPECT_EQ(qty->text(), QStringLiteral("123456"));
    // A digit typed into a full field is refused, wherever the cursor stands.
    qty->setCursorPosition(2);
    QTest::keyClicks(qty, QStringLiteral("9"));
    EXPECT_EQ(qty->text(), QStringLiteral("123456"));
    EXPECT_EQ(qty->cursorPosition(), 2);
    // A paste is filtered before it is cut to six digits.
    for (const auto& [pasted, kept] : {std::pair{"0x0+5", "005"}, {"Qty: 12", "12"}, {"1a2b3c4d5e6f7g", "123456"}}) {
        qty->clear();
        // Goes through the real clipboard and Ctrl+V, because a paste reaches the field as one
        // piece and not as single keys.
        QGuiApplication::clipboard()->setText(QString::fromUtf8(pasted));
        QTest::keyClick(qty, Qt::Key_V, Qt::ControlModifier);
        // The last case tells the two orders apart: filtering "1a2b3c4d5e6f7g" first gives
        // 1234567, cut to 123456, while cutting to six characters first would leave 123.
        EXPECT_EQ(qty->text(), QString::fromUtf8(kept)) << pasted;
    }
    qty->clear();
    // Leading zeros are allowed while typing; "005" counts as 5.
    QTest::keyClicks(qty, QStringLiteral("005"));
    // A sale in between: the database gets the true sum, the message the shown figure plus 5.
    await(ProductRepo(app.db()).adjustStock(id, -1));
    QTest::keyClick(qty, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return app.snack() == QStringLiteral("Stock added. ") + isolated(QStringLiteral("Flour")) + QStringLiteral(": 3 in stock now."); }))
        << app.snack().toStdString() << "/" << products()[0].stockQty << (app.dialog(QStringLiteral("addStockDialog")) != nullptr);
    // The dialog was opened at -2, so the message says -2 + 5 = 3. The row had gone to -3 by then,
    // and the booking adds to the stored figure: -3 + 5 = 2. Writing the shown sum back would have
    // lost the sale.
    EXPECT_EQ(products()[0].stockQty, 2);
}

TEST_F(ProductsTest, AFailedBookingSaysWhyAndKeepsTheDialog) {
    const qint64 id = addProduct(QStringLiteral("Dhal"), 500, true, 4, 5);
    app.start();
    app.openTab(MenuTab::products);
    ASSERT_TRUE(app.hasRow(list(), key(id)));
    app.tapRowButton(list(), key(id), QStringLiteral("addStock"));
    ASSERT_TRUE(waitUntil([&] { return app.dialog(QStringLiteral("addStockDialog")) != nullptr; }));
    QTest::keyClicks(app.find<QLineEdit>(QStringLiteral("addStockQuantity")), QStringLiteral("3"));
    // Removed behind the dialog, by the program's own SQL so the list does not hear of it.
    await(app.db().run([id](Executor& ex) { ex.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), {id}); }));
    // Held after the delete has been awaited; the other way round that await would never return.
    // While it is held, the dialog must refuse Escape and keep Cancel disabled.
    auto gate = holdDatabase();
    app.click(QStringLiteral("addStockAdd"));
    pump(50);
    EXPECT_FALSE(app.find<QPushButton>(QStringLiteral("addStockCancel"))->isEnabled());
    QTest::keyClick(app.dialog(QStringLiteral("addStockDialog")), Qt::Key_Escape);
    EXPECT_NE(app.dialog(QStringLiteral("addStockDialog")), nullptr);
    *gate = true;
    auto* error = app.find<QLabel>(QStringLiteral("addStockError"));
    // Once released, the booking finds no product with this id and fails, and the reason appears
    // in the dialog itself.
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Could not save: "))) << error->text().toStdString();
    // After a failure the dialog must be usable again: the button is no longer busy and Cancel
    // works, so the user can retry or leave.
    EXPECT_FALSE(app.find<BusyButton>(QStringLiteral("addStockAdd"))->busy());
    EXPECT_TRUE(app.find<QPushButton>(QStringLiteral("addStockCancel"))->isEnabled());
    app.click(QStringLiteral("addStockCancel"));
    pump(50);
    EXPECT_EQ(app.dialog(QStringLiteral("addStockDialog")), nullptr);
    // No message at the bottom either, since nothing was booked.
    EXPECT_TRUE(app.snack().isEmpty());
}

TEST_F(ProductsTest, ACashierBooksStockButNeitherAddsNorEdits) {
    const qint64 id = addProduct(QStringLiteral("Milk"), 250, true, 1, 5);
    app.start(UserRole::cashier);
    app.openTab(MenuTab::products);
    ASSERT_TRUE(app.hasRow(list(), key(id)));
    EXPECT_FALSE(app.find<QWidget>(QStringLiteral("addProductButton"))->isVisible());
    app.tapRow(list(), key(id));
    // Leaves time for a form that should not open, as there is no event to wait for when nothing
    // happens.
    pump(100);
    EXPECT_EQ(app.dialog(QStringLiteral("productForm")), nullptr);
    app.tapRowButton(list(), key(id), QStringLiteral("addStock"));
    ASSERT_TRUE(waitUntil([&] { return app.dialog(QStringLiteral("addStockDialog")) != nullptr; }));
}

TEST_F(ProductsTest, TheLowStockPageFiltersFromItsSecondFrame) {
    // The three rows mark the edge of the rule: 5 at a threshold of 5 is low, 6 is not, and an
    // untracked product is left out even at -3.
    const qint64 low = addProduct(QStringLiteral("Low one"), 100, true, 5, 5);
    const qint64 fine = addProduct(QStringLiteral("Fine one"), 100, true, 6, 5);
    const qint64 untracked = addProduct(QStringLiteral("Untracked"), 100, false, -3, 5);
    app.start();
    auto* page = RecordPages::productsPage(true);
    ASSERT_NE(page, nullptr);
    app.pages()->push(page);
    auto* screen = qobject_cast<ProductsScreen*>(page);
    ASSERT_NE(screen, nullptr);
    // Right after the push the filter is still off; it comes on by itself a moment later, which is
    // why the next line waits.
    EXPECT_FALSE(screen->lowStockOnly());
    ASSERT_TRUE(waitUntil([&] { return screen->lowStockOnly(); }));
    EXPECT_TRUE(app.find<QPushButton>(QStringLiteral("lowStockChip"))->isChecked());
    ASSERT_TRUE(waitUntil([&] { return app.keys(screen->list()) == QStringList{key(low)}; }));
    const KolvRow& row = screen->list()->rows()->rowAt(0);
    ASSERT_TRUE(row.chip.has_value());
    EXPECT_EQ(row.chip->back, kolvChip::errorBack());
    // Nothing found under a search and the filter: the text names the search; one press clears both.
    QTest::keyClicks(app.find<QLineEdit>(QStringLiteral("productSearch")), QStringLiteral("zzz"));
    ASSERT_TRUE(waitUntil([&] {
        auto* l = app.find<QLabel>(QStringLiteral("productsEmpty"));
        return l && l->text() == QStringLiteral("No product matches \"zzz\".");
    }));
    app.click(QStringLiteral("clearProductFilters"));
    ASSERT_TRUE(waitUntil([&] { return app.keys(screen->list()).size() == 3; }));
    EXPECT_FALSE(app.find<QPushButton>(QStringLiteral("lowStockChip"))->isChecked());
    EXPECT_EQ(app.rowText(screen->list(), key(untracked)), QStringLiteral("Untracked\nRs 1.00\nNot tracked"));
    // Looked up by key, as its place in the unfiltered list is of no interest. With 6 in stock
    // against 5 its chip has the neutral colour, not the error one.
    EXPECT_EQ(screen->list()->rows()->rowAt(screen->list()->rows()->findKey(key(fine))).chip->back, kolvChip::neutralBack());
    // The filter belonged to the page that was pushed: the products tab opened afterwards shows
    // all three rows with the chip off.
    app.pages()->pop();
    app.openTab(MenuTab::products);
    ASSERT_TRUE(waitUntil([&] { return list() && app.keys(list()).size() == 3; }));
    EXPECT_FALSE(app.find<QPushButton>(QStringLiteral("lowStockChip"))->isChecked());
}

TEST_F(ProductsTest, RowsStackBelowSixHundredPixels) {
    const qint64 id = addProduct(QStringLiteral("Biscuits"), 100, true, 9, 5);
    app.start();
    auto* page = RecordPages::productsPage(false);
    app.pages()->push(page);
    auto* screen = qobject_cast<ProductsScreen*>(page);
    ASSERT_TRUE(app.hasRow(screen->list(), key(id)));
    // Waits until the viewport really has the asked width, because the layout depends on that
    // width, then pumps so the rows are measured anew before the height is read.
    auto heightAt = [&](int width) {
        screen->list()->setFixedWidth(width);
        EXPECT_TRUE(waitUntil([&] { return screen->list()->viewport()->width() == width; }));
        pump(50);
        return screen->list()->rowRect(key(id)).height();
    };
    // 600 is the narrowest width that keeps the row unstacked and 599 the first that stacks it, so
    // the pair pins the exact limit.
    const int wide = heightAt(600);
    EXPECT_FALSE(screen->list()->rowDelegate()->stacked(600));
    const int stacked = heightAt(599);
    EXPECT_GT(stacked, wide);
    app.shot(app.root.get(), QStringLiteral("products_599"));
}

} // namespace

namespace {

// A catalogue longer than two windows, names that differ only in case, so the order also rests on
// the id: read a window at a time, every product once in order; the search and the low-stock
// filter find across every product, read or not.
TEST_F(ProductsTest, TheListIsReadInWindowsAndHoldsEveryProductWhenScrolledToItsEnd) {
    // Forty more than the first two windows hold, so the end cannot be reached without reading
    // past the second one.
    const int count = ProductsScreen::kFirstWindow + ProductsScreen::kNextWindow + 40;
    await(app.db().run([&](Executor& ex) {
        ex.transaction([&](Executor& tx) {
            for (int i = 0; i < count; ++i) {
                // i / 2 gives neighbours the same number: 0 and 1 become "item 0000" and "ITEM
                // 0000", equal when case is ignored, so the id must decide. The zero padding makes
                // text order follow number order.
                ProductsCompanion c = ProductsCompanion::insert(
                    (i % 2 ? QStringLiteral("ITEM %1") : QStringLiteral("item %1")).arg(i / 2, 4, 10, QLatin1Char('0')));
                c.priceCents = 100;
                c.trackStock = true;
                // One product near the end has 1 in stock against a threshold of 5, the rest 50,
                // so the low-stock filter must find exactly one. The barcode goes to a different
                // product.
                c.stockQty = i == count - 3 ? 1 : 50;
                c.lowStockThreshold = 5;
                if (i == count - 5) c.barcode = std::optional<QString>(QStringLiteral("4791234500012"));
                tx.insert(c);
            }
        });
    }));
    // The database gives the expected order, by name without case and then by id.
    const std::vector<Product> all = await(app.db().run([](Executor& ex) {
        return ex.selectRows<ProductsTable>({}, {}, QStringLiteral("name COLLATE NOCASE, id"));
    }));
    app.start();
    app.openTab(MenuTab::products);
    ASSERT_TRUE(waitUntil([&] { return list() && list()->rows()->recordCount() > 0; }));
    EXPECT_EQ(list()->rows()->recordCount(), ProductsScreen::kFirstWindow);
    EXPECT_TRUE(screen()->hasMore());
    ASSERT_TRUE(app.scrollToEnd(list(), count)) << list()->rows()->recordCount() << " rows";
    QStringList expected;
    for (const Product& p : all) expected << key(p.id);
    // Comparing the full key lists catches a product skipped, repeated or misplaced where two
    // windows meet, which a count might miss.
    EXPECT_EQ(app.keys(list()), expected);
    EXPECT_FALSE(screen()->hasMore());

    // The last products, far past the first window: the search finds one by its barcode, the filter
    // the one low on stock.
    qint64 coded = 0, low = 0;
    for (const Product& p : all) {
        if (p.barcode) coded = p.id;
        if (p.stockQty == 1) low = p.id;
    }
    auto* search = app.find<QLineEdit>(QStringLiteral("productSearch"));
    search->setText(QStringLiteral("4791234500012"));
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()) == QStringList{key(coded)}; }));
    search->clear();
    app.click(QStringLiteral("lowStockChip"));
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()) == QStringList{key(low)}; }));
    // A product edited while shown is read again in its place.
    app.click(QStringLiteral("lowStockChip"));
    // Switching the filter off starts the list again with one window, not with everything read
    // before.
    ASSERT_TRUE(waitUntil([&] { return app.keys(list()).size() == ProductsScreen::kFirstWindow; }));
    const qint64 first = screen()->shownProducts().front().id;
    // Holds a new name and nothing else. "AAA first" sorts before every "item", so the last
    // product, outside the window now shown, must move to the top.
    ProductsCompanion rename;
    rename.name = QStringLiteral("AAA first");
    await(ProductRepo(app.db()).update(all.back().id, rename));
    // The emptiness test comes first because front() needs at least one product. `all` was read
    // before the renaming, so its last entry still gives the id to look for.
    ASSERT_TRUE(waitUntil([&] { return !screen()->shownProducts().empty() && screen()->shownProducts().front().id == all.back().id; }));
    // The former first product is now second, so the renamed one was put in and did not replace
    // it.
    EXPECT_EQ(screen()->shownProducts().at(1).id, first);
}

} // namespace
