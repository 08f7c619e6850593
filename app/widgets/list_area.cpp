/*
 * Stacks a spinner, a message and a list and shows one at a time; callers fill the list through
 * list() and switch with the show methods. It starts on the spinner, because a stacked widget
 * shows the first page added to it. With setFitsMessage on, the area's height is fixed to that of
 * the wrapped message and worked out again on a new message or a resize.
 */
#include "widgets/list_area.h"

#include "kolv_ui/kolv_list.h"
#include "kolv_ui/kolv_theme.h"
#include "widgets/shared_controls.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace varnoke {

ListArea::ListArea(const QString& name, QWidget* parent) : QStackedWidget(parent) {
    setObjectName(name + QStringLiteral("Area"));
    loading_ = new QWidget;
    auto* l = new QVBoxLayout(loading_);
    l->addWidget(new Spinner(32), 0, Qt::AlignCenter);
    addWidget(loading_);
    messageBox_ = new QWidget;
    auto* m = new QVBoxLayout(messageBox_);
    message_ = listMessage(name + QStringLiteral("Message"));
    m->addWidget(message_, 0, Qt::AlignCenter);
    addWidget(messageBox_);
    list_ = new KolvListView;
    list_->setObjectName(name);
    addWidget(list_);
}

void ListArea::showLoading() { setCurrentWidget(loading_); }
bool ListArea::loading() const { return currentWidget() == loading_; }

void ListArea::showMessage(const QString& text) {
    message_->setText(text);
    // The message page must be current before fitMessage runs, as that does nothing on the other
    // pages.
    setCurrentWidget(messageBox_);
    fitMessage();
}

void ListArea::setFitsMessage(bool on) {
    fits_ = on;
    fitMessage();
}

void ListArea::resizeEvent(QResizeEvent* e) {
    QStackedWidget::resizeEvent(e);
    fitMessage();
}

// Fixing the height from resizeEvent can bring on another resize, but the result depends on the
// width and the text, not on the height, so it settles at once.
void ListArea::fitMessage() {
    if (!fits_ || currentWidget() != messageBox_) return;
    const QMargins room = messageBox_->layout()->contentsMargins();
    // Kept at 1 or more, since the area can be narrower than its margins before it is laid out.
    const int free = std::max(1, width() - room.left() - room.right());
    // The message is centred at its own width, or the whole width when that is less.
    const int wide = std::min(free, message_->sizeHint().width());
    // With a width of 300 and side margins of 10, 280 is free: a message that would like 350 is
    // measured at 280, one that needs 150 at 150.
    setFixedHeight(message_->heightForWidth(wide) + room.top() + room.bottom());
}

void ListArea::showList() { setCurrentWidget(list_); }

QLineEdit* listSearchField(const QString& name, const QString& hint, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->addAction(kolvIcon(KolvIcon::search, kolv::quiet, 20), QLineEdit::LeadingPosition);
    e->setMinimumHeight(40);
    return e;
}

QLabel* listMessage(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setContentsMargins(24, 24, 24, 24);
    setTextStyle(l, kolv::TextStyle::bodyMedium);
    return l;
}

} // namespace varnoke
