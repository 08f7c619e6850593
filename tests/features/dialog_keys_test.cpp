// Enter and Escape in the kit's dialogs, as a person at the keyboard uses them.
#include "features/pin_prompt.h"
#include "features/billing/till_dialogs.h"
#include "features/customer_form.h"
#include "features/products/add_stock_dialog.h"
#include "features/products/product_form.h"
#include "features/settings/settings_screen.h"
#include "features/setup/shop_fixture.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_shell.h"
#include "providers/provider_scope.h"
#include "support/keys_at_pace.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

struct DialogKeys : ::testing::Test {
    ShopFixture app;
    qint64 owner = 0;

    void SetUp() override {
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        owner = app.setUpAndLogIn(QStringLiteral("Nimal"), QStringLiteral("1234"), true);
        ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    }
    // The shown one: dialogs that went away may still wait for deletion.
    template <class W = QWidget> W* shown(const QString& name) {
        for (W* w : app.root->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Keys as the window receives them: to the focus widget of the moment.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(app.root->windowHandle(), Qt::Key(k), mods);
    }
    // At a person's pace: keys as close as a scanner's would be taken for a scan.
    void typeAtFocus(const QString& text) { typeAtPace(app.root->windowHandle(), text, 120, false); }
    // A click at the middle of `target`, given to the window as a mouse gives it.
    void clickOn(QWidget* target) {
        ASSERT_TRUE(target && target->isVisible());
        QTest::mouseClick(app.root->windowHandle(), Qt::LeftButton, {}, target->mapTo(app.root.get(), target->rect().center()));
    }
    // Ended, and maybe already deleted.
    static bool ended(const QPointer<KolvDialog>& d) { return !d || d->isFinished(); }
    static bool within(const QWidget* outer, const QWidget* w) { return w && (w == outer || outer->isAncestorOf(w)); }
    void openSettings() {
        if (shown(QStringLiteral("staffSection"))) return;
        PageStack::of(app.gate())->push(new SettingsScreen);
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("staffAdd")) != nullptr; }));
    }
};

struct KeyCase {
    const char* what;
    std::function<void(DialogKeys&)> open;
    QString dialog, field, main;
};

TEST_F(DialogKeys, EnterInAOneLineFieldPressesTheMainButtonAndEscapeCancels) {
    const QList<KeyCase> cases = {
        {"product form", [](DialogKeys& t) { showProductForm(t.app.gate()); }, "productForm", "productNameEdit", "productSave"},
        {"customer form", [](DialogKeys& t) { showCustomerForm(t.app.gate()); }, "customerForm", "customerNameEdit",
         "customerSave"},
        {"add a person",
         [](DialogKeys& t) {
             t.openSettings();
             QTest::mouseClick(t.shown<QPushButton>(QStringLiteral("staffAdd")), Qt::LeftButton);
         },
         "addPersonDialog", "addPersonNameEdit", "addPersonAdd"},
        {"new PIN",
         [](DialogKeys& t) {
             t.openSettings();
             const QString name = QStringLiteral("staffChangePin_") + QString::number(t.owner);
             ASSERT_TRUE(waitUntil([&] { return t.shown<QPushButton>(name) != nullptr; }));
             QTest::mouseClick(t.shown<QPushButton>(name), Qt::LeftButton);
         },
         "newPinDialog", "newPinEdit", "newPinSave"},
        {"add stock",
         [](DialogKeys& t) {
             Product p{};
             p.id = 1;
             p.name = QStringLiteral("Soap");
             showAddStockDialog(t.app.gate(), p, {});
         },
         "addStockDialog", "addStockQuantity", "addStockAdd"},
        {"custom item", [](DialogKeys& t) { askCustomItem(t.app.gate(), QStringLiteral("Rs"), 1); }, "customItemDialog",
         "customPriceEdit", "customAdd"},
        {"PIN prompt",
         [](DialogKeys& t) { askPin(t.app.gate(), QStringLiteral("Type your PIN"), QStringLiteral("Your PIN"), {}); },
         "pinDialog", "pinBox", "pinOk"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.open(*this);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitUntil([&] { return shown<KolvDialog>(c.dialog) != nullptr; }));
        auto* dialog = shown<KolvDialog>(c.dialog);
        auto* field = shown<QLineEdit>(c.field);
        auto* main = shown<QPushButton>(c.main);
        ASSERT_TRUE(field && main);
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        QSignalSpy pressed(main, &QAbstractButton::clicked);
        // The fields are empty: the main button's checks keep the dialog open.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(pressed.count(), 1);
        ASSERT_FALSE(dialog->isFinished());
        QSignalSpy finished(dialog, &KolvDialog::finished);
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(finished.at(0).at(0).toBool());
    }
}

// Built in the kit alone: a disabled main button is not pressed, a multi-line field keeps Enter.
TEST_F(DialogKeys, ADisabledMainButtonStaysUnpressedAndAMultiLineFieldTakesItsNewLine) {
    auto* dialog = new KolvDialog(app.gate());
    auto* line = new QLineEdit;
    auto* note = new QPlainTextEdit;
    dialog->body()->addWidget(line);
    dialog->body()->addWidget(note);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    setButtonKind(cancel, kolv::ButtonKind::text);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    setButtonKind(ok, kolv::ButtonKind::filled);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(ok);
    QSignalSpy pressed(ok, &QAbstractButton::clicked);
    dialog->open();
    EXPECT_EQ(dialog->mainButton(), ok);

    note->setFocus();
    ASSERT_TRUE(waitUntil([&] { return note->hasFocus(); }));
    QTest::keyClicks(note, QStringLiteral("a"));
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, QStringLiteral("b"));
    EXPECT_EQ(note->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_EQ(pressed.count(), 0);

    ok->setEnabled(false);
    line->setFocus();
    ASSERT_TRUE(waitUntil([&] { return line->hasFocus(); }));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(pressed.count(), 0);
    ok->setEnabled(true);
    QTest::keyClick(line, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pressed.count(), 1);

    // With a cancel button named, Escape presses it even where a press outside would not cancel.
    QSignalSpy cancelled(cancel, &QAbstractButton::clicked);
    dialog->setCancelButton(cancel);
    dialog->setDismissible(false);
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    dialog->reject();
}

// Tab and Shift+Tab go round the open dialog's own controls, never to the page behind.
TEST_F(DialogKeys, TabGoesRoundInsideTheOpenDialog) {
    showCustomerForm(app.gate());
    ASSERT_TRUE(waitUntil([&] { return shown<KolvDialog>(QStringLiteral("customerForm")) != nullptr; }));
    QPointer<KolvDialog> dialog = shown<KolvDialog>(QStringLiteral("customerForm"));
    auto* name = shown<QLineEdit>(QStringLiteral("customerNameEdit"));
    clickOn(name);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == name; }));
    QList<QWidget*> seen;
    for (int i = 0; i < 12; ++i) {
        key(Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        ASSERT_TRUE(within(dialog, at)) << "Tab " << i + 1 << " left the dialog for "
                                       << (at ? at->objectName().toStdString() : std::string("nothing"));
        if (!seen.contains(at)) seen << at;
    }
    // Round: the name field came back, and Shift+Tab from it goes to the last control, inside.
    EXPECT_TRUE(seen.contains(name));
    clickOn(name);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(within(dialog, QApplication::focusWidget()));
    EXPECT_NE(QApplication::focusWidget(), name);
    key(Qt::Key_Escape);
    EXPECT_TRUE(ended(dialog));
}

// A dialog opened from a dialog gives the keyboard back to the one beneath; Escape closes only
// the top-most one. The country button is passed over by Tab, and Tab from the number goes on.
TEST_F(DialogKeys, ANestedDialogGivesTheKeyboardBackAndTheCountryButtonTakesNoTab) {
    showCustomerForm(app.gate());
    ASSERT_TRUE(waitUntil([&] { return shown<KolvDialog>(QStringLiteral("customerForm")) != nullptr; }));
    QPointer<KolvDialog> form = shown<KolvDialog>(QStringLiteral("customerForm"));
    auto* mobile = shown<QLineEdit>(QStringLiteral("customerMobileEdit"));
    auto* address = shown<QLineEdit>(QStringLiteral("customerAddressEdit"));
    ASSERT_TRUE(mobile && address);
    clickOn(mobile);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == mobile; }));
    typeAtFocus(QStringLiteral("771234567"));
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), address);
    typeAtFocus(QStringLiteral("12 Main St"));
    EXPECT_EQ(address->text(), "12 Main St");
    EXPECT_EQ(mobile->text(), "771234567");
    EXPECT_FALSE(shown<KolvDialog>(QStringLiteral("countryPicker")));

    // The country list opened with a click, closed with Escape: back in the number, form open.
    clickOn(mobile);
    clickOn(shown<QWidget>(QStringLiteral("customerMobileCountry")));
    ASSERT_TRUE(waitUntil([&] { return shown<KolvDialog>(QStringLiteral("countryPicker")) != nullptr; }));
    QPointer<KolvDialog> picker = shown<KolvDialog>(QStringLiteral("countryPicker"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(ended(picker));
    ASSERT_FALSE(ended(form));
    EXPECT_EQ(QApplication::focusWidget(), mobile);
    typeAtFocus(QStringLiteral("8"));
    EXPECT_EQ(mobile->text(), "7712345678");
    key(Qt::Key_Escape);
    EXPECT_TRUE(ended(form));
}

// Enter presses the focused button; with the keyboard elsewhere in a dialog without a one-line
// field it presses the main button.
TEST_F(DialogKeys, EnterPressesTheFocusedButtonElseTheMainOne) {
    std::optional<bool> answer;
    auto ask = [&] {
        answer.reset();
        whenDone(askConfirm(app.gate(), QStringLiteral("saveChanges"), QStringLiteral("Save the changes?"), QString(),
                            QStringLiteral("Discard"), QStringLiteral("Save")),
                 app.gate(), [&](bool yes) { answer = yes; }, [](std::exception_ptr) {});
        EXPECT_TRUE(waitUntil([&] { return shown<KolvDialog>(QStringLiteral("saveChanges")) != nullptr; }));
    };
    ask();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);

    ask();
    auto* discard = shown<QPushButton>(QStringLiteral("saveChangesNo"));
    ASSERT_TRUE(discard);
    for (int i = 0; i < 4 && QApplication::focusWidget() != discard; ++i) key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), discard);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

// A tick in a dialog: Space toggles it, Enter on it presses the main button as anywhere else in
// the dialog.
TEST_F(DialogKeys, SpaceTogglesAFocusedTickAndEnterOnItSaves) {
    QPointer<KolvDialog> dialog = showProductForm(app.gate());
    ASSERT_TRUE(waitUntil([&] { return shown<QLineEdit>(QStringLiteral("productNameEdit")) != nullptr; }));
    typeAtFocus(QStringLiteral("Tea"));
    shown<QLineEdit>(QStringLiteral("productPriceEdit"))->setFocus(Qt::TabFocusReason);
    typeAtFocus(QStringLiteral("120"));
    auto* tick = shown<QCheckBox>(QStringLiteral("productTrackStock"));
    ASSERT_TRUE(tick);
    for (int i = 0; i < 8 && QApplication::focusWidget() != tick; ++i) key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), tick);
    ASSERT_FALSE(tick->isChecked());
    for (bool ticked : {true, false, true}) {
        typeAtFocus(QStringLiteral(" "));
        EXPECT_EQ(tick->isChecked(), ticked);
    }
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return ended(dialog); })) << "Enter on the tick did not save";
    const auto saved = await(app.db().run([](Executor& ex) { return ex.selectRows<ProductsTable>(QString(), {}, QStringLiteral("id")); }));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, QStringLiteral("Tea"));
    EXPECT_TRUE(saved[0].trackStock) << "Enter toggled the tick";
}

// Tab through a dialog or page taller than the window: each control that gets the keyboard is
// scrolled into view, down to the last one.
TEST_F(DialogKeys, TabScrollsEachControlIntoViewInAScrollingDialogOrPage) {
    app.root->resize(800, 480);
    pump(100);
    struct ScrollCase {
        const char* what;
        std::function<void(DialogKeys&)> open;
        QString first, last;
    };
    const QList<ScrollCase> cases = {
        {"product form", [](DialogKeys& t) { showProductForm(t.app.gate()); }, "productNameEdit", "productLowStockEdit"},
        {"customer form", [](DialogKeys& t) { showCustomerForm(t.app.gate()); }, "customerNameEdit", "customerNicEdit"},
        {"settings page", [](DialogKeys& t) { t.openSettings(); }, "settingsShopNameEdit", "settingsPhoneEdit"},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.open(*this);
        if (HasFatalFailure()) return;
        auto* first = shown<QWidget>(c.first);
        ASSERT_TRUE(first);
        first->setFocus();
        ASSERT_TRUE(waitUntil([&] { return first->hasFocus(); }));
        bool reachedLast = false;
        for (int i = 0; i < 40 && !reachedLast; ++i) {
            key(Qt::Key_Tab);
            pump(20);
            QWidget* at = QApplication::focusWidget();
            ASSERT_TRUE(at);
            reachedLast = at->objectName() == c.last;
            // Stock is counted: its fields come below the tick.
            if (auto* tick = qobject_cast<QCheckBox*>(at); tick && !tick->isChecked()) key(Qt::Key_Space);
            for (QWidget* p = at->parentWidget(); p; p = p->parentWidget()) {
                auto* area = qobject_cast<QScrollArea*>(p);
                if (!area || !area->widget() || !area->widget()->isAncestorOf(at)) continue;
                const QRect box(at->mapTo(area->viewport(), QPoint(0, 0)), at->size());
                EXPECT_TRUE(area->viewport()->rect().contains(box))
                    << at->objectName().toStdString() << " out of sight at " << box.y() << ".." << box.bottom() << " of "
                    << area->viewport()->height();
            }
        }
        EXPECT_TRUE(reachedLast) << c.last.toStdString();
        if (KolvDialog* d = KolvDialog::openDialogs(app.root.get()).value(0)) d->reject();
        else PageStack::of(app.gate())->pop();
        pump(50);
    }
}

// Leaving a page by its "Save the changes?" with Enter: the keyboard goes to the page beneath,
// not to a header button where one more Enter would act.
TEST_F(DialogKeys, AClosedPageGivesTheKeyboardToThePageBeneathNotTheHeader) {
    // Settings opened from its header button by the keyboard, through the owner's PIN.
    for (int i = 0; i < 40 && QApplication::focusWidget() != shown(QStringLiteral("headerSettings")); ++i) key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), shown(QStringLiteral("headerSettings")));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("pinBox")) != nullptr; }));
    typeAtFocus(QStringLiteral("1234"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("staffAdd")) != nullptr; }, 8000));
    auto* name = shown<QLineEdit>(QStringLiteral("settingsShopNameEdit"));
    ASSERT_TRUE(name);
    clickOn(name);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == name; }));
    typeAtFocus(QStringLiteral("x"));
    clickOn(shown<QWidget>(QStringLiteral("settingsBack")));
    ASSERT_TRUE(waitUntil([&] { return shown<KolvDialog>(QStringLiteral("unsavedSettings")) != nullptr; }));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("staffSection")); }, 8000));
    pump(100);
    KolvShell* shell = nullptr;
    for (KolvShell* k : app.root->findChildren<KolvShell*>())
        if (k->isVisible()) shell = k;
    ASSERT_TRUE(shell);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "the keyboard went nowhere";
    EXPECT_FALSE(within(shell->header(), focus)) << focus->objectName().toStdString();
    EXPECT_TRUE(within(shell->currentPage(), focus)) << focus->objectName().toStdString();
}

} // namespace
