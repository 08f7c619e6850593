#pragma once

#include "features/app_fixture.h"
#include "features/billing/billing_screen.h"
#include "features/billing/cart_list.h"
#include "features/cart.h"
#include "features/record_pages.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_list.h"
#include "l10n/strings.h"
#include "data/repos/settings_repo.h"
#include "widgets/snack_bar.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace varnoke::test {

// The shop logged in on the Sell tab, over a temporary database, on the tests' midday clock: the
// dates a test expects come from the clock the program runs on.
class TillTest : public ::testing::Test {
protected:
    // How far the program's clock runs ahead of the tests' midday clock; a test moves it (to
    // just before midnight, say) and the clock runs on from there.
    std::shared_ptr<std::atomic<qint64>> clockShiftMs = std::make_shared<std::atomic<qint64>>(0);
    AppFixture app{{}, [shift = clockShiftMs] {
                       return QList<ProviderOverride>{clockProvider.overrideWith([shift](Ref&) {
                           return Clock([shift] { return middayClock()().addMSecs(*shift); });
                       })};
                   }};
    const Clock clock = [shift = clockShiftMs] { return middayClock()().addMSecs(*shift); };
    // The program's clock set to `at`, running on from there.
    void setClock(const QDateTime& at) { *clockShiftMs += clock().msecsTo(at); }
    QDate today() const { return clock().date(); }
    qint64 owner = 0;

    // The till's own tests see no record pages unless they put one in; the real ones come back after.
    std::shared_ptr<const RecordPages::Saved> realPages = RecordPages::save();
    ~TillTest() override { RecordPages::restore(realPages); }

    void SetUp() override {
        RecordPages::setReceiptPage({});
        RecordPages::setQuotationPage({});
        RecordPages::setCustomerPage({});
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        owner = app.setUp();
        logIn(owner);
    }

    void logIn(qint64 user) {
        test::logIn(app.scope(), user);
        ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
        app.scope().set(shellTabProvider, 1);
        ASSERT_TRUE(waitUntil([&] { return app.find<BillingScreen>() != nullptr; }));
        pump(20);
        screen_ = app.find<BillingScreen>();
    }

    AppDatabase* db() { return app.scope().read(appDatabaseProvider); }
    template <class F> auto on(F f) { return await(db()->run(std::move(f))); }
    // The Sell screen, also while a page covers it.
    BillingScreen* screen() {
        if (BillingScreen* shown = app.find<BillingScreen>()) screen_ = shown;
        return screen_;
    }
    QPointer<BillingScreen> screen_;
    CartNotifier& cart() { return *app.scope().read(cartProvider); }
    const CartState& state() { return cart().state(); }

    qint64 product(const QString& name, qint64 price, const QString& barcode = {}, qint64 stock = 10, bool track = true,
                   std::optional<qint64> cost = std::nullopt) {
        auto c = ProductsCompanion::insert(name);
        c.priceCents = price;
        c.stockQty = stock;
        c.trackStock = track;
        c.costPriceCents = cost;
        if (!barcode.isEmpty()) c.barcode = std::optional<QString>(barcode);
        return on([c](Executor& ex) { return ex.insert(c); });
    }
    Product productRow(qint64 id) {
        return on([id](Executor& ex) { return ex.selectSingle<ProductsTable>(QStringLiteral("id = ?"), {id}); });
    }
    qint64 customer(const QString& name, const QString& mobile = QStringLiteral("+94771234567")) {
        return on([=](Executor& ex) { return ex.insert(CustomersCompanion::insert(name, mobile)); });
    }
    Customer customerRow(qint64 id) {
        return on([id](Executor& ex) { return ex.selectSingle<CustomersTable>(QStringLiteral("id = ?"), {id}); });
    }
    std::vector<Customer> customers() {
        return on([](Executor& ex) { return ex.selectRows<CustomersTable>(QString(), {}, QStringLiteral("id")); });
    }
    std::vector<Sale> sales() {
        return on([](Executor& ex) { return ex.selectRows<SalesTable>(QString(), {}, QStringLiteral("id")); });
    }
    std::vector<SaleItem> items(qint64 saleId) {
        return on([saleId](Executor& ex) {
            return ex.selectRows<SaleItemsTable>(QStringLiteral("sale_id = ?"), {saleId}, QStringLiteral("id"));
        });
    }
    std::vector<HeldCart> held() {
        return on([](Executor& ex) { return ex.selectRows<HeldCartsTable>(QString(), {}, QStringLiteral("id")); });
    }
    std::vector<Quotation> quotations() {
        return on([](Executor& ex) { return ex.selectRows<QuotationsTable>(QString(), {}, QStringLiteral("id")); });
    }

    template <class W = QWidget> W* w(const QString& name) { return app.find<W>(name); }
    void inLanguage(const QString& code) {
        await(SettingsRepo(*db()).setAppLanguage(code));
        ASSERT_TRUE(waitUntil([&] { return S::of(screen()).languageCode() == code; }));
        pump(50);
    }
    // Whole inside the window and inside every scrolled part it lies in.
    bool seenWhole(QWidget* widget) {
        QWidget* window = app.root.get();
        if (!widget || !widget->isVisible()) return false;
        if (!window->rect().contains(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()))) return false;
        for (QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget()); area && area->viewport() == up)
                if (!up->rect().contains(QRect(widget->mapTo(up, QPoint(0, 0)), widget->size()))) return false;
        return true;
    }
    QLineEdit* scanBox() { return w<QLineEdit>(QStringLiteral("scanBox")); }
    // Keys as the window receives them: to the focus widget of the moment, as a scanner types.
    void typeAtFocus(const QString& text, bool enter = true) {
        QWindow* window = app.root->windowHandle();
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
        if (enter) QTest::keyClick(window, Qt::Key_Return);
    }
    qint64 qtyOf(qint64 productId) {
        for (const CartEntry& e : state().lines)
            if (e.product && e.product->id == productId) return e.qty;
        return 0;
    }
    QString value(const QString& row) { return w<QLabel>(row + QStringLiteral("Value"))->text(); }
    void click(const QString& name) {
        QWidget* target = w(name);
        ASSERT_TRUE(target) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }
    bool clickWhenShown(const QString& name, int ms = 5000) {
        if (!waitUntil([&] { return w(name) != nullptr; }, ms)) return false;
        QTest::mouseClick(w(name), Qt::LeftButton);
        return true;
    }
    void typeInto(const QString& name, const QString& text) {
        auto* edit = w<QLineEdit>(name);
        ASSERT_TRUE(edit) << name.toStdString();
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    void setText(const QString& name, const QString& text) {
        auto* edit = w<QLineEdit>(name);
        ASSERT_TRUE(edit) << name.toStdString();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    void scan(const QString& code) {
        scanBox()->setFocus();
        QTest::keyClicks(scanBox(), code);
        QTest::keyClick(scanBox(), Qt::Key_Return);
    }
    bool waitCart(const std::function<bool(const CartState&)>& f, int ms = 5000) {
        return waitUntil([&] { return f(state()); }, ms);
    }
    bool snackSays(const QString& text, int ms = 5000) {
        return waitUntil([&] { return snackBarText(screen()) == text; }, ms);
    }
    // Complete sale, then the new bill once written.
    Sale complete() {
        const size_t before = sales().size();
        click(QStringLiteral("completeButton"));
        EXPECT_TRUE(waitUntil([&] { return sales().size() > before; }, 8000));
        EXPECT_TRUE(waitUntil([&] { return !screen()->busy(); }, 8000));
        return sales().empty() ? Sale{} : sales().back();
    }
    void choosePayment(int index) { click(QStringLiteral("paymentMethod-%1").arg(index)); }

    // The painted cart list and its lines, named by line key ("p:4", "c:1", "e:12").
    CartListView* cartList() { return w<CartListView>(QStringLiteral("cartList")); }
    // What the line shows: name, "<price> each", quantity and line total, one a line.
    QString lineText(const QString& key) {
        CartListView* list = cartList();
        const int row = list ? list->lines()->findId(key) : -1;
        return row < 0 ? QString() : list->lines()->index(row).data(kolvTextRole).toString();
    }
    // Presses a part of a shown line where it is painted, as a finger does.
    bool pressLine(const QString& key, CartLinePart part) {
        CartListView* list = cartList();
        if (!list || !waitUntil([&] { return list->isVisible() && list->lines()->findId(key) >= 0; })) return false;
        list->scrollTo(list->lines()->index(list->lines()->findId(key)));
        const QRect at = list->partRect(key, part);
        if (at.isEmpty() || !list->viewport()->rect().contains(at.center())) return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
        return true;
    }
};

} // namespace varnoke::test
