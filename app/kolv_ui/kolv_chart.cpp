/*
 * Paints a bar or line chart by hand and maps the pointer back onto what was painted. New data is
 * kept next to the data it replaces, and progress_ runs from 0 to 1 to blend the two. Both
 * painting and hit testing get their pixels from barRect and pointAt, which rest on plot and yOf,
 * so what is touched matches what is seen even halfway through an animation. The hover state holds
 * indices into the data and an anchor in pixels, so it is dropped when new data arrives, the
 * widget is resized or the pointer leaves.
 */
#include "kolv_ui/kolv_chart.h"

#include "kolv_ui/kolv_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace varnoke {

namespace {

const QColor kAxisText = QColor::fromRgba(0xFF898781);
const QColor kTipBack = QColor::fromRgba(0xFF262833);
const QColor kTipText = QColor::fromRgba(0xFFF2F2F2);
// Serves twice: as the margin added around a bar's rectangle, and as the largest distance from the
// pointer to a line's point.
constexpr double kHitRadius = 10.0;
// Limits the text alone; with 16 px of padding on either side the box can reach 152 px.
constexpr int kTipMaxWidth = 120;
constexpr int kLabelGap = 6;  // between a left label and the plot

// A bar with the two corners away from the axis rounded.
QPainterPath roundedBar(const QRectF& r, bool up, double radius) {
    QPainterPath path;
    // Limiting the radius to half the width and to the full height keeps the curves from crossing:
    // a bar 3 px high gets a radius of 3, not 4.
    const double rad = std::min({radius, r.width() / 2, r.height()});
    if (r.height() <= 0 || r.width() <= 0) return path;
    // Both branches start and end on the axis side, so closing the path draws the square edge
    // along the zero line.
    if (up) {
        path.moveTo(r.bottomLeft());
        path.lineTo(r.left(), r.top() + rad);
        path.quadTo(r.topLeft(), QPointF(r.left() + rad, r.top()));
        path.lineTo(r.right() - rad, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + rad));
        path.lineTo(r.bottomRight());
    } else {
        path.moveTo(r.topLeft());
        path.lineTo(r.right(), r.top());
        path.lineTo(r.right(), r.bottom() - rad);
        path.quadTo(r.bottomRight(), QPointF(r.right() - rad, r.bottom()));
        path.lineTo(r.left() + rad, r.bottom());
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - rad));
    }
    path.closeSubpath();
    return path;
}

} // namespace

double kolvNiceStep(double x, int parts) {
    // Written as a negation so that NaN falls back to 10 as well.
    if (!(x > 0) || parts <= 0) return 10;
    const double r = x / parts;
    // m is the power of ten at or below r, and q the factor left over, from 1 up to 10. For x = 70
    // in 4 parts, r is 17.5, m is 10 and q is 1.75, so the loop below settles on 2 and the step is
    // 20.
    double m = std::pow(10.0, std::floor(std::log10(r)));
    double q = r / m;
    // log10 of an exact power of ten may land a hair either side of the whole number.
    while (q >= 10) {
        m *= 10;
        q = r / m;
    }
    while (q < 1) {
        m /= 10;
        q = r / m;
    }
    for (double n : {1.0, 2.0, 4.0, 5.0, 10.0})
        if (n >= q) return m * n;
    return m * 10;
}

// With a largest value of 70, a smallest of -5 and a step of 20, the axis runs from -20 to 80. The
// top is at least one step above 0, so the span that yOf divides by stays positive even when the
// values are all 0.
KolvAxis kolvAxisFor(double maxValue, double minValue, double step) {
    KolvAxis a;
    a.step = step > 0 ? step : 10;
    a.top = maxValue > 0 ? a.step * std::ceil(maxValue / a.step) : 0;
    if (a.top <= 0) a.top = a.step;
    a.bottom = minValue < 0 ? -a.step * std::ceil(-minValue / a.step) : 0;
    return a;
}

KolvChart::KolvChart(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    // Without mouse tracking, Qt sends move events only while a button is held, and the tooltip
    // would not follow a resting hand.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(150);
    animation_->setEasingCurve(QEasingCurve::Linear);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        progress_ = 1.0;
        update();
    });
}

// The label column depends on the axis values, so it is measured again before the repaint; plot
// takes its left edge from it.
void KolvChart::setAxis(const KolvAxis& axis) {
    axis_ = axis;
    measureLeft();
    update();
}

void KolvChart::setLeftLabels(std::function<QString(double)> text, int reserved) {
    leftText_ = std::move(text);
    leftReserved_ = reserved;
    measureLeft();
    update();
}

void KolvChart::setBottomLabels(QStringList labels, std::function<bool(int, double)> shown, int reserved) {
    bottom_ = std::move(labels);
    bottomShown_ = std::move(shown);
    bottomReserved_ = reserved;
    update();
}

// The outgoing bars become the start of the animation. These are the values that were last set,
// not the heights on screen, should an animation still be running.
void KolvChart::setBars(std::vector<Bar> bars, std::function<double(double, int)> width) {
    oldBars_ = bars_.empty() ? std::vector<Bar>() : bars_;
    bars_ = std::move(bars);
    barWidth_ = std::move(width);
    startAnimation();
}

void KolvChart::setLines(std::vector<Line> lines, bool dots, const QColor& ring) {
    oldLines_ = lines_;
    lines_ = std::move(lines);
    dots_ = dots;
    ring_ = ring;
    startAnimation();
}

// Does not touch a tooltip already showing; the new function is first asked at the next hoverAt.
void KolvChart::setTooltipText(std::function<QString(int, int)> text) { tooltipText_ = std::move(text); }

void KolvChart::setGridColour(const QColor& c) {
    grid_ = c;
    update();
}

// Called once the new data is in place. The hover must go first: hoverLines_ indexes lines_ when
// painting, and an index from the old data could lie past the end of the new. Progress is set to 0
// before the start so that the next repaint begins from the old values.
void KolvChart::startAnimation() {
    hoverIndex_ = -1;
    hoverLines_.clear();
    tooltip_.clear();
    animation_->stop();
    progress_ = 0.0;
    animation_->start();
    update();
}

// For lines this is the length of the longest one; shorter lines have no point at the remaining
// positions.
int KolvChart::count() const {
    if (kind_ == Kind::bars) return int(bars_.size());
    size_t n = 0;
    for (const Line& l : lines_) n = std::max(n, l.values.size());
    return int(n);
}

QFont KolvChart::axisFont() { return kolvFont(10); }

std::vector<KolvChart::AxisLabel> KolvChart::leftAxisLabels() const {
    std::vector<AxisLabel> out;
    if (!leftText_ || !(axis_.step > 0)) return out;
    // Rounding absorbs floating-point error in the division; truncating could lose the topmost
    // step.
    const int steps = int(std::llround((axis_.top - axis_.bottom) / axis_.step));
    const int column = leftWidth_;
    for (int k = 0; k <= steps; ++k) {
        const double v = axis_.bottom + k * axis_.step;
        // The half pixel puts a 1 px pen on a single row of pixels instead of smearing it over
        // two. paintEvent rounds its grid lines the same way, so each label stays centred on its
        // line.
        const double y = std::round(yOf(v)) + 0.5;
        out.push_back({leftText_(v), QRectF(0, y - 8, column - kLabelGap, 16)});
    }
    return out;
}

// Starts from the reserved width each time, so the column can shrink again after wide labels go.
// With 48 px reserved, a widest label of 51.2 px gives 52 + 6 = 58. Needs both the text function
// and a positive step; until then the reserved width stands.
void KolvChart::measureLeft() {
    leftWidth_ = leftReserved_;
    if (!leftText_ || !(axis_.step > 0)) return;
    const QFontMetricsF metrics(axisFont(), this);
    const int steps = int(std::llround((axis_.top - axis_.bottom) / axis_.step));
    for (int k = 0; k <= steps; ++k)
        leftWidth_ = std::max(leftWidth_, int(std::ceil(metrics.horizontalAdvance(leftText_(axis_.bottom + k * axis_.step)))) + kLabelGap);
}

QRectF KolvChart::plot() const {
    const int left = leftWidth_;
    // The maximum of 1 keeps the rectangle from turning inside out in a tiny widget. At 400 by 220
    // with 48 px on the left and 24 below, it spans x 48 to 400 and y 8 to 196.
    const QRectF r(left, 8, std::max(1, width() - left), std::max(1, height() - bottomReserved_ - 8));
    // Points sit on the plot's edges: room for the first and last label and dot.
    if (kind_ == Kind::lines) return r.adjusted(14, 0, -14, 0);
    return r;
}

// Larger values lie higher, so the offset is taken away from the bottom edge. On an axis from 0 to
// 80 with the plot 188 px high and ending at y 196, the value 20 lands at 196 - 47 = 149. Values
// beyond the axis are not clamped and fall outside the plot.
double KolvChart::yOf(double value) const {
    const QRectF r = plot();
    const double span = axis_.top - axis_.bottom;
    if (span <= 0) return r.bottom();
    return r.bottom() - (value - axis_.bottom) / span * r.height();
}

double KolvChart::shown(double from, double to) const { return from + (to - from) * progress_; }

// Bars are matched to their predecessors by index, and only when the count is unchanged; otherwise
// they grow from 0. Going from 10 to 30, a bar stands at 20 when progress is 0.5. The index must
// be valid, as barRect checks beforehand.
double KolvChart::barValue(int index) const {
    const double to = bars_[size_t(index)].value;
    const double from = size_t(index) < oldBars_.size() && oldBars_.size() == bars_.size() ? oldBars_[size_t(index)].value : 0;
    return shown(from, to);
}

// Empty for a missing point or a position past the line's end, which callers use as the test for
// whether to draw or touch it. A point starts from its old value only if the line had the same
// length and a point there; otherwise it rises from 0.
std::optional<double> KolvChart::lineValue(int line, int index) const {
    const auto& values = lines_[size_t(line)].values;
    if (size_t(index) >= values.size() || !values[size_t(index)]) return std::nullopt;
    double from = 0;
    if (size_t(line) < oldLines_.size() && oldLines_[size_t(line)].values.size() == values.size() &&
        oldLines_[size_t(line)].values[size_t(index)])
        from = *oldLines_[size_t(line)].values[size_t(index)];
    return shown(from, *values[size_t(index)]);
}

QRectF KolvChart::barRect(int index) const {
    const int n = count();
    if (index < 0 || index >= n) return {};
    const QRectF r = plot();
    const double slot = r.width() / n;
    // The width function is given the whole widget's width, not the plot's; without one, a bar
    // fills 60% of its slot.
    const double w = barWidth_ ? barWidth_(width(), n) : slot * 0.6;
    const double cx = r.left() + slot * (index + 0.5);
    const double v = barValue(index);
    const double y0 = yOf(0), y1 = yOf(v);
    // The minimum and the absolute value give a proper rectangle for bars below zero too. A value
    // of 0 gives no height, and roundedBar then returns an empty path.
    return QRectF(cx - w / 2, std::min(y0, y1), w, std::abs(y1 - y0));
}

// Points run from edge to edge, so n points make n - 1 gaps: 5 points over 324 px stand 81 px
// apart. A single point is centred, which also avoids dividing by zero. A missing point gets the
// height of 0, so check lineValue before using y; x is good either way.
QPointF KolvChart::pointAt(int line, int index) const {
    const int n = count();
    const QRectF r = plot();
    const double x = n <= 1 ? r.center().x() : r.left() + r.width() * index / (n - 1);
    const auto v = lineValue(line, index);
    return {x, yOf(v.value_or(0))};
}

// Repeats the test that paintEvent applies to its labels, slot width included; change both
// together or this list no longer matches what is painted.
QStringList KolvChart::shownBottomLabels() const {
    QStringList out;
    const int n = count();
    if (n == 0) return out;
    const double slot = plot().width() / n;
    for (int i = 0; i < n && i < bottom_.size(); ++i)
        if (!bottomShown_ || bottomShown_(i, slot)) out << bottom_[i];
    return out;
}

void KolvChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = plot();
    const int n = count();
    p.setFont(axisFont());

    // Grid and left labels at every step.
    if (axis_.step > 0) {
        const int steps = int(std::llround((axis_.top - axis_.bottom) / axis_.step));
        for (int k = 0; k <= steps; ++k) {
            const double y = std::round(yOf(axis_.bottom + k * axis_.step)) + 0.5;
            p.setPen(QPen(grid_, 1));
            // Runs to the widget's right edge rather than the plot's, which for lines is 14 px
            // further in.
            p.drawLine(QPointF(leftWidth_, y), QPointF(width(), y));
        }
        p.setPen(kAxisText);
        for (const AxisLabel& label : leftAxisLabels()) p.drawText(label.rect, Qt::AlignRight | Qt::AlignVCenter, label.text);
    }

    // Bottom labels, 6 px below the axis.
    if (n > 0) {
        const double slot = r.width() / n;
        p.setPen(kAxisText);
        for (int i = 0; i < n && i < bottom_.size(); ++i) {
            if (bottomShown_ && !bottomShown_(i, slot)) continue;
            // Labels sit under the middle of a bar's slot, or under the point itself for lines.
            // Any line serves for x, since it depends only on the position.
            const double cx = kind_ == Kind::bars ? r.left() + slot * (i + 0.5) : pointAt(0, i).x();
            p.drawText(QRectF(cx - 40, r.bottom() + 6, 80, bottomReserved_ - 6), Qt::AlignHCenter | Qt::AlignTop, bottom_[i]);
        }
    }

    if (kind_ == Kind::bars) {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < n; ++i) {
            const QRectF b = barRect(i);
            p.setBrush(bars_[size_t(i)].colour);
            p.drawPath(roundedBar(b, barValue(i) >= 0, 4));
        }
        if (hoverIndex_ >= 0 && hoverIndex_ < n && !tooltip_.isEmpty()) paintTooltip(p, hoverAnchor_);
        return;
    }

    // Lines: a gap where a point is missing.
    for (int l = 0; l < int(lines_.size()); ++l) {
        QPen pen(lines_[size_t(l)].colour, 2);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        // Tells whether the previous position had a point. After a gap the path moves instead of
        // drawing, so a point with gaps on both sides gets no stroke and shows only through its
        // dot.
        bool open = false;
        for (int i = 0; i < n; ++i) {
            if (!lineValue(l, i)) {
                open = false;
                continue;
            }
            const QPointF pt = pointAt(l, i);
            if (open) path.lineTo(pt);
            else path.moveTo(pt);
            open = true;
        }
        p.drawPath(path);
    }
    // Dots come in a pass of their own after all the lines, so that no line crosses a dot.
    if (dots_) {
        for (int l = 0; l < int(lines_.size()); ++l)
            for (int i = 0; i < n; ++i) {
                if (!lineValue(l, i)) continue;
                p.setPen(QPen(ring_, 2));
                p.setBrush(lines_[size_t(l)].colour);
                p.drawEllipse(pointAt(l, i), 4.5, 4.5);
            }
    }
    if (hoverIndex_ >= 0 && !hoverLines_.empty()) {
        const double x = pointAt(hoverLines_.front(), hoverIndex_).x();
        p.setPen(QPen(grid_, 1));
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        for (int l : hoverLines_) {
            p.setPen(QPen(ring_, 2));
            p.setBrush(lines_[size_t(l)].colour);
            p.drawEllipse(pointAt(l, hoverIndex_), 6, 6);
        }
        if (!tooltip_.isEmpty()) paintTooltip(p, hoverAnchor_);
    }
}

void KolvChart::paintTooltip(QPainter& p, const QPointF& anchor) const {
    QFont f = kolvFont(12, 600);
    p.setFont(f);
    const QFontMetricsF fm(f);
    // The height of 1000 only leaves room for wrapping; the box takes its size from the rectangle
    // that comes back.
    const QRectF textBox = fm.boundingRect(QRectF(0, 0, kTipMaxWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, tooltip_);
    const QSizeF size(std::min<double>(kTipMaxWidth, textBox.width()) + 32, textBox.height() + 16);
    // Centred over the point, 16 px away, kept inside the chart.
    double x = anchor.x() - size.width() / 2;
    double y = anchor.y() - 16 - size.height();
    // Goes below the point when there is no room above: with the anchor at y 30 and a box 32 px
    // high, the top would be -18, so it moves to 46.
    if (y < 0) y = anchor.y() + 16;
    // The inner maximum keeps the upper bound from dropping below 0 when the box is larger than
    // the chart, as std::clamp needs its bounds in order.
    x = std::clamp(x, 0.0, std::max(0.0, width() - size.width()));
    y = std::clamp(y, 0.0, std::max(0.0, height() - size.height()));
    const QRectF box(QPointF(x, y), size);
    p.setPen(Qt::NoPen);
    p.setBrush(kTipBack);
    p.drawRoundedRect(box, 4, 4);
    p.setPen(kTipText);
    p.drawText(box.adjusted(16, 8, -16, -8), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, tooltip_);
}

void KolvChart::hoverAt(const QPointF& pos) {
    const int n = count();
    int index = -1;
    std::vector<int> touched;
    QPointF anchor;
    if (kind_ == Kind::bars) {
        // The bar's own rectangle widened by the hit radius; a bar near 0 is still easy to touch.
        double best = kHitRadius + 1;
        for (int i = 0; i < n; ++i) {
            const QRectF b = barRect(i).adjusted(-kHitRadius, -kHitRadius, kHitRadius, kHitRadius);
            if (!b.contains(pos)) continue;
            const double d = std::abs(b.center().x() - pos.x());
            // Widened rectangles of neighbouring bars can overlap; the bar whose centre is nearest
            // sideways wins.
            if (index < 0 || d < best) {
                index = i;
                best = d;
            }
        }
        if (index >= 0) {
            const QRectF b = barRect(index);
            // The tooltip hangs off the bar's free end: the top for values from 0 up, the bottom
            // for negative ones.
            anchor = QPointF(b.center().x(), barValue(index) >= 0 ? b.top() : b.bottom());
        }
    } else {
        // Works in two passes: the nearest point within reach settles the position, then every
        // line with a point in reach at that position is collected. Lines that meet there thus
        // share one tooltip.
        double best = 1e9;
        for (int i = 0; i < n; ++i)
            for (int l = 0; l < int(lines_.size()); ++l) {
                if (!lineValue(l, i)) continue;
                const QPointF pt = pointAt(l, i);
                const double d = std::hypot(pt.x() - pos.x(), pt.y() - pos.y());
                if (d <= kHitRadius && d < best) {
                    best = d;
                    index = i;
                }
            }
        if (index >= 0) {
            double top = 1e9;
            for (int l = 0; l < int(lines_.size()); ++l) {
                if (!lineValue(l, index)) continue;
                const QPointF pt = pointAt(l, index);
                if (std::hypot(pt.x() - pos.x(), pt.y() - pos.y()) > kHitRadius) continue;
                touched.push_back(l);
                top = std::min(top, pt.y());
            }
            // The nearest point passes the second test as well, so touched has at least one entry
            // here. The anchor takes the highest touched point, keeping the tooltip clear of the
            // others.
            anchor = QPointF(pointAt(touched.front(), index).x(), top);
        }
    }
    hoverIndex_ = index;
    hoverLines_ = touched;
    hoverAnchor_ = anchor;
    tooltip_.clear();
    if (index >= 0 && tooltipText_) {
        if (kind_ == Kind::bars) {
            tooltip_ = tooltipText_(-1, index);
        } else {
            QStringList entries;
            for (int l : touched) entries << tooltipText_(l, index);
            tooltip_ = entries.join(u'\n');
        }
    }
    update();
}

void KolvChart::mouseMoveEvent(QMouseEvent* e) { hoverAt(e->position()); }

void KolvChart::leaveEvent(QEvent*) {
    hoverIndex_ = -1;
    hoverLines_.clear();
    tooltip_.clear();
    update();
}

void KolvChart::resizeEvent(QResizeEvent*) {
    // The anchor was worked out for the old size and would put the tooltip in the wrong place.
    hoverIndex_ = -1;
    hoverLines_.clear();
    tooltip_.clear();
}

} // namespace varnoke
