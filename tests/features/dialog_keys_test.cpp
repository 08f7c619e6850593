// Enter and Escape in the kit's dialogs, as a person at the keyboard uses them.
#include "features/backup/backup_actions.h"
#include "features/billing/till_dialogs.h"
#include "features/customers/customer_form.h"
#include "features/products/add_stock_dialog.h"
#include "features/products/product_form.h"
#include "features/settings/settings_screen.h"
#include "features/setup/shop_fixture.h"
#include "kolv_ui/kolv_dialog.h"
#include "widgets/page_stack.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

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

} // namespace
