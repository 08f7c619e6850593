/*
 * Paints a pill-shaped button with a plus mark and keeps it in the bottom right corner of its
 * parent. The size follows from the label's width, so changing the texts also moves the button. An
 * event filter on the parent repeats the placement when the parent is resized or gains a child.
 */
#include "kolv_ui/kolv_fab.h"

#include "kolv_ui/kolv_theme.h"

#include <QEvent>
#include <QPainter>

namespace varnoke {

namespace {
constexpr int kHeight = 48;
constexpr int kMargin = 16;
constexpr int kMark = 14;
} // namespace

KolvExtendedFab::KolvExtendedFab(const QString& label, const QString& tooltip, QWidget* parent) : QPushButton(parent) {
    // Set before the texts, because the size is measured with this font.
    setFont(kolvFont(14, 700));
    setCursor(Qt::PointingHandCursor);
    setTexts(label, tooltip);
    if (parent) parent->installEventFilter(this);
    place();
    raise();
}

void KolvExtendedFab::setTexts(const QString& label, const QString& tooltip) {
    setText(label);
    setToolTip(tooltip);
    setAccessibleName(label);
    resize(sizeHint());
    place();
}

QSize KolvExtendedFab::sizeHint() const {
    // Left padding, mark, gap, text and right padding: a label 60 wide gives 20 + 14 + 12 + 60 +
    // 24 = 130. The painting uses the same offsets, so the two must change together.
    return {20 + kMark + 12 + fontMetrics().horizontalAdvance(text()) + 24, kHeight};
}

void KolvExtendedFab::place() {
    if (!parentWidget()) return;
    const QSize s = sizeHint();
    // A 130x48 button in a 400x600 parent lands at x 254, y 536.
    setGeometry(parentWidget()->width() - s.width() - kMargin, parentWidget()->height() - s.height() - kMargin,
                s.width(), s.height());
    // A child added later would otherwise lie on top of the button.
    raise();
}

bool KolvExtendedFab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) place();
    return QPushButton::eventFilter(watched, event);
}

void KolvExtendedFab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hover = underMouse() && isEnabled();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 3, -1, 0), kHeight / 2.0, kHeight / 2.0);
    p.setBrush(!isEnabled() ? kolv::goldAt(0.2) : hover ? kolv::goldHover : kolv::gold);
    // The pill leaves the bottom 3 pixels to the shadow, so it is 45 high with a radius of 22.5,
    // and the mark and label are centred on that height instead of the full 48.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -3), (kHeight - 3) / 2.0, (kHeight - 3) / 2.0);
    const qreal cy = (height() - 3) / 2.0;
    const qreal x = 20;
    const QColor ink = isEnabled() ? kolv::ink : QColor(13, 13, 13, 153);
    p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x, cy), QPointF(x + kMark, cy));
    p.drawLine(QPointF(x + kMark / 2.0, cy - kMark / 2.0), QPointF(x + kMark / 2.0, cy + kMark / 2.0));
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(x + kMark + 12, 0, width() - x - kMark - 12, height() - 3), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace varnoke
