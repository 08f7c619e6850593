/*
 * Swaps a button and a line edit on one stacked layout, so that a number can be edited in place.
 * startEditing opens the field; save and cancel both close it through finishEditing, and editing_
 * tells each path whether an edit is open. save only hands the typed number to the callback: qty_
 * and the button's text change when setQty is called.
 */
#include "features/billing/qty_box.h"

#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStackedLayout>
#include <QToolButton>

namespace varnoke {

QtyBox::QtyBox(qint64 qty, std::function<void(qint64)> onChanged, QWidget* parent)
    : QWidget(parent), qty_(qty), onChanged_(std::move(onChanged)) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    display_ = new QToolButton(this);
    display_->setObjectName(QStringLiteral("qtyDisplay"));
    display_->setText(QString::number(qty));
    display_->setMinimumWidth(36);
    display_->setCursor(Qt::IBeamCursor);
    display_->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; padding: 5px; color: %2;"
                                           " background: transparent; font-size: 14px; }"
                                           " QToolButton:hover { border-color: %3; }")
                                .arg(kolv::rule.name(), kolv::text.name(), kolv::gold.name()));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("qtyField"));
    field_->setFixedWidth(64);
    field_->setAlignment(Qt::AlignCenter);
    field_->setMaxLength(5);
    // The pattern accepts empty text too, so Enter on an emptied field still emits returnPressed
    // and save can end the edit.
    field_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), field_));
    field_->installEventFilter(this);
    // The stack would take the field's natural width; the box stays as wide as its field.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumWidth(64);
    stack_->addWidget(display_);
    stack_->addWidget(field_);
    connect(display_, &QToolButton::clicked, this, &QtyBox::startEditing);
    connect(field_, &QLineEdit::returnPressed, this, &QtyBox::save);
    display_->setToolTip(S::of(this).qtyTooltip());
}

void QtyBox::setQty(qint64 qty) {
    if (qty == qty_) return;
    qty_ = qty;
    display_->setText(QString::number(qty));
    // During an edit the typed text is left alone, but save and cancel then work against the new
    // qty_.
    if (!editing_) field_->setText(QString::number(qty));
}

void QtyBox::startEditing() {
    if (editing_) return;
    editing_ = true;
    field_->setText(QString::number(qty_));
    // The field must be the current page before it is given the focus: a hidden widget cannot take
    // it.
    stack_->setCurrentWidget(field_);
    field_->selectAll();
    field_->setFocus(Qt::MouseFocusReason);
}

void QtyBox::finishEditing() {
    // Cleared before the page switch: hiding the focused field sends it a FocusOut, which
    // eventFilter would otherwise turn into a second save. The focus is read before the switch for
    // the same reason.
    editing_ = false;
    const bool hadFocus = field_->hasFocus();
    stack_->setCurrentWidget(display_);
    emit editingEnded(hadFocus);
}

void QtyBox::save() {
    if (!editing_) return;
    bool ok = false;
    const qint64 v = field_->text().trimmed().toLongLong(&ok);
    finishEditing();
    // With qty_ 3, "12" calls back with 12 and "0" with 0; "003" equals qty_ and empty text fails
    // to parse, so both just put "3" back in the field.
    if (ok && v != qty_ && v >= 0 && v <= 99999) {
        // The routine may remove this line (and this box) at once.
        auto call = onChanged_;
        call(v);
        return;
    }
    field_->setText(QString::number(qty_));
}

void QtyBox::cancel() {
    field_->setText(QString::number(qty_));
    finishEditing();
}

bool QtyBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == field_) {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && editing_) {
            cancel();
            // Consumed, so that Escape ends the edit without also reaching the field or its
            // parents.
            return true;
        }
        if (e->type() == QEvent::FocusOut && editing_) save();
    }
    return QWidget::eventFilter(watched, e);
}

void QtyBox::changeEvent(QEvent* e) {
    // The tooltip is looked up through this widget, so a new parent may change it as well as a new
    // language.
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange)
        display_->setToolTip(S::of(this).qtyTooltip());
    QWidget::changeEvent(e);
}

} // namespace varnoke
