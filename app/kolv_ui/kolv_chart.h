#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace varnoke {

// The gridline step for a largest value `x` split into about `parts`: a power of ten times the
// first of 1, 2, 4, 5, 10 that covers x / parts. 10 when x is 0 or less.
double kolvNiceStep(double x, int parts);

// The value axis: from `bottom` to `top` in whole steps.
struct KolvAxis {
    double bottom = 0;
    double top = 1;
    double step = 1;
    bool operator==(const KolvAxis&) const = default;
};
// The axis over values from `minValue` (at most 0) to `maxValue` (at least 0) with the given step:
// the top is the next whole step at or above the largest value (one step when nothing is above
// 0), the bottom 0 or the next whole step below the smallest value.
KolvAxis kolvAxisFor(double maxValue, double minValue, double step);

// A small chart of the kit, painted by hand: bars or lines over positions 0 .. n-1, a left axis of
// labels at every step, a bottom axis of labels per position, horizontal grid lines, and a dark
// tooltip while the pointer rests near a bar or point. Data changes animate over 150 ms.
class KolvChart : public QWidget {
    Q_OBJECT
public:
    enum class Kind { bars, lines };
    struct Bar {
        double value = 0;
        QColor colour;
    };
    struct Line {
        QColor colour;
        std::vector<std::optional<double>> values;  // none: no point at that position
    };

    explicit KolvChart(Kind kind, QWidget* parent = nullptr);

    void setAxis(const KolvAxis& axis);
    KolvAxis axis() const { return axis_; }
    // Left labels: the text of an axis value, in a column of at least `reserved` px; the column
    // widens to the widest label in the chart's font before the plot is laid out.
    void setLeftLabels(std::function<QString(double)> text, int reserved = 48);
    // Bottom labels: one per position; `shown` tells, for a position and the slot width, whether it
    // carries its label.
    void setBottomLabels(QStringList labels, std::function<bool(int index, double slot)> shown, int reserved = 24);
    // Bars, each as wide as `width` gives for the chart's width and the bar count.
    void setBars(std::vector<Bar> bars, std::function<double(double chartWidth, int count)> width);
    // Lines, drawn in order; dots on the points when asked, ringed in `ring`.
    void setLines(std::vector<Line> lines, bool dots, const QColor& ring);
    // The tooltip text: for bars the bar's index (line -1); for lines one entry per touched line.
    void setTooltipText(std::function<QString(int line, int index)> text);
    void setGridColour(const QColor& c);

    int count() const;
    // The painted rectangle of a bar and the centre of a point, for the pointer and for tests.
    QRectF barRect(int index) const;
    QPointF pointAt(int line, int index) const;
    // The bottom labels painted at the current width.
    QStringList shownBottomLabels() const;
    // The left labels as painted: each text with the rectangle it is drawn right-aligned in.
    struct AxisLabel {
        QString text;
        QRectF rect;
    };
    std::vector<AxisLabel> leftAxisLabels() const;
    // The font of the axis labels.
    static QFont axisFont();
    // The text of the tooltip shown, empty when none.
    QString tooltip() const { return tooltip_; }
    // Puts the pointer at `pos` as a move of the mouse would.
    void hoverAt(const QPointF& pos);

    QSize sizeHint() const override { return {400, 220}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRectF plot() const;
    // The left axis column: the reserved width, or the widest label and its gap when wider.
    void measureLeft();
    double yOf(double value) const;
    double shown(double from, double to) const;
    double barValue(int index) const;
    std::optional<double> lineValue(int line, int index) const;
    void startAnimation();
    void paintTooltip(QPainter& p, const QPointF& anchor) const;

    Kind kind_;
    KolvAxis axis_;
    std::function<QString(double)> leftText_;
    int leftReserved_ = 48;
    int leftWidth_ = 48;
    QStringList bottom_;
    std::function<bool(int, double)> bottomShown_;
    int bottomReserved_ = 24;
    std::vector<Bar> bars_, oldBars_;
    std::function<double(double, int)> barWidth_;
    std::vector<Line> lines_, oldLines_;
    bool dots_ = false;
    QColor ring_ = Qt::black;
    QColor grid_ = QColor::fromRgba(0xFF2C2C2A);
    std::function<QString(int, int)> tooltipText_;
    QVariantAnimation* animation_;
    double progress_ = 1.0;
    // Hover: the touched bar or position and lines.
    int hoverIndex_ = -1;
    std::vector<int> hoverLines_;
    QPointF hoverAnchor_;
    QString tooltip_;
};

} // namespace varnoke
