/*
 * Walks the program in one language and reports texts that belong to the other. SetUp gathers the
 * other language's texts, sets the shop's language, seeds records and only then logs in, so the
 * shell is built in that language. The test goes through the tabs, the record pages and the
 * settings page. For each, sweep() reads the window, then presses the buttons one by one, reads
 * what opened and closes it again. Matches gather in one list that is checked at the end, so a
 * single run names them together.
 */
#include "features/app_fixture.h"
#include "features/app_shell.h"
#include "features/menu_tabs.h"
#include "features/record_pages.h"
#include "kolv_ui/kolv_dialog.h"
#include "l10n/strings.h"
#include "support/fake_pickers.h"
#include "widgets/page_stack.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Every screen, record page and dialog the program builds, built while the shop already speaks
// one language: none may show a text of the other language's table (a text set once, before the
// widget knew where it was going).
class LanguageSweep : public ::testing::TestWithParam<const char*> {
protected:
    AppFixture app;
    PickersGuard pickers;
    qint64 owner = 0;
    // Filled by seed() and used by the test body to build the record pages.
    qint64 saleId = 0, owedSaleId = 0, customerId = 0, paymentId = 0, quotationId = 0;
    // Texts of the other table that differ from this one's, and what showed them.
    QSet<QString> foreign;
    QStringList found;
    // Entries already reported. The same widget is read again after many presses, and this keeps
    // its line in the list once.
    QSet<QString> seen;

    QString language() const { return QString::fromLatin1(GetParam()); }
    AppDatabase* db() { return app.scope().read(appDatabaseProvider); }
    // Needs the VarnokeApp widget to exist under the root, as the result of the search is used
    // unchecked.
    PageStack* pages() { return app.root->findChild<VarnokeApp*>()->pages(); }

    void SetUp() override {
        const S& here = S::forLanguage(language());
        const S& other = here.isSinhala() ? S::english() : S::sinhala();
        // Counts through the text ids as numbers, so they must run from 0 to kTextCount - 1
        // without gaps. Texts that are the same in both languages prove nothing and are left out.
        // So are those with a brace, whose placeholders are filled in before they are shown.
        for (int i = 0; i < kTextCount; ++i) {
            const auto id = static_cast<TextId>(i);
            const QString theirs = other.text(id);
            if (theirs != here.text(id) && !theirs.contains(u'{')) foreign.insert(theirs);
        }
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        owner = app.setUp();
        SettingsRepo settings(*db());
        await(settings.setJobsOn(true));
        // Must come before the log-in below. The aim is to catch texts set while a widget is
        // built, so the shell has to be built after the language is chosen.
        await(settings.setAppLanguage(language()));
        seed();
        test::logIn(app.scope(), owner);
        ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
        app.root->activateWindow();
        pump(200);
    }

    // Gives the pages something to show: a product, a customer, a paid and an owed bill, a
    // payment, a quotation and a held cart. The order matters, since later records refer to the
    // ids of earlier ones.
    void seed() {
        auto p = ProductsCompanion::insert(QStringLiteral("Widget A-1"));
        p.priceCents = 25000;
        p.stockQty = 10;
        const qint64 productId = await(ProductRepo(*db()).create(p));
        customerId = await(CustomerRepo(*db()).create(CustomersCompanion::insert(QStringLiteral("Kamal P."), QStringLiteral("+94771234567"))));
        CartLine line;
        line.productId = productId;
        line.qty = 1;
        line.priceCents = 25000;
        CheckoutArgs cash;
        cash.userId = owner;
        cash.lines = {line};
        saleId = await(SaleRepo(*db()).checkout(cash));
        // Starts from the cash sale's arguments, so the user and the single line of 25000 cents
        // carry over, and only what makes the bill an owed job is added.
        CheckoutArgs owed = cash;
        owed.customerId = customerId;
        owed.payLater = true;
        owed.dueDate = QDateTime::currentDateTime().addDays(10);
        owed.isJob = true;
        owedSaleId = await(SaleRepo(*db()).checkout(owed));
        // Pays 10000 of the 25000 cents, so there is a payment receipt to open while 15000 stays
        // owed and the bill keeps its place in the owed list.
        paymentId = await(SaleRepo(*db()).recordPayment(10000, customerId, QStringLiteral("cash"), {owedSaleId}, owner));
        QuotationRepo::CreateArgs q;
        q.customerId = customerId;
        q.items = {QuotedItem{productId, std::nullopt, 2, 25000}};
        q.userId = owner;
        q.validUntil = QDateTime::currentDateTime().addDays(14);
        quotationId = await(QuotationRepo(*db()).create(q));
        HeldCartRepo::HoldArgs held;
        held.userId = owner;
        held.items = {HeldItem{productId, std::nullopt, std::nullopt, 3}};
        await(HeldCartRepo(*db()).hold(held));
    }

    // Names a widget by itself and up to three parents, outermost first, using the class name
    // where there is no object name. This is enough to find the widget from a failure message.
    static QString where(const QWidget* w) {
        QStringList path;
        for (const QWidget* p = w; p && path.size() < 4; p = p->parentWidget())
            path.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
        return path.join(u'/');
    }
    // Compares the whole text with the gathered ones. Qt marks shortcut letters with an ampersand,
    // so that sign is removed first: "Sa&ve" is looked up as "Save".
    void check(const QString& text, const QWidget* w, const QString& surface) {
        QString t = text;
        t.remove(u'&');
        if (t.isEmpty() || !foreign.contains(t)) return;
        const QString entry = surface + QStringLiteral(": \"") + t + QStringLiteral("\" in ") + where(w);
        if (!seen.contains(entry)) found << entry;
        seen.insert(entry);
    }
    // Reads the visible widgets under a root. findChildren() does not return the root itself, so
    // it is added by hand, which matters for a popup menu whose own actions carry the texts.
    void collect(QWidget* root, const QString& surface) {
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        for (QWidget* w : all) {
            if (!w->isVisible()) continue;
            check(w->toolTip(), w, surface);
            check(w->accessibleName(), w, surface);
            if (auto* l = qobject_cast<QLabel*>(w)) check(l->text(), w, surface);
            if (auto* b = qobject_cast<QAbstractButton*>(w)) check(b->text(), w, surface);
            if (auto* e = qobject_cast<QLineEdit*>(w)) check(e->placeholderText(), w, surface);
            if (auto* e = qobject_cast<QPlainTextEdit*>(w)) check(e->placeholderText(), w, surface);
            if (auto* e = qobject_cast<QTextEdit*>(w)) check(e->placeholderText(), w, surface);
            // Rows of an item view are painted and are not child widgets, so their texts come from
            // the model: the first column of at most 40 rows.
            if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
                for (int r = 0; r < std::min(v->model()->rowCount(), 40); ++r)
                    check(v->model()->index(r, 0).data().toString(), w, surface);
            for (QAction* a : w->actions()) check(a->text(), w, surface);
        }
    }
    // The buttons that leave the app, restart it, print, hand files out or switch the language
    // are left alone; every other one is pressed once and what it opens is read, then closed.
    static bool leftAlone(const QAbstractButton* b) {
        // The words match anywhere in the lower-cased object name, so "move" also covers names
        // with "remove" in them. The class name below keeps its case and catches navigation and
        // header buttons that have no object name.
        const QString name = b->objectName().toLower();
        for (const char* word : {"print", "share", "lock", "language", "restore", "export", "import", "backup", "move",
                                 "update", "logo", "reset", "bringin", "quit", "staffremove", "removeuser", "jobs"})
            if (name.contains(QLatin1String(word))) return true;
        const QString kind = QString::fromLatin1(b->metaObject()->className());
        return name.startsWith(QLatin1String("nav")) || name.startsWith(QLatin1String("header")) ||
               kind.contains(QLatin1String("Nav")) || kind.contains(QLatin1String("Header"));
    }
    // Brings the app back to the given page depth, tab and log-in, so the next button is pressed
    // from the same place as the last. Three rounds are made because closing one thing can uncover
    // or open another. The inner loop counts on pop() lowering the depth at once.
    void closeWhatOpened(int depth, int tab) {
        for (int i = 0; i < 3; ++i) {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            if (QWidget* modal = QApplication::activeModalWidget())
                if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
            KolvDialog::closeAll(app.root.get());
            while (pages()->depth() > depth) pages()->pop();
            pump(60);
        }
        if (app.scope().read(shellTabProvider) != tab) {
            app.scope().set(shellTabProvider, tab);
            pump(150);
        }
        // A press may have logged the user out, and without a new log-in the remaining buttons
        // would be gone.
        if (!app.scope().read(currentUserIdProvider)) {
            test::logIn(app.scope(), owner);
            app.shows(StartupGate::Shows::shell);
            pump(150);
        }
    }
    // Lists the buttons before pressing the first, since a press can rebuild or delete the page.
    // The guarded pointers turn null when their button is deleted, and each button is checked
    // again for being shown and enabled just before its turn.
    void pressEach(QWidget* surfaceRoot, const QString& surface) {
        QList<QPointer<QAbstractButton>> buttons;
        // Buttons with "ack" in their name, which fits both "back" and "Back", wait here until the
        // others are done. Pressed early, they could take the page away with the rest still
        // unread.
        QList<QPointer<QAbstractButton>> leaving;
        for (QAbstractButton* b : surfaceRoot->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || !b->isEnabled() || leftAlone(b)) continue;
            // Those that leave the page go last.
            (b->objectName().contains(QLatin1String("ack")) ? leaving : buttons) << b;
        }
        buttons += leaving;
        // Depth and tab are noted before the first press. They serve both to see what a press
        // changed and to undo it.
        const int depth = pages()->depth();
        const int tab = app.scope().read(shellTabProvider);
        QSet<QString> pressed;
        for (const QPointer<QAbstractButton>& b : buttons) {
            if (!b || !b->isVisible() || !b->isEnabled()) continue;
            // Buttons with the same object name count as one, so a list of ten rows with the same
            // button in each gets one press. Unnamed buttons are told apart by their text and
            // place.
            const QString key = b->objectName().isEmpty() ? b->text() + where(b) : b->objectName();
            if (pressed.contains(key)) continue;
            pressed.insert(key);
            const QString what = surface + QStringLiteral(" > ") + key;
            b->click();
            pump(250);
            if (QWidget* popup = QApplication::activePopupWidget()) collect(popup, what);
            for (KolvDialog* d : KolvDialog::openDialogs(app.root.get())) collect(d, what);
            if (pages()->depth() > depth) collect(pages()->top(), what);
            if (app.scope().read(shellTabProvider) != tab) collect(app.root.get(), what);
            closeWhatOpened(depth, tab);
        }
    }
    // The reading covers the whole window, but the presses stay within the given surface. Reading
    // comes first because presses change what is shown.
    void sweep(QWidget* surfaceRoot, const QString& surface) {
        collect(app.root.get(), surface);
        pressEach(surfaceRoot, surface);
    }
};

TEST_P(LanguageSweep, NoScreenShowsTheOtherLanguage) {
    // A native dialog (a printer or file chooser) that slips through is closed, not waited on.
    // A menu that runs its own loop is read and closed from here too.
    QTimer guard;
    // A native dialog or a menu with its own event loop holds up click() until it closes, so the
    // code after the click cannot reach it. Timers still fire inside such a loop. A popup is read
    // before it is closed here, since pressEach() may no longer find it.
    QObject::connect(&guard, &QTimer::timeout, [this] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        if (QWidget* popup = QApplication::activePopupWidget()) {
            collect(popup, QStringLiteral("menu"));
            popup->close();
        }
    });
    guard.start(100);

    // The header's own buttons once; the shell's help tour is read by its own tests.
    for (const char* name : {"headerSettings"}) {
        QAbstractButton* header = app.find<QAbstractButton>(QString::fromLatin1(name));
        if (!header) continue;
        header->click();
        pump(250);
        for (KolvDialog* d : KolvDialog::openDialogs(app.root.get())) collect(d, QString::fromLatin1(name));
        // Depth and tab are read after the click, so this call closes popups and dialogs but
        // leaves the page stack and the tab as they are.
        closeWhatOpened(pages()->depth(), app.scope().read(shellTabProvider));
    }
    const int tabs = int(menuTabs(true).size());
    for (int i = 0; i < tabs; ++i) {
        app.scope().set(shellTabProvider, i);
        pump(300);
        sweep(pages()->top(), QStringLiteral("tab ") + menuTabName(menuTabs(true)[i]));
    }
    // Holds a function and not a finished widget, so each page is built just before it is shown
    // and after the sweep of the earlier ones.
    struct Page {
        const char* name;
        std::function<QWidget*()> build;
    };
    const Page records[] = {
        {"bill", [&] { return RecordPages::receiptPage(saleId); }},
        {"owed bill", [&] { return RecordPages::receiptPage(owedSaleId); }},
        {"quotation", [&] { return RecordPages::quotationPage(quotationId); }},
        {"customer", [&] { return RecordPages::customerPage(customerId); }},
        {"payment receipt", [&] { return RecordPages::paymentReceiptPage(paymentId); }},
        {"products", [&] { return RecordPages::productsPage(true); }},
        {"owed list", [&] { return RecordPages::owedListPage(); }},
    };
    for (const Page& page : records) {
        QWidget* built = page.build();
        ASSERT_TRUE(built) << page.name;
        pages()->push(built);
        pump(400);
        sweep(built, QString::fromLatin1(page.name));
        // Takes the record page off again, so the next one starts from the shell, and built must
        // not be used after this.
        pages()->popToFirst();
        pump(100);
    }
    // The settings page, behind the owner's PIN.
    app.scope().set(shellTabProvider, 0);
    pump(100);
    QWidget* settings = app.find<QWidget>(QStringLiteral("headerSettings"));
    ASSERT_TRUE(settings);
    QTest::mouseClick(settings, Qt::LeftButton);
    // The settings page opens only after the PIN, so the PIN dialog is waited for and read on the
    // way. The digits typed must be those that the fixture's setUp() gave the owner.
    ASSERT_TRUE(waitUntil([&] { return app.find<QLineEdit>(QStringLiteral("pinBox")) != nullptr; }));
    collect(app.root.get(), QStringLiteral("owner PIN"));
    QTest::keyClicks(app.find<QLineEdit>(QStringLiteral("pinBox")), QStringLiteral("1234"));
    QTest::mouseClick(app.find<QWidget>(QStringLiteral("pinOk")), Qt::LeftButton);
    // The page stack gets deeper once the PIN is accepted, and only then is its top the settings
    // page.
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 1; }));
    pump(400);
    sweep(pages()->top(), QStringLiteral("settings"));
    // Checked once at the very end, so the message lists the mixed texts of the whole walk and not
    // just the first.
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// Each language is a separate run with its own fixture, so texts are looked for in both
// directions.
INSTANTIATE_TEST_SUITE_P(BothLanguages, LanguageSweep, ::testing::Values("si", "en"));

} // namespace
