/*
 * Tells a scanner's run of keys from a person's by the gaps between time stamps, and undoes or
 * withholds what the scanner typed. A press goes through press() first, which opens, extends or
 * closes the run; keep(), holds() and hold() then rely on that state before the key is delivered.
 * press(), end() and cut() judge the run and pass the verdict to letGo(), which drops the held
 * keys or moves them to known_ for takeKnown(). Text snapshots outlive the run until the next one
 * opens, so restore() still works after a code was returned.
 */
#include "kolv_ui/kolv_burst.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <functional>
#include <utility>

namespace varnoke {

namespace {

constexpr const char* kTakesCodes = "kolvTakesCodes";

// The line a spin box or an editable combo box types into.
QLineEdit* lineOf(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line;
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable() ? combo->lineEdit() : nullptr;
    // QAbstractSpinBox keeps its lineEdit() protected, so the line is found as a direct child.
    if (qobject_cast<QAbstractSpinBox*>(w)) return w->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

// Put back as an edit of the person's, so what follows the box's edits (totals, change due)
// follows this one too.
void putBack(QLineEdit* line, const QString& text, int cursor) {
    // An unchanged line gets no edit, so its textEdited is not emitted for nothing; setText()
    // would not emit that signal at all.
    if (line->text() != text) {
        line->selectAll();
        if (text.isEmpty()) line->del();
        else line->insert(text);
    }
    line->setCursorPosition(cursor);
}

void putBack(QTextDocument* doc, const QString& text, int cursor, const std::function<void(const QTextCursor&)>& place) {
    QTextCursor c(doc);
    if (doc->toPlainText() != text) {
        c.select(QTextCursor::Document);
        c.insertText(text);
    }
    c.setPosition(std::clamp(cursor, 0, int(text.size())));
    place(c);
}

} // namespace

namespace {

bool isEnter(const QKeyEvent& e) { return e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter; }

// A key a scanner sends: stamped by the window system, no modifier but Shift, not held down.
bool timed(const QKeyEvent& e) {
    // Shift stays allowed for capitals and the keypad flag for keypad digits, while Ctrl+V fails
    // here.
    const Qt::KeyboardModifiers mods = e.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return e.timestamp() != 0 && mods == Qt::NoModifier && !e.isAutoRepeat();
}

bool printable(const QKeyEvent& e) {
    const QString text = e.text();
    // The empty check is needed because all_of is true for no characters; Enter and Tab carry
    // control characters and fail too.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

// Removes a single entry, so a key listed twice still has one entry left for its other release.
void forgetOne(std::vector<int>& keys, int key) {
    if (const auto it = std::find(keys.begin(), keys.end(), key); it != keys.end()) keys.erase(it);
}

} // namespace

// A code with capitals has Shift presses between its characters, and counting them as keys would
// split the run.
bool KolvBurst::loneModifier(const QKeyEvent& e) {
    switch (e.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch: return true;
    default: return false;
    }
}

namespace {

// What a scanner may send after its code.
bool suffixKey(const QKeyEvent& e) { return isEnter(e) || e.key() == Qt::Key_Tab; }

} // namespace

// Foretells what press() will do without changing the run, so the two must keep the same
// conditions. Enter after 3 characters ends the run and gives true; after 4 it is the suffix and
// gives false.
bool KolvBurst::ends(const QKeyEvent& e) const {
    if (!running_ || loneModifier(e)) return false;
    const bool soon = e.timestamp() >= last_ && e.timestamp() - last_ <= kMaxGapMs;
    if (!timed(e) || !soon) return true;
    if (suffixKey(e)) return code_.size() < kLeastLength;
    return !printable(e);
}

KolvBurst::Step KolvBurst::press(const QKeyEvent& e) {
    // A key pressed again was let go meanwhile, whether its release was seen or not.
    forgetOne(dropped_, e.key());
    if (loneModifier(e)) return {};
    const quint64 at = e.timestamp();
    const bool soon = running_ && at >= last_ && at - last_ <= kMaxGapMs;
    if (soon && timed(e)) {
        if (suffixKey(e) && code_.size() >= kLeastLength) {
            Step step;
            step.suffix = true;
            // After cut() has returned the code, the late suffix is still swallowed but the code
            // is not sent twice.
            if (!judged_) step.code = code_;
            letGo(true);
            running_ = judged_ = false;
            return step;
        }
        if (printable(e)) {
            // With the last key at 30 ms, one stamped 70 joins the run and one stamped 71 does
            // not. Clearing judged_ lets the longer code be reported whole: "12345" returned by
            // cut(), then "678", later gives "12345678".
            code_ += e.text();
            last_ = at;
            judged_ = false;
            return {};
        }
    }
    // The key is not the run's: the run ends before it, and the key is looked at alone.
    if (running_) {
        Step step;
        step.code = end();
        // The new key has not been used yet; the run is closed now, so the second press() with it
        // starts afresh.
        if (step.code) return step;
    }
    if (timed(e) && printable(e)) {
        // Snapshots are cleared here and not when a run ends, since restore() needs them after the
        // code is known.
        kept_.clear();
        code_ = e.text();
        last_ = at;
        running_ = true;
    }
    return {};
}

std::optional<QString> KolvBurst::end() {
    if (!running_) return std::nullopt;
    std::optional<QString> code;
    if (!judged_ && code_.size() >= kLeastLength) code = code_;
    letGo(code.has_value());
    running_ = judged_ = false;
    return code;
}

std::optional<QString> KolvBurst::cut() {
    if (!inRun()) return std::nullopt;
    // running_, code_ and kept_ stay as they are, so a key with a close stamp can still extend the
    // run; a second cut() before that returns nothing.
    judged_ = true;
    if (code_.size() < kLeastLength) {
        letGo(false);
        return std::nullopt;
    }
    letGo(true);
    return code_;
}

void KolvBurst::keep(QWidget* w) {
    if (!running_ || !w) return;
    // The first snapshot wins, as a later one would already contain keys of the run. The call has
    // to come after press(), which clears the old snapshots, and before the key reaches the box.
    if (std::any_of(kept_.begin(), kept_.end(), [w](const Kept& k) { return k.widget == w; })) return;
    Kept k;
    k.widget = w;
    if (QLineEdit* line = lineOf(w)) {
        k.text = line->text();
        k.cursor = line->cursorPosition();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        k.text = plain->toPlainText();
        k.cursor = plain->textCursor().position();
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        k.text = rich->toPlainText();
        k.cursor = rich->textCursor().position();
    } else {
        return;  // nothing a key types into
    }
    kept_.push_back(k);
}

void KolvBurst::restore(bool keepCodes) {
    for (const Kept& k : kept_) {
        QWidget* w = k.widget;
        // The QPointer is null when the widget was destroyed since its snapshot.
        if (!w || (keepCodes && takesCodes(w))) continue;
        if (QLineEdit* line = lineOf(w)) {
            putBack(line, k.text, k.cursor);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            putBack(plain->document(), k.text, k.cursor, [plain](const QTextCursor& c) { plain->setTextCursor(c); });
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            putBack(rich->document(), k.text, k.cursor, [rich](const QTextCursor& c) { rich->setTextCursor(c); });
        }
    }
}

bool KolvBurst::putsBack(const QWidget* w) {
    auto* any = const_cast<QWidget*>(w);
    return w && (lineOf(any) || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w));
}

bool KolvBurst::holds(const QKeyEvent& e, const QWidget* to) const {
    // Once one key waits, later ones wait even for a text box: if "1" is held for a button and
    // focus moves to a line, "2" must not overtake it.
    return running_ && e.type() == QEvent::KeyPress && (holding() || !putsBack(to));
}

void KolvBurst::hold(const QKeyEvent& e) {
    if (e.type() == QEvent::KeyPress) awaiting_.push_back(e.key());
    else forgetOne(awaiting_, e.key());
    // The event belongs to its sender and ends with its delivery, so a copy is queued.
    held_.emplace_back(e.clone());
}

KolvBurst::Release KolvBurst::release(const QKeyEvent& e) {
    if (std::find(awaiting_.begin(), awaiting_.end(), e.key()) != awaiting_.end()) {
        hold(e);
        return Release::held;
    }
    if (std::find(dropped_.begin(), dropped_.end(), e.key()) != dropped_.end()) {
        forgetOne(dropped_, e.key());
        return Release::dropped;
    }
    return Release::free;
}

std::vector<std::unique_ptr<QKeyEvent>> KolvBurst::takeKnown() { return std::exchange(known_, {}); }

// Only presses still awaiting a release go to dropped_: with 1 down, 1 up and 2 down held,
// dropping leaves just the release of 2 to swallow. For a person's keys, a release yet to come is
// free afterwards, so takeKnown() has to be delivered before it.
void KolvBurst::letGo(bool drop) {
    if (drop) {
        dropped_.insert(dropped_.end(), awaiting_.begin(), awaiting_.end());
    } else {
        for (auto& k : held_) known_.push_back(std::move(k));
    }
    held_.clear();
    awaiting_.clear();
}

void KolvBurst::setTakesCodes(QWidget* box) { box->setProperty(kTakesCodes, true); }

bool KolvBurst::takesCodes(const QWidget* w) {
    if (!w) return false;
    if (w->property(kTakesCodes).toBool()) return true;
    // The line of a spin box or a combo box that takes them.
    const QWidget* up = w->parentWidget();
    return up && (qobject_cast<const QAbstractSpinBox*>(up) || qobject_cast<const QComboBox*>(up)) &&
           up->property(kTakesCodes).toBool();
}

} // namespace varnoke
