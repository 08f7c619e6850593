// What the kit takes for a scanner's burst: keys by their time stamps, whatever ends them; and
// what its filter lets reach a widget that acts on every key.
#include "kolv_ui/kolv_burst.h"

#include "kolv_ui/kolv_focus.h"
#include "support/core_util.h"
#include "support/keys_at_pace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace varnoke;
using varnoke::test::End;
using varnoke::test::queueAtPace;
using varnoke::test::typeAtPace;

namespace {

struct Feed {
    Qt::KeyboardModifiers mods = {};
    bool repeat = false;
    bool stamped = true;
    // What ends the keys: Enter, Tab, Backspace, or nothing (the clock).
    int end = Qt::Key_Return;
    // A capital comes with a Shift pressed alone before it and let go after, as a keyboard sends it.
    bool shift = false;
    // The clock judges the run after this many keys (0: never), before the rest come.
    int cutAfter = 0;
};

// Feeds `code` with the gaps before each key (the first gap is before the first key) and its end
// after the last gap; the codes the recogniser gives, joined by "|".
QString feed(KolvBurst& b, const QString& code, const std::vector<int>& gaps, const Feed& f = {}) {
    quint64 at = 5'000'000;
    QStringList got;
    auto press = [&](int key, Qt::KeyboardModifiers mods, const QString& text, bool repeat) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text, repeat);
        e.setTimestamp(f.stamped ? at : 0);
        const KolvBurst::Step step = b.press(e);
        if (step.code) got << *step.code;
        if (step.code && !step.suffix) {
            EXPECT_FALSE(b.press(e).code) << "a key ended two runs";
        }
    };
    for (qsizetype i = 0; i <= code.size(); ++i) {
        at += quint64(gaps[size_t(i) % gaps.size()]);
        if (i == code.size()) break;
        const QChar c = code.at(i);
        const bool capital = f.shift && c.isUpper();
        if (capital) {
            QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
            shift.setTimestamp(at - 2);
            EXPECT_FALSE(b.press(shift).code);
        }
        press(Qt::Key_0, f.mods | (capital ? Qt::ShiftModifier : Qt::NoModifier), QString(c), f.repeat);
        if (f.cutAfter == i + 1)
            if (const std::optional<QString> cut = b.cut()) got << *cut;
    }
    if (f.end == Qt::Key_Return) press(Qt::Key_Return, {}, QStringLiteral("\r"), false);
    else if (f.end == Qt::Key_Tab) press(Qt::Key_Tab, {}, QStringLiteral("\t"), false);
    else if (f.end == Qt::Key_Backspace) press(Qt::Key_Backspace, {}, QString(), false);
    else if (const std::optional<QString> cut = b.cut()) got << *cut;
    return got.join(u'|');
}

TEST(KolvBurst, AScannersPaceIsARunWhateverEndsIt) {
    struct Case {
        const char* what;
        QString code;
        std::vector<int> gaps;
        Feed feed;
        const char* burst;  // the codes given, "" for none
    };
    const Case cases[] = {
        {"a scanner at 5 ms", QStringLiteral("4791001000011"), {5}, {}, "4791001000011"},
        {"a slow scanner at 30 ms", QStringLiteral("4791001000011"), {30}, {}, "4791001000011"},
        {"a scanner at the limit, 40 ms", QStringLiteral("47910010"), {40}, {}, "47910010"},
        {"the shortest code, 4 keys", QStringLiteral("4791"), {5}, {}, "4791"},
        {"3 keys are typing", QStringLiteral("479"), {5}, {}, ""},
        {"a person at 120 ms", QStringLiteral("4791001"), {120}, {}, ""},
        {"a fast person, 60 ms with a pair at 20", QStringLiteral("12345678"), {60, 20, 60, 60, 20, 60}, {}, ""},
        {"a fast person, two pairs at 20 in a row", QStringLiteral("1000"), {70, 20, 20, 60, 55}, {}, ""},
        {"a scanner, then a person's late Enter", QStringLiteral("4791001"), {5, 5, 5, 5, 5, 5, 5, 200}, {}, "4791001"},
        {"a person's keys, then a scanner's code", QStringLiteral("35479100100"), {300, 200, 300, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {},
         "479100100"},
        {"ended by Tab", QStringLiteral("4790000000028"), {5}, {.end = Qt::Key_Tab}, "4790000000028"},
        {"ended by nothing", QStringLiteral("4790000000028"), {5}, {.end = 0}, "4790000000028"},
        {"ended by another key", QStringLiteral("4790000000028"), {5}, {.end = Qt::Key_Backspace}, "4790000000028"},
        {"3 keys and Tab are typing", QStringLiteral("479"), {5}, {.end = Qt::Key_Tab}, ""},
        {"capitals with their Shift presses", QStringLiteral("ABC-123"), {5}, {.shift = true}, "ABC-123"},
        {"capitals ended by nothing", QStringLiteral("AB12"), {5}, {.end = 0, .shift = true}, "AB12"},
        {"a person's capitals at 120 ms", QStringLiteral("ABC-123"), {120}, {.shift = true}, ""},
        {"cut by the clock after 2 keys, the rest read late", QStringLiteral("4790000000028"), {5}, {.cutAfter = 2},
         "4790000000028"},
        {"cut by the clock after 2 keys, then a person", QStringLiteral("479"), {5, 5, 120}, {.cutAfter = 2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KolvBurst b;
        EXPECT_EQ(feed(b, c.code, c.gaps, c.feed), QString::fromLatin1(c.burst));
    }
}

TEST(KolvBurst, KeysWithoutAStampOrWithAModifierAreNeverABurst) {
    KolvBurst b;
    EXPECT_EQ(feed(b, QStringLiteral("4791001"), {5}, {.stamped = false}), "") << "keys sent to a widget, not by a keyboard";
    EXPECT_EQ(feed(b, QStringLiteral("4791001"), {5}, {.mods = Qt::ControlModifier}), "");
    EXPECT_EQ(feed(b, QStringLiteral("4791001"), {5}, {.repeat = true}), "") << "a key held down";
    EXPECT_EQ(feed(b, QStringLiteral("ABC-123"), {5}, {.mods = Qt::ShiftModifier}), "ABC-123");
}

// A widget that acts on each key as it comes (as a PIN pad or a calendar does), and a log of the
// keys as they come to its window ("+1") and as they reach it ("1", "^1" its release).
class ActsOnEveryKey : public QWidget {
public:
    ActsOnEveryKey(QStringList* log, const QString& tag) : log_(log), tag_(tag) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* e) override { *log_ << name(e); }
    void keyReleaseEvent(QKeyEvent* e) override { *log_ << u'^' + name(e); }

private:
    QString name(const QKeyEvent* e) const {
        if (e->key() == Qt::Key_Backspace) return tag_ + QStringLiteral("Back");
        return tag_ + (e->modifiers() & Qt::ControlModifier ? QStringLiteral("Ctrl+") : QString()) + QKeySequence(e->key()).toString();
    }
    QStringList* log_;
    QString tag_;
};

class ArrivalLog : public QObject {
public:
    explicit ArrivalLog(QStringList* log) : log_(log) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) *log_ << u'+' + QKeySequence(static_cast<QKeyEvent*>(e)->key()).toString();
        return false;
    }

private:
    QStringList* log_;
};

struct KolvBurstFilter : ::testing::Test {
    QWidget window;
    QStringList log;
    ActsOnEveryKey* pad = new ActsOnEveryKey(&log, QString());
    ActsOnEveryKey* other = new ActsOnEveryKey(&log, QStringLiteral("b"));
    quint64 clock = 2'000'000'000;
    ArrivalLog arrivals{&log};
    int refused = 0;

    void SetUp() override {
        KolvFocus::install();
        KolvFocus::onScanRefused([this](QWidget*) { ++refused; });
        auto* column = new QVBoxLayout(&window);
        column->addWidget(pad);
        column->addWidget(other);
        window.resize(200, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        pad->setFocus();
        window.windowHandle()->installEventFilter(&arrivals);
    }
    void TearDown() override { KolvFocus::onScanRefused({}); }
    // The keys that reached the widgets, without their arrivals.
    QStringList reached() const {
        QStringList out;
        for (const QString& k : log)
            if (!k.startsWith(u'+')) out << k;
        return out;
    }
    // A key pressed and let go through the window, `gapMs` after the one before; no stamp at all
    // is a key sent straight to a widget.
    void key(int gapMs, int key, const QString& text, Qt::KeyboardModifiers mods = {}, bool repeat = false, bool stamped = true) {
        clock += quint64(gapMs);
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, key, mods, text, repeat);
            e.setTimestamp(stamped ? clock : 0);
            QSpontaneKeyEvent::setSpontaneous(&e);
            QCoreApplication::sendEvent(window.windowHandle(), &e);
        }
    }
};

TEST_F(KolvBurstFilter, AScanReachesNoWidgetAndAPersonsKeysReachItInOrder) {
    typeAtPace(window.windowHandle(), QStringLiteral("4791001000011"), 5);
    EXPECT_EQ(reached(), QStringList()) << log.join(u' ').toStdString();
    EXPECT_EQ(refused, 1);

    // Each of a person's keys goes before the next comes, and the last once no key follows.
    log.clear();
    typeAtPace(window.windowHandle(), QStringLiteral("4791"), 120, false);
    EXPECT_EQ(log.join(u' '), QStringLiteral("+4 4 ^4 +7 7 ^7 +9 9 ^9 +1 1 ^1"));

    // A person's keys, then a scan at once: the person's stay, the scan's go nowhere.
    log.clear();
    typeAtPace(window.windowHandle(), QStringLiteral("35"), 120, false);
    typeAtPace(window.windowHandle(), QStringLiteral("4790000000028"), 5);
    EXPECT_EQ(reached().join(u' '), QStringLiteral("3 ^3 5 ^5"));
    EXPECT_EQ(refused, 2);
    EXPECT_FALSE(KolvFocus::keysHeld());
}

// A scanner's run reaches the widget with none of its keys however it ends, with capitals, and
// read late by a busy thread; a fast person's keys still reach it, in order.
TEST_F(KolvBurstFilter, NoKeyOfAScannersRunReachesTheWidget) {
    QWindow* w = window.windowHandle();
    const QString code = QStringLiteral("4790000000028");
    struct Case {
        const char* what;
        std::function<void()> scan;
    };
    const Case cases[] = {
        {"ended by Enter", [&] { typeAtPace(w, code, 5, End::enter); }},
        {"ended by Tab", [&] { typeAtPace(w, code, 5, End::tab); }},
        {"ended by nothing", [&] { typeAtPace(w, code, 5, End::none); }},
        {"capitals with their Shift", [&] { typeAtPace(w, QStringLiteral("ABC-123"), 5, End::enter); }},
        {"read late after its 2nd key", [&] { queueAtPace(w, code, 5, End::enter, 2); }},
        {"read late after its 4th key", [&] { queueAtPace(w, code, 5, End::enter, 4); }},
        {"ended by Tab, read late after its 4th key", [&] { queueAtPace(w, code, 5, End::tab, 4); }},
        {"ended by nothing, read late after its 4th key", [&] { queueAtPace(w, code, 5, End::none, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pad->setFocus();
        log.clear();
        refused = 0;
        c.scan();
        QTest::qWait(int(KolvBurst::kMaxGapMs) * 2);
        // A Shift pressed alone goes where it goes, and types nothing.
        QStringList keys = reached();
        keys.removeIf([](const QString& k) { return k == QStringLiteral("Shift") || k == QStringLiteral("^Shift"); });
        EXPECT_EQ(keys, QStringList()) << log.join(u' ').toStdString();
        EXPECT_EQ(refused, 1) << "the person is told once";
        EXPECT_EQ(QApplication::focusWidget(), pad) << "the scan's Tab moved the keyboard";
    }

    // Pairs 20 ms apart, never four keys in a row.
    log.clear();
    refused = 0;
    clock += 60'000;
    const QString digits = QStringLiteral("12345678");
    const int gaps[] = {0, 20, 20, 60, 20, 60, 20, 20};
    QStringList want;
    for (int i = 0; i < 8; ++i) {
        key(gaps[i], Qt::Key_0 + digits.at(i).digitValue(), digits.mid(i, 1));
        want << digits.mid(i, 1) << u'^' + digits.mid(i, 1);
    }
    test::awaitJudged();
    EXPECT_EQ(reached(), want);
    EXPECT_EQ(refused, 0);
}

// Keys of a run held for the widget: what comes next decides where they go.
TEST_F(KolvBurstFilter, WhatFollowsHeldKeysLetsThemGoFirst) {
    struct Case {
        const char* what;
        std::function<void()> next;
        const char* reached;
    };
    const Case cases[] = {
        {"no key: the clock", [] {}, "1 ^1 2 ^2"},
        {"a key no scanner sends", [&] { key(5, Qt::Key_Backspace, QString()); }, "1 ^1 2 ^2 Back ^Back"},
        {"a key with Ctrl", [&] { key(5, Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier); }, "1 ^1 2 ^2 Ctrl+A ^Ctrl+A"},
        {"a key held down", [&] { key(5, Qt::Key_3, QStringLiteral("3"), {}, true); }, "1 ^1 2 ^2 3 ^3"},
        {"a key without a stamp", [&] { key(5, Qt::Key_3, QStringLiteral("3"), {}, false, false); }, "1 ^1 2 ^2 3 ^3"},
        {"a gap longer than a scanner's", [&] { key(41, Qt::Key_3, QStringLiteral("3")); }, "1 ^1 2 ^2 3 ^3"},
        {"the keyboard moved: they go where it is", [&] { other->setFocus(); }, "b1 ^b1 b2 ^b2"},
        {"a click", [&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(1, 1)); }, "1 ^1 2 ^2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pad->setFocus();
        log.clear();
        clock += 60'000;
        key(0, Qt::Key_1, QStringLiteral("1"));
        key(5, Qt::Key_2, QStringLiteral("2"));
        EXPECT_EQ(reached(), QStringList()) << "held at a scanner's pace";
        c.next();
        EXPECT_TRUE(QTest::qWaitFor([] { return !KolvFocus::keysHeld(); }));
        EXPECT_EQ(reached().join(u' '), QString::fromLatin1(c.reached));
    }
    EXPECT_EQ(refused, 0);
}

} // namespace
