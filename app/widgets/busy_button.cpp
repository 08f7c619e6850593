/*
 * A push button that swaps its text for a centred spinner and puts it back afterwards. The words
 * are kept in words_, apart from the button's own text, so they can change while it is busy and
 * appear once setBusy(false) runs. No layout holds the spinner, so it is centred by hand in
 * setBusy and on each resize.
 */
#include "widgets/busy_button.h"

#include "widgets/shared_controls.h"

#include <algorithm>

namespace varnoke {

BusyButton::BusyButton(const QString& name, const QString& text, kolv::ButtonKind kind, QWidget* parent)
    : QPushButton(text, parent), words_(text) {
    setObjectName(name);
    setButtonKind(this, kind);
    spinner_ = new Spinner(18, this);
    spinner_->hide();
}

void BusyButton::setWords(const QString& text) {
    words_ = text;
    if (!busy_) setText(text);
}

void BusyButton::setBusy(bool busy) {
    busy_ = busy;
    setText(busy ? QString() : words_);
    // Holds the present width, so that a layout does not shrink the button once its text is gone.
    if (busy) setMinimumWidth(std::max(minimumWidth(), width()));
    spinner_->setVisible(busy);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void BusyButton::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

QPushButton* dialogButton(const QString& name, const QString& text, kolv::ButtonKind kind) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    setButtonKind(b, kind);
    return b;
}

} // namespace varnoke
