/*
 * Checks how typed text is cleaned of control characters and marks that change reading direction,
 * depending on the rule for the field, and how a text is wrapped so that its direction does not
 * affect its surroundings.
 */
#include "domain/typed_text.h"

#include <gtest/gtest.h>

using namespace varnoke;

namespace {

// Invisible characters are given as numbers, so the source shows what is in the text.
QString with(std::initializer_list<char16_t> codes) {
    QString s;
    for (char16_t c : codes) s += QChar(c);
    return s;
}

TEST(TypedText, NamesAndLinesLoseWhatTurnsOrHidesWords) {
    // A carriage return with its line feed counts as one break: a single space in a name, one line
    // feed in lines. The three rarer separators each become a space, and spaces at the end are
    // kept.
    const struct {
        QString given;
        TextRule rule;
        QString kept;
    } cases[] = {
        {QStringLiteral("Silva & Sons"), TextRule::name, QStringLiteral("Silva & Sons")},
        {QStringLiteral("නිමල් ස්ටෝර්ස්"), TextRule::name, QStringLiteral("නිමල් ස්ටෝර්ස්")},
        {with({0x202E}) + QStringLiteral("eulb 00.05"), TextRule::name, QStringLiteral("eulb 00.05")},
        {with({0x202A, 'a', 0x202B, 'b', 0x202C, 0x202D, 0x2066, 'c', 0x2067, 0x2068, 0x2069}), TextRule::name,
         QStringLiteral("abc")},
        {QStringLiteral("Tea") + with({0, 1, 0x1F, 0x7F, 0x80, 0x9F}) + QStringLiteral("dust"), TextRule::name,
         QStringLiteral("Teadust")},
        {QStringLiteral("Tea\ndust\tpack\r\nbig\rred"), TextRule::name, QStringLiteral("Tea dust pack big red")},
        {QStringLiteral("Line") + with({0x85, 0x2028, 0x2029}), TextRule::name, QStringLiteral("Line   ")},
        {QStringLiteral("12 Main St\r\nColombo\r7\tnorth") + with({0x202E, 0}), TextRule::lines,
         QStringLiteral("12 Main St\nColombo\n7 north")},
        {QStringLiteral("a\tb") + with({0}), TextRule::asGiven, QStringLiteral("a\tb") + with({0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(cleanedText(c.given, c.rule), c.kept);
    }
    // The wrapping marks are among those that cleaning removes from names.
    EXPECT_EQ(isolated(QStringLiteral("Soap")), with({0x2068}) + QStringLiteral("Soap") + with({0x2069}));
}

} // namespace
