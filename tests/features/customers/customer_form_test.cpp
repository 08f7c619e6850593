/*
 * Drives the choice of a customer at the till: the picker behind the customer button, the form
 * that adds or edits a customer, and the warning about a number already in use. One group of tests
 * uses the mouse and named widgets, the other sends keys to whatever has the focus, so it also
 * checks the Tab order and where the focus returns. Results are read from the form's future, the
 * cart and the stored customers. The windows and the store answer later on the event loop, so the
 * tests wait for a widget, the focus or the cart before the next step.
 */
#include "features/billing/till_fixture.h"

#include "features/billing/customer_picker.h"
#include "features/customer_form.h"
#include "widgets/phone_field.h"

#include <QApplication>
#include <QListWidget>
#include <QToolButton>

using namespace varnoke;
using namespace varnoke::test;

namespace {

class CustomerChoice : public TillTest {
protected:
    void openPicker() {
        click(QStringLiteral("customerButton"));
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customerSearch")) != nullptr; }));
    }
    // Looked up afresh at each call and null while no list exists, which is why the waits test
    // list() before they use it.
    QListWidget* list() { return w<QListWidget>(QStringLiteral("customerList")); }
    // Expects the form to be open or about to open. The number is typed into the edit inside the
    // phone field, so it passes through that field's own handling as a cashier's keys would.
    void fillForm(const QString& name, const QString& mobile) {
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customerNameEdit")) != nullptr; }));
        typeInto(QStringLiteral("customerNameEdit"), name);
        auto* phone = app.find<PhoneField>(QStringLiteral("customerMobile"));
        ASSERT_TRUE(phone);
        phone->edit()->setFocus();
        QTest::keyClicks(phone->edit(), mobile);
    }
};

// A keyboard with nothing else: keys go to whatever has the focus.
class CustomerKeys : public CustomerChoice {
protected:
    // The base class builds the window, so it runs first. Until the window is active no widget has
    // the focus, and the key helpers below would fail.
    void SetUp() override {
        CustomerChoice::SetUp();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "nothing has the keyboard";
        QTest::keyClick(focus, Qt::Key(k), mods);
    }
    // The focus is looked up again for each character, so text follows the focus if a key moves
    // it. toLatin1 limits the text to Latin-1 characters.
    void typeKeys(const QString& text) {
        for (QChar c : text) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus) << "nothing has the keyboard";
            QTest::keyClick(focus, c.toLatin1());
        }
    }
    // Gives a name even when nothing has the focus, so waits can compare it without a null check
    // and a failure message stays readable.
    QString focusName() {
        QWidget* f = QApplication::focusWidget();
        return f ? f->objectName() : QStringLiteral("(nothing)");
    }
    // Tab until `name` has the keyboard.
    void tabTo(const QString& name) {
        // The 60 steps bound the search: if Tab never reaches the widget, the assertion names
        // where the focus ended and the test does not loop for ever.
        for (int i = 0; i < 60 && focusName() != name; ++i) key(Qt::Key_Tab);
        ASSERT_EQ(focusName(), name);
    }
};

TEST_F(CustomerKeys, AForeignCustomerIsAddedWithAUkNumber) {
    // The form is opened without the picker. Its future ends when the form closes and holds the id
    // of the saved customer.
    auto result = showCustomerForm(screen());
    ASSERT_TRUE(waitUntil([&] { return focusName() == QLatin1String("customerNameEdit"); }));
    typeKeys(QStringLiteral("jane smith"));
    key(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("customerMobileEdit"));
    // The country list from the number, as a drop-down list opens.
    key(Qt::Key_F4);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QLatin1String("countrySearch"); }));
    typeKeys(QStringLiteral("united kingdom"));
    // The search must leave one country, so that Return cannot pick another one.
    ASSERT_EQ(w<QListWidget>(QStringLiteral("countryList"))->count(), 1);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QLatin1String("customerMobileEdit"); }));
    auto* phone = app.find<PhoneField>(QStringLiteral("customerMobile"));
    ASSERT_TRUE(waitUntil([&] { return phone->country() == QLatin1String("GB"); }));
    EXPECT_TRUE(phone->countryButton()->text().contains(QStringLiteral("+44"))) << phone->countryButton()->text().toStdString();
    // The number is typed without a country code; the chosen country supplies +44, and the
    // customer is stored with +447400123456.
    typeKeys(QStringLiteral("7400123456"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return result.isFinished(); })) << phone->error().toStdString();
    ASSERT_TRUE(result.result().has_value());
    EXPECT_EQ(customerRow(*result.result()).mobile, "+447400123456");
    EXPECT_EQ(customerRow(*result.result()).name, "jane smith");

    // Alt+Down opens the list too; the list keeps the country the field has.
    auto again = showCustomerForm(screen(), customerRow(*result.result()));
    ASSERT_TRUE(waitUntil([&] { return focusName() == QLatin1String("customerNameEdit"); }));
    key(Qt::Key_Tab);
    key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QLatin1String("countrySearch"); }));
    auto* list = w<QListWidget>(QStringLiteral("countryList"));
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems()[0]->data(Qt::UserRole).toString(), "GB");
    // Two keys for two layers: the first Escape is for the country list, the second for the form,
    // whose future then ends.
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return again.isFinished(); }));
}

// Pay later needs a customer: Tab to the customer button, Space (Sell's Enter is the scanner's),
// and the picker by its keys.
TEST_F(CustomerKeys, ACustomerIsAttachedToAPayLaterSaleThroughThePicker) {
    customer(QStringLiteral("Kamal Perera"), QStringLiteral("+94771234567"));
    customer(QStringLiteral("Nimali"), QStringLiteral("+94719999999"));
    product(QStringLiteral("Tea"), 25000, QStringLiteral("t1"));
    scan(QStringLiteral("t1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    choosePayment(3);
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("owedWarning")) != nullptr; }));

    tabTo(QStringLiteral("customerButton"));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QLatin1String("customerSearch"); }));
    ASSERT_TRUE(waitUntil([&] { return list() && list()->isVisible() && list()->count() == 2; }));
    // Down goes into the list at its first row, Up from there back to the search.
    key(Qt::Key_Down);
    ASSERT_EQ(focusName(), QStringLiteral("customerList"));
    EXPECT_EQ(list()->currentRow(), 0);
    key(Qt::Key_Up);
    ASSERT_EQ(focusName(), QStringLiteral("customerSearch"));
    // Back in the search, the first Down only enters the list at row 0; the second moves to row 1,
    // Nimali.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(list()->currentRow(), 1);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.customer.has_value(); }));
    EXPECT_EQ(state().customer->name, "Nimali");
    // The picker must be gone before the next Tab, or the keys would walk through the picker and
    // not the till.
    ASSERT_TRUE(waitUntil([&] { return !w(QStringLiteral("customerPicker")); }));

    // Enter in the search takes the one customer left.
    tabTo(QStringLiteral("customerButton"));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QLatin1String("customerSearch"); }));
    // The case of the letters does not matter, and only Kamal Perera matches, so Enter in the
    // search has a single customer to take. He replaces Nimali on the sale.
    typeKeys(QStringLiteral("kamal"));
    ASSERT_TRUE(waitUntil([&] { return list() && list()->isVisible() && list()->count() == 1; }));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.customer && c.customer->name == QLatin1String("Kamal Perera"); }));
    EXPECT_EQ(w<QPushButton>(QStringLiteral("customerButton"))->text(), "Kamal Perera");
    EXPECT_FALSE(w(QStringLiteral("owedWarning")));
}

TEST_F(CustomerChoice, TheSearchFindsALocalNumberAndATapPicksTheCustomer) {
    customer(QStringLiteral("Kamal Perera"), QStringLiteral("+94771234567"));
    customer(QStringLiteral("Nimali"), QStringLiteral("+94719999999"));
    openPicker();
    ASSERT_TRUE(waitUntil([&] { return list() && list()->count() == 2; }));
    // The customer is stored as +94771234567 but sought as written locally: the leading 0 stands
    // for +94, so 0771234 matches the start of the number and leaves Nimali's out.
    typeInto(QStringLiteral("customerSearch"), QStringLiteral("0771234"));
    ASSERT_TRUE(waitUntil([&] { return list() && list()->count() == 1; }));
    EXPECT_EQ(list()->item(0)->text(), "Kamal Perera\n+94 77 123 4567");
    app.root->grab().save(test::picturePath(QStringLiteral("till-picker.png")));
    // visualItemRect answers in the viewport's coordinates, so the click has to go to the viewport
    // and not to the list.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(list()->item(0)).center());
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.customer.has_value(); }));
    EXPECT_EQ(state().customer->name, "Kamal Perera");
    EXPECT_EQ(w<QPushButton>(QStringLiteral("customerButton"))->text(), "Kamal Perera");
}

TEST_F(CustomerChoice, ANewCustomerWithAKnownNumberIsAddedPastTheWarningAndPicked) {
    customer(QStringLiteral("Kamal Perera"), QStringLiteral("+94771234567"));
    openPicker();
    click(QStringLiteral("newCustomerButton"));
    // Typed with a leading 0 and spaces, this is the same number as Kamal Perera's once it is
    // brought to the stored form.
    fillForm(QStringLiteral("Kamala Silva"), QStringLiteral("077 123 4567"));
    // Spaces alone must be stored as no address, which is checked at the end.
    typeInto(QStringLiteral("customerAddressEdit"), QStringLiteral("   "));
    app.root->grab().save(test::picturePath(QStringLiteral("till-form.png")));
    auto* save = w<QPushButton>(QStringLiteral("customerSave"));
    QTest::mouseClick(save, Qt::LeftButton);
    // The second press comes before the event loop has run the look-up to its end. It must not
    // start a second save; the counts of customers below would show one.
    save->click();  // pressed again during the look-up
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("duplicateMobile")) != nullptr; }));
    EXPECT_EQ(w<QLabel>(QStringLiteral("duplicateMobileText"))->text(),
              "+94 77 123 4567 already belongs to Kamal Perera.\n\nAdd this customer with the same number anyway?");
    // Save stays off while the question is open. Cancel turns it on again and stores nothing, so
    // there is still one customer.
    EXPECT_FALSE(save->isEnabled());
    app.root->grab().save(test::picturePath(QStringLiteral("till-duplicate.png")));
    click(QStringLiteral("duplicateCancel"));
    ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }));
    EXPECT_EQ(customers().size(), 1u);
    // The same save once more, this time accepted. The new customer is stored second, becomes the
    // one on the sale, and the picker closes with the form.
    click(QStringLiteral("customerSave"));
    ASSERT_TRUE(clickWhenShown(QStringLiteral("duplicateAnyway")));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.customer.has_value(); }));
    const auto all = customers();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].name, "Kamala Silva");
    EXPECT_EQ(all[1].mobile, "+94771234567");
    EXPECT_FALSE(all[1].address);
    EXPECT_FALSE(all[1].nicNumber);
    EXPECT_EQ(state().customer->id, all[1].id);
    EXPECT_FALSE(w(QStringLiteral("customerPicker")));
}

TEST_F(CustomerChoice, TheFormChecksItsFieldsAndShowsAStoreFailureInPlace) {
    QPointer<QWidget> host = screen();
    auto result = showCustomerForm(host);
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customerSave")) != nullptr; }));
    // Saved with nothing filled in: the name's error is there at once, with no wait, so this check
    // does not go through the store.
    click(QStringLiteral("customerSave"));
    EXPECT_EQ(w<QLabel>(QStringLiteral("customerNameError"))->text(), "Required");
    fillForm(QStringLiteral("Ravi"), QStringLiteral("0712345678"));
    // With the table gone the next access to the customers fails, and the message shown is
    // expected to name the table. The form must then stay open with the typed name, Save on and
    // its future unfinished, so that nothing has to be typed again.
    await(db()->customStatement(QStringLiteral("DROP TABLE customers")));
    click(QStringLiteral("customerSave"));
    ASSERT_TRUE(waitUntil([&] {
        auto* error = w<QLabel>(QStringLiteral("customerFormError"));
        return error && error->text().contains(QStringLiteral("customers"));
    }));
    EXPECT_TRUE(w<QPushButton>(QStringLiteral("customerSave"))->isEnabled());
    EXPECT_EQ(w<QLineEdit>(QStringLiteral("customerNameEdit"))->text(), "Ravi");
    EXPECT_FALSE(result.isFinished());
}

TEST_F(CustomerChoice, EditingWithTheSameNumberAsksNothing) {
    const qint64 kamal = customer(QStringLiteral("Kamal"), QStringLiteral("+94771234567"));
    // A second customer with the same number, so a look-up by number alone would find a match and
    // ask. The form must finish without that question because the number was not changed.
    customer(QStringLiteral("Kamal's brother"), QStringLiteral("+94771234567"));
    auto result = showCustomerForm(screen(), customerRow(kamal));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customerSave")) != nullptr; }));
    // The field shows the number without its country code and in groups, though it is stored as
    // +94771234567.
    EXPECT_EQ(app.find<PhoneField>(QStringLiteral("customerMobile"))->text(), "77 123 4567");
    setText(QStringLiteral("customerNicEdit"), QStringLiteral("901234567V"));
    click(QStringLiteral("customerSave"));
    ASSERT_TRUE(waitUntil([&] { return result.isFinished(); }));
    // An edit gives back the id it was opened with, so no new customer was made.
    EXPECT_EQ(result.result(), kamal);
    EXPECT_EQ(customerRow(kamal).nicNumber, "901234567V");
}

// The first customer is named and the rest are counted: three customers give "A and 2 others", and
// exactly one more takes the singular.
TEST(OtherCustomers, NamedByTheFirst) {
    QWidget w;
    auto named = [](const char* n) {
        Customer c{};
        c.name = QString::fromLatin1(n);
        return c;
    };
    EXPECT_EQ(otherCustomersText(&w, {named("A")}), "A");
    EXPECT_EQ(otherCustomersText(&w, {named("A"), named("B")}), "A and 1 other");
    EXPECT_EQ(otherCustomersText(&w, {named("A"), named("B"), named("C")}), "A and 2 others");
}

} // namespace

namespace {

// The words a button shows for its text: "&&" is one "&", a lone "&" marks the next letter.
QString shownWords(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the mark and lets the next character through: "Silva && Sons" becomes "Silva &
        // Sons", while "Silva & Sons" would lose its sign and show two spaces. A lone mark at the
        // very end has no next character and is dropped by the branch below.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        else if (text[i] == u'&') continue;
        out += text[i];
    }
    return out;
}

// Qt reads a single "&" in a button's text as the mark of a shortcut, so the name has to reach the
// button with the sign doubled. The first check covers what is seen, the second that no Alt key
// was bound.
TEST_F(CustomerChoice, ANameWithAnAmpersandShowsWholeOnTheButtonAndBindsNoKey) {
    customer(QStringLiteral("Silva & Sons"), QStringLiteral("+94771234567"));
    openPicker();
    ASSERT_TRUE(waitUntil([&] { return list() && list()->count() == 1; }));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(list()->item(0)).center());
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.customer.has_value(); }));
    auto* button = w<QPushButton>(QStringLiteral("customerButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(shownWords(button->text()), "Silva & Sons");
    EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << button->text().toStdString();
}

} // namespace
