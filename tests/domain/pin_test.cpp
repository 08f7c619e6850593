/*
 * Checks how a PIN is hashed and compared, and how repeated wrong PINs lock a user for a while.
 * Hash tests go from PIN to stored text and back through the comparison. Lock tests hand the guard
 * a clock that the test moves by hand, so thirty seconds pass without waiting.
 */
#include "domain/pin_guard.h"
#include "domain/pin_hash.h"
#include "support/core_util.h"

#include <QRegularExpression>


#include <gtest/gtest.h>

using namespace varnoke;

TEST(PinHash, StoredFormIsSaltColonDigestAndSaltsDiffer) {
    const QString a = hashPin(QStringLiteral("1234"));
    const QString b = hashPin(QStringLiteral("1234"));
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{16}:[0-9a-f]{64}$"));
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    // 16 + 1 + 64 characters. The length matters beside the pattern, since $ also matches before a
    // final line break.
    EXPECT_EQ(a.size(), 81);
    EXPECT_NE(a, b);
    EXPECT_TRUE(pinMatches(a, QStringLiteral("1234")));
    EXPECT_TRUE(pinMatches(b, QStringLiteral("1234")));
    EXPECT_FALSE(pinMatches(a, QStringLiteral("1235")));
}

TEST(PinHash, KnownDigestForGivenSalt) {
    // A fixed salt makes the result repeatable. If the calculation changed, PINs already stored
    // would stop matching, and this line would show it.
    EXPECT_EQ(hashPin(QStringLiteral("0000"), QStringLiteral("0011223344556677")),
              QStringLiteral("0011223344556677:7a5e47869388736465d57d60c052ea3b7b817e04596df30246c836bbf6f50e96"));
}

TEST(PinHash, BadPinsAreRefusedAndNeverMatch) {
    const QString stored = hashPin(QStringLiteral("1234"));
    // The Arabic and Sinhala texts are four digits by Unicode, so a general digit test would let
    // them through; only 0 to 9 count.
    for (const QString& bad : {QStringLiteral("123"), QStringLiteral("12345"), QStringLiteral("12 4"),
                               QStringLiteral("1234\n"), QString::fromUtf8("١٢٣٤"), QString::fromUtf8("෧෨෩෪"),
                               QString()}) {
        EXPECT_EQ(test::messageOf<InvalidPinException>([&] { hashPin(bad); }), QStringLiteral("A PIN is 4 numbers."))
            << bad.toStdString();
        EXPECT_FALSE(pinMatches(stored, bad));
    }
}

TEST(PinHash, StoredValuesWithoutSaltOrInCapitalsNeverMatch) {
    const QString stored = hashPin(QStringLiteral("1234"));
    const QString digestOnly = stored.mid(16);  // begins with the colon
    // The first 17 characters are salt and colon, so the third value differs from the stored one
    // only in the case of its digest. The fourth is the digest with neither salt nor colon.
    for (const QString& v : {QString(), digestOnly, stored.left(17) + stored.mid(17).toUpper(), stored.mid(17)})
        EXPECT_FALSE(pinMatches(v, QStringLiteral("1234"))) << v.toStdString();
}

struct FakeClock {
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    Clock clock() {
        // The function reads this object at each call, so the object must outlive the guard and
        // stay in place; the tests declare it first for that.
        return [this] { return now; };
    }
};

TEST(PinGuard, FifthWrongPinLocksForThirtySeconds) {
    FakeClock t;
    PinGuard guard(t.clock());
    for (int i = 0; i < 4; ++i) {
        guard.wrong(7);
        EXPECT_EQ(guard.secondsLeft(7), 0);
    }
    guard.wrong(7);
    EXPECT_EQ(guard.secondsLeft(7), 30);
    EXPECT_EQ(guard.secondsLeft(8), 0);  // other users are not touched
    // 0.999 seconds remain and are rounded up to 1, so 0 is shown only once the full 30.000
    // seconds are over.
    t.now = t.now.addMSecs(29001);
    EXPECT_EQ(guard.secondsLeft(7), 1);
    t.now = t.now.addMSecs(998);
    EXPECT_EQ(guard.secondsLeft(7), 1);
    t.now = t.now.addMSecs(1);
    EXPECT_EQ(guard.secondsLeft(7), 0);
    // The lock is gone and counting starts again from nothing.
    for (int i = 0; i < 4; ++i) guard.wrong(7);
    EXPECT_EQ(guard.secondsLeft(7), 0);
    guard.wrong(7);
    EXPECT_EQ(guard.secondsLeft(7), 30);
}

TEST(PinGuard, RightPinClearsCountAndLock) {
    FakeClock t;
    PinGuard guard(t.clock());
    for (int i = 0; i < 4; ++i) guard.wrong(1);
    guard.right(1);
    // Eight wrong PINs in all, but never five in a row since the right one.
    for (int i = 0; i < 4; ++i) guard.wrong(1);
    EXPECT_EQ(guard.secondsLeft(1), 0);
    guard.wrong(1);
    EXPECT_EQ(guard.secondsLeft(1), 30);
    guard.right(1);
    EXPECT_EQ(guard.secondsLeft(1), 0);
}
