/*
 * Checks how amounts are read from typed text, rounded to whole cents, written out and added up.
 * Text or a real number goes in, and the count of cents is compared, since that is a whole number
 * and equal amounts compare exactly. The tables hold ordinary input next to the edges where
 * rounding, range or sign decides the result. One test changes the default locale of the process
 * and puts it back before it checks anything.
 */
#include "domain/money.h"

#include <QLocale>


#include <gtest/gtest.h>

using namespace varnoke;

namespace {
struct ParseCase {
    const char* text;
    // No value means the text must be refused, which is different from 0, an amount that is
    // accepted.
    std::optional<qint64> cents;
};
} // namespace

TEST(Money, TryParseTable) {
    // Commas are dropped wherever they stand and blanks only at the ends, so ",,7,," is 7.00 but
    // "1 000" is refused. A minus sign is refused even on zero. One thousand million is the
    // largest amount taken; one cent more is not. Exponents and whole hexadecimal numbers are
    // read: "2.5E-1" is 25 cents and "0x10" is 16.00.
    const ParseCase cases[] = {
        {"1,234.5", 123450},
        {"  12  ", 1200},
        {",,7,,", 700},
        {"1e3", 100000},
        {"+12", 1200},
        {".5", 50},
        {"12.", 1200},
        {"2.5E-1", 25},
        {"0x10", 1600},
        {"0", 0},
        {"0.00", 0},
        {"1000000000", 100000000000},
        {"1,000,000,000.00", 100000000000},
        {"1.005", 100},
        {"0.005", 1},
        {"0.125", 13},
        {"19.99", 1999},
        {"1e-400", 0},  // too small for a double: reads as 0, an amount
        {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000001",
         0},
        {"1 000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {",", std::nullopt},
        {"-5", std::nullopt},
        {"-0", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"inf", std::nullopt},
        {"1000000000.01", std::nullopt},
        {"1e10", std::nullopt},
        {"1e400", std::nullopt},
        {"0.001e400", std::nullopt},
        {"0x1p3", std::nullopt},
        {"0x", std::nullopt},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"\xd9\xa1\xd9\xa2", std::nullopt},  // digits of another script
        {"Rs 12", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        const auto got = Money::tryParse(QString::fromUtf8(c.text));
        if (c.cents) {
            // ASSERT ends the test here, because the next line reads the value and an empty
            // optional has none.
            ASSERT_TRUE(got.has_value()) << c.text;
            EXPECT_EQ(got->cents(), *c.cents) << c.text;
        } else {
            // The streamed part runs only when the expectation fails, which means there is a value
            // to read.
            EXPECT_FALSE(got.has_value()) << c.text << " gave " << got->cents();
        }
    }
}

// Halves that a double holds exactly (eighths) round away from zero.
TEST(Money, FromMajorRoundsExactHalvesAwayFromZero) {
    // 2.625 times 100 is exactly 262.5 and goes to 263; -0.125 gives -12.5 and goes to -13, not up
    // to -12.
    const std::pair<double, qint64> cases[] = {
        {0.125, 13}, {-0.125, -13}, {0.375, 38}, {-0.375, -38}, {2.625, 263}, {-2.625, -263}, {0.0, 0},
    };
    for (const auto& [major, cents] : cases) EXPECT_EQ(Money::fromMajor(major).cents(), cents) << major;
    EXPECT_EQ(Money::fromMajor(qint64(12)).cents(), 1200);
    EXPECT_EQ(Money::fromMajor(-7).cents(), -700);
}

// A real is taken as the double it is, not as the decimal text it was written from: 1.005 is
// stored just below 1.005, so it gives 100 cents, not 101.
TEST(Money, FromMajorRoundsTheDoubleNotItsDecimalSpelling) {
    // Shows the ground for the next line: the product already lies below the half, so nothing is
    // left to round up.
    EXPECT_LT(1.005 * 100, 100.5);
    EXPECT_EQ(Money::fromMajor(1.005).cents(), 100);
}

TEST(Money, FormatTable) {
    // The sign stands between the currency text and the digits, and cents always fill two places:
    // -5 is "Rs -0.05".
    const std::pair<qint64, const char*> cases[] = {
        {0, "Rs 0.00"},        {5, "Rs 0.05"},           {-5, "Rs -0.05"},
        {125000, "Rs 1,250.00"}, {123456789, "Rs 1,234,567.89"}, {100000, "Rs 1,000.00"},
        {99999, "Rs 999.99"},  {-123456789, "Rs -1,234,567.89"},
    };
    for (const auto& [cents, text] : cases) EXPECT_EQ(Money(cents).format(QStringLiteral("Rs")), QString::fromUtf8(text));
    // The smallest qint64 has no positive counterpart, so simply negating it to print the digits
    // would overflow.
    EXPECT_EQ(Money(std::numeric_limits<qint64>::min()).format(QStringLiteral("Rs")),
              QStringLiteral("Rs -92,233,720,368,547,758.08"));
    EXPECT_EQ(Money(250).toString(), QStringLiteral("Rs 2.50"));
}

TEST(Money, FormatIgnoresTheDefaultLocale) {
    const QLocale before;
    // The default locale belongs to the whole process. German would swap the marks and write
    // 1.234.567,89. The old locale is back before the checks, so later tests do not inherit this
    // one.
    QLocale::setDefault(QLocale(QLocale::Sinhala, QLocale::SriLanka));
    const QString text = Money(123456789).format(QStringLiteral("Rs"));
    QLocale::setDefault(QLocale(QLocale::German));
    const QString german = Money(123456789).format(QStringLiteral("Rs"));
    QLocale::setDefault(before);
    EXPECT_EQ(text, QStringLiteral("Rs 1,234,567.89"));
    EXPECT_EQ(german, QStringLiteral("Rs 1,234,567.89"));
}

TEST(Money, Arithmetic) {
    EXPECT_EQ(sumMoney({}).cents(), 0);
    EXPECT_EQ(sumMoney({Money(100), Money(250), Money(-50)}).cents(), 300);
    EXPECT_EQ((Money(500) * 0).cents(), 0);
    EXPECT_EQ((Money(500) * 3).cents(), 1500);
    // Amounts may go below zero in sums even though typed text with a minus sign is refused.
    EXPECT_EQ((Money(100) - Money(250)).cents(), -150);
    EXPECT_EQ(Money(100) + Money(1), Money(101));
    EXPECT_NE(Money(1), Money(2));
}
