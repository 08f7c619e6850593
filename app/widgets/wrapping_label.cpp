/*
 * Remembers the heights of the last four widths worked out, so repeated layout passes skip
 * QLabel's own calculation. heightForWidth() itself notices changed text, margins, indent or
 * wrapping, while changeEvent() empties the store for font, style, language and direction changes.
 */
#include "widgets/wrapping_label.h"

#include <QEvent>

namespace varnoke {

WrappingLabel::WrappingLabel(QWidget* parent) : WrappingLabel(QString(), parent) {}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

WrappingLabel::Basis WrappingLabel::basis() const {
    return {text(), margin(), indent(), contentsMargins(), wordWrap()};
}

int WrappingLabel::heightForWidth(int width) const {
    if (Basis now = basis(); !(now == basis_)) {
        basis_ = std::move(now);
        kept_.fill({});
    }
    for (const Kept& k : kept_)
        if (k.width == width) return k.height;
    const int height = QLabel::heightForWidth(width);
    // The slots are refilled in turn, so a fifth width overwrites the first.
    kept_[next_] = {width, height};
    next_ = (next_ + 1) % kept_.size();
    return height;
}

void WrappingLabel::changeEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LanguageChange:
    case QEvent::LayoutDirectionChange:
        kept_.fill({});
        break;
    default:
        break;
    }
    QLabel::changeEvent(e);
}

} // namespace varnoke
