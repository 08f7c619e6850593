/*
 * Gives lists keyboard handling through event filters and keeps the focused widget in view. Two
 * filter objects, each a child of the list it serves and so living as long as it, watch the keys
 * of a search field and of the list and pass the focus between them. One takes the list's
 * selection for the highlighted row and answers Enter with the list's `activated` signal; the
 * other moves just the current index, lays a painted mark over it and calls back to open a row.
 * Apart from them, a handler on the application's focus changes scrolls the enclosing scroll
 * areas.
 */
#include "kolv_ui/kolv_keys.h"

#include "kolv_ui/kolv_focus.h"
#include "kolv_ui/kolv_theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace varnoke {

namespace {

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }
// The keypad flag is let through because the Enter of the number pad carries it; with Shift, Ctrl,
// Alt or Meta held the key is left to the widget.
bool plain(const QKeyEvent* e) { return (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

// Works on the selection, so the list needs a selection mode that lets a row be selected.
class SearchListKeys : public QObject {
public:
    // The list must have its model by now: the connections below are made to this model, and one
    // set later would not be watched.
    SearchListKeys(QLineEdit* search, QAbstractItemView* list) : QObject(list), search_(search), list_(list) {
        search->installEventFilter(this);
        list->installEventFilter(this);
        // Enter in the search takes the only row left: that row is shown marked, as a row reached
        // with the arrows is.
        if (QAbstractItemModel* model = list->model()) {
            for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
                connect(model, signal, this, [this] { markOnlyRow(); });
            // Connected one by one because these signals have other signatures than the two in the
            // loop.
            connect(model, &QAbstractItemModel::modelReset, this, [this] { markOnlyRow(); });
            connect(model, &QAbstractItemModel::layoutChanged, this, [this] { markOnlyRow(); });
        }
    }

protected:
    // True swallows the key, false lets the widget handle it as usual. The pointers are checked
    // first because the search field may be destroyed before the list.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !search_ || !list_) return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        if (!plain(key)) return false;
        if (watched == search_) return fromSearch(key);
        if (watched == list_) return fromList(key);
        return false;
    }

private:
    int rows() const { return list_->model() ? list_->model()->rowCount(list_->rootIndex()) : 0; }
    // The row shown chosen (the current country, a row left by Up), if any.
    QModelIndex highlighted() const {
        if (!list_->selectionModel()) return {};
        const QModelIndexList picked = list_->selectionModel()->selectedIndexes();
        return picked.isEmpty() ? QModelIndex() : picked.first();
    }
    // Runs after a change of the rows. With 5 rows filtered to 1, row 0 is selected and the flag
    // set; when the filter loosens to 3, the flag makes the selection go again. A row that was
    // already highlighted is left alone and the flag untouched, so a person's own choice outlives
    // the filtering.
    void markOnlyRow() {
        QItemSelectionModel* picked = list_ ? list_->selectionModel() : nullptr;
        if (!picked) return;
        if (rows() == 1) {
            if (highlighted().isValid()) return;
            picked->setCurrentIndex(list_->model()->index(0, 0, list_->rootIndex()), QItemSelectionModel::ClearAndSelect);
            autoMarked_ = true;
        } else if (autoMarked_) {
            // More rows came: none of them was chosen by the person.
            autoMarked_ = false;
            picked->clearSelection();
        }
    }
    void makeCurrent(const QModelIndex& at) {
        list_->setCurrentIndex(at);
        list_->scrollTo(at);
    }

    // With the list hidden or empty, both keys are passed on to the search field.
    bool fromSearch(const QKeyEvent* key) {
        const bool shown = list_->isVisible() && rows() > 0;
        if (key->key() == Qt::Key_Down) {
            if (!shown) return false;
            const QModelIndex at = highlighted();
            makeCurrent(at.isValid() ? at : list_->model()->index(0, 0, list_->rootIndex()));
            // Going into the list by hand makes the mark the person's own: rows that come later
            // must not clear it.
            autoMarked_ = false;
            list_->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (isEnter(key) && !key->isAutoRepeat()) {
            if (!shown) return false;
            QModelIndex at = highlighted();
            if (!at.isValid() && rows() == 1) at = list_->model()->index(0, 0, list_->rootIndex());
            // With, say, 3 rows and none highlighted there is nothing to choose, so Enter stays
            // with the search field.
            if (!at.isValid()) return false;
            makeCurrent(at);
            emit list_->activated(at);
            return true;
        }
        return false;
    }

    bool fromList(const QKeyEvent* key) {
        if (key->key() == Qt::Key_Up) {
            const QModelIndex at = list_->currentIndex();
            // Above the first row the list's own handling moves up; on row 0, or with no current
            // row, the focus goes back to the search.
            if (at.isValid() && at.row() > 0) return false;
            search_->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        if (isEnter(key) && !key->isAutoRepeat()) {
            const QModelIndex at = list_->currentIndex();
            if (at.isValid()) emit list_->activated(at);
            // Used here: the dialog around the list does not press its main button as well.
            return true;
        }
        return false;
    }

    QPointer<QLineEdit> search_;
    QPointer<QAbstractItemView> list_;
    // The mark on the only row was put there here, not by the person.
    bool autoMarked_ = false;
};

// The mark of the keyboard's row, laid over the painted row: the kit's highlight.
class RowMark : public QWidget {
public:
    explicit RowMark(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("kolvKeyboardRow"));
        // The mark lies over the row, so clicks and hover have to pass through it to the viewport.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kolv::goldAt(0.15));
        p.setPen(kolv::gold);
        // A one pixel outline reaches one pixel past the width and height given to it. In a mark
        // of 200 by 40 the rect becomes 199 by 39, which keeps the right and bottom edges inside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Follows the current index and leaves the selection alone, so it also works on a list that allows
// no selection.
class KeyboardRow : public QObject {
public:
    KeyboardRow(QLineEdit* search, QAbstractItemView* list, std::function<int()> rows, std::function<void(int)> open)
        : QObject(list), search_(search), list_(list), rows_(std::move(rows)), open_(std::move(open)),
          mark_(new RowMark(list->viewport())) {
        if (search) search->installEventFilter(this);
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
        // Waits for the event loop, so that the view has taken in the change before the row's rect
        // is asked for. With `this` as context, a pending call is dropped when the object goes.
        auto later = [this] { QTimer::singleShot(0, this, [this] { place(); }); };
        if (QAbstractItemModel* model = list->model()) {
            connect(model, &QAbstractItemModel::rowsInserted, this, later);
            connect(model, &QAbstractItemModel::rowsRemoved, this, later);
            connect(model, &QAbstractItemModel::modelReset, this, later);
            connect(model, &QAbstractItemModel::layoutChanged, this, later);
            connect(model, &QAbstractItemModel::dataChanged, this, later);
        }
        if (list->selectionModel()) connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, later);
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, later);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (!list_) return false;
        if (watched == list_->viewport()) {
            if (e->type() == QEvent::Resize) place();
            return false;
        }
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
            // The application has already moved its focus when these events arrive, so `place()`
            // sees the new state and shows or hides the mark.
            if (watched == list_) place();
            return false;
        }
        if (e->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        if (!plain(key)) return false;
        const int count = rows_();
        const QModelIndex at = list_->currentIndex();
        // A current row past the ones that can be opened counts as none: with 10 such rows, row 10
        // (a spacer at the end, say) gives -1.
        const int row = at.isValid() && at.row() < count ? at.row() : -1;
        if (watched == search_) {
            if (key->key() != Qt::Key_Down || count <= 0 || !list_->isVisible()) return false;
            moveTo(row >= 0 ? row : 0);
            list_->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (watched != list_) return false;
        switch (key->key()) {
        case Qt::Key_Down:
            // From no row (-1) this gives row 0; on the last one, 9 of 10, it stays at 9.
            if (count > 0) moveTo(std::min(count - 1, row + 1));
            return true;
        case Qt::Key_Up:
            // Without a search field, Up on the first row does nothing, but the key is still used
            // up.
            if (row <= 0 && search_) search_->setFocus(Qt::BacktabFocusReason);
            else if (row > 0) moveTo(row - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A held Enter opens the row once: the repeats are swallowed.
            if (!key->isAutoRepeat() && row >= 0) open_(row);
            // Used here: nothing around the list presses a button as well.
            return true;
        default: return false;
        }
    }

private:
    void moveTo(int row) {
        const QModelIndex to = list_->model()->index(row, 0, list_->rootIndex());
        // `NoUpdate` moves the current index without selecting. The mark is placed at once below,
        // ahead of the queued call this change also causes.
        list_->selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
        list_->scrollTo(to);
        place();
    }
    void place() {
        if (!list_) return;
        const QModelIndex at = list_->currentIndex();
        const bool shown = list_->hasFocus() && at.isValid() && at.row() < rows_();
        if (shown) {
            mark_->setGeometry(list_->visualRect(at));
            mark_->raise();
            mark_->update();
        }
        // The rect is empty when the view has nowhere to show the row; the mark is then hidden.
        mark_->setVisible(shown && !mark_->geometry().isEmpty());
    }

    QPointer<QLineEdit> search_;
    QPointer<QAbstractItemView> list_;
    std::function<int()> rows_;
    std::function<void(int)> open_;
    RowMark* mark_;
};

// The widget to show whole: a field with its label and message rather than the bare box it
// hands the keyboard to.
QWidget* shownPart(QWidget* focus) {
    // Climbs while the parent's focus proxy is this very child, and stops at the first parent that
    // does not hand its focus on.
    QWidget* w = focus;
    while (w->parentWidget() && w->parentWidget()->focusProxy() == w) w = w->parentWidget();
    return w;
}

// Goes on past the first area found: in nested areas the inner one is scrolled first, then those
// around it. The ancestor check leaves out an area whose scrolled content does not hold the part.
void showInScrollAreas(QWidget* focus) {
    QWidget* part = shownPart(focus);
    for (QWidget* p = part->parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(p);
        if (area && area->widget() && area->widget()->isAncestorOf(part)) area->ensureWidgetVisible(part, 8, 12);
    }
}

} // namespace

void kolvSearchList(QLineEdit* search, QAbstractItemView* list) { new SearchListKeys(search, list); }

// Both callbacks are kept for the life of the list, so whatever they capture must last as long.
void kolvKeyboardRow(QLineEdit* search, QAbstractItemView* list, std::function<int()> rows, std::function<void(int row)> open) {
    new KeyboardRow(search, list, std::move(rows), std::move(open));
}

QString kolvListHighlight() {
    // The tint is written with its alpha, which a plain `name()` would drop, leaving solid gold
    // under gold text.
    return QStringLiteral(" QListWidget::item:selected { background: %1; color: %2; }")
        .arg(kolv::goldAt(0.15).name(QColor::HexArgb), kolv::gold.name());
}

void installScrollFollowsFocus(QApplication& app) {
    // The property marks the application, so a second call does not connect the handler twice.
    if (app.property("kolvScrollFollowsFocus").toBool()) return;
    app.setProperty("kolvScrollFollowsFocus", true);
    QObject::connect(&app, &QApplication::focusChanged, &app, [](QWidget*, QWidget* now) {
        // Only where the keyboard moved it: a page a person has scrolled with the mouse stays put
        // when a pressed button goes busy and hands its focus on.
        if (!now || !KolvFocus::keyboardInUse()) return;
        showInScrollAreas(now);
        // Once more after the layouts settle: a dialog that just opened, a line that just appeared.
        QPointer<QWidget> focus = now;
        // The focus may have moved on by then; scrolling back to the old widget would pull the
        // page away from the new one.
        QTimer::singleShot(0, now, [focus] {
            if (focus && focus->hasFocus()) showInScrollAreas(focus);
        });
    });
}

} // namespace varnoke
