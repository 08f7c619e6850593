/*
 * Supplies two pieces for dialog bodies: a transparent scroll area around given content, and a row
 * of two buttons that switches between one line and a stack. The row works without a layout: it
 * reports its height for a given width to the layout around it, then positions the buttons by the
 * same width test when resized or when a button's hint changes.
 */
#include "kolv_ui/kolv_dialog_parts.h"

#include <QEvent>

#include <algorithm>

namespace varnoke {

QWidget* scrollingColumn(QWidget* content) {
    auto* area = new ScrollingColumn;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    area->setMaximumHeight(360);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    return area;
}

AnswerRow::AnswerRow(QPushButton* cancel, QPushButton* go) : cancel_(cancel), go_(go) {
    cancel->setParent(this);
    go->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize AnswerRow::minimumSizeHint() const {
    // Stacked is the narrowest form, so the wider button alone sets the minimum width.
    return {std::max(cancel_->sizeHint().width(), go_->sizeHint().width()), rowHeight()};
}

int AnswerRow::heightForWidth(int w) const {
    // With hints of 90x40 and 130x40, 228 fit side by side and the height is 40; at 200 they stack
    // to 40 + 8 + 40 = 88.
    return w >= sideBySide() ? rowHeight() : cancel_->sizeHint().height() + kGap + go_->sizeHint().height();
}

bool AnswerRow::event(QEvent* e) {
    // A button's hint changed (its font or style arrived): the dialog measures the row again.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        // Placed at once too, since a changed hint need not change the row's own size, and then no
        // resize event would come.
        place();
    }
    return QWidget::event(e);
}

void AnswerRow::resizeEvent(QResizeEvent* e) {
    place();
    QWidget::resizeEvent(e);
}

void AnswerRow::place() {
    const QSize c = cancel_->sizeHint(), g = go_->sizeHint();
    if (width() >= sideBySide()) {
        const int h = rowHeight();
        go_->setGeometry(width() - g.width(), 0, g.width(), h);
        cancel_->setGeometry(width() - g.width() - kGap - c.width(), 0, c.width(), h);
    } else {
        go_->setGeometry(0, 0, width(), g.height());
        cancel_->setGeometry(0, g.height() + kGap, width(), c.height());
    }
}

} // namespace varnoke
