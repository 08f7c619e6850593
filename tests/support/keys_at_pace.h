#pragma once

#include "kolv_ui/kolv_burst.h"
#include "kolv_ui/kolv_focus.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <qpa/qwindowsysteminterface.h>

#include <vector>

namespace varnoke::test {

// What a scanner sends after its code, as the shop set it.
enum class End { enter, tab, none };

// A key as a keyboard gives it: a capital comes with its own Shift press before it and release
// after, as a scanner's does too.
struct KeyAtPace {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    quint64 stamp;
};

inline std::vector<KeyAtPace> keysAtPace(const QString& text, int paceMs, End end) {
    // Far from the window system's own stamps, and a long pause before each run.
    static quint64 clock = 1'000'000'000;
    clock += 60'000;
    std::vector<KeyAtPace> keys;
    auto add = [&](int key, const QString& t, bool shift) {
        const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
        if (shift) keys.push_back({QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString(), clock});
        keys.push_back({QEvent::KeyPress, key, mods, t, clock});
        keys.push_back({QEvent::KeyRelease, key, mods, t, clock + 1});
        if (shift) keys.push_back({QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, QString(), clock + 2});
        clock += quint64(paceMs);
    };
    for (QChar c : text) {
        const char a = char(c.toLatin1());
        add(QTest::asciiToKey(char(c.toLower().toLatin1())), QString(c), c.isUpper() || QByteArray("!@#$%^&*()_+{}|:\"<>?~").contains(a));
    }
    if (end == End::enter) add(Qt::Key_Return, QStringLiteral("\r"), false);
    if (end == End::tab) add(Qt::Key_Tab, QStringLiteral("\t"), false);
    return keys;
}

// The kit has judged every run: a person's last key may be held until it is known not to start a
// scan, and a scanner's code ended by nothing is known by the clock.
inline void awaitJudged() {
    if (!QTest::qWaitFor([] { return !KolvFocus::judging(); }))
        qWarning("a run of keys was never judged by the kit");
}

// Keys as a keyboard gives them to a window (to its focused widget), each stamped `paceMs` after
// the one before: a barcode scanner types 5 ms a key with Enter, Tab or nothing last, a person
// about 120. The stamps are the keys' own, not the clock's, so what the program makes of the pace
// does not hang on the machine's speed. Each key is read the moment it is sent.
inline void typeAtPace(QWindow* window, const QString& text, int paceMs, End end) {
    for (const KeyAtPace& k : keysAtPace(text, paceMs, end)) {
        if (k.type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(window, ulong(k.stamp), k.key, k.mods, k.text))
            continue;
        QKeyEvent e(k.type, k.key, k.mods, k.text);
        e.setTimestamp(k.stamp);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QCoreApplication::sendEvent(window, &e);
        if (k.type == QEvent::KeyRelease) QCoreApplication::processEvents();
    }
    if (paceMs > int(KolvBurst::kMaxGapMs) || end == End::none) awaitJudged();
}

inline void typeAtPace(QWindow* window, const QString& text, int paceMs, bool enter = true) {
    typeAtPace(window, text, paceMs, enter ? End::enter : End::none);
}

// The same keys handed to the window system's queue with their stamps, as a platform plugin hands
// them, read when the window's thread next looks. After `readFirst` of the text's keys the thread
// is kept busy past the interval while the rest come: they wait there, unread, when it wakes.
inline void queueAtPace(QWindow* window, const QString& text, int paceMs, End end, int readFirst) {
    int typed = 0;
    for (const KeyAtPace& k : keysAtPace(text, paceMs, end)) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, ulong(k.stamp), k.type, k.key, k.mods, k.text);
        if (k.type != QEvent::KeyRelease || k.key == Qt::Key_Shift) continue;
        if (++typed < readFirst) QCoreApplication::processEvents();
        else if (typed == readFirst) {
            QCoreApplication::processEvents();
            QThread::msleep(2 * KolvBurst::kMaxGapMs);
        }
    }
    awaitJudged();
}

} // namespace varnoke::test
