/*
 * Draws modal dialogs as child widgets that cover their host, and keeps lists of them and of
 * registered native windows so that all can be cancelled from outside. A caller fills the body and
 * actions and calls open(), which sizes the panel, takes the keyboard scope and shows the dialog.
 * Accepting, rejecting and destruction each lead to a single finished signal, guarded by one flag.
 * Event filters on the host, the panel and the input fields keep the geometry current and tell
 * where an Enter came from.
 */
#include "kolv_ui/kolv_dialog.h"

#include "kolv_ui/kolv_focus.h"
#include "kolv_ui/kolv_theme.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <utility>
#include <QVBoxLayout>

namespace varnoke {

namespace {
constexpr const char* kHostProperty = "vkDialogHost";

// Every kit dialog alive, in the order made: found without a search of any window's children,
// which is not whole while a window is being destroyed.
QList<KolvDialog*>& liveDialogs() {
    static QList<KolvDialog*> dialogs;
    return dialogs;
}

// Both pointers are weak: the window and its asker may be destroyed while the entry is still
// listed. Entries whose window is gone are dropped at the next registration.
struct RegisteredWindow {
    QPointer<QDialog> window;
    QPointer<const QWidget> asker;
};
QList<RegisteredWindow>& registeredWindows() {
    static QList<RegisteredWindow> windows;
    return windows;
}

bool within(const QWidget* owner, const QWidget* w) { return w && (w == owner || owner->isAncestorOf(w)); }

void closePopups() {
    // A menu holds the pointer while it is open; a few tries, as closing one may open none.
    for (int i = 0; i < 8; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
}
} // namespace

void markDialogHost(QWidget* host) { host->setProperty(kHostProperty, true); }

QWidget* dialogHostOf(const QWidget* context) {
    for (QWidget* w = const_cast<QWidget*>(context); w; w = w->parentWidget())
        if (w->property(kHostProperty).toBool()) return w;
    // No marked ancestor: the top-level window hosts. The context must not be null, as it is used
    // here.
    return context->window();
}

KolvDialog::KolvDialog(QWidget* context) : QWidget(dialogHostOf(context)), context_(context) {
    liveDialogs().append(this);
    setObjectName(QStringLiteral("kolvDialog"));
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    hide();
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("dialogPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(QStringLiteral("#dialogPanel { background: %1; border: 1px solid %2; }")
                              .arg(kolv::panel.name(), kolv::rule.name()));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    title_ = new QLabel(panel_);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    setTextStyle(title_, kolv::TextStyle::titleLarge);
    // A long title (Sinhala ones are) wraps in a narrow window instead of being cut off.
    title_->setWordWrap(true);
    column->addWidget(title_);
    body_ = new QVBoxLayout;
    body_->setSpacing(10);
    column->addLayout(body_);
    actions_ = new QHBoxLayout;
    actions_->addStretch(1);
    actions_->setSpacing(8);
    column->addLayout(actions_);
    // The host is watched so that an open dialog follows its size.
    parentWidget()->installEventFilter(this);
}

// A dialog destroyed without an answer, say together with its host, still reports a rejection
// here, so a future waiting on it ends. Connections made on the dialog still work at this point,
// as the QObject base is not yet destroyed.
KolvDialog::~KolvDialog() {
    liveDialogs().removeOne(this);
    KolvFocus::closeScope(this);
    if (!finished_) {
        finished_ = true;
        emit finished(false);
    }
}

void KolvDialog::setTitle(const QString& title) {
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
}

void KolvDialog::open() {
    setGeometry(parentWidget()->rect());
    placePanel(true);
    // An error line or a longer text appearing later grows the panel instead of squeezing it.
    panel_->installEventFilter(this);
    watchFields();
    // The dialog holds the keyboard until it ends, then gives it back.
    KolvFocus::openScope(this);
    raise();
    show();
    setFocus();
}

void KolvDialog::placePanel(bool first) {
    if (first) {
        panel_->adjustSize();
        // The panel is at least 360 wide but leaves 32 for margins, and that limit never goes
        // below 200. A hint of 300 in a 1000 wide host gives 360; a hint of 500 in a 400 wide host
        // gives 368. The width is fixed at opening; later calls change only height and position.
        const int w = std::min(std::max(panel_->sizeHint().width(), 360), std::max(width() - 32, 200));
        panel_->setFixedWidth(w);
    }
    QLayout* l = panel_->layout();
    const int w = panel_->width();
    // Wrapped text makes the height depend on the width just fixed, so the plain size hint would
    // not do.
    const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
    panel_->resize(w, std::max(h, l->totalMinimumSize().height()));
    // Centred, but the top stays at 16 or lower: a panel 400 high in a host 300 high sits at 16,
    // not at -50.
    panel_->move((width() - panel_->width()) / 2, std::max(16, (height() - panel_->height()) / 2));
}

void KolvDialog::finish(bool accepted) {
    if (finished_) return;
    // Set before anything else runs, so a listener that calls accept() or reject() again gets
    // nowhere.
    finished_ = true;
    // Before hiding: a hidden focus would go on to the next widget of the page behind.
    KolvFocus::closeScope(this);
    hide();
    emit finished(accepted);
    // Deletion waits for the event loop because the call often comes from a button or key handler
    // inside this dialog. With the dialog as context, the timer lapses if the dialog is deleted
    // sooner.
    QTimer::singleShot(0, this, [this] { delete this; });
}

QList<KolvDialog*> KolvDialog::openDialogs(const QWidget* w) {
    QList<KolvDialog*> open;
    const QWidget* window = w->window();
    // A finished dialog stays in the list until its deferred deletion, hence the check of the
    // flag.
    for (KolvDialog* d : liveDialogs())
        if (!d->finished_ && d->window() == window) open.append(d);
    return open;
}

void KolvDialog::registerWindow(QDialog* window, const QWidget* asker) {
    QList<RegisteredWindow>& windows = registeredWindows();
    windows.removeIf([](const RegisteredWindow& r) { return r.window.isNull(); });
    windows.append({window, asker});
}

void KolvDialog::closeAll(const QWidget* w) {
    for (KolvDialog* d : openDialogs(w)) d->reject();
    // A copy, as rejecting a window can run handlers that register another one.
    const QList<RegisteredWindow> windows = registeredWindows();
    for (const RegisteredWindow& r : windows) {
        if (!r.window || !r.window->isVisible()) continue;
        const QWidget* owner = r.window->parentWidget();
        // A window without a parent cannot be tied to one top-level window, so it is rejected
        // whichever window is asked for.
        if (!owner || owner->window() == w->window()) r.window->reject();
    }
    closePopups();
}

int KolvDialog::closeWithin(const QWidget* owner, bool now) {
    QList<QPointer<QWidget>> closed;
    const QList<KolvDialog*> dialogs = liveDialogs();
    for (KolvDialog* d : dialogs) {
        // Either link is enough: the dialog was asked for from inside the owner, or it is itself
        // placed there. Dialogs finished but not yet deleted match too; rejecting them does
        // nothing, but they are counted and deleted with `now`.
        if (!within(owner, d->context_) && !within(owner, d)) continue;
        closed.append(d);
        d->reject();
    }
    const QList<RegisteredWindow> windows = registeredWindows();
    for (const RegisteredWindow& r : windows) {
        if (!r.window || !within(owner, r.asker)) continue;
        closed.append(r.window.data());
        r.window->reject();
    }
    closePopups();
    // Deleting comes last, through weak pointers: an entry already destroyed by an earlier step is
    // null, and deleting null does nothing.
    if (now)
        for (const QPointer<QWidget>& w : closed) delete w.data();
    return static_cast<int>(closed.size());
}

void KolvDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 150));
}

void KolvDialog::mousePressEvent(QMouseEvent* e) {
    // Presses that the panel's widgets leave unused travel up to here as well, so the position
    // decides.
    if (dismissible_ && !panel_->geometry().contains(e->position().toPoint())) reject();
}

QAbstractButton* KolvDialog::mainButton() const {
    if (main_) return main_;
    QAbstractButton* found = nullptr;
    for (int i = 0; i < actions_->count(); ++i) {
        QWidget* w = actions_->itemAt(i)->widget();
        if (!w) continue;
        // An action may be a container holding its buttons, such as an AnswerRow, so its
        // descendants are searched too. The last match wins over the earlier ones.
        QList<QPushButton*> buttons = w->findChildren<QPushButton*>();
        if (auto* b = qobject_cast<QPushButton*>(w)) buttons.prepend(b);
        for (QPushButton* b : buttons)
            if (!b->isHidden() && b->property("kolvKind").toString() == QLatin1String("filled")) found = b;
    }
    return found;
}

void KolvDialog::keyPressEvent(QKeyEvent* e) {
    // Read and cleared in one step, so that the mark of one Enter does not carry over to the next
    // key.
    const bool fromField = std::exchange(enterFromField_, false);
    if (e->key() == Qt::Key_Escape) {
        if (cancel_ && cancel_->isVisible()) {
            // A visible but disabled cancel button uses up Escape: the dialog stays open even if a
            // press outside would close it.
            if (cancel_->isEnabled()) cancel_->click();
            return;
        }
        if (dismissible_) return reject();
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A one-line field hands its Enter on, and so does the dialog itself or a label; a list
        // has used it already (its activation), a focused button was pressed by the kit's rule.
        if (!fromField && qobject_cast<QAbstractItemView*>(QApplication::focusWidget())) return;
        if (QAbstractButton* b = mainButton(); b && b->isEnabled() && b->isVisible()) b->click();
        // Enter ends here even when the main button is disabled, so it does not pass on to the
        // host's widgets.
        return;
    }
    QWidget::keyPressEvent(e);
}

// Called again whenever the panel's layout changes, to catch fields added later. Qt keeps a filter
// once per object, so repeating this does not double it.
void KolvDialog::watchFields() {
    for (QWidget* w : panel_->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)) w->installEventFilter(this);
}

bool KolvDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        placePanel(false);
    }
    if (watched == panel_ && event->type() == QEvent::LayoutRequest) {
        placePanel(false);
        watchFields();
    }
    if (event->type() == QEvent::KeyPress && watched != panel_ && watched != parentWidget()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The field handles the key first; what it leaves comes on to keyPressEvent.
        enterFromField_ = key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    // Nothing is swallowed: the filter only observes, and each watched widget still gets its
    // event.
    return false;
}

} // namespace varnoke
