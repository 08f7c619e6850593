// What the kit takes for a scanner's burst: keys by their time stamps, Enter last; and what its
// filter lets reach a widget that acts on every key.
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
using varnoke::test::typeAtPace;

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
