/*
 * Checks that names, addresses, printer details and folder names containing markup appear on
 * screen as plain text. SetUp writes such words straight into the database, then a single test
 * walks from the PIN screen to the shell, a customer, the printer chooser, Settings and an export.
 * At each stop expectPlain calls look(), which goes through the visible windows and reports the
 * labels and tooltips Qt would draw as rich text. The stops build on one another, so their order
 * matters.
 */
#include "data/backup/backup_lock.h"
#include "data/repos/customer_repo.h"
#include "data/repos/sale_repo.h"
#include "features/owner_shell_fixture.h"
#include "features/record_pages.h"
#include "kolv_ui/kolv_dialog.h"
#include "printing/printer_chooser.h"
#include "support/keys_at_pace.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// What a restored backup, a move file or a network printer may carry in its words.
const QString kMarkup = QStringLiteral("<b>X</b><img src=\"file:///tmp/varnoke-markup.png\">");

// A label left on AutoText decides by its content, so it is asked with the same test Qt uses. The
// same words in a PlainText label do not count.
bool readsAsMarkup(const QLabel* label) {
    return label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The shown labels and tooltips of every window that hold the markup, and those that read it.
struct Shown {
    // Counts labels and tooltips apart, so one widget can add two. It shows that there was
    // something to judge at all.
    int holding = 0;
    QStringList readAsMarkup;
};

Shown look() {
    Shown seen;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The tooltip window is passed over here; its text is judged further down, together with
        // the widget it belongs to.
        if (!top->isVisible() || top->objectName() == QLatin1String("qtooltip_label")) continue;
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        // findChildren leaves out the window itself, which may be a label or carry a tooltip too.
        widgets.prepend(top);
        for (QWidget* w : widgets) {
            if (!w->isVisible()) continue;
            auto* label = qobject_cast<QLabel*>(w);
            // text() returns the source string even when it is drawn as rich text, so a label is
            // found either way.
            if (label && label->text().contains(QStringLiteral("<b>X</b>"))) {
                ++seen.holding;
                if (readsAsMarkup(label)) seen.readAsMarkup << label->objectName() + QStringLiteral(": ") + label->text();
            }
            if (!w->toolTip().contains(QStringLiteral("<b>X</b>"))) continue;
            ++seen.holding;
            const QPoint at = w->rect().center();
            // Sent directly, so the tooltip appears without a mouse resting on the widget.
            QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
            QApplication::sendEvent(w, &help);
            // Qt shows a tooltip as a label in a window of its own, so the windows are listed
            // again after the event.
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* tip = qobject_cast<QLabel*>(t); tip && tip->isVisible() && readsAsMarkup(tip))
                    seen.readAsMarkup << QStringLiteral("tooltip of ") + w->objectName() + QStringLiteral(": ") + tip->text();
            QToolTip::hideText();
        }
    }
    return seen;
}

// Takes the app and its helpers from OwnerShell but not openShell(), which names the owner plain
// "Nimal" and logs in before the PIN screen could be looked at.
struct PlainText : ::testing::Test, OwnerShell {
    qint64 customer = 0;

    void SetUp() override {
        AppShell::setSettingsPageFactory([] { return new SettingsScreen; });
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        AppDatabase& db = app.db();
        owner = setUpShop(db, {QStringLiteral("Nimal ") + kMarkup, QStringLiteral("1234"), true});
        await(UserRepo(db).addUser(QStringLiteral("Ruwan ") + kMarkup, QStringLiteral("5678"), UserRole::cashier));
        await(db.customStatement(QStringLiteral("UPDATE settings SET shop_name = ?"), {QStringLiteral("Shop ") + kMarkup}));
        auto lamp = ProductsCompanion::insert(QStringLiteral("Lamp ") + kMarkup);
        lamp.priceCents = 100000;
        lamp.stockQty = 3;
        const qint64 product = await(db.run([lamp](Executor& ex) { return ex.insert(lamp); }));
        auto c = CustomersCompanion::insert(QStringLiteral("Kamal ") + kMarkup, QStringLiteral("+94771234567"));
        c.address = std::optional<QString>(QStringLiteral("12 Main Street ") + kMarkup);
        customer = await(CustomerRepo(db).create(c));
        // Comes last because it needs the ids of the owner, the customer and the product, and ties
        // the three names together in one sale.
        CheckoutArgs sale;
        sale.userId = owner;
        sale.customerId = customer;
        sale.lines = {CartLine{product, std::nullopt, 1, 100000, std::nullopt}};
        await(SaleRepo(db).checkout(sale));
    }
    // Each screen shows the markup somewhere, and nowhere as markup.
    void expectPlain(const char* screen) {
        pump(300);
        const Shown seen = look();
        // Without this a screen that shows none of the names would pass with an empty list.
        EXPECT_GT(seen.holding, 0) << screen << " shows none of the names";
        EXPECT_EQ(seen.readAsMarkup, QStringList()) << screen;
    }
};

TEST_F(PlainText, NamesAddressesPrintersAndFoldersShowAsTheyWereTyped) {
    // SetUp wrote to the database directly, so the settings are read again to bring the app from
    // setup to the PIN screen.
    app.scope().invalidate(settingsStreamProvider);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("userButton%1").arg(owner)) != nullptr; }, 30000));
    expectPlain("the PIN screen");
    QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("userButton%1").arg(owner)), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("pinHello")) != nullptr; }));
    expectPlain("the PIN pad");
    typeAtPace(app.root->windowHandle(), QStringLiteral("1234"), 120, false);
    ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("page-today")) || shown(QStringLiteral("todayScreen")); }, 10000));
    expectPlain("Today");

    PageStack* pages = PageStack::of(shown(QStringLiteral("appShell")));
    pages->push(RecordPages::customerPage(customer));
    expectPlain("a customer");
    pages->popToFirst();

    auto* chooser = showPrinterChooser(shown(QStringLiteral("appShell")),
                                       {PrinterEntry{QStringLiteral("front"), QStringLiteral("Front ") + kMarkup,
                                                     QStringLiteral("Counter ") + kMarkup, PrinterEntry::State::stopped, true,
                                                     QStringLiteral("Jammed ") + kMarkup, true}},
                                       1, [](std::optional<PrintChoice>) {});
    ASSERT_NE(chooser, nullptr);
    expectPlain("the printer chooser");
    // Closed before moving on, or its labels would be counted for Settings as well.
    chooser->reject();

    // Types the PIN 1234, which is why SetUp gives the owner that same one.
    openSettings();
    ASSERT_TRUE(waitShown(app.root.get(), QStringLiteral("staffSection"), 10000));
    expectPlain("Settings");

    const QString folder = QDir(stick.path()).filePath(QStringLiteral("Stick ") + kMarkup);
    // The markup contains slashes, so this path is several nested folders, and mkpath creates them
    // all.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Queued before the click, so the answer is there when the picker asks.
    pickers->answers.push_back(folder);
    QAbstractButton* save = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (save = shown<QAbstractButton>(QStringLiteral("saveFullCopy"))) && save->isEnabled(); }));
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snackBarText(shown(QStringLiteral("fullDataExportButton"))).startsWith(QStringLiteral("Saved to ")); }, 20000));
    expectPlain("the export's message");
}

} // namespace
