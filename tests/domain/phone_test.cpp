/*
 * Checks that phone numbers typed in many ways become one stored form, a plus sign with country
 * code and number, and that this form turns back into text to show, edit and search. Tables pair
 * each text with its expected result, with no value where it must be refused. The last tests cover
 * the country list that supplies dial codes and names, and the function through which a database
 * upgrade reaches the same normalising.
 */
#include "data/db/phone_seam.h"
#include "domain/countries.h"
#include "domain/phone.h"

#include <QList>


#include <gtest/gtest.h>

using namespace varnoke;

namespace {
QString u8(const char* s) { return QString::fromUtf8(s); }

struct NormalizeCase {
    const char* text;
    const char* country;
    // No value means that the text must give no number at all.
    std::optional<const char*> stored;
};
} // namespace

TEST(Phones, NormalizeTable) {
    // For a local number the leading 0 goes and the country's code takes its place: 077 123 4567
    // becomes +94 77 123 4567. A number with plus, with 00 or with the bare code in front comes
    // out the same, without a doubled code. A plus also outranks the country passed in, as the
    // London number read under LK shows.
    const NormalizeCase cases[] = {
        // Sri Lanka: every usual way of typing one mobile.
        {"0771234567", "LK", "+94771234567"},
        {"771234567", "LK", "+94771234567"},
        {"077 123 4567", "LK", "+94771234567"},
        {"077-123-4567", "LK", "+94771234567"},
        {"(077) 123 4567", "LK", "+94771234567"},
        {"+94 77 123 4567", "LK", "+94771234567"},
        {"0094771234567", "LK", "+94771234567"},
        {"94771234567", "LK", "+94771234567"},
        {"  0112 345 678 ", "LK", "+94112345678"},
        // Digits of other scripts read as their ASCII digits.
        {"\xd9\xa0\xd9\xa7\xd9\xa7\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5\xd9\xa6\xd9\xa7", "LK", "+94771234567"},
        {"\xef\xbc\x90\xef\xbc\x97\xef\xbc\x97\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96"
         "\xef\xbc\x97",
         "LK", "+94771234567"},
        // Other countries.
        {"07400 123456", "GB", "+447400123456"},
        {"020 7946 0000", "GB", "+442079460000"},
        {"+44 20 7946 0000", "LK", "+442079460000"},
        {"(650) 253-0000", "US", "+16502530000"},
        {"98765 43210", "IN", "+919876543210"},
        // An unknown country reads as Sri Lanka.
        {"0771234567", "XX", "+94771234567"},
        {"0771234567", "lk", "+94771234567"},
        // Refused.
        {"", "LK", std::nullopt},
        {"   ", "LK", std::nullopt},
        {"0771234567 ext 5", "LK", std::nullopt},
        {"--- ()", "LK", std::nullopt},
        {"12", "LK", std::nullopt},
        {"+94 12", "LK", std::nullopt},
        {"+999 771234567", "LK", std::nullopt},
        {"077123456789012345678901", "LK", std::nullopt},  // more than 20 digits
        {"+9477123456789012345678901", "LK", std::nullopt},
    };
    for (const NormalizeCase& c : cases) {
        const auto got = Phones::normalize(u8(c.text), QString::fromLatin1(c.country));
        if (c.stored) {
            EXPECT_EQ(got.value_or(QStringLiteral("<none>")), u8(*c.stored)) << c.text << " / " << c.country;
        } else {
            EXPECT_FALSE(got.has_value()) << c.text << " gave " << got->toStdString();
        }
        // Holds for every row, accepted or refused: isValid and normalize must never disagree.
        EXPECT_EQ(Phones::isValid(u8(c.text), QString::fromLatin1(c.country)), got.has_value());
    }
}

TEST(Phones, SinhalaDigitsReadAsAscii) {
    // ෦෧... are the Sinhala Lith digits 0 to 9.
    QString text;
    // 0x0de6 is the digit zero and the others follow in order, so 7 is 0x0ded.
    for (int d : {0, 7, 7, 1, 2, 3, 4, 5, 6, 7}) text += QChar(0x0de6 + d);
    EXPECT_EQ(Phones::normalize(text, QStringLiteral("LK")), QStringLiteral("+94771234567"));
}

TEST(Phones, SameDigitsForIndiaAreIndianOrNone) {
    // Both outcomes are allowed, a number under +91 or none. What must not happen is that these
    // digits, a good Sri Lankan mobile, come back as +94 when India was asked for.
    const auto got = Phones::normalize(QStringLiteral("0771234567"), QStringLiteral("IN"));
    if (got) {
        EXPECT_TRUE(got->startsWith(QStringLiteral("+91"))) << got->toStdString();
    }
}

TEST(Phones, DisplayEditableAndCountry) {
    struct Case {
        const char* stored;
        const char* display;
        const char* editable;
        std::optional<const char*> country;
    };
    // The text for editing is the national form without its leading 0; the American form has no
    // such zero and keeps its brackets. Text that is no valid stored number passes through both
    // functions unchanged, yet countryOf still finds LK from the +94 of a number that is too
    // short.
    const Case cases[] = {
        {"+94771234567", "+94 77 123 4567", "77 123 4567", "LK"},
        {"+94112345678", "+94 112 345 678", "112 345 678", "LK"},
        {"+442079460000", "+44 20 7946 0000", "20 7946 0000", "GB"},
        {"+447400123456", "+44 7400 123456", "7400 123456", "GB"},
        {"+16502530000", "+1 650-253-0000", "(650) 253-0000", "US"},
        {"+61212345678", "+61 2 1234 5678", "2 1234 5678", "AU"},
        {"0771234567", "0771234567", "0771234567", std::nullopt},  // from before the stored form
        {"+94 12", "+94 12", "+94 12", "LK"},                      // not valid: unchanged
        {"", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Phones::display(u8(c.stored)), u8(c.display)) << c.stored;
        EXPECT_EQ(Phones::editableText(u8(c.stored)), u8(c.editable)) << c.stored;
        const auto country = Phones::countryOf(u8(c.stored));
        EXPECT_EQ(country.value_or(QStringLiteral("<none>")), c.country ? u8(*c.country) : QStringLiteral("<none>"))
            << c.stored;
    }
    // A missing phone is accepted as well and gives empty text.
    EXPECT_EQ(Phones::editableText(std::nullopt), QString());
}

TEST(Phones, EditableTextReadsBackToTheSameNumber) {
    // An edit field that is opened and saved untouched must not change the number. The text has
    // lost both country code and leading zero, so the same country has to be passed in when it is
    // read back.
    for (const auto& [stored, country] : std::vector<std::pair<QString, QString>>{
             {"+94771234567", "LK"}, {"+442079460000", "GB"}, {"+61212345678", "AU"}, {"+4930123456", "DE"},
             {"+919876543210", "IN"}, {"+16502530000", "US"}}) {
        const QString editable = Phones::editableText(stored);
        EXPECT_FALSE(editable.startsWith(u'0')) << editable.toStdString();
        EXPECT_EQ(Phones::normalize(editable, country), stored) << editable.toStdString();
    }
}

TEST(Phones, LooksLikePhoneAndSearchDigits) {
    // At least one digit is needed, and the text must begin with a digit or a plus once blanks are
    // set aside. Brackets, dashes and dots may stand further in but not first, so "(077) 123" is
    // not taken for a phone.
    for (const char* yes : {"077 (123) 45-67", "+94 77 123", "0771234567", "1", "077.123"})
        EXPECT_TRUE(Phones::looksLikePhone(u8(yes))) << yes;
    for (const char* no : {"", "   ", "-0771234567", "Ann 1", "()", "+", "077a", "(077) 123"})
        EXPECT_FALSE(Phones::looksLikePhone(u8(no))) << no;
    // The leading 0 is dropped because the stored form has none after the country code: 771234
    // occurs inside +94771234567, while 0771234 does not. Zeros alone still leave one digit, so
    // the search text is not empty.
    EXPECT_EQ(Phones::searchDigits(QStringLiteral("077-1234")), QStringLiteral("771234"));
    EXPECT_EQ(Phones::searchDigits(QStringLiteral("+94 77 123")), QStringLiteral("9477123"));
    EXPECT_EQ(Phones::searchDigits(QStringLiteral("00")), QStringLiteral("0"));
}

// Only digits and plus signs are read: characters the parser takes for an extension keep their
// digits (so the text has too many and gives none), and any other mark between digits is ignored.
// White space of every kind separates digits in a search.
TEST(Phones, EveryCharacterButDigitsAndPlusIsIgnored) {
    // Digits after a mark still count: "0771234567#5" has eleven and is refused, while a lone mark
    // at the end does no harm. Some literals are split after a hex escape, because a following
    // digit or letter from a to f would be read as part of that escape.
    const NormalizeCase cases[] = {
        {"0771234567; 0719998888", "LK", std::nullopt},
        {"0771234567, 0719998888", "LK", std::nullopt},
        {"0771234567#5", "LK", std::nullopt},
        {"0771234567~5", "LK", std::nullopt},
        {"0771234567\xef\xbd\x98" "5", "LK", std::nullopt},  // a full-width x
        {"0771234567;", "LK", "+94771234567"},
        {"+94 77_123_4567", "LK", "+94771234567"},
        {"+94 77@123@4567", "LK", "+94771234567"},
        {"077\xc2\xa0" "123\xe2\x80\xaf" "4567", "LK", "+94771234567"},
    };
    for (const NormalizeCase& c : cases) {
        const auto got = Phones::normalize(u8(c.text), QString::fromLatin1(c.country));
        EXPECT_EQ(got.value_or(QStringLiteral("<none>")), c.stored ? u8(*c.stored) : QStringLiteral("<none>")) << c.text;
    }
    for (const char* yes : {"077\xc2\xa0" "123\xc2\xa0" "4567", "+94\xe2\x80\xaf" "77\xe2\x80\xaf" "123", "\xc2\xa0" "0771234567\xc2\xa0"})
        EXPECT_TRUE(Phones::looksLikePhone(u8(yes))) << yes;
    // The last text has an Arabic digit after the blank. It fails here although normalize reads
    // such digits, so looksLikePhone goes by ASCII digits alone.
    for (const char* no : {"\xc2\xa0", "Ann\xc2\xa0" "1", "077\xc2\xa0" "\xd9\xa1"})
        EXPECT_FALSE(Phones::looksLikePhone(u8(no))) << no;
}

TEST(Countries, ListLookupAndFlags) {
    // ASSERT, because front() and back() below need a list that is not empty. The first and last
    // entries pin the order as well as the count.
    ASSERT_EQ(countries().size(), 67u);
    EXPECT_EQ(countries().front().code, QStringLiteral("LK"));
    EXPECT_EQ(countries().back().code, QStringLiteral("MU"));
    EXPECT_EQ(countryByIso(QStringLiteral("GB")).name, QStringLiteral("United Kingdom"));
    EXPECT_EQ(countryByIso(QStringLiteral("lk")).code, QStringLiteral("LK"));
    // An unknown code gives the entry for LK rather than an error, in step with how normalize
    // treats an unknown country.
    EXPECT_EQ(countryByIso(QStringLiteral("XX")).code, QStringLiteral("LK"));
    EXPECT_EQ(countryByIso(QStringLiteral("LK")).toString(), QStringLiteral("Sri Lanka (+94)"));
    const QList<uint> flag = countryByIso(QStringLiteral("LK")).flag().toUcs4();
    // A flag is two regional indicator symbols, counted from 127462 for A: L is 11 further and K
    // is 10 further. Each takes two UTF-16 units, hence the comparison in whole code points.
    EXPECT_EQ(flag, (QList<uint>{127473, 127472}));
    const std::pair<const char*, const char*> dial[] = {{"LK", "94"}, {"BD", "880"}, {"RU", "7"},
                                                        {"CA", "1"},  {"MU", "230"}, {"EG", "20"}};
    for (const auto& [code, expected] : dial) EXPECT_EQ(countryByIso(u8(code)).dialCode(), u8(expected)) << code;
    // Runs over the whole list, so an entry added with a dial code of 0 is caught here.
    for (const Country& c : countries()) EXPECT_NE(c.dialCode(), QStringLiteral("0")) << c.code.toStdString();
}

TEST(Phones, UpgradeSeamNormalises) {
    EXPECT_EQ(normalizePhoneForUpgrade(QStringLiteral("077 123 4567"), QStringLiteral("LK")),
              QStringLiteral("+94771234567"));
    // Text without a number gives no value, so the caller has to decide what becomes of the old
    // text.
    EXPECT_EQ(normalizePhoneForUpgrade(QStringLiteral("call me"), QStringLiteral("LK")), std::nullopt);
}
