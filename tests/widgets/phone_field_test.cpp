/*
 * Checks phone entry from single keystrokes up to choosing a country. The first tests cover which
 * characters the field lets in, the check of a number against a country, and how the field shows
 * that check's message as text or country changes. The last two cover the country search by itself
 * and then the picker opened from the field's button, where a picked row reaches the field's
 * callback and a cancel doesn't.
 */
#include "widgets/phone_field.h"

#include "kolv_ui/kolv_dialog.h"
#include "l10n/strings.h"
#include "support/test_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace varnoke;

namespace {

TEST(PhoneField, LetsInOnlyPhoneCharactersUpTo24) {
    PhoneField field;
    // Letters are dropped one by one while the digits around them stay, so 07a7b leaves 077.
    QTest::keyClicks(field.edit(), QStringLiteral("07a7b"));
    EXPECT_EQ(field.text(), QStringLiteral("077"));
    field.edit()->clear();
    // insert() hands over the whole text at once, as pasting does. Plus, spaces, brackets, hyphen
    // and dot all pass, and its 18 characters are within the limit of 24.
    field.edit()->insert(QStringLiteral("+94 (77) 123-45.67"));
    EXPECT_EQ(field.text(), QStringLiteral("+94 (77) 123-45.67"));
    field.edit()->clear();
    QTest::keyClicks(field.edit(), QString(25, QLatin1Char('1')));
    EXPECT_EQ(field.text().size(), 24);
}

TEST(PhoneField, ChecksAgainstTheChosenCountry) {
    struct Case {
        const char* text;
        const char* country;
        bool required;
        const char* error;
    };
    // Text of spaces alone counts as empty: fine when optional, "Required" otherwise. The unknown
    // code ZZ is treated as Sri Lanka, so "12" gets the Sri Lanka message and "077 123 4567"
    // passes.
    const Case cases[] = {
        {"", "LK", false, ""},
        {"   ", "LK", false, ""},
        {"", "LK", true, "Required"},
        {"  ", "LK", true, "Required"},
        {"077 123 4567", "LK", true, ""},
        {"12", "LK", false, "That is not a valid Sri Lanka phone number."},
        {"12", "IN", false, "That is not a valid India phone number."},
        {"98765 43210", "IN", false, ""},
        {"12", "ZZ", false, "That is not a valid Sri Lanka phone number."},
        {"077 123 4567", "ZZ", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + "|" + c.country);
        // A valid number gives no value, which value_or turns into the empty string used in the
        // table.
        EXPECT_EQ(PhoneField::check(S::english(), QString::fromUtf8(c.text), QString::fromUtf8(c.country), c.required).value_or(QString()),
                  QString::fromUtf8(c.error));
    }
    // The sentence is translated but the country's name inside it stays in English.
    EXPECT_EQ(PhoneField::check(S::sinhala(), QStringLiteral("12"), QStringLiteral("LK"), false).value_or(QString()),
              S::sinhala().invalidPhone(QStringLiteral("Sri Lanka")));
}

TEST(PhoneField, ChecksOnceTypedAndShowsTheCountry) {
    PhoneField field;
    field.setLabel(QStringLiteral("Phone"), true);
    // A required field that is still empty shows no error until something is typed.
    EXPECT_TRUE(field.error().isEmpty());
    EXPECT_EQ(field.edit()->placeholderText(), QStringLiteral("071 234 5678"));
    QTest::keyClicks(field.edit(), QStringLiteral("12"));
    EXPECT_EQ(field.error(), QStringLiteral("That is not a valid Sri Lanka phone number."));
    // Changing the country checks the text already there again, with no further typing. The
    // example number goes too, as India shows none.
    field.setCountry(QStringLiteral("IN"));
    EXPECT_EQ(field.error(), QStringLiteral("That is not a valid India phone number."));
    EXPECT_TRUE(field.edit()->placeholderText().isEmpty());
    EXPECT_TRUE(field.countryButton()->text().contains(QStringLiteral("+91")));
    EXPECT_EQ(field.findChild<QLabel*>(QStringLiteral("phoneFieldLabel"))->text(), QStringLiteral("Phone *"));
}

TEST(CountryPicker, SearchesByNameCodeOrDialCode) {
    auto names = [](const QString& q) {
        QStringList out;
        for (const Country& c : filterCountries(q)) out << c.code;
        return out;
    };
    // The full count is also expected of the picker's list further down, so adding or removing a
    // country changes both places.
    EXPECT_EQ(filterCountries(QString()).size(), 67u);
    EXPECT_EQ(filterCountries(QString()).front().code, QStringLiteral("LK"));
    for (const char* q : {"lanka", "LK", "lk", " Lanka "}) EXPECT_TRUE(names(QString::fromUtf8(q)).contains(QStringLiteral("LK"))) << q;
    // names() keeps the order of the results, so this compares order as well as content.
    EXPECT_EQ(names(QStringLiteral("+94")), names(QStringLiteral("94")));
    // Digits are matched from the start of the dial code, not anywhere inside it.
    for (const Country& c : filterCountries(QStringLiteral("9"))) EXPECT_TRUE(c.dialCode().startsWith(QLatin1Char('9'))) << c.code.toStdString();
    const QStringList in = names(QStringLiteral("in"));
    EXPECT_TRUE(in.contains(QStringLiteral("IN")));
    // Letters match anywhere in the name, or the country code: "in" finds names that merely
    // contain it as well as IN.
    for (const Country& c : filterCountries(QStringLiteral("in")))
        EXPECT_TRUE(c.name.toLower().contains(QStringLiteral("in")) || c.code == QLatin1String("IN"));
    EXPECT_TRUE(filterCountries(QStringLiteral("qqqq")).empty());
}

TEST(CountryPicker, PicksARowOrCancels) {
    QWidget window;
    window.resize(800, 700);
    auto* field = new PhoneField(QStringLiteral("phoneField"), &window);
    window.show();
    std::vector<QString> picked;
    field->setOnCountryChanged([&](const QString& iso) { picked.push_back(iso); });
    QTest::mouseClick(field->countryButton(), Qt::LeftButton);
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("countrySearch"));
    ASSERT_TRUE(search);
    QTest::keyClicks(search, QStringLiteral("qqqq"));
    // isHidden() tells of the label's own state, whether or not the widgets around it are on
    // screen.
    EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("noCountryFound"))->isHidden());
    search->clear();
    auto* list = window.findChild<QListWidget*>(QStringLiteral("countryList"));
    EXPECT_EQ(list->count(), 67);
    QTest::keyClicks(search, QStringLiteral("india"));
    ASSERT_GE(list->count(), 1);
    // Item views take mouse events on their viewport, and visualItemRect() is in its coordinates.
    // India has to be the first row left by the search for IN to be picked.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(test::waitUntil([&] { return !picked.empty(); }));
    EXPECT_EQ(picked, std::vector<QString>{QStringLiteral("IN")});
    QTest::mouseClick(field->countryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return window.findChild<QPushButton*>(QStringLiteral("countryCancel")) != nullptr; }));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("countryCancel")), Qt::LeftButton);
    // Gives a late callback time to arrive, so the count of one really shows that cancelling
    // picked nothing.
    test::pump(50);
    EXPECT_EQ(picked.size(), 1u);
}

} // namespace
