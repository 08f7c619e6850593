#include "kolv_ui/kolv_widgets.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace varnoke {

int windowWidthOf(const QWidget* w) {
    const QWidget* top = w->window();
    return top ? top->width() : w->width();
}

KolvWordmark::KolvWordmark(QString first, QString second, QString third, qreal size, QWidget* parent)
    : QWidget(parent), first_(std::move(first)), second_(std::move(second)), third_(std::move(third)), size_(size) {
    setObjectName(QStringLiteral("wordmark"));
    setAccessibleName(first_ + second_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont KolvWordmark::font() const {
    QFont f = kolvFont(int(size_), 800);
    f.setLetterSpacing(QFont::PercentageSpacing, 96);
    return f;
}

QSize KolvWordmark::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(first_ + second_) + 2, fm.height()};
}

void KolvWordmark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int y = (height() - fm.height()) / 2 + fm.ascent();
    p.setPen(Qt::white);
    p.drawText(0, y, first_);
    p.setPen(kolv::gold);
    p.drawText(fm.horizontalAdvance(first_), y, second_);
}

KolvSectionLabel::KolvSectionLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("sectionLabel"));
    QFont f = kolvFont(11, 800);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    setFont(f);
    setStyleSheet(QStringLiteral("color: %1; border-bottom: 1px solid %2; padding: 6px 4px 8px 4px;")
                      .arg(kolv::quiet.name(), kolv::rule.name()));
    setSectionText(text);
}

void KolvSectionLabel::setSectionText(const QString& text) { setText(text.toUpper()); }

KolvHeaderButton::KolvHeaderButton(KolvIcon icon, const QString& label, const QString& tooltip,
                                   std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setTexts(label, tooltip);
    hoverAnim_.setDuration(150);
    connect(&hoverAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hover_ = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
}

void KolvHeaderButton::setTexts(const QString& label, const QString& tooltip) {
    label_ = label;
    tooltip_ = tooltip;
    setText(label);
    setAccessibleName(label);
    setToolTip(tooltip.isEmpty() ? label : tooltip);
    updateGeometry();
    update();
}

bool KolvHeaderButton::showsLabel() const { return windowWidthOf(this) >= 800; }

QSize KolvHeaderButton::sizeHint() const {
    if (!showsLabel()) return {40, 40};
    const QFontMetrics fm(kolvFont(12, 700));
    return {12 + 20 + 8 + fm.horizontalAdvance(label_.toUpper()) + 14, 40};
}

void KolvHeaderButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor fill = QColor::fromRgbF(kolv::panel.redF() + (kolv::panelHover.redF() - kolv::panel.redF()) * float(hover_),
                                         kolv::panel.greenF() + (kolv::panelHover.greenF() - kolv::panel.greenF()) * float(hover_),
                                         kolv::panel.blueF() + (kolv::panelHover.blueF() - kolv::panel.blueF()) * float(hover_));
    p.fillRect(rect(), fill);
    p.setPen(hasFocus() ? kolv::gold : kolv::rule);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QPixmap icon = kolvIconPixmap(icon_, kolv::text, 20);
    if (!showsLabel()) {
        p.drawPixmap((width() - 20) / 2, (height() - 20) / 2, icon);
        return;
    }
    p.drawPixmap(12, (height() - 20) / 2, icon);
    p.setFont(kolvFont(12, 700));
    p.setPen(kolv::text);
    p.drawText(QRect(40, 0, width() - 46, height()), Qt::AlignVCenter | Qt::AlignLeft, label_.toUpper());
}

void KolvHeaderButton::enterEvent(QEnterEvent*) {
    hoverAnim_.stop();
    hoverAnim_.setStartValue(hover_);
    hoverAnim_.setEndValue(1.0);
    hoverAnim_.start();
}

void KolvHeaderButton::leaveEvent(QEvent*) {
    hoverAnim_.stop();
    hoverAnim_.setStartValue(hover_);
    hoverAnim_.setEndValue(0.0);
    hoverAnim_.start();
}

void KolvHeaderButton::showEvent(QShowEvent*) {
    QWidget* w = window();
    if (w != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = w;
        if (w && w != this) w->installEventFilter(this);
    }
    updateGeometry();
}

bool KolvHeaderButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) {
        updateGeometry();
        update();
    }
    return false;
}

} // namespace varnoke
