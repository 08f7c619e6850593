/*
 * Gives page tests a running shop and short steps for acting on it. SetUp brings the app from
 * first setup to the logged-in shell; after that, helpers write products, customers and bills
 * through the repositories, and others find, click and read widgets by object name. Database
 * helpers block until their result is there, while widget helpers poll, because pages are built
 * and rebuilt in later event loop turns. The app, its cart and its page stack live as long as one
 * test, so nothing carries over to the next.
 */
#pragma once

#include "features/billing/cart_list.h"
#include "features/cart.h"
#include "features/setup/shop_fixture.h"
#include "kolv_ui/kolv_dialog.h"
#include "printing/pdf_preview.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

#include <QAction>
#include <QCalendarWidget>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QToolButton>

#include <gtest/gtest.h>

namespace varnoke::test {

// The app with its owner logged in, and bills made the way the till makes them, on the tests'
// midday clock: the dates a test expects and stores come from the clock the program runs on.
struct BillPagesTest : ::testing::Test {
    ShopFixture app{QSize(1280, 900), {}, middayClockOverride};
    // Repositories that stamp or compare dates are given this clock, in step with the one the app
    // was built on, so "today" means the same day in the test and on the page.
    const Clock clock = middayClock();
    QDate today() const { return clock().date(); }
    // Zero until SetUp has made the first user; `sell` books its bills to this id.
    qint64 owner = 0;

    void SetUp() override {
        // The order is fixed: a new shop shows its setup first, and the shell comes only once the
        // owner exists and is logged in. Each wait confirms a gate before the next step relies on
        // it.
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        owner = app.setUpAndLogIn(QStringLiteral("Nimal"), QStringLiteral("1234"), true);
        ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
        pump(50);
    }

    PageStack* pages() { return app.root->findChild<VarnokeApp*>()->pages(); }
    SaleRepo sales() { return SaleRepo(app.db(), clock); }

    // Prices here and below are in cents, so 500000 is Rs 5,000.00.
    qint64 product(const QString& name, qint64 priceCents, qint64 stock = 10) {
        auto c = ProductsCompanion::insert(name);
        c.priceCents = priceCents;
        c.stockQty = stock;
        return await(ProductRepo(app.db()).create(c));
    }
    qint64 stockOf(qint64 productId) {
        return await(app.db().run([productId](Executor& ex) {
            return ex.selectSingle<ProductsTable>(QStringLiteral("id = ?"), {productId}).stockQty;
        }));
    }
    qint64 customer(const QString& name = QStringLiteral("Kamal"), const QString& mobile = QStringLiteral("+94771234567")) {
        return await(CustomerRepo(app.db()).create(CustomersCompanion::insert(name, mobile)));
    }
    // With no product id the line is a custom one, known only by its name and price.
    static CartLine line(std::optional<qint64> productId, qint64 priceCents, qint64 qty = 1,
                         const QString& name = QStringLiteral("Item")) {
        CartLine l;
        l.productId = productId;
        l.name = name;
        l.qty = qty;
        l.priceCents = priceCents;
        return l;
    }
    qint64 sell(CheckoutArgs args) {
        // Set over whatever the caller filled in, so a bill made here is the owner's even while a
        // cashier is logged in.
        args.userId = owner;
        return await(sales().checkout(args));
    }
    Sale sale(qint64 id) {
        return await(app.db().run([id](Executor& ex) { return ex.selectSingle<SalesTable>(QStringLiteral("id = ?"), {id}); }));
    }
    // Runs `f` against the database and blocks until its result is back; for rows that no
    // repository method would write or read that way.
    template <class T> T sql(std::function<T(Executor&)> f) { return await(app.db().run(std::move(f))); }
    qint64 addUser(const QString& name, const QString& pin) {
        return await(UserRepo(app.db()).addUser(name, pin, UserRole::cashier));
    }
    void logInAs(qint64 user) {
        // The login reaches the pages through the current-user provider, so the helper waits until
        // it holds a value and then lets the pages catch up.
        test::logIn(app.scope(), user);
        waitUntil([&] { return app.scope().read(currentUserProvider).hasValue(); });
        pump(50);
    }

    template <class W = QWidget> W* shown(const QString& name = {}) { return shownIn<W>(app.root.get(), name); }
    QAction* action(const QString& name) {
        for (QAction* a : app.root->findChildren<QAction*>(name))
            return a;
        return nullptr;
    }
    // Shown, after whatever step brings it has run; null when the time is up.
    template <class W = QWidget> W* shownSoon(const QString& name, int ms = 5000) {
        return waitShown<W>(app.root.get(), name, ms);
    }
    // The steps below do nothing once the test has failed fatally, so a failed wait ends it.
    void click(const QString& name) {
        if (HasFatalFailure()) return;
        // Laid out and enabled: a press outside a button's rectangle does nothing.
        ASSERT_TRUE(waitUntil([&] {
            // Looked up again on each pass, because a page may rebuild its strip and put a new
            // button in place of the old one.
            auto* b = shown<QAbstractButton>(name);
            return b && b->isEnabled() && !b->size().isEmpty();
        })) << name.toStdString();
        QTest::mouseClick(shown<QAbstractButton>(name), Qt::LeftButton);
    }
    void typePin(const QString& pin = QStringLiteral("1234")) {
        if (HasFatalFailure()) return;
        auto* box = shownSoon<QLineEdit>(QStringLiteral("pinBox"));
        ASSERT_NE(box, nullptr);
        QTest::keyClicks(box, pin);
        click(QStringLiteral("pinOk"));
    }
    QString snack() { return snackBarText(pages()); }
    // Waits up to 8 seconds and answers true or false, so the caller decides whether a missing
    // message ends the test.
    bool snackIs(const QString& text) { return waitUntil([&] { return snack() == text; }, 8000); }
    // The document's words once it is built.
    QString documentText(PdfPreview* preview) {
        // A document that is not ready within 15 seconds gives an empty text, so a search for
        // words in it fails.
        if (!waitUntil([&] { return preview->state() == PdfPreview::State::ready; }, 15000)) return {};
        QString all;
        for (int i = 0; i < preview->document()->pageCount(); ++i) all += preview->document()->getAllText(i).text();
        return all;
    }
    QCalendarWidget* calendar() { return shownSoon<QCalendarWidget>(QStringLiteral("datePickerCalendar")); }
    void grab(const QString& name, int width = 1280) {
        // The window keeps this size afterwards, so later steps of the test run at the new width.
        // The pause lets the layout settle before the picture is taken.
        app.root->resize(width, 900);
        pump(300);
        app.root->grab().save(test::picturePath(QStringLiteral("%1.png")).arg(name));
    }
    // The cart a page filled, as Sell shows it: each line drawn where it is, as tall as its words
    // at the list's width, one under the other; then + on every line raises it.
    void expectCartLinesInPlaceAndAnswering() {
        if (HasFatalFailure()) return;
        auto* list = shownSoon<CartListView>(QStringLiteral("cartList"));
        ASSERT_NE(list, nullptr);
        pump(100);
        CartLineModel* lines = list->lines();
        const int width = list->viewport()->width();
        // One line alone could not overlap another, and the check would pass without showing
        // anything.
        ASSERT_GT(lines->lineCount(), 1);
        int top = -1;
        for (int row = 0; row < lines->lineCount(); ++row) {
            const QString id = lines->lineAt(row).id;
            QStyleOptionViewItem option;
            // Only the width goes in: the words wrap to it, and the size hint answers with the
            // height they need.
            option.rect = QRect(0, 0, width, 0);
            const int tall = list->lineDelegate()->sizeHint(option, lines->index(row)).height();
            const QRect at = list->rowRect(id);
            EXPECT_EQ(at.height(), tall) << id.toStdString() << " at width " << width;
            if (row > 0) {
                EXPECT_EQ(at.top(), top) << id.toStdString() << " drawn over the line before it";
            }
            // QRect's bottom is the last pixel inside it, so the next line starts one below: a row
            // at top 0 and 40 high has bottom 39, and the next must start at 40.
            top = at.bottom() + 1;
        }
        auto cart = app.scope().read(cartProvider);
        for (int row = 0; row < lines->lineCount(); ++row) {
            const QString id = lines->lineAt(row).id;
            const qint64 before = lines->lineAt(row).entry.qty;
            // Part rectangles are in viewport coordinates and move with scrolling, so the row is
            // brought into view before the + is measured.
            list->scrollTo(lines->index(row));
            const QRect plus = list->partRect(id, CartLinePart::plus);
            ASSERT_TRUE(list->viewport()->rect().contains(plus.center())) << id.toStdString();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, plus.center());
            EXPECT_TRUE(waitUntil([&] {
                // Found again by id, since the model may have changed after the click; a negative
                // row means the line is gone, and that counts as not raised.
                const int now = lines->findId(id);
                return now >= 0 && lines->lineAt(now).entry.qty == before + 1;
            })) << id.toStdString() << " not raised by +";
        }
    }
};

} // namespace varnoke::test
