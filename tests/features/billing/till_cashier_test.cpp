/*
 * Works the till through an active window and checks both the cart and what the cashier sees:
 * where the keyboard focus is, what the boxes read, and which rows and tiles are in sight. Scans
 * are typed at the focus or given through the fixture, and the tests then poll the cart until the
 * expected state arrives, because look-ups finish later than the keys. Layout checks measure the
 * live widgets against font metrics and viewport sizes, so they wait for the widgets to exist and
 * let events run before measuring.
 */
#include "features/billing/till_fixture.h"

#include "features/billing/product_grid.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"

#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// The till in an active window, typed at as a cashier (or a scanner) does: keys go wherever the
// keyboard focus is, not to a chosen widget.
class TillAsCashier : public TillTest {
protected:
    // The base set-up can fail with an ASSERT, which returns from that function alone, so its
    // failure is checked before app.root is used. The window must be active because
    // QApplication::focusWidget() gives null while none of the application's widgets has the
    // keyboard.
    void SetUp() override {
        TillTest::SetUp();
        if (HasFatalFailure()) return;
        app.root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    }
    // Looks the box up again on each poll, since the action under test may have rebuilt the
    // screen, and takes null as not yet focused.
    bool scanHasFocus(int ms = 5000) {
        return waitUntil([&] { return scanBox() && QApplication::focusWidget() == scanBox(); }, ms);
    }
    QString focusName() {
        QWidget* f = QApplication::focusWidget();
        return f ? f->objectName() + QStringLiteral(" (") + QString::fromLatin1(f->metaObject()->className()) + u')'
                 : QStringLiteral("nothing");
    }
};

// Every way back from a panel action, a sheet, a dialog or a pushed page leaves the keyboard in
// the scan box, and the next scan lands in the cart.
TEST_F(TillAsCashier, EveryActionGivesTheKeyboardBackToTheScanBox) {
    const qint64 tea = product(QStringLiteral("Tea"), 25000, QStringLiteral("11"));
    const qint64 milk = product(QStringLiteral("Milk"), 42000, QStringLiteral("22"));
    customer(QStringLiteral("Kamal"));
    RecordPages::restore(realPages);
    auto dialogButton = [&](const QString& name) {
        ASSERT_TRUE(clickWhenShown(name)) << name.toStdString();
    };
    struct Path {
        const char* name;
        std::function<void()> act;
    };
    // The order matters, as the paths share one cart: the due date path goes back to Cash before
    // the later ones, and the held sales are opened after Hold has put one there.
    const Path paths[] = {
        {"the Card segment", [&] { choosePayment(1); }},
        {"the Cash segment", [&] { choosePayment(0); }},
        {"a discount mode", [&] { click(QStringLiteral("discountMode-1")); }},
        {"a customer picked in the sheet",
         [&] {
             click(QStringLiteral("customerButton"));
             QListWidget* list = nullptr;
             ASSERT_TRUE(waitUntil([&] {
                 list = w<QListWidget>(QStringLiteral("customerList"));
                 return list && list->count() > 0;
             }));
             // QListWidget paints its rows on the viewport, and visualItemRect gives the rectangle
             // in viewport coordinates, so the click goes to the viewport rather than to the list.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
             ASSERT_TRUE(waitCart([](const CartState& c) { return c.customer.has_value(); }));
         }},
        {"the customer sheet left with Escape",
         [&] {
             click(QStringLiteral("customerButton"));
             ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customerPicker")) != nullptr; }));
             QTest::keyClick(w(QStringLiteral("customerPicker")), Qt::Key_Escape);
         }},
        {"a due date picked",
         [&] {
             choosePayment(3);
             dialogButton(QStringLiteral("dueDateButton"));
             dialogButton(QStringLiteral("datePickerOk"));
             choosePayment(0);
         }},
        {"the custom item dialog cancelled",
         [&] {
             click(QStringLiteral("customItemButton"));
             dialogButton(QStringLiteral("customCancel"));
         }},
        {"the quotation dialog cancelled",
         [&] {
             click(QStringLiteral("quotationButton"));
             dialogButton(QStringLiteral("quotationDateCancel"));
         }},
        {"Hold",
         [&] {
             click(QStringLiteral("holdButton"));
             ASSERT_TRUE(waitCart([](const CartState& c) { return c.isEmpty(); }));
         }},
        {"the held sales closed",
         [&] {
             click(QStringLiteral("heldButton"));
             dialogButton(QStringLiteral("heldClose"));
         }},
        {"Back to billing from the new bill",
         [&] {
             const size_t before = sales().size();
             click(QStringLiteral("completeButton"));
             ASSERT_TRUE(waitUntil([&] { return sales().size() > before; }, 8000));
             dialogButton(QStringLiteral("backToBillingButton"));
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        // Each pass ends with a scan of milk, so the cart is normally empty just for the first
        // path; the refill also covers a pass whose scan failed, since EXPECT lets the loop go on.
        if (state().isEmpty()) {
            scan(QStringLiteral("11"));
            ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) > 0; }));
        }
        path.act();
        // An ASSERT inside a lambda leaves the lambda alone, so a fatal failure in act() is looked
        // for here to stop the test.
        if (HasFatalFailure()) return;
        EXPECT_TRUE(scanHasFocus()) << "the keyboard is with " << focusName().toStdString();
        // Read after the action, because the action may empty the cart: after Hold it is 0 and the
        // scan must make it 1, while for the next path it starts at 1 and must reach 2.
        const qint64 before = qtyOf(milk);
        typeAtFocus(QStringLiteral("22"));
        EXPECT_TRUE(waitCart([&](const CartState&) { return qtyOf(milk) == before + 1; }));
    }
}

// A finished look-up of an unknown code keeps that code at the front of the box: later scans own
// only what was typed after it, and every known one lands in the cart.
TEST_F(TillAsCashier, AnUnknownCodeSwallowsNoLaterScan) {
    const qint64 a = product(QStringLiteral("Biscuits"), 15000, QStringLiteral("4790101"));
    const qint64 b = product(QStringLiteral("Milk"), 42000, QStringLiteral("4790202"));
    struct Case {
        const char* name;
        QStringList codes;
        bool pauseAfterUnknown;
        qint64 wantA, wantB;
    };
    // In the burst the codes at places 1, 4, 6, 8 and 10 are biscuits and those at 2, 5, 7 and 9
    // are milk, hence 5 and 4. No wait stands between them, so codes arrive while earlier look-ups
    // may still run.
    const Case cases[] = {
        {"an unknown code, a pause, then a known one", {"9999", "4790202"}, true, 0, 1},
        {"a burst of ten with an unknown third",
         {"4790101", "4790202", "9999", "4790101", "4790202", "4790101", "4790202", "4790101", "4790202", "4790101"},
         false, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cart().clear();
        setText(QStringLiteral("scanBox"), QString());
        ASSERT_TRUE(scanHasFocus());
        for (const QString& code : c.codes) {
            typeAtFocus(code);
            if (code == "9999" && c.pauseAfterUnknown) {
                ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("noProductFound")) != nullptr; }));
            }
        }
        EXPECT_TRUE(waitCart([&](const CartState&) { return qtyOf(a) == c.wantA && qtyOf(b) == c.wantB; }))
            << "biscuits " << qtyOf(a) << ", milk " << qtyOf(b);
        EXPECT_TRUE(waitUntil([&] { return scanBox()->text() == "9999"; })) << scanBox()->text().toStdString();
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("noProductFound")) != nullptr; }));
        EXPECT_EQ(w<QLabel>(QStringLiteral("noProductFound"))->text(), "No product found for \"9999\".");
    }
    // Edited by the cashier, the box is read afresh.
    setText(QStringLiteral("scanBox"), QStringLiteral("4790101"));
    QTest::keyClick(scanBox(), Qt::Key_Return);
    // The last case left 5 biscuits in the cart; the new text replaces 9999 whole, so one Enter
    // makes 6.
    EXPECT_TRUE(waitCart([&](const CartState&) { return qtyOf(a) == 6; }));
}

// A quotation billed from its page, with the Sell tab beneath: the discount box reads the
// quotation's 10 %, and a mode press reads that number again instead of wiping it.
TEST_F(TillAsCashier, ABilledQuotationKeepsItsDiscountInTheBox) {
    product(QStringLiteral("Cement bag"), 91500, QStringLiteral("c1"));
    RecordPages::restore(realPages);
    scan(QStringLiteral("c1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    setText(QStringLiteral("discountBox"), QStringLiteral("10"));
    // One bag at 91500 cents less 10 % (9150) is 82350, shown as Rs 823.50.
    ASSERT_EQ(value(QStringLiteral("totalRow")), "Rs 823.50");
    click(QStringLiteral("quotationButton"));
    ASSERT_TRUE(clickWhenShown(QStringLiteral("makeQuotationButton")));
    ASSERT_TRUE(clickWhenShown(QStringLiteral("makeBillButton"), 8000));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.billsQuotation(); }));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("discountBox")) != nullptr; }));
    EXPECT_EQ(w<QLineEdit>(QStringLiteral("discountBox"))->text(), "10");
    EXPECT_EQ(value(QStringLiteral("totalRow")), "Rs 823.50");
    click(QStringLiteral("discountMode-1"));
    // In this mode the same 10 is an amount in rupees: 915.00 - 10.00 = 905.00. A wiped box would
    // have given Rs 915.00.
    EXPECT_EQ(value(QStringLiteral("totalRow")), "Rs 905.00");
    click(QStringLiteral("discountMode-0"));
    EXPECT_EQ(value(QStringLiteral("totalRow")), "Rs 823.50");
    EXPECT_TRUE(scanHasFocus()) << focusName().toStdString();
}

// A note kept in the cart shows its own count when the Sell tab is built again.
TEST_F(TillAsCashier, AKeptNoteShowsItsCountOnTheNextVisit) {
    click(QStringLiteral("addNoteButton"));
    auto* note = w<QPlainTextEdit>(QStringLiteral("billNoteBox"));
    ASSERT_TRUE(note);
    QTest::keyClicks(note, QStringLiteral("Deliver by noon"));
    EXPECT_EQ(w<QLabel>(QStringLiteral("noteCounter"))->text(), "15/300");
    app.scope().set(shellTabProvider, 0);
    // The old screen must be gone first, or the look-ups below could find its widgets and prove
    // nothing about a rebuilt tab. The note pointer must not be used from here on, so the box is
    // looked up again by name.
    ASSERT_TRUE(waitUntil([&] { return app.find<BillingScreen>() == nullptr; }));
    app.scope().set(shellTabProvider, 1);
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("noteCounter")) != nullptr; }));
    EXPECT_EQ(w<QPlainTextEdit>(QStringLiteral("billNoteBox"))->toPlainText(), "Deliver by noon");
    EXPECT_EQ(w<QLabel>(QStringLiteral("noteCounter"))->text(), "15/300");
}

// At 1280x800 the cart shows a few lines: a line added by a scan, a tile or a custom item is
// scrolled into sight.
TEST_F(TillAsCashier, ANewCartLineIsScrolledIntoView) {
    for (int i = 0; i < 8; ++i) product(QStringLiteral("Item %1").arg(i), 1000 + i, QStringLiteral("b%1").arg(i));
    const qint64 tile = product(QStringLiteral("Tile item"), 5000);
    pump(50);
    // The row's whole rectangle must lie inside the viewport. It is polled because the scroll may
    // follow the cart's change a little later, and a list or row not yet laid out counts as not
    // shown.
    auto shown = [&](const QString& key) {
        return waitUntil([&] {
            CartListView* list = cartList();
            if (!list || !list->isVisible()) return false;
            const QRect r = list->rowRect(key);
            return r.isValid() && list->viewport()->rect().contains(r);
        });
    };
    for (int i = 0; i < 8; ++i) {
        scan(QStringLiteral("b%1").arg(i));
        ASSERT_TRUE(waitCart([&](const CartState& c) { return int(c.lines.size()) == i + 1; }));
        EXPECT_TRUE(shown(state().lines.back().key())) << "scan " << i;
    }
    // If the lines fitted without scrolling, the checks would pass even with no scrolling into
    // view at all.
    ASSERT_GT(cartList()->verticalScrollBar()->maximum(), 0) << "the cart list must be longer than its room";
    // Back at the top, the end of the list is out of sight again, so the tile's line is seen only
    // if adding it scrolls.
    cartList()->scrollToTop();
    ProductGrid* grid = app.find<ProductGrid>();
    ASSERT_TRUE(grid);
    const auto& list = grid->products();
    int row = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == tile) row = int(i);
    ASSERT_GE(row, 0);
    // A tile can be clicked only while it lies in the viewport, so it is scrolled there before its
    // rectangle is read.
    grid->view()->scrollTo(grid->view()->model()->index(row, 0));
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {},
                      grid->view()->visualRect(grid->view()->model()->index(row, 0)).center());
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 9u; }));
    EXPECT_TRUE(shown(state().lines.back().key())) << "tile";
    cartList()->scrollToTop();
    click(QStringLiteral("customItemButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customName")) != nullptr; }));
    // The named widget wraps the actual line edit, so the keys go to the QLineEdit found inside
    // it.
    QTest::keyClicks(w<QWidget>(QStringLiteral("customName"))->findChild<QLineEdit*>(), QStringLiteral("Delivery"));
    QTest::keyClicks(w<QWidget>(QStringLiteral("customPrice"))->findChild<QLineEdit*>(), QStringLiteral("300"));
    click(QStringLiteral("customAdd"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 10u; }));
    EXPECT_TRUE(shown(state().lines.back().key())) << "custom item";
}

// The held-sales dialog gives each row the height of its two-line summary, in both languages.
TEST_F(TillAsCashier, HeldRowsTakeTheHeightOfTheirText) {
    struct Case {
        const char* language;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"en", "Basmati rice five kilo bag", "Coconut oil one litre bottle"},
        {"si", "බාස්මතී සහල් කිලෝ පහේ මල්ල", "පොල් තෙල් ලීටර් එකේ බෝතලය"},
    };
    // Runs on across both languages, giving barcodes h1 to h4, so no code is used twice.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        await(SettingsRepo(*db()).setAppLanguage(QString::fromLatin1(c.language)));
        ASSERT_TRUE(waitUntil([&] { return S::of(screen()).languageCode() == QLatin1String(c.language); }));
        for (const char* name : {c.first, c.second}) {
            const QString code = QStringLiteral("h%1").arg(++n);
            product(QString::fromUtf8(name), 12000, code);
            scan(code);
            // The empty check comes first because back() on an empty vector is undefined.
            ASSERT_TRUE(waitCart([&](const CartState& cart) { return !cart.isEmpty() && cart.lines.back().product->barcode == code; }));
        }
        click(QStringLiteral("holdButton"));
        ASSERT_TRUE(waitCart([](const CartState& cart) { return cart.isEmpty(); }));
        click(QStringLiteral("heldButton"));
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("heldSummary")) != nullptr; }));
        pump(50);
        // Nothing takes the first language's sale out of the held ones, so by the second round
        // rows in both scripts are measured.
        for (QLabel* title : app.root->findChildren<QLabel*>(QStringLiteral("heldSummary"))) {
            if (!title->isVisible()) continue;
            QWidget* row = title->parentWidget();
            auto* when = row->findChild<QLabel*>(QStringLiteral("heldWhen"));
            const QFontMetrics fm(title->font());
            // The height the text needs when wrapped at the label's present width. The 100000
            // leaves the height unbounded in practice, so nothing but the width shapes the result.
            const int needed = fm.boundingRect(QRect(0, 0, title->width(), 100000), Qt::TextWordWrap, title->text()).height();
            ASSERT_GT(needed, fm.height()) << "the summary must wrap: " << title->text().toStdString();
            EXPECT_GE(title->height(), needed) << title->text().toStdString();
            EXPECT_TRUE(row->rect().contains(title->geometry())) << title->text().toStdString();
            EXPECT_TRUE(row->rect().contains(when->geometry())) << title->text().toStdString();
            EXPECT_GE(when->geometry().top(), title->geometry().bottom());
        }
        app.root->grab().save(test::picturePath(QStringLiteral("held-%1.png")).arg(QString::fromLatin1(c.language)));
        click(QStringLiteral("heldClose"));
        // Waits for this dialog to go, as the next round would otherwise take its labels for those
        // of the new one.
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("heldSummary")) == nullptr; }));
    }
}

// A held sale whose items do not fit in two lines says so with "…" at the end of the second.
TEST_F(TillAsCashier, AHeldSummaryTooLongForTwoLinesEndsWithAnEllipsis) {
    for (int i = 0; i < 8; ++i)
        cart().addProduct(productRow(product(QStringLiteral("Basmati rice five kilo bag %1").arg(i), 12000)), 1);
    click(QStringLiteral("holdButton"));
    ASSERT_TRUE(waitCart([](const CartState& cart) { return cart.isEmpty(); }));
    click(QStringLiteral("heldButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("heldSummary")) != nullptr; }));
    pump(50);
    auto* title = w<QLabel>(QStringLiteral("heldSummary"));
    EXPECT_TRUE(title->text().endsWith(QStringLiteral("…"))) << title->text().toStdString();
    // The tooltip keeps the full list, from the first product to the eighth, while the label is
    // cut.
    EXPECT_TRUE(title->toolTip().startsWith(QStringLiteral("1 × Basmati rice five kilo bag 0, ")));
    EXPECT_TRUE(title->toolTip().endsWith(QStringLiteral("1 × Basmati rice five kilo bag 7")));
    const QFontMetrics fm(title->font());
    // Two lines of text at most, with 2 pixels of tolerance.
    EXPECT_LE(fm.boundingRect(QRect(0, 0, title->width(), 100000), Qt::TextWordWrap, title->text()).height(),
              2 * fm.lineSpacing() + 2);
    click(QStringLiteral("heldClose"));
}

// The laid-out grid shows exactly the columns the width gives, at 1280 and at 800 wide, and a
// tile's price keeps all its figures beside "Sold out" in either language.
TEST_F(TillAsCashier, TheGridFillsItsColumnsAndKeepsThePriceWhole) {
    // Fourteen products fill the first row as long as neither width gives more than 14 columns,
    // which the count of left edges below relies on.
    for (int i = 0; i < 14; ++i) product(QStringLiteral("Product %1").arg(i), 9000 + i, {}, i % 3 ? 5 : 0);
    for (const QSize window : {QSize(1280, 800), QSize(800, 700)}) {
        SCOPED_TRACE(window.width());
        app.root->resize(window);
        ProductGrid* grid = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            grid = app.find<ProductGrid>();
            return grid && grid->products().size() == 14u;
        }));
        pump(100);
        QListView* view = grid->view();
        const int room = view->viewport()->width();
        const int want = ProductGrid::columnsFor(room - 8);
        // Tiles that share the first tile's top form the first row, and their distinct left edges
        // are its columns.
        QSet<int> xs;
        int right = 0;
        const int top = view->visualRect(view->model()->index(0, 0)).top();
        for (int i = 0; i < view->model()->rowCount(); ++i) {
            const QRect r = view->visualRect(view->model()->index(i, 0));
            if (r.top() != top) continue;
            xs.insert(r.left());
            right = std::max(right, r.right());
        }
        EXPECT_EQ(int(xs.size()), want) << "viewport " << room;
        EXPECT_LE(right, room) << "viewport " << room;
        // Right of the last column: only the rounding of the shared width.
        EXPECT_LE(room - right, want + 2) << "viewport " << room;
        // The room inside one tile: with a viewport of 800 and 4 columns, 800 / 4 - 8 - 20 = 172.
        const int tileInner = room / want - 8 - 20;
        for (const S* s : {&S::english(), &S::sinhala()}) {
            for (const QString& price : {QStringLiteral("Rs 90.00"), QStringLiteral("Rs 12,500.00"), QStringLiteral("Rs 1,250,000.00")}) {
                const auto row = ProductGrid::priceRow(price, s->soldOut(), false, tileInner);
                // Measured with the font size priceRow returned, as a width taken at another size
                // would not tell whether the price is cut.
                const int advance = QFontMetrics(kolvFont(row.pricePx, QFont::Medium)).horizontalAdvance(price);
                EXPECT_GE(row.priceWidth, advance) << price.toStdString() << " " << s->languageCode().toStdString();
                // The gap of 6 counts only when something stands beside the price; with a
                // sideWidth of 0 the price may take the whole inner width.
                EXPECT_LE(row.priceWidth + (row.sideWidth ? row.sideWidth + 6 : 0), tileInner) << price.toStdString();
            }
        }
    }
}

} // namespace
