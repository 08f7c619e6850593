/*
 * Checks that cutting a text to a number of UTF-16 units drops a character whole when only its
 * first half would fit: 149 letters and a two-unit smile make 151, so a cut at 150 keeps 149.
 */
#include "domain/text_cut.h"

#include <gtest/gtest.h>

using namespace varnoke;

TEST(CutToUnits, NeverSplitsACharacter) {
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");  // two code units
    struct Case {
        QString text;
        qsizetype units;
        QString expected;
    };
    const Case cases[] = {
        {QString(149, u'a') + smile, 150, QString(149, u'a')},
        {QString(148, u'a') + smile, 150, QString(148, u'a') + smile},
        {QString(148, u'a') + smile + u'b', 150, QString(148, u'a') + smile},
        {QString(151, u'a'), 150, QString(150, u'a')},
        {QStringLiteral("short"), 150, QStringLiteral("short")},
        {smile, 1, QString()},
        {QStringLiteral("abc"), 0, QString()},
    };
    for (const Case& c : cases) {
        const QString got = cutToUnits(c.text, c.units);
        EXPECT_EQ(got, c.expected) << c.text.size() << " units cut to " << c.units;
        // back() needs at least one character, so emptiness is tested first.
        EXPECT_FALSE(!got.isEmpty() && got.back().isHighSurrogate());
    }
}
