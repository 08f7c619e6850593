/*
 * Walks the running program through Sell, a bill, a customer and Settings and saves a PNG of each
 * stop, once per language. The data comes first: an owner, three products, a customer and a
 * part-paid sale, whose stored times are then rewritten to one fixed moment. The loop switches the
 * language, waits for the widgets to follow, and visits the pages on the page stack. Pages pushed
 * there are popped again, so the second language starts from the shell as the first did.
 */
#include "features/app_shell.h"
#include "features/record_pages.h"
#include "features/setup/shop_fixture.h"
#include "data/repos/customer_repo.h"
#include "data/repos/sale_repo.h"
#include "data/repos/settings_repo.h"
#include "printing/pdf_preview.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Pictures of Sell, a bill page, Settings and a customer's page, in English and Sinhala, over a
// shop and a clock that never change, for comparing two builds pixel by pixel. Written to
// "grabs" under the test program's folder; runs only with VARNOKE_GRABS set.
TEST(ScreenGrabs, SellABillSettingsAndACustomerInBothLanguages) {
    if (!std::getenv("VARNOKE_GRABS")) GTEST_SKIP() << "VARNOKE_GRABS is not set";
    // A blinking text cursor would be on in some grabs and off in others, so blinking is turned
    // off.
    QApplication::setCursorFlashTime(0);
    const QDateTime at(QDate(2026, 3, 14), QTime(10, 30));
    // The clock handed to the program returns the same moment at any reading, so times taken from
    // it do not move between runs.
    ShopFixture app(QSize(1280, 900), {}, [at] {
        return QList<ProviderOverride>{clockProvider.overrideWith([at](Ref&) { return Clock([at] { return at; }); })};
    });
    ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
    const qint64 owner = app.setUpAndLogIn(QStringLiteral("Nimal"), QStringLiteral("1234"), true);
    ASSERT_TRUE(app.shows(StartupGate::Shows::shell));

    auto product = [&](const QString& name, qint64 price, const QString& code) {
        auto c = ProductsCompanion::insert(name);
        // Prices are whole cents: 125000 is 1250.00 and 89050 is 890.50.
        c.priceCents = price;
        c.stockQty = 20;
        c.barcode = std::optional<QString>(code);
        return await(app.db().run([c](Executor& ex) { return ex.insert(c); }));
    };
    const qint64 tea = product(QStringLiteral("Ceylon tea 400 g"), 125000, QStringLiteral("t1"));
    product(QStringLiteral("Sugar 1 kg"), 32000, QStringLiteral("s1"));
    product(QStringLiteral("Coconut oil"), 89050, QStringLiteral("c1"));
    const qint64 kamal = await(app.scope().read(customerRepoProvider)->create(
        CustomersCompanion::insert(QStringLiteral("Kamal Perera"), QStringLiteral("+94771234567"))));
    CheckoutArgs bill;
    bill.userId = owner;
    CartLine line;
    line.productId = tea;
    line.name = QStringLiteral("Ceylon tea 400 g");
    line.qty = 2;
    line.priceCents = 125000;
    bill.lines = {line};
    bill.customerId = kamal;
    bill.payLater = true;
    // Two packs at 125000 cents make 250000, of which 50000 is paid now, so the sale is stored as
    // part paid and belongs to Kamal.
    bill.advanceCents = 50000;
    const qint64 sale = await(app.scope().read(saleRepoProvider)->checkout(bill));
    // Every stored time at the fixed clock's.
    await(app.db().run([at](Executor& ex) {
        // SQL cannot bind a table name, so the name is put into the text while the time is bound
        // as a value.
        for (const char* table : {"users", "products", "customers", "sales", "payments"})
            ex.execute(QStringLiteral("UPDATE %1 SET created_at = ?").arg(QLatin1String(table)), {at.toSecsSinceEpoch()});
        // Rows without a paid_at keep their null, as filling it in would give an unpaid sale a
        // payment time.
        return ex.execute(QStringLiteral("UPDATE sales SET paid_at = ? WHERE paid_at IS NOT NULL"), {at.toSecsSinceEpoch()});
    }));

    const QString folder = picturePath(QStringLiteral("../grabs"));
    // mkpath also succeeds when the folder is already there, and saving into a missing folder
    // would fail.
    QDir().mkpath(folder);
    auto save = [&](QWidget* w, const QString& name) {
        pump(400);
        // ASSERT_TRUE returns from this lambda alone: a failed write fails the test, yet the
        // remaining pictures are still taken.
        ASSERT_TRUE(w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    };
    auto* pages = app.root->findChild<PageStack*>();
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("si")}) {
        await(SettingsRepo(app.db()).setAppLanguage(language));
        // The language is written to the database first and reaches the widgets later, so wait
        // until the page stack itself reports it.
        ASSERT_TRUE(waitUntil([&] { return S::of(pages).languageCode() == language; }));
        pump(100);

        // Sell with two lines scanned.
        auto* shell = app.root->findChild<AppShell*>();
        ASSERT_TRUE(shell);
        app.scope().set(shellTabProvider, int(shell->tabs().indexOf(MenuTab::sell)));
        QLineEdit* scanBox = nullptr;
        // The box may not be there until the tab has changed. The assignment inside the condition
        // keeps the widget that ended the wait.
        ASSERT_TRUE(waitUntil([&] { return (scanBox = shownIn<QLineEdit>(app.root.get(), QStringLiteral("scanBox"))); }));
        for (const QString& code : {QStringLiteral("t1"), QStringLiteral("s1")}) {
            // Typing a barcode and then Return adds the product, as a scanner that acts as a
            // keyboard would. Focus is taken again before the second code.
            scanBox->setFocus();
            QTest::keyClicks(scanBox, code);
            QTest::keyClick(scanBox, Qt::Key_Return);
            pump(150);
        }
        save(app.root.get(), QStringLiteral("sell-") + language);
        // Paid later with no customer chosen, and a note opened: the panel's other blocks.
        app.click(QStringLiteral("paymentMethod-3"));
        app.click(QStringLiteral("addNoteButton"));
        save(app.root.get(), QStringLiteral("sell-later-") + language);
        // The note and the payment choice are put back, so the next language does not find the
        // panel as this step left it.
        app.click(QStringLiteral("removeNoteButton"));
        app.click(QStringLiteral("paymentMethod-0"));

        pages->push(RecordPages::receiptPage(sale));
        // The preview may not exist yet or may still be drawing, hence the null check and the long
        // limit of 15 seconds.
        ASSERT_TRUE(waitUntil([&] {
            auto* preview = pages->top()->findChild<PdfPreview*>();
            return preview && preview->state() == PdfPreview::State::ready;
        }, 15000));
        pump(500);
        save(app.root.get(), QStringLiteral("bill-") + language);
        pages->pop();

        pages->push(RecordPages::customerPage(kamal));
        pump(800);
        save(app.root.get(), QStringLiteral("customer-") + language);
        pages->pop();
        pump(100);

        app.click(QStringLiteral("headerSettings"));
        ASSERT_TRUE(waitUntil([&] { return app.find<QLineEdit>(QStringLiteral("pinBox")) != nullptr; }));
        // The PIN is the one given to setUpAndLogIn above.
        QTest::keyClicks(app.find<QLineEdit>(QStringLiteral("pinBox")), QStringLiteral("1234"));
        app.click(QStringLiteral("pinOk"));
        ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("settingsScreen")) != nullptr; }));
        pump(800);
        save(app.root.get(), QStringLiteral("settings-") + language);
        // Grabbing the widget inside the scroll area takes in its full height, including what is
        // scrolled out of view.
        if (auto* scroll = app.find<QWidget>(QStringLiteral("settingsScreen"))->findChild<QScrollArea*>())
            save(scroll->widget(), QStringLiteral("settings-whole-") + language);
        pages->pop();
        pump(100);
    }
}

} // namespace
