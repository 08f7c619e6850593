#include "kolv_ui/kolv_burst.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <functional>

namespace varnoke {

namespace {

constexpr const char* kTakesCodes = "kolvTakesCodes";

// The line a spin box or an editable combo box types into.
QLineEdit* lineOf(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line;
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable() ? combo->lineEdit() : nullptr;
    if (qobject_cast<QAbstractSpinBox*>(w)) return w->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

// Put back as an edit of the person's, so what follows the box's edits (totals, change due)
// follows this one too.
void putBack(QLineEdit* line, const QString& text, int cursor) {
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

std::optional<QString> KolvBurst::press(const QKeyEvent& e) {
    const quint64 at = e.timestamp();
    const Qt::KeyboardModifiers mods = e.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const bool timed = at != 0 && mods == Qt::NoModifier && !e.isAutoRepeat();
    const bool soon = running_ && at >= last_ && at - last_ <= kMaxGapMs;
    if (timed && (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter)) {
        if (soon && code_.size() >= kLeastLength) {
            running_ = false;
            return code_;
        }
        reset();
        return std::nullopt;
    }
    const QString text = e.text();
    const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    if (!timed || !printable) {
        reset();
        return std::nullopt;
    }
    if (soon) {
        code_ += text;
    } else {
        // The keys before the gap were a person's: they stay where they went.
        kept_.clear();
        code_ = text;
    }
    running_ = true;
    last_ = at;
    return std::nullopt;
}

void KolvBurst::keep(QWidget* w) {
    if (!running_ || !w) return;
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
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        k.index = combo->currentIndex();
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        k.current = view->currentIndex();
    } else {
        return;  // nothing a key types into
    }
    kept_.push_back(k);
}

void KolvBurst::restore(bool keepCodes) {
    for (const Kept& k : kept_) {
        QWidget* w = k.widget;
        if (!w || (keepCodes && takesCodes(w))) continue;
        if (QLineEdit* line = lineOf(w)) {
            putBack(line, k.text, k.cursor);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            putBack(plain->document(), k.text, k.cursor, [plain](const QTextCursor& c) { plain->setTextCursor(c); });
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            putBack(rich->document(), k.text, k.cursor, [rich](const QTextCursor& c) { rich->setTextCursor(c); });
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->currentIndex() != k.index) {
                combo->setCurrentIndex(k.index);
                emit combo->activated(k.index);
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            if (view->currentIndex() != k.current) view->setCurrentIndex(k.current);
        }
    }
}

void KolvBurst::reset() {
    running_ = false;
    code_.clear();
    kept_.clear();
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
