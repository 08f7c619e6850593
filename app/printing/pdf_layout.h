#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace varnoke::pdf {

// A small layout layer for printed documents, in points. A block is asked first how wide it would
// be in some room (natural), then laid out in a slot of an exact width (layout gives its height),
// then painted at a top-left corner with that last layout.
class Block {
public:
    virtual ~Block() = default;
    // The width it takes when given at most `room` points.
    virtual qreal natural(qreal room) = 0;
    // Lays it out in a slot `width` wide; gives the height it takes.
    virtual qreal layout(qreal width) = 0;
    virtual void paint(QPainter& p, QPointF at) const = 0;
};
using BlockPtr = std::shared_ptr<Block>;

enum class HAlign { left, centre, right };
enum class Cross { stretch, start, centre, end };
enum class VAlign { top, centre };

// Children one under another; `cross` places each across the column's width (stretch gives each
// the whole width).
BlockPtr column(std::vector<BlockPtr> children, Cross cross = Cross::stretch);

// One part of a row: a fixed part takes its natural width, a part with flex shares what is left.
struct RowPart {
    BlockPtr block;
    int flex = 0;
    std::optional<qreal> width;  // a slot of exactly this width
};
RowPart fixed(BlockPtr b);
RowPart fixedWidth(qreal width, BlockPtr b);
RowPart flex(BlockPtr b, int f = 1);
BlockPtr row(std::vector<RowPart> parts, VAlign align = VAlign::top);

struct Edge {
    qreal width = 0;
    QColor color = Qt::black;
};
struct BoxStyle {
    QMarginsF margin;
    Edge border;       // all four sides; the border and rules are painted over the child
    Edge topRule;      // drawn along the top edge, inside
    Edge bottomRule;   // drawn along the bottom edge, inside
    qreal radius = 0;
    std::optional<QColor> fill;
    std::optional<qreal> width;   // a fixed outer width (else the slot's)
    std::optional<qreal> height;  // a fixed outer height (else the content's)
    qreal minHeight = 0;
    VAlign align = VAlign::top;   // of the child when the box is taller than it
    bool shrink = false;          // natural width is the child's (plus margins), not the room
};
BlockPtr box(BlockPtr child, BoxStyle style);

// A horizontal rule across the slot.
BlockPtr rule(qreal thickness, const QColor& color);
// Empty room: `height` high and, in a row, `width` wide.
BlockPtr space(qreal height, qreal width = 0);
// Keeps the child at its natural width inside the slot, at the top on the given side.
BlockPtr align(BlockPtr child, HAlign side);
// The child turned about its centre by `radians` (positive turns clockwise on the y-down page);
// it keeps the room it took unturned.
BlockPtr turned(BlockPtr child, qreal radians);
// A picture fitted inside a box of the given size, proportions kept, centred.
BlockPtr picture(QImage image, qreal width, qreal height);
// A text laid out by QTextLayout at the font's size in points, measured on a 72-dpi reference
// device without hinting, so measuring and printing agree to fractions of a point.
BlockPtr textRun(const QString& text, const QFont& font, const QColor& color, HAlign align,
                 std::optional<int> maxLines = std::nullopt);
// An item that takes no room.
BlockPtr nothing();

// The 72-dpi device that text is measured on; one per thread.
QPaintDevice* referenceDevice();
// The width of `text` on one line in `font`, on the reference device.
qreal oneLineWidth(const QString& text, const QFont& font);

// Page geometry of the two papers.
inline constexpr qreal kRollWidth = 226.77;
inline constexpr qreal kRollMargin = 16;
inline constexpr qreal kA4Width = 595.28;
inline constexpr qreal kA4Height = 841.89;
inline constexpr qreal kA4Margin = 32;

// One page as tall as its content plus the margins, `width` wide.
QByteArray singlePagePdf(const std::vector<BlockPtr>& blocks, qreal width, qreal margin, const QString& title);
// Pages of a fixed size over which the blocks flow, breaking only between blocks. Each page's
// footer is made knowing its number and the count (from 1) and stands at the foot of the page.
using FooterMaker = std::function<BlockPtr(int page, int count)>;
QByteArray flowingPdf(const std::vector<BlockPtr>& blocks, qreal width, qreal height, qreal margin,
                      const FooterMaker& footer, const QString& title);

} // namespace varnoke::pdf
