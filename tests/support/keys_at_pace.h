#pragma once

#include "kolv_ui/kolv_burst.h"
#include "kolv_ui/kolv_focus.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace varnoke::test {

// Keys as a keyboard gives them to a window (to its focused widget), each stamped `paceMs` after
// the one before: a barcode scanner types 5 ms a key with Enter last, a person about 120. The
// stamps are the keys' own, not the clock's, so what the program makes of the pace does not hang
// on the machine's speed. A person's last key may be held until it is known not to start a scan:
// it is waited for.
inline void typeAtPace(QWindow* window, const QString& text, int paceMs, bool enter = true) {
    // Far from the window system's own stamps, and a long pause before each run.
    static quint64 clock = 1'000'000'000;
    clock += 60'000;
    auto send = [&](int key, const QString& t) {
        if (!qt_sendShortcutOverrideEvent(window, ulong(clock), key, Qt::NoModifier, t)) {
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent e(type, key, Qt::NoModifier, t);
                e.setTimestamp(clock);
                QSpontaneKeyEvent::setSpontaneous(&e);
                QCoreApplication::sendEvent(window, &e);
            }
        }
        QCoreApplication::processEvents();
        clock += quint64(paceMs);
    };
    for (QChar c : text) send(QTest::asciiToKey(char(c.toLatin1())), QString(c));
    if (enter) send(Qt::Key_Return, QStringLiteral("\r"));
    if (paceMs > int(KolvBurst::kMaxGapMs) && !QTest::qWaitFor([] { return !KolvFocus::keysHeld(); }))
        qWarning("a key held by the kit was never delivered");
}

} // namespace varnoke::test
