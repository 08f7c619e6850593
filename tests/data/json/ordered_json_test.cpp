/*
 * Checks the JSON reader and writer by parsing text, inspecting the values and writing them back,
 * with member order, number kind and lone surrogates kept across the trip. Malformed text, and
 * numbers that a double cannot hold, must be refused whole. The last test covers the local time
 * text, whose reader is just as strict about form.
 */
#include "data/iso_time.h"
#include "data/json/ordered_json.h"

#include <gtest/gtest.h>

using namespace varnoke;

TEST(OrderedJson, KeepsMemberOrderAndTellsIntegersFromReals) {
    // The decimal point makes 12.0 a real and it is written back with one, while -0 counts as an
    // integer and comes back as 0. The 21-digit number becomes a double, so its last digits are
    // rounded on writing.
    const auto v = json::parse(QByteArray(R"({"z":1,"a":12.0,"m":[true,null,-0],"big":123456789012345678901,"s":"x"})"));
    ASSERT_TRUE(v && v->isObject());
    ASSERT_EQ(v->members.size(), 5u);
    EXPECT_EQ(v->members[0].first, "z");
    EXPECT_EQ(v->members[1].first, "a");
    EXPECT_TRUE(v->find("z")->isInteger());
    EXPECT_EQ(v->find("a")->kind, json::Value::Kind::real);
    EXPECT_TRUE(v->find("m")->items[2].isInteger());
    EXPECT_EQ(v->find("big")->kind, json::Value::Kind::real);  // past 64 bits
    EXPECT_EQ(json::write(*v), QByteArray(R"({"z":1,"a":12.0,"m":[true,null,0],"big":123456789012345680000.0,"s":"x"})"));
}

TEST(OrderedJson, ReadsEscapesAndUtf8AndRefusesBrokenText) {
    const auto v = json::parse(QByteArray("\"a\\u00e9\\ud83d\\ude00\\n\\/ \xe0\xb6\xbd\""));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text(), QString::fromUtf8("a\xc3\xa9\xf0\x9f\x98\x80\n/ \xe0\xb6\xbd"));
    // Among the broken bytes, C0 AF is an overlong slash and ED A0 80 a surrogate encoded
    // directly, neither of which is valid UTF-8.
    for (const char* bad : {"", "{", "[1,]", "{\"a\":1,}", "\"\x01\"", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
                            "01", "1.", "tru", "{} x", "\"\\x\""})
        EXPECT_FALSE(json::parse(QByteArray(bad))) << bad;
    // The brackets balance, so it is the depth alone that is refused.
    EXPECT_FALSE(json::parse(QByteArray(500, '[') + QByteArray(500, ']')));
}

// A number too large for a double has no value to write back: a file holding one would be copied
// (a key file's wrap into every locked backup) as text no reader takes.
TEST(OrderedJson, RefusesNumbersPastADoublesRangeAndWritesWhatItReads) {
    // Too small counts as well: 1e-400 would silently turn into zero. The 0e999 below is accepted,
    // since its value really is zero.
    for (const char* bad : {"16666e666", "1e309", "-1e309", "1e-400", "[1,2e400]", "{\"iter\":10000,\"x\":1E+999}"})
        EXPECT_FALSE(json::parse(QByteArray(bad))) << bad;
    const auto edges = json::parse(QByteArray("[5e-324,1.7976931348623157e308,0e999,-2.5]"));
    ASSERT_TRUE(edges);
    ASSERT_EQ(edges->items.size(), 4u);
    EXPECT_EQ(edges->items[0].real, 4.9406564584124654e-324);
    EXPECT_EQ(edges->items[1].real, 1.7976931348623157e308);
    EXPECT_EQ(edges->items[2].real, 0.0);
    EXPECT_EQ(edges->items[3].real, -2.5);
    const QByteArray text = json::write(*edges);
    const auto again = json::parse(text);
    ASSERT_TRUE(again) << text.constData();
    EXPECT_EQ(json::write(*again), text);
}

TEST(OrderedJson, WritesOnlyTheNeededEscapes) {
    const QString s = QStringLiteral("q\" b\\ / \b\f\n\r\t") + QChar(0x01) + QChar(0x1f) + QChar(0x7f) +
                      QStringLiteral(" ශ්‍රී 😀") + QChar(0xD800) + QStringLiteral("x") + QChar(0xDC00);
    // DEL and the slash are written as they are. The x keeps the two lone surrogates from joining
    // into a pair.
    const QByteArray expected = QByteArray("\"q\\\" b\\\\ / \\b\\f\\n\\r\\t\\u0001\\u001f\x7f ") +
                                QStringLiteral("ශ්‍රී 😀").toUtf8() + "\\ud800x\\udc00\"";
    EXPECT_EQ(json::quoteUtf8(s), expected);
    // A lone surrogate survives a read and a write again, as the associated data of a file needs.
    const auto back = json::parse(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), s);
    EXPECT_EQ(json::write(*back), expected);
    EXPECT_EQ(json::write(json::Value::string_(s)), expected);
}

TEST(IsoLocalTime, WritesMillisecondsAndReadsThreeWidths) {
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 7, 3, 120), Qt::LocalTime);
    EXPECT_EQ(isoLocal(t), QStringLiteral("2024-03-05T09:07:03.120"));
    EXPECT_EQ(isoLocal(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::LocalTime)), QStringLiteral("2024-01-01T00:00:00.000"));
    EXPECT_EQ(parseIsoLocal(QStringLiteral("2024-03-05T09:07:03.120")), t);
    EXPECT_EQ(parseIsoLocal(QStringLiteral("2024-03-05T09:07:03.120456")), t);
    // Without a fraction the milliseconds are zero, hence 120 less than t; the six-digit form
    // above is cut to 120, dropping 456.
    EXPECT_EQ(parseIsoLocal(QStringLiteral("2024-03-05T09:07:03")), t.addMSecs(-120));
    // A fraction of two digits, a zone letter and a day such as 30 February are refused, not
    // padded, converted or rolled over.
    for (const char* bad : {"2024-03-05", "2024-13-01T00:00:00", "2024-03-05T09:07:03.12", "2024-03-05T09:07:03Z",
                            "2024-03-05 09:07:03", "x", "2024-02-30T00:00:00.000"})
        EXPECT_FALSE(parseIsoLocal(QString::fromUtf8(bad))) << bad;
    // Sinhala-script or Arabic-Indic digits are not digits here.
    EXPECT_FALSE(parseIsoLocal(QString::fromUtf8("\xd9\xa2" "024-03-05T09:07:03")));
}
