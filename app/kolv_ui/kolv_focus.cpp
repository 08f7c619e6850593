#include "kolv_ui/kolv_focus.h"

#include "kolv_ui/kolv_burst.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace varnoke::KolvFocus {

namespace {

struct Scope {
    QPointer<QWidget> widget;
    QPointer<QWidget> before;
};
struct Taker {
    QPointer<QWidget> owner;
    KeyTaker take;
};
struct CodeTaker {
    QPointer<QWidget> owner;
    ScanTaker take;
};

std::vector<Scope>& scopes() {
    static std::vector<Scope> list;
    return list;
}
std::vector<Taker>& takers() {
    static std::vector<Taker> list;
    return list;
}
std::vector<CodeTaker>& codeTakers() {
    static std::vector<CodeTaker> list;
    return list;
}
std::function<void(QWidget*)>& refused() {
    static std::function<void(QWidget*)> tell;
    return tell;
}
KolvBurst& burst() {
    static KolvBurst b;
    return b;
}
bool keyboard = false;
// Keys the rules send on themselves (into a scope, into the scan box) are part of the key that
// came from the keyboard: the burst looks at that one only.
int sending = 0;

bool takesTab(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled() && w->isVisible();
}

bool inside(const QWidget* scope, const QWidget* w) { return w && (w == scope || scope->isAncestorOf(w)); }

// The control of `scope` that takes the keyboard when it comes from outside: the first one, or
// the scope itself.
void focusInto(QWidget* scope, Qt::FocusReason why) {
    for (QWidget* w = scope->nextInFocusChain(); w && w != scope; w = w->nextInFocusChain()) {
        if (scope->isAncestorOf(w) && takesTab(w)) {
            w->setFocus(why);
            return;
        }
    }
    scope->setFocus(why);
}

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

class Rules : public QObject {
public:
    explicit Rules(QObject* parent) : QObject(parent) {
        // No next key within the interval: the run is judged as it stands. The window's timers
        // wake on the next whole millisecond, so one less goes at the interval, not after it.
        wait_.setSingleShot(true);
        wait_.setTimerType(Qt::PreciseTimer);
        wait_.setInterval(int(KolvBurst::kMaxGapMs) - 1);
        connect(&wait_, &QTimer::timeout, this, [this] { timeUp(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress: return key(watched, static_cast<QKeyEvent*>(e));
        case QEvent::KeyRelease: return release(watched, static_cast<QKeyEvent*>(e));
        case QEvent::ShortcutOverride:
            // A shortcut acts before its key press is delivered: the keys typed before it go first.
            if (sending == 0 && burst().ends(*static_cast<QKeyEvent*>(e))) endRun(qobject_cast<QWidget*>(watched));
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            keyboard = false;
            endRun(qobject_cast<QWidget*>(watched));
            // The style's own focus marks follow the keyboard as well.
            if (auto* w = qobject_cast<QWidget*>(watched)) w->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
            return false;
        default: return false;
        }
    }

private:
    // Only the first delivery of a key, to the focused widget (or the window when none is): the
    // same key passed on to the parents is not looked at again.
    static bool firstDelivery(const QWidget* receiver, const QWidget* focus) {
        return focus ? receiver == focus : receiver->isWindow();
    }

    static void send(QWidget* to, QKeyEvent* e) {
        ++sending;
        QApplication::sendEvent(to, e);
        --sending;
    }

    // The keys known to be a person's go in the order typed, each where the keyboard is when it
    // goes (a key before may have moved it), as if typed a moment later; a release goes where its
    // press went.
    void deliverKnown() {
        for (const std::unique_ptr<QKeyEvent>& k : burst().takeKnown()) {
            if (k->type() == QEvent::KeyRelease) {
                const auto it = releaseTo_.find(k->key());
                if (it == releaseTo_.end()) continue;
                const QPointer<QWidget> to = it->second;
                releaseTo_.erase(it);
                if (to) send(to, k.get());
                continue;
            }
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
            if (!to) continue;
            // Its release, held or still to come, follows it there.
            releaseTo_[k->key()] = to;
            send(to, k.get());
        }
    }

    bool release(QObject* watched, QKeyEvent* e) {
        auto* receiver = qobject_cast<QWidget*>(watched);
        if (!receiver || sending != 0 || !firstDelivery(receiver, QApplication::focusWidget())) return false;
        switch (burst().release(*e)) {
        case KolvBurst::Release::held:
        case KolvBurst::Release::dropped: return true;
        case KolvBurst::Release::free: break;
        }
        const auto it = releaseTo_.find(e->key());
        if (it == releaseTo_.end()) return false;
        const QPointer<QWidget> to = it->second;
        releaseTo_.erase(it);
        if (!to || to == receiver) return false;
        const std::unique_ptr<QKeyEvent> copy(e->clone());
        send(to, copy.get());
        e->accept();
        return true;
    }

    bool key(QObject* watched, QKeyEvent* e) {
        keyboard = true;
        auto* receiver = qobject_cast<QWidget*>(watched);
        if (!receiver) return false;
        QWidget* focus = QApplication::focusWidget();
        const bool first = firstDelivery(receiver, focus);
        if (sending == 0 && first) {
            releaseTo_.erase(e->key());
            KolvBurst::Step step = burst().press(*e);
            if (step.code) {
                // The scanner's run this key ends goes first, as a scan.
                wait_.stop();
                scanned(receiver, *step.code);
                if (!step.suffix) step = burst().press(*e);
            }
            if (step.suffix) return suffix(receiver, e);
            // Keys held for a run this key ended go before it; they may move the keyboard.
            deliverKnown();
            QWidget* now = QApplication::focusWidget();
            const bool ofRun = burst().inRun() && !KolvBurst::loneModifier(*e);
            if (ofRun) wait_.start();
            // A printable key for a widget that may act on it waits until it is known whose it is.
            if (ofRun && burst().holds(*e, now)) {
                burst().hold(*e);
                e->accept();
                return true;
            }
            if (now != focus) {
                const std::unique_ptr<QKeyEvent> copy(e->clone());
                send(now ? now : receiver->window(), copy.get());
                e->accept();
                return true;
            }
        }
        // Whatever a key of a burst reaches is kept as it was, to be put back.
        burst().keep(receiver);
        if (!first) return false;
        ++sending;
        const bool taken = rules(receiver, focus, e);
        --sending;
        return taken;
    }

    QTimer wait_;
    bool reading_ = false;
    // Where the release of a key held and delivered goes: where its press went.
    std::map<int, QPointer<QWidget>> releaseTo_;

    // The run ends without a key (a click, a shortcut): a scanner's goes as a scan, a person's
    // held keys go on.
    void endRun(QWidget* where) {
        if (const std::optional<QString> code = burst().end()) {
            wait_.stop();
            scanned(where, *code);
        }
        deliverKnown();
    }

    // No key came within the interval since the last of a run. The window's thread may have been
    // too busy to read the keys that came meanwhile: the ones waiting are read first, and judged
    // by their stamps.
    void timeUp() {
        if (reading_ || !burst().inRun()) return;
        reading_ = true;
        QCoreApplication::processEvents();
        reading_ = false;
        // A key read meanwhile continued the run (the clock runs again) or ended it.
        if (wait_.isActive() || !burst().inRun()) return;
        QWidget* where = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        const std::optional<QString> code = burst().cut();
        if (code && where) scanned(where, *code);
        deliverKnown();
    }

    // The Enter or Tab after a scanner's code presses nothing and moves no focus; in a box that
    // takes codes outside a dialog it is the box's Enter.
    bool suffix(QWidget* receiver, QKeyEvent* e) {
        wait_.stop();
        deliverKnown();
        QWidget* now = QApplication::focusWidget();
        if (now && KolvBurst::takesCodes(now) && !topScope(now)) {
            if (isEnter(e) && now == receiver) return false;
            QKeyEvent enter(QEvent::KeyPress, e->key() == Qt::Key_Enter ? Qt::Key_Enter : Qt::Key_Return, Qt::NoModifier,
                            QStringLiteral("\r"));
            enter.setTimestamp(e->timestamp());
            send(now, &enter);
        }
        burst().dropRelease(e->key());
        e->accept();
        return true;
    }

    // A scanner's run is over: the boxes it typed into get back what they held, and its code goes
    // to a box for codes that has the keyboard (as typed), else to the window's scan taker.
    static void scanned(QWidget* where, const QString& code) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* at = focus ? focus : where;
        if (!at) return;
        QWidget* scope = topScope(at);
        const bool typed = KolvBurst::takesCodes(focus);
        // The code goes whole where it goes, and no part of it stays anywhere (the keyboard may
        // have moved while it was typed: a page opened).
        burst().restore(typed);
        if (typed) return;
        if (!scope) {
            auto& list = codeTakers();
            std::erase_if(list, [](const CodeTaker& t) { return !t.owner; });
            const std::vector<CodeTaker> now = list;
            for (const CodeTaker& t : now)
                if (t.owner && t.owner->window() == at->window() && t.take(code)) return;
        }
        if (refused()) refused()(at);
        else QApplication::beep();
    }

    static bool rules(QWidget* receiver, QWidget* focus, QKeyEvent* e) {
        const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        const bool tab = (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && mods == Qt::NoModifier;

        if (QWidget* scope = topScope(receiver)) {
            if (!inside(scope, focus)) {
                // The key was meant for a widget behind the scope: the scope takes it.
                focusInto(scope, tab ? Qt::TabFocusReason : Qt::OtherFocusReason);
                if (tab) return true;
                QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()));
                QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : scope, &copy);
                return true;
            }
            if (tab) {
                const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
                cycle(scope, !back);
                return true;
            }
        } else {
            auto& list = takers();
            std::erase_if(list, [](const Taker& t) { return !t.owner; });
            // A taker may add another one while it runs: go over a copy.
            const std::vector<Taker> now = list;
            for (const Taker& t : now)
                if (t.owner && t.owner->isVisible() && t.owner->window() == receiver->window() && t.take(e)) return true;
        }

        if (isEnter(e) && !e->isAutoRepeat()) {
            if (auto* button = qobject_cast<QAbstractButton*>(focus); button && button->isEnabled() && button->isVisible()) {
                // A tick, a radio button or a choice chip in a dialog or a sheet is toggled with
                // Space: Enter on it goes on to the dialog, which presses its main button.
                if (button->isCheckable() && topScope(receiver)) return false;
                button->click();
                return true;
            }
        }
        return false;
    }
};

} // namespace

void install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(QStringLiteral("kolvFocusRules"), Qt::FindDirectChildrenOnly)) return;
    auto* rules = new Rules(app);
    rules->setObjectName(QStringLiteral("kolvFocusRules"));
    app->installEventFilter(rules);
}

void openScope(QWidget* scope) {
    install();
    auto& list = scopes();
    std::erase_if(list, [scope](const Scope& s) { return !s.widget || s.widget == scope; });
    QWidget* focus = QApplication::focusWidget();
    list.push_back({scope, focus && focus->window() == scope->window() ? focus : nullptr});
}

void closeScope(QWidget* scope) {
    auto& list = scopes();
    const auto it = std::find_if(list.begin(), list.end(), [scope](const Scope& s) { return s.widget == scope; });
    if (it == list.end()) return;
    const QPointer<QWidget> before = it->before;
    list.erase(it);
    std::erase_if(list, [](const Scope& s) { return !s.widget; });
    QWidget* focus = QApplication::focusWidget();
    if (focus && !inside(scope, focus)) return;  // it went elsewhere meanwhile: leave it there
    QWidget* under = topScope(scope);
    if (before && !inside(scope, before) && before->isVisible() && before->isEnabled() &&
        (!under || inside(under, before))) {
        before->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (under) {
        focusInto(under, Qt::OtherFocusReason);
        return;
    }
    // Nothing to give it back to: no widget behind gets it by chance when the scope hides.
    if (focus) focus->clearFocus();
}

QWidget* topScope(const QWidget* w) {
    if (!w) return nullptr;
    const QWidget* window = w->window();
    const auto& list = scopes();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        // One hidden without closing (the tour taken away with its shell) holds nothing.
        if (it->widget && !it->widget->isHidden() && it->widget->window() == window) return it->widget;
    return nullptr;
}

void cycle(QWidget* scope, bool next) {
    QList<QWidget*> controls;
    for (QWidget* w = scope->nextInFocusChain(); w && w != scope; w = w->nextInFocusChain())
        if (scope->isAncestorOf(w) && takesTab(w)) controls.append(w);
    const Qt::FocusReason why = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (controls.isEmpty()) {
        scope->setFocus(why);
        return;
    }
    const qsizetype at = controls.indexOf(QApplication::focusWidget());
    const qsizetype n = controls.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    controls[to]->setFocus(why);
}

void addKeyTaker(QWidget* owner, KeyTaker taker) {
    install();
    takers().push_back({owner, std::move(taker)});
}

void addScanTaker(QWidget* owner, ScanTaker taker) {
    install();
    codeTakers().push_back({owner, std::move(taker)});
}

void onScanRefused(std::function<void(QWidget*)> tell) { refused() = std::move(tell); }

bool keyboardInUse() { return keyboard; }

bool keysHeld() { return burst().holding(); }

bool judging() { return burst().inRun(); }

} // namespace varnoke::KolvFocus
