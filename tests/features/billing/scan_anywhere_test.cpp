// A barcode scanner is a keyboard that types a code in one go, wherever the focus is: on Sell it
// is a scan whatever box has the keyboard, in a dialog it presses nothing, and on the bill page
// it starts the next sale. Keys go to the focused widget of the active window, stamped at a
// scanner's pace (5 ms) or a person's (120 ms).
#include "features/billing/till_fixture.h"

#include "data/db/row_changes.h"
#include "features/billing/product_grid.h"
#include "features/billing/qty_box.h"
#include "features/customer_form.h"
#include "support/keys_at_pace.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QScrollArea>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QWindow>

#include <sqlite3.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

class ScanAnywhere : public TillTest {
protected:
    qint64 tea = 0, salt = 0;

    void SetUp() override {
        TillTest::SetUp();
        if (HasFatalFailure()) return;
        app.root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
        tea = product(QStringLiteral("Tea"), 30000, QStringLiteral("4791001"));
        salt = product(QStringLiteral("Salt"), 12000, QStringLiteral("4791002"));
    }
    QWindow* window() { return app.root->windowHandle(); }
    void scanner(const QString& code) { typeAtPace(window(), code, 5); }
    void person(const QString& text, bool enter = false) { typeAtPace(window(), text, 120, enter); }
    void clickOn(QWidget* target) {
        ASSERT_TRUE(target && target->isVisible());
        // Scrolled to first, as a person does before pressing it.
        for (QWidget* up = target->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(target);
                pump(20);
                break;
            }
        QTest::mouseClick(window(), Qt::LeftButton, {}, target->mapTo(app.root.get(), target->rect().center()));
        pump(20);
    }
    static QString textOf(QWidget* w) {
        if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText();
        return QStringLiteral("<not a box>");
    }
    QString focusName() {
        QWidget* f = QApplication::focusWidget();
        return f ? f->objectName() + QStringLiteral(" (") + QString::fromLatin1(f->metaObject()->className()) + u')'
                 : QStringLiteral("nothing");
    }
    // What a scan must leave alone in the shop file: bills and their state, held sales,
    // quotations, customers.
    QString shopFile() {
        return on([](Executor& ex) {
            QStringList out;
            for (const char* q : {"SELECT group_concat(id || ':' || ifnull(voided_at, '') || ':' || total_cents) FROM sales",
                                  "SELECT count(*) FROM held_carts", "SELECT count(*) FROM quotations",
                                  "SELECT count(*) FROM customers", "SELECT count(*) FROM refunds",
                                  "SELECT sum(stock_qty) FROM products"})
                for (const ResultRow& r : ex.select(QString::fromLatin1(q))) out << r.at(0).toText();
            return out.join(u'|');
        });
    }
};

// Every box of Sell: a person's keys go into it (Enter too), a scanner's code goes to the cart
// and the box keeps what it held and the keyboard.
TEST_F(ScanAnywhere, AScanIntoAnyBoxOfSellGoesToTheCartAndLeavesTheBoxAsItWas) {
    customer(QStringLiteral("Kamal"));
    struct BoxCase {
        const char* what;
        std::function<QWidget*()> open;
        const char* typed;  // by the person first, then the scan
    };
    const BoxCase cases[] = {
        {"cash given",
         [&]() -> QWidget* {
             choosePayment(0);
             clickOn(w(QStringLiteral("cashGivenBox")));
             return w(QStringLiteral("cashGivenBox"));
         },
         "1000"},
        {"the advance",
         [&]() -> QWidget* {
             choosePayment(3);
             if (!waitUntil([&] { return w(QStringLiteral("advanceBox")) != nullptr; })) return nullptr;
             clickOn(w(QStringLiteral("advanceBox")));
             return w(QStringLiteral("advanceBox"));
         },
         "200"},
        {"the discount in %",
         [&]() -> QWidget* {
             click(QStringLiteral("discountMode-0"));
             clickOn(w(QStringLiteral("discountBox")));
             return w(QStringLiteral("discountBox"));
         },
         "5"},
        {"the discount as an amount",
         [&]() -> QWidget* {
             click(QStringLiteral("discountMode-1"));
             clickOn(w(QStringLiteral("discountBox")));
             return w(QStringLiteral("discountBox"));
         },
         "50"},
        {"a cart line's quantity",
         [&]() -> QWidget* {
             if (!pressLine(QStringLiteral("p:%1").arg(tea), CartLinePart::qty)) return nullptr;
             waitUntil([&] { return cartList()->qtyEditor() && cartList()->qtyEditor()->field()->hasFocus(); });
             return cartList()->qtyEditor() ? cartList()->qtyEditor()->field() : nullptr;
         },
         "3"},
        {"the note",
         [&]() -> QWidget* {
             choosePayment(0);
             if (!w(QStringLiteral("billNoteBox"))) click(QStringLiteral("addNoteButton"));
             clickOn(w(QStringLiteral("billNoteBox")));
             return w(QStringLiteral("billNoteBox"));
         },
         "ok"},
    };
    scan(QStringLiteral("4791001"));
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
    qint64 salts = 0;
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* box = c.open();
        ASSERT_TRUE(box);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == box; })) << focusName().toStdString();
        person(QString::fromLatin1(c.typed));
        const QString before = textOf(box);
        ASSERT_TRUE(before.endsWith(QString::fromLatin1(c.typed))) << before.toStdString();
        const QString totalBefore = value(QStringLiteral("totalRow"));
        const qint64 teas = qtyOf(tea);

        scanner(QStringLiteral("4791002"));
        ++salts;
        EXPECT_TRUE(waitCart([&](const CartState&) { return qtyOf(salt) == salts; })) << "the scan did not reach the cart";
        EXPECT_EQ(textOf(box), before) << "the code stayed in the box";
        EXPECT_EQ(QApplication::focusWidget(), box) << focusName().toStdString();
        EXPECT_EQ(qtyOf(tea), teas);
        EXPECT_NE(value(QStringLiteral("totalRow")), totalBefore) << "the salt is in the total";
        EXPECT_TRUE(scanBox()->text().isEmpty()) << scanBox()->text().toStdString();
        // A person typing fast into the same box, Enter last, is still typing (the quantity's
        // Enter saves it).
        if (cartList()->qtyEditor()) {
            QTest::keyClick(cartList()->qtyEditor()->field(), Qt::Key_Escape);
            continue;
        }
        const QString more = QStringLiteral("1");
        const size_t lines = state().lines.size();
        person(more, true);
        if (QApplication::focusWidget() == box) {
            // The note's Enter is a new line.
            EXPECT_EQ(textOf(box), before + more + (qobject_cast<QPlainTextEdit*>(box) ? QStringLiteral("\n") : QString()));
        }
        EXPECT_EQ(state().lines.size(), lines);
        pump(20);
    }
}

// Dialogs over the till: a scan presses none of their buttons and writes nothing; the person is
// told it was not taken, and a person's Enter still works.
TEST_F(ScanAnywhere, AScanIntoADialogPressesNothingAndChangesNothing) {
    RecordPages::restore(realPages);
    // A bill to cancel and to return from, a held sale, and a sale on screen.
    scan(QStringLiteral("4791001"));
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
    click(QStringLiteral("completeButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("cancelBillButton")) != nullptr; }, 8000));
    QPointer<QWidget> billPage = PageStack::of(screen())->top();

    struct DialogCase {
        const char* what;
        const char* dialog;
        std::function<void()> open;
    };
    const DialogCase cases[] = {
        {"cancel a bill", "cancelBillDialog", [&] { click(QStringLiteral("cancelBillButton")); }},
        {"return items", "returnItemsDialog", [&] { click(QStringLiteral("returnItemsButton")); }},
        {"add a customer", "customerForm", [&] { showCustomerForm(screen()); }},
        {"held sales with a row focused", "heldSalesDialog",
         [&] {
             click(QStringLiteral("heldButton"));
             if (!waitUntil([&] { return app.find<QPushButton>(QStringLiteral("heldRow-1")) != nullptr; })) return;
             app.find<QPushButton>(QStringLiteral("heldRow-1"))->setFocus(Qt::TabFocusReason);
         }},
        {"throw a held sale away", "discardHeld",
         [&] {
             click(QStringLiteral("heldButton"));
             if (!waitUntil([&] { return w(QStringLiteral("heldDiscard")) != nullptr; })) return;
             click(QStringLiteral("heldDiscard"));
         }},
        {"replace the sale on screen", "replaceSale",
         [&] {
             click(QStringLiteral("heldButton"));
             if (!waitUntil([&] { return w(QStringLiteral("heldRow-1")) != nullptr; })) return;
             click(QStringLiteral("heldRow-1"));
         }},
        {"make a quotation", "quotationDateDialog", [&] { click(QStringLiteral("quotationButton")); }},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (QString::fromLatin1(c.what).contains(QStringLiteral("sale")) || QString::fromLatin1(c.what).contains(QStringLiteral("quotation"))) {
            // From the Sell screen: one sale held, one on screen.
            if (billPage) {
                PageStack::of(screen())->pop();
                ASSERT_TRUE(waitUntil([&] { return app.find<BillingScreen>() != nullptr; }));
            }
            if (held().empty()) {
                scan(QStringLiteral("4791002"));
                ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(salt) == 1; }));
                click(QStringLiteral("holdButton"));
                ASSERT_TRUE(waitUntil([&] { return held().size() == 1; }));
                ASSERT_TRUE(waitCart([](const CartState& s) { return s.isEmpty(); }));
            }
            if (state().isEmpty()) {
                scan(QStringLiteral("4791001"));
                ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
            }
        }
        const QString file = shopFile();
        const CartState cartBefore = state();
        c.open();
        ASSERT_TRUE(waitUntil([&] { return app.find<KolvDialog>(QString::fromLatin1(c.dialog)) != nullptr; }));
        QPointer<KolvDialog> dialog = app.find<KolvDialog>(QString::fromLatin1(c.dialog));
        pump(50);
        QWidget* focus = QApplication::focusWidget();
        const QString focusText = textOf(focus);
        for (int i = 0; i < 2; ++i) {
            scanner(QStringLiteral("4791002"));
            pump(100);
        }
        EXPECT_TRUE(dialog && dialog->isVisible() && !dialog->isFinished()) << "the scan pressed a button";
        EXPECT_EQ(shopFile(), file);
        EXPECT_EQ(state().lines.size(), cartBefore.lines.size());
        EXPECT_EQ(state().itemCount(), cartBefore.itemCount());
        EXPECT_EQ(QApplication::focusWidget(), focus) << focusName().toStdString();
        EXPECT_EQ(textOf(focus), focusText) << "the code was typed into the dialog";
        EXPECT_EQ(snackBarText(screen()), "That scan was not taken. Finish here first, then scan again.");
        // Out by Escape, as a person leaves it; the held sales list may still be open under it.
        for (int i = 0; i < 2 && app.find<KolvDialog>(); ++i) {
            QTest::keyClick(window(), Qt::Key_Escape);
            pump(50);
        }
        ASSERT_TRUE(waitUntil([&] { return app.find<KolvDialog>() == nullptr; }));
    }

    // A person's Enter in a dialog still presses its main button.
    click(QStringLiteral("holdButton"));
    ASSERT_TRUE(waitUntil([&] { return held().size() == 2; }));
    click(QStringLiteral("heldButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("heldDiscard")) != nullptr; }));
    click(QStringLiteral("heldDiscard"));
    ASSERT_TRUE(waitUntil([&] { return app.find<KolvDialog>(QStringLiteral("discardHeld")) != nullptr; }));
    person(QString(), true);
    EXPECT_TRUE(waitUntil([&] { return held().size() == 1; }));
}

// A code with capitals is one scan: in Custom item's name it types nothing there and the person is
// told; a person's capitals still arrive.
TEST_F(ScanAnywhere, ACodeWithCapitalsIntoADialogsBoxLeavesWhatThePersonTyped) {
    click(QStringLiteral("customItemButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customNameEdit")) != nullptr; }));
    auto* name = w<QLineEdit>(QStringLiteral("customNameEdit"));
    clickOn(name);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == name; })) << focusName().toStdString();
    person(QStringLiteral("Box"));
    ASSERT_EQ(name->text(), "Box");
    typeAtPace(window(), QStringLiteral("ABC-123"), 5, End::enter);
    pump(100);
    EXPECT_EQ(name->text(), "Box");
    EXPECT_EQ(snackBarText(screen()), "That scan was not taken. Finish here first, then scan again.");
    EXPECT_TRUE(app.find<KolvDialog>(QStringLiteral("customItemDialog"))) << "the scan's Enter pressed Add";
    EXPECT_EQ(QApplication::focusWidget(), name) << focusName().toStdString();
    person(QStringLiteral("XY"));
    EXPECT_EQ(name->text(), "BoxXY");
    EXPECT_TRUE(state().isEmpty());
}

// The scan box keeps the keyboard: a code ended by Tab is taken as with Enter, one ended by
// nothing waits there for the person's Enter.
TEST_F(ScanAnywhere, TheScanBoxTakesACodeEndedByTabAndKeepsOneEndedByNothing) {
    scanBox()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == scanBox(); }));
    typeAtPace(window(), QStringLiteral("4791001"), 5, End::tab);
    EXPECT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; })) << "the Tab-ended code added nothing";
    EXPECT_EQ(QApplication::focusWidget(), scanBox()) << focusName().toStdString();
    EXPECT_TRUE(waitUntil([&] { return scanBox()->text().isEmpty(); })) << scanBox()->text().toStdString();

    typeAtPace(window(), QStringLiteral("4791002"), 5, End::none);
    pump(100);
    EXPECT_EQ(scanBox()->text(), "4791002");
    EXPECT_EQ(qtyOf(salt), 0);
    EXPECT_EQ(QApplication::focusWidget(), scanBox()) << focusName().toStdString();
    person(QString(), true);
    EXPECT_TRUE(waitCart([&](const CartState&) { return qtyOf(salt) == 1; })) << "the person's Enter added nothing";
}

// The product form's barcode field takes a scan as typed, and its Enter saves nothing.
TEST_F(ScanAnywhere, TheProductFormsBarcodeFieldTakesAScan) {
    app.scope().set(shellTabProvider, 4);
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("productSearch")) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("addProductButton")) != nullptr; }));
    clickOn(app.find<QWidget>(QStringLiteral("addProductButton")));
    ASSERT_TRUE(waitUntil([&] { return app.find<KolvDialog>(QStringLiteral("productForm")) != nullptr; }));
    auto* barcode = app.find<QLineEdit>(QStringLiteral("productBarcodeEdit"));
    ASSERT_TRUE(barcode);
    // A form that Save would take as it stands.
    app.find<QLineEdit>(QStringLiteral("productNameEdit"))->setText(QStringLiteral("Soap"));
    app.find<QLineEdit>(QStringLiteral("productPriceEdit"))->setText(QStringLiteral("100"));
    clickOn(barcode);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == barcode; })) << focusName().toStdString();
    const QString file = shopFile();
    const size_t products = on([](Executor& ex) { return ex.selectRows<ProductsTable>(QString(), {}, QStringLiteral("id")); }).size();
    scanner(QStringLiteral("8901234567890"));
    pump(100);
    EXPECT_EQ(barcode->text(), "8901234567890");
    EXPECT_TRUE(app.find<KolvDialog>(QStringLiteral("productForm"))) << "the scan's Enter pressed Save";
    EXPECT_EQ(on([](Executor& ex) { return ex.selectRows<ProductsTable>(QString(), {}, QStringLiteral("id")); }).size(), products);
    EXPECT_EQ(shopFile(), file);
}

// On the bill page Complete sale opened, a scan starts the next sale; one scanned while the bill
// is being written goes into the next sale too, never into the bill.
TEST_F(ScanAnywhere, AScanOnTheBillPageStartsTheNextSale) {
    RecordPages::restore(realPages);
    scan(QStringLiteral("4791001"));
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
    click(QStringLiteral("completeButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("backToBillingButton")) != nullptr; }, 8000));
    scanner(QStringLiteral("4791002"));
    EXPECT_TRUE(waitUntil([&] { return app.find<BillingScreen>() != nullptr; })) << "still on the bill page";
    EXPECT_TRUE(waitCart([&](const CartState&) { return qtyOf(salt) == 1; })) << "the scan on the bill page was lost";
    ASSERT_EQ(sales().size(), 1u);

    // Typed at once after the press, while the bill is written (the page may open meanwhile).
    click(QStringLiteral("completeButton"));
    scanner(QStringLiteral("4791001"));
    ASSERT_TRUE(waitUntil([&] { return sales().size() == 2; }, 8000));
    EXPECT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; })) << "the scan typed during the completion was lost";
    EXPECT_EQ(state().lines.size(), 1u);
    const std::vector<SaleItem> billed = items(sales().back().id);
    ASSERT_EQ(billed.size(), 1u) << "the scan went into the bill being written";
    EXPECT_EQ(billed.front().productId.value_or(0), salt);
}

// Enter on a button reached with Tab presses it, on Sell too; the scan box keeps its own Enter.
TEST_F(ScanAnywhere, EnterOnATabFocusedCompleteSalePressesIt) {
    scan(QStringLiteral("4791001"));
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
    auto* complete = w<QPushButton>(QStringLiteral("completeButton"));
    ASSERT_TRUE(complete && complete->isEnabled());
    complete->setFocus(Qt::TabFocusReason);
    person(QString(), true);
    EXPECT_TRUE(waitUntil([&] { return sales().size() == 1; })) << "Enter did not press Complete sale";
}

// Another connection (another copy of the program) changes a price: the grid, shown before, sells
// at the new one.
TEST_F(ScanAnywhere, ATapSellsAtThePriceAnotherConnectionWrote) {
    auto* grid = w<ProductGrid>(QStringLiteral("productGrid"));
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return grid->products().size() == 2; }));
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db()->filePath().toUtf8().constData(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 5000);
        const QByteArray sql = QStringLiteral("UPDATE products SET price_cents = 99900 WHERE id = %1").arg(tea).toUtf8();
        EXPECT_EQ(sqlite3_exec(other, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    pump(100);
    QListView* view = grid->view();
    int row = -1;
    for (size_t i = 0; i < grid->products().size(); ++i)
        if (grid->products()[i].id == tea) row = int(i);
    ASSERT_GE(row, 0);
    const QRect at = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at.center());
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
    EXPECT_EQ(state().lines.front().unitPrice().cents(), 99900) << "sold at the old price";
    EXPECT_TRUE(waitUntil([&] {
        for (const Product& p : grid->products())
            if (p.id == tea) return p.priceCents == 99900;
        return false;
    })) << "the grid still shows the old price";
}

} // namespace
