// Where the keyboard goes on the Sell screen: whatever the cashier clicked between scans, the
// next scan lands in the cart.
#include "features/billing/till_fixture.h"

#include "features/app_shell.h"
#include "kolv_ui/kolv_shell.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QWindow>

using namespace varnoke;
using namespace varnoke::test;

namespace {

class TillKeys : public TillTest {
public:
    using TillTest::app;
    using TillTest::choosePayment;
    using TillTest::screen;
    using TillTest::w;
    using TillTest::waitCart;

    void SetUp() override {
        TillTest::SetUp();
        if (HasFatalFailure()) return;
        app.root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    }
    void resizeWindow(int w, int h) {
        // The wide layout's least width may hold the first step back: again until it fits.
        ASSERT_TRUE(waitUntil([&] {
            if (app.root->size() != QSize(w, h)) app.root->resize(w, h);
            return app.root->size() == QSize(w, h);
        })) << app.root->width();
        pump(50);
    }
    // A mouse click in the middle of what is named, as a person does.
    bool wideLayoutShown() { return screen()->wideLayout(); }
    // The click goes to the window, which hands it to whatever lies under the point.
    void clickOn(QWidget* target, QPoint at = {}) {
        ASSERT_TRUE(target && target->isVisible());
        const QPoint inWindow = target->mapTo(app.root.get(), at.isNull() ? target->rect().center() : at);
        QTest::mouseClick(app.root->windowHandle(), Qt::LeftButton, {}, inWindow);
        pump(20);
    }
};

struct ClickCase {
    const char* what;
    QSize window;
    std::function<void(TillKeys&)> before;
};

// Faults 1-3: a click on empty space of the totals panel, on Sell in the menu while on Sell, or
// a way into the narrow cart view; each time the next scan must land.
TEST_F(TillKeys, AScanAfterAClickAnywhereOnSellLands) {
    const qint64 tea = product(QStringLiteral("Tea"), 30000, QStringLiteral("4791001"));
    const qint64 salt = product(QStringLiteral("Salt"), 8000, QStringLiteral("4791002"));
    const QList<ClickCase> cases = {
        {"the Subtotal label", {1280, 800},
         [](TillKeys& t) { t.clickOn(t.w(QStringLiteral("subtotalRowLabel"))); }},
        {"empty space under the totals", {1280, 800},
         [](TillKeys& t) {
             auto* scroll = t.w<QScrollArea>(QStringLiteral("totalsScroll"));
             ASSERT_TRUE(scroll);
             t.clickOn(scroll->viewport(), QPoint(scroll->viewport()->width() - 6, scroll->viewport()->height() - 6));
         }},
        {"near Cash given", {1280, 800},
         [](TillKeys& t) {
             QWidget* cash = t.w(QStringLiteral("cashGivenBox"));
             ASSERT_TRUE(cash);
             // The label above the box, not the box itself.
             t.clickOn(cash->parentWidget(), QPoint(cash->parentWidget()->width() - 4, 4));
         }},
        {"the sell title", {1280, 800}, [](TillKeys& t) { t.clickOn(t.w(QStringLiteral("sellTitle"))); }},
        {"Sell in the menu while on Sell", {1280, 800},
         [](TillKeys& t) { t.clickOn(t.app.find<AppShell>()->shell()->navButtons().at(1)); }},
        {"Sell in the narrow menu while on Sell", {800, 700},
         [](TillKeys& t) { t.clickOn(t.app.find<AppShell>()->shell()->navButtons().at(1)); }},
        {"View cart in a narrow window", {800, 700},
         [](TillKeys& t) {
             t.clickOn(t.w(QStringLiteral("cartBar")));
             ASSERT_TRUE(t.screen()->cartShown());
         }},
        {"a totals action in the narrow cart view", {800, 700},
         [](TillKeys& t) {
             t.clickOn(t.w(QStringLiteral("cartBar")));
             t.choosePayment(1);
             ASSERT_TRUE(t.waitCart([](const CartState& c) { return c.paymentMethod == PaymentMethod::card; }));
             t.choosePayment(0);
         }},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.what);
        resizeWindow(c.window.width(), c.window.height());
        if (HasFatalFailure()) return;
        // Each path starts from the scan box, clicked as the cashier begins.
        scanBox()->clear();
        clickOn(scanBox());
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == scanBox(); }));
        typeAtFocus(QStringLiteral("4791001"));
        ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
        c.before(*this);
        if (HasFatalFailure()) return;
        typeAtFocus(QStringLiteral("4791002"));
        EXPECT_TRUE(waitCart([&](const CartState&) { return qtyOf(salt) == 1; })) << "the scan was lost";
        // Nothing of the code went anywhere else, and the cart view stays where it was.
        EXPECT_TRUE(waitUntil([&] { return screen()->findChild<QLineEdit*>(QStringLiteral("scanBox"))->text().isEmpty(); }));
        if (QString(c.what).contains(QStringLiteral("cart"))) {
            EXPECT_TRUE(screen()->cartShown());
        }
        cart().clear();
        pump(20);
        if (screen()->cartShown()) clickOn(w(QStringLiteral("backToProducts")));
    }
}

// In the narrow cart view a code that is no product shows why, with the products side.
TEST_F(TillKeys, AnUnknownCodeScannedInTheNarrowCartViewShowsItsMessage) {
    product(QStringLiteral("Tea"), 30000, QStringLiteral("4791001"));
    resizeWindow(800, 700);
    typeAtFocus(QStringLiteral("4791001"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    clickOn(w(QStringLiteral("cartBar")));
    ASSERT_TRUE(screen()->cartShown());
    typeAtFocus(QStringLiteral("0000777"));
    ASSERT_TRUE(waitUntil([&] { return !screen()->cartShown(); }));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("noProductFound")) != nullptr; }));
    EXPECT_EQ(w<QLabel>(QStringLiteral("noProductFound"))->text(), "No product found for \"0000777\".");
    EXPECT_EQ(QApplication::focusWidget(), scanBox());
}

// Fault 5: a scan that raises the quantity of a line out of sight brings that line into view.
TEST_F(TillKeys, ARescanShowsTheLineItRaises) {
    const qint64 first = product(QStringLiteral("Product 0"), 1000, QStringLiteral("4792000"));
    for (int i = 1; i < 30; ++i) product(QStringLiteral("Product %1").arg(i), 1000 + i, QStringLiteral("%1").arg(4792000 + i));
    for (int i = 0; i < 30; ++i) cart().addProduct(productRow(first + i), 1);
    CartListView* list = cartList();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->lines()->rowCount() == 30; }));
    list->scrollToBottom();
    pump(50);
    const QString key = QStringLiteral("p:%1").arg(first);
    const auto inSight = [&] {
        const QRect r = list->rowRect(key);
        return !r.isEmpty() && list->viewport()->rect().intersects(r);
    };
    ASSERT_FALSE(inSight());
    typeAtFocus(QStringLiteral("4792000"));
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(first) == 2; }));
    EXPECT_TRUE(waitUntil(inSight)) << "the raised line is out of sight";
}

// Fault 4: what follows an unknown code kept at the front of the box is read alone.
TEST_F(TillKeys, WhatFollowsAnUnknownCodeIsReadAlone) {
    const qint64 lamp = product(QStringLiteral("Lamp"), 120000);
    product(QStringLiteral("Cola 500ml"), 20000);
    const qint64 litre = product(QStringLiteral("Cola 1L"), 35000);
    auto notFound = [&] {
        auto* label = w<QLabel>(QStringLiteral("noProductFound"));
        return label ? label->text() : QString();
    };

    // Two unknown codes: the message names the last one, not both run together.
    typeAtFocus(QStringLiteral("000789"));
    ASSERT_TRUE(waitUntil([&] { return notFound() == "No product found for \"000789\"."; }));
    typeAtFocus(QStringLiteral("000999"));
    EXPECT_TRUE(waitUntil([&] { return notFound() == "No product found for \"000999\"."; })) << notFound().toStdString();
    pump(100);
    EXPECT_EQ(notFound(), "No product found for \"000999\".");
    EXPECT_EQ(scanBox()->text(), "000789000999");

    // A name typed after it is searched alone, and Enter adds its one result.
    typeAtFocus(QStringLiteral("Lamp"), false);
    ASSERT_TRUE(waitUntil([&] {
        auto* list = w<QListWidget>(QStringLiteral("searchResults"));
        return list && list->count() == 1;
    }));
    typeAtFocus(QString());
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(lamp) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return scanBox()->text() == "000789000999"; }));

    // Emptied, a search of several results is still narrowed down by what is typed after Enter.
    scanBox()->clear();
    typeAtFocus(QStringLiteral("cola"), false);
    ASSERT_TRUE(waitUntil([&] {
        auto* list = w<QListWidget>(QStringLiteral("searchResults"));
        return list && list->count() == 2;
    }));
    typeAtFocus(QString());
    pump(200);
    EXPECT_EQ(state().itemCount(), 1);
    typeAtFocus(QStringLiteral(" 1L"), false);
    ASSERT_TRUE(waitUntil([&] {
        auto* list = w<QListWidget>(QStringLiteral("searchResults"));
        return list && list->isVisible() && list->count() == 1;
    }));
    typeAtFocus(QString());
    EXPECT_TRUE(waitCart([&](const CartState&) { return qtyOf(litre) == 1; }));
}

// Texts that appear at the lower edge of the scrolled part above TOTAL (the pay-later warning,
// the advance hint, the due date button) are brought into view, not left cut off.
TEST_F(TillKeys, TextsAppearingAboveTheTotalAreScrolledIntoView) {
    for (QSize size : {QSize(1280, 800), QSize(800, 700)}) {
        SCOPED_TRACE(size.width());
        resizeWindow(size.width(), size.height());
        if (HasFatalFailure()) return;
        cart().addProduct(productRow(product(QStringLiteral("Rice"), 50000)), 1);
        if (!wideLayoutShown()) clickOn(w(QStringLiteral("cartBar")));
        auto* scroll = w<QScrollArea>(QStringLiteral("totalsScroll"));
        ASSERT_TRUE(scroll);
        choosePayment(3);
        // The warning and the due date stand beside TOTAL; the customer button the warning names
        // is scrolled into view.
        for (const char* name : {"owedWarning", "dueDateButton", "customerButton"}) {
            QWidget* shown = w(QString::fromLatin1(name));
            ASSERT_TRUE(shown) << name;
            const auto inView = [&] {
                const QRect r(shown->mapTo(app.root.get(), QPoint(0, 0)), shown->size());
                if (!app.root->rect().contains(r)) return false;
                if (!scroll->widget()->isAncestorOf(shown)) return true;
                return scroll->viewport()->rect().contains(QRect(shown->mapTo(scroll->viewport(), QPoint(0, 0)), shown->size()));
            };
            EXPECT_TRUE(waitUntil(inView, 2000)) << name << " is cut off";
        }
        choosePayment(0);
        cart().clear();
        pump(20);
        if (screen()->cartShown()) clickOn(w(QStringLiteral("backToProducts")));
    }
}

// A message such as "Job is now: Ready", also one shown before Sell came up, stands clear of
// the Quotation and Complete sale buttons.
TEST_F(TillKeys, AMessageLeavesTheSaleButtonsClear) {
    cart().addProduct(productRow(product(QStringLiteral("Rice"), 50000)), 1);
    const auto clear = [&] {
        auto* bar = app.root->findChild<QLabel*>(QStringLiteral("snackBar"));
        if (!bar || !bar->isVisible()) return false;
        const QRect snack(bar->mapTo(app.root.get(), QPoint(0, 0)), bar->size());
        for (const char* name : {"quotationButton", "completeButton"}) {
            QWidget* b = w(QString::fromLatin1(name));
            if (!b || snack.intersects(QRect(b->mapTo(app.root.get(), QPoint(0, 0)), b->size()))) return false;
        }
        return true;
    };
    for (QSize size : {QSize(1280, 800), QSize(800, 700)}) {
        SCOPED_TRACE(size.width());
        resizeWindow(size.width(), size.height());
        if (HasFatalFailure()) return;
        if (!wideLayoutShown() && !screen()->cartShown()) clickOn(w(QStringLiteral("cartBar")));
        showSnackBar(screen(), QStringLiteral("Job is now: Ready for pickup"));
        EXPECT_TRUE(waitUntil(clear, 1000)) << "the message covers a sale button";
    }
    // Shown on another tab, then Sell is chosen.
    resizeWindow(1280, 800);
    app.scope().set(shellTabProvider, 0);
    ASSERT_TRUE(waitUntil([&] { return app.find<BillingScreen>() == nullptr; }));
    showSnackBar(app.gate(), QStringLiteral("Job is now: Ready for pickup"));
    app.scope().set(shellTabProvider, 1);
    ASSERT_TRUE(waitUntil([&] { return app.find<BillingScreen>() != nullptr; }));
    EXPECT_TRUE(waitUntil(clear, 1000)) << "the message covers a sale button";
}

} // namespace
