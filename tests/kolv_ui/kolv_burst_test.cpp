// What the kit takes for a scanner's burst: keys by their time stamps, Enter last.
#include "kolv_ui/kolv_burst.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <vector>

using namespace varnoke;

namespace {

// Feeds `code` with the gaps before each key (the first gap is before the first key) and Enter
// after the last gap; the code the recogniser gives, or "" for none.
QString feed(KolvBurst& b, const QString& code, const std::vector<int>& gaps, Qt::KeyboardModifiers mods = {},
             bool repeat = false, bool stamped = true) {
    quint64 at = 5'000'000;
    std::optional<QString> got;
    for (qsizetype i = 0; i <= code.size(); ++i) {
        at += quint64(gaps[size_t(i) % gaps.size()]);
        const bool enter = i == code.size();
        QKeyEvent e(QEvent::KeyPress, enter ? Qt::Key_Return : Qt::Key_0, enter ? Qt::NoModifier : mods,
                    enter ? QStringLiteral("\r") : QString(code.at(i)), repeat && !enter);
        e.setTimestamp(stamped ? at : 0);
        got = b.press(e);
    }
    return got.value_or(QString());
}

TEST(KolvBurst, ScannersPacesAreBurstsAndAPersonsAreNot) {
    struct Case {
        const char* what;
        QString code;
        std::vector<int> gaps;
        bool burst;
    };
    const Case cases[] = {
        {"a scanner at 5 ms", QStringLiteral("4791001000011"), {5}, true},
        {"a slow scanner at 30 ms", QStringLiteral("4791001000011"), {30}, true},
        {"a scanner at the limit, 40 ms", QStringLiteral("47910010"), {40}, true},
        {"the shortest code, 4 keys", QStringLiteral("4791"), {5}, true},
        {"3 keys are typing", QStringLiteral("479"), {5}, false},
        {"a person at 120 ms", QStringLiteral("4791001"), {120}, false},
        {"a fast person, 60 ms with a pair at 20", QStringLiteral("12345678"), {60, 20, 60, 60, 20, 60}, false},
        {"a fast person, two pairs at 20 in a row", QStringLiteral("1000"), {70, 20, 20, 60, 55}, false},
        {"a scanner, then a person's late Enter", QStringLiteral("4791001"), {5, 5, 5, 5, 5, 5, 5, 200}, false},
        {"a person's keys, then a scanner's code", QStringLiteral("35479100100"), {300, 200, 300, 5, 5, 5, 5, 5, 5, 5, 5, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KolvBurst b;
        const QString got = feed(b, c.code, c.gaps);
        EXPECT_EQ(!got.isEmpty(), c.burst) << got.toStdString();
        if (!c.burst) continue;
        // What the person typed before the scan stays theirs.
        const bool after = QString::fromLatin1(c.what).startsWith(QStringLiteral("a person's keys"));
        EXPECT_EQ(got, after ? QStringLiteral("479100100") : c.code);
    }
}

TEST(KolvBurst, KeysWithoutAStampOrWithAModifierAreNeverABurst) {
    KolvBurst b;
    EXPECT_TRUE(feed(b, QStringLiteral("4791001"), {5}, Qt::NoModifier, false, false).isEmpty()) << "keys sent to a widget, not by a keyboard";
    EXPECT_TRUE(feed(b, QStringLiteral("4791001"), {5}, Qt::ControlModifier).isEmpty());
    EXPECT_TRUE(feed(b, QStringLiteral("4791001"), {5}, Qt::NoModifier, true).isEmpty()) << "a key held down";
    EXPECT_EQ(feed(b, QStringLiteral("ABC-123"), {5}, Qt::ShiftModifier), "ABC-123");
}

} // namespace
