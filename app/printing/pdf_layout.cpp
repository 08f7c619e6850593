/*
 * Builds a page out of nested blocks and writes the result as PDF bytes, with sizes in points. A
 * parent asks a child for its natural width where it needs one, then calls layout, which fixes
 * positions and returns the height, and then paint, which draws from what layout stored. So layout
 * has to run before paint, and the last layout wins: one block used in two places keeps one set of
 * measurements. The two PDF functions lay out their blocks first, since page height and page
 * breaks depend on the heights, and then paint them through one Writer.
 */
#include "printing/pdf_layout.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace varnoke::pdf {

namespace {

// Used both as the writer's resolution and in the painter's scale; the two must agree for one
// layout unit to stay one point on paper.
constexpr int kWriterDpi = 1200;

// Stacks its children from top to bottom without gaps.
class Column final : public Block {
public:
    Column(std::vector<BlockPtr> children, Cross cross) : children_(std::move(children)), cross_(cross) {}
    qreal natural(qreal room) override {
        qreal w = 0;
        for (auto& c : children_) w = std::max(w, c->natural(room));
        return std::min(w, room);
    }
    qreal layout(qreal width) override {
        placed_.clear();
        qreal y = 0;
        for (auto& c : children_) {
            qreal cw = width, x = 0;
            if (cross_ != Cross::stretch) {
                // A child that is not stretched is laid out at its natural width, so cross
                // alignment moves the whole child. With a width of 200 and a child 80 wide, centre
                // gives x = 60 and end gives x = 120.
                cw = std::min(width, c->natural(width));
                if (cross_ == Cross::centre) x = (width - cw) / 2;
                if (cross_ == Cross::end) x = width - cw;
            }
            const qreal h = c->layout(cw);
            placed_.push_back({x, y});
            y += h;
        }
        return y;
    }
    void paint(QPainter& p, QPointF at) const override {
        for (size_t i = 0; i < children_.size(); ++i) children_[i]->paint(p, at + placed_[i]);
    }

private:
    std::vector<BlockPtr> children_;
    Cross cross_;
    std::vector<QPointF> placed_;
};

// Places its parts side by side: parts with flex 0 take their set or natural width first, and flex
// parts share what remains.
class Row final : public Block {
public:
    Row(std::vector<RowPart> parts, VAlign align) : parts_(std::move(parts)), align_(align) {}
    qreal natural(qreal room) override {
        qreal used = 0;
        bool flexes = false;
        for (auto& part : parts_) {
            if (part.flex > 0) {
                flexes = true;
                continue;
            }
            // The room shrinks from left to right just as in layout, so the measured width matches
            // what layout will hand out.
            used += part.width ? *part.width : part.block->natural(std::max<qreal>(0, room - used));
        }
        // A flex part takes up leftover width, so a row that has one claims all the room.
        return flexes ? room : std::min(used, room);
    }
    qreal layout(qreal width) override {
        std::vector<qreal> widths(parts_.size(), 0);
        qreal used = 0;
        int totalFlex = 0;
        for (size_t i = 0; i < parts_.size(); ++i) {
            const RowPart& part = parts_[i];
            if (part.flex > 0) {
                totalFlex += part.flex;
                continue;
            }
            widths[i] = part.width ? *part.width : part.block->natural(std::max<qreal>(0, width - used));
            used += widths[i];
        }
        // With a width of 500, one fixed part of 100 and flex parts of 1 and 3, 400 is left and
        // they get 100 and 300. Fixed parts that use up the width leave flex parts 0. The division
        // is reached only for a part with flex above 0, so totalFlex is at least 1 there.
        const qreal left = std::max<qreal>(0, width - used);
        for (size_t i = 0; i < parts_.size(); ++i)
            if (parts_[i].flex > 0) widths[i] = left * parts_[i].flex / totalFlex;
        std::vector<qreal> heights(parts_.size());
        qreal h = 0;
        for (size_t i = 0; i < parts_.size(); ++i) {
            heights[i] = parts_[i].block->layout(widths[i]);
            h = std::max(h, heights[i]);
        }
        placed_.clear();
        qreal x = 0;
        for (size_t i = 0; i < parts_.size(); ++i) {
            // Offsets wait until the tallest part is known; without centre alignment the parts sit
            // at the top.
            placed_.push_back({x, align_ == VAlign::centre ? (h - heights[i]) / 2 : 0});
            x += widths[i];
        }
        return h;
    }
    void paint(QPainter& p, QPointF at) const override {
        for (size_t i = 0; i < parts_.size(); ++i) parts_[i].block->paint(p, at + placed_[i]);
    }

private:
    std::vector<RowPart> parts_;
    VAlign align_;
    std::vector<QPointF> placed_;
};

// Wraps one child in an optional fill, border and rules. The margin lies inside the border, so it
// acts as padding between border and child.
class Box final : public Block {
public:
    Box(BlockPtr child, BoxStyle style) : child_(std::move(child)), s_(std::move(style)) {}
    qreal natural(qreal room) override {
        // A set width is returned even when it exceeds the room; otherwise a box that does not
        // shrink claims the whole room.
        if (s_.width) return *s_.width;
        if (!s_.shrink) return room;
        const qreal sides = horizontal();
        return std::min(room, child_->natural(std::max<qreal>(0, room - sides)) + sides);
    }
    qreal layout(qreal width) override {
        w_ = s_.width.value_or(width);
        const qreal inner = std::max<qreal>(0, w_ - horizontal());
        const qreal ch = child_->layout(inner);
        const qreal vertical = s_.margin.top() + s_.margin.bottom() + 2 * s_.border.width;
        // A set height overrides both the minimum and the child's height. For example, a child 30
        // high with top and bottom margins of 10 and a border of 1 needs 52; a minimum of 60
        // raises that to 60.
        h_ = s_.height.value_or(std::max(s_.minHeight, ch + vertical));
        childY_ = s_.border.width + s_.margin.top();
        // Shares the spare height equally above and below the child: in a box 60 high with 22 of
        // margins and border and a child of 30, the child moves down by 4. The lower bound of 0
        // keeps a child taller than the box from moving up over the top border.
        if (s_.align == VAlign::centre) childY_ += std::max<qreal>(0, (h_ - vertical - ch) / 2);
        return h_;
    }
    void paint(QPainter& p, QPointF at) const override {
        const QRectF outer(at, QSizeF(w_, h_));
        if (s_.fill) {
            QPainterPath path;
            path.addRoundedRect(outer, s_.radius, s_.radius);
            p.fillPath(path, *s_.fill);
        }
        // The border and rules go over the child, whose own fill would hide them.
        child_->paint(p, at + QPointF(s_.border.width + s_.margin.left(), childY_));
        if (s_.border.width > 0) {
            p.save();
            p.setPen(QPen(s_.border.color, s_.border.width));
            p.setBrush(Qt::NoBrush);
            // A pen paints half its width on either side of its path, so the path is pulled in by
            // half the border to keep the whole stroke inside the box.
            const qreal half = s_.border.width / 2;
            const QRectF r = outer.adjusted(half, half, -half, -half);
            if (s_.radius > 0) p.drawRoundedRect(r, s_.radius, s_.radius);
            else p.drawRect(r);
            p.restore();
        }
        if (s_.topRule.width > 0) p.fillRect(QRectF(outer.topLeft(), QSizeF(w_, s_.topRule.width)), s_.topRule.color);
        if (s_.bottomRule.width > 0)
            p.fillRect(QRectF(QPointF(outer.left(), outer.bottom() - s_.bottomRule.width), QSizeF(w_, s_.bottomRule.width)),
                       s_.bottomRule.color);
    }

private:
    qreal horizontal() const { return s_.margin.left() + s_.margin.right() + 2 * s_.border.width; }
    BlockPtr child_;
    BoxStyle s_;
    qreal w_ = 0, h_ = 0, childY_ = 0;
};

class Rule final : public Block {
public:
    Rule(qreal thickness, QColor color) : t_(thickness), c_(color) {}
    qreal natural(qreal room) override { return room; }
    qreal layout(qreal width) override {
        w_ = width;
        return t_;
    }
    void paint(QPainter& p, QPointF at) const override { p.fillRect(QRectF(at, QSizeF(w_, t_)), c_); }

private:
    qreal t_;
    QColor c_;
    qreal w_ = 0;
};

// An empty gap; its width counts only when a parent asks for the natural width, as a row does, and
// layout ignores the width it is given.
class Space final : public Block {
public:
    Space(qreal h, qreal w) : h_(h), w_(w) {}
    qreal natural(qreal room) override { return std::min(w_, room); }
    qreal layout(qreal) override { return h_; }
    void paint(QPainter&, QPointF) const override {}

private:
    qreal h_, w_;
};

// Gives the child its natural width and shifts it as a whole within the width offered.
class Align final : public Block {
public:
    Align(BlockPtr child, HAlign side) : child_(std::move(child)), side_(side) {}
    qreal natural(qreal room) override { return child_->natural(room); }
    qreal layout(qreal width) override {
        const qreal cw = std::min(width, child_->natural(width));
        x_ = side_ == HAlign::left ? 0 : side_ == HAlign::centre ? (width - cw) / 2 : width - cw;
        return child_->layout(cw);
    }
    void paint(QPainter& p, QPointF at) const override { child_->paint(p, at + QPointF(x_, 0)); }

private:
    BlockPtr child_;
    HAlign side_;
    qreal x_ = 0;
};

// Draws its child rotated about its centre. Layout reports the unrotated height, so turned corners
// may reach over neighbours, which make no room for them.
class Turned final : public Block {
public:
    Turned(BlockPtr child, qreal radians) : child_(std::move(child)), radians_(radians) {}
    qreal natural(qreal room) override { return child_->natural(room); }
    qreal layout(qreal width) override {
        w_ = width;
        h_ = child_->layout(width);
        return h_;
    }
    void paint(QPainter& p, QPointF at) const override {
        p.save();
        // The origin moves to the centre before the rotation, and the child is then painted half
        // its size up and left of it; in another order it would swing around a corner.
        p.translate(at + QPointF(w_ / 2, h_ / 2));
        p.rotate(radians_ * 180.0 / M_PI);
        child_->paint(p, QPointF(-w_ / 2, -h_ / 2));
        p.restore();
    }

private:
    BlockPtr child_;
    qreal radians_;
    qreal w_ = 0, h_ = 0;
};

// Fits an image into a slot without distorting it. The slot keeps its height even when there is no
// image to draw.
class Picture final : public Block {
public:
    Picture(QImage image, qreal w, qreal h) : image_(std::move(image)), w_(w), h_(h) {}
    qreal natural(qreal room) override { return std::min(w_, room); }
    qreal layout(qreal width) override {
        slotW_ = std::min(width, w_);
        return h_;
    }
    void paint(QPainter& p, QPointF at) const override {
        if (image_.isNull() || image_.width() == 0 || image_.height() == 0) return;
        // The smaller ratio wins so that both sides fit: an image of 400 by 200 in a slot of 100
        // by 100 is scaled by 0.25 to 100 by 50 and starts 25 below the top of the slot.
        const qreal scale = std::min(slotW_ / image_.width(), h_ / image_.height());
        const QSizeF size(image_.width() * scale, image_.height() * scale);
        const QPointF corner = at + QPointF((slotW_ - size.width()) / 2, (h_ - size.height()) / 2);
        p.drawImage(QRectF(corner, size), image_);
    }

private:
    QImage image_;
    qreal w_, h_;
    qreal slotW_ = 0;
};

// Text in one font and colour, broken into lines for a given width. Measuring and layout both use
// the reference device, so their widths are in points and agree with each other.
class TextRun final : public Block {
public:
    TextRun(QString text, const QFont& font, QColor color, HAlign align, std::optional<int> maxLines)
        : text_(text.replace(QLatin1Char('\r'), QLatin1Char('\n'))), font_(font), metrics_(font, referenceDevice()),
          layout_(QString(), font, referenceDevice()), color_(color), maxLines_(maxLines) {
        QTextOption option(align == HAlign::left ? Qt::AlignLeft : align == HAlign::centre ? Qt::AlignHCenter : Qt::AlignRight);
        // Lines break at blanks only (a date such as 21-Mar-2026 stays whole); a word wider than
        // the line breaks anywhere.
        option.setWrapMode(QTextOption::WrapAnywhere);
        layout_.setTextOption(option);
        layout_.setCacheEnabled(true);
    }
    qreal natural(qreal room) override {
        // Measuring lays the text out at this room and replaces the earlier lines, so a parent has
        // to call layout with the final width afterwards, before paint.
        lay(room);
        qreal w = 0;
        for (int i = 0; i < layout_.lineCount(); ++i) w = std::max(w, layout_.lineAt(i).naturalTextWidth());
        return std::min(w, room);
    }
    qreal layout(qreal width) override { return lay(width); }
    void paint(QPainter& p, QPointF at) const override {
        p.save();
        p.setPen(color_);
        layout_.draw(&p, at);
        p.restore();
    }

private:
    qreal lay(qreal width) {
        // Rounding may make a one-line text a hair wider than its natural width.
        const qreal w = width + 0.01;
        // Repeated calls at the same width reuse the lines already made. The initial -1 matches no
        // real width, so the first call does the work.
        if (laidAt_ == w) return height_;
        layout_.setText(breakAtBlanks(w));
        layout_.beginLayout();
        qreal y = 0;
        int n = 0;
        // With a line limit, the text beyond it gets no line: it is neither drawn nor counted in
        // the height or the natural width.
        while (!maxLines_ || n < *maxLines_) {
            QTextLine line = layout_.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(w);
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++n;
        }
        layout_.endLayout();
        laidAt_ = w;
        height_ = y;
        return y;
    }
    // Fills each line with as many words as fit and joins the lines with separators that force a
    // break in the text layout. Empty paragraphs stay as empty lines.
    QString breakAtBlanks(qreal width) const {
        QStringList lines;
        for (const QString& paragraph : text_.split(QLatin1Char('\n'))) {
            QString line;
            for (const QString& word : paragraph.split(QLatin1Char(' '))) {
                const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                // The first word of a line is accepted whatever its width. One that is too wide
                // thus stands on a line of its own, which the layout's wrap mode then breaks
                // within the word.
                if (line.isEmpty() || metrics_.horizontalAdvance(longer) <= width) {
                    line = longer;
                } else {
                    lines << line;
                    line = word;
                }
            }
            lines << line;
        }
        return lines.join(QChar::LineSeparator);
    }
    QString text_;
    QFont font_;
    QFontMetricsF metrics_;
    QTextLayout layout_;
    QColor color_;
    std::optional<int> maxLines_;
    qreal laidAt_ = -1;
    qreal height_ = 0;
};

// Takes no space and draws nothing, for places where a block is required but there is no content.
class Nothing final : public Block {
public:
    qreal natural(qreal) override { return 0; }
    qreal layout(qreal) override { return 0; }
    void paint(QPainter&, QPointF) const override {}
};

// Owns the PDF while it is being painted. The member order matters: destruction runs backwards, so
// the painter goes before the writer it paints on, and the writer before its buffer.
struct Writer {
    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;

    Writer(qreal width, qreal height, const QString& title) {
        buffer.open(QIODevice::WriteOnly);
        writer = std::make_unique<QPdfWriter>(&buffer);
        writer->setResolution(kWriterDpi);
        writer->setTitle(title);
        writer->setCreator(QStringLiteral("Varnoke"));
        // An exact match keeps the given size instead of snapping to a standard size close to it.
        // Size and margins are set before the painter begins, so that they hold for the first page
        // too.
        writer->setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point, {}, QPageSize::ExactMatch));
        writer->setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!painter.begin(writer.get())) throw std::runtime_error("The PDF writer could not start a page.");
        prepare();
    }
    void prepare() {
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::LosslessImageRendering);
        // Starts from a clean transform because this runs again for each new page, where a second
        // scale would multiply the first. After it, 72 points cover 1200 device units.
        painter.resetTransform();
        painter.scale(kWriterDpi / 72.0, kWriterDpi / 72.0);
    }
    void newPage() {
        if (!writer->newPage()) throw std::runtime_error("The PDF writer could not start a page.");
        prepare();
    }
    QByteArray finish() {
        // Ending the painter writes out the rest of the document, so the bytes are complete only
        // after this; nothing can be painted on this Writer afterwards.
        if (!painter.end()) throw std::runtime_error("The PDF writer could not finish the document.");
        buffer.close();
        return buffer.data();
    }
};

} // namespace

BlockPtr column(std::vector<BlockPtr> children, Cross cross) { return std::make_shared<Column>(std::move(children), cross); }
RowPart fixed(BlockPtr b) { return RowPart{std::move(b), 0, std::nullopt}; }
RowPart fixedWidth(qreal width, BlockPtr b) { return RowPart{std::move(b), 0, width}; }
// Flex 0 marks a fixed part, so smaller values are raised to 1 to keep the part flexible.
RowPart flex(BlockPtr b, int f) { return RowPart{std::move(b), std::max(1, f), std::nullopt}; }
BlockPtr row(std::vector<RowPart> parts, VAlign align) { return std::make_shared<Row>(std::move(parts), align); }
BlockPtr box(BlockPtr child, BoxStyle style) { return std::make_shared<Box>(std::move(child), std::move(style)); }
BlockPtr rule(qreal thickness, const QColor& color) { return std::make_shared<Rule>(thickness, color); }
BlockPtr space(qreal height, qreal width) { return std::make_shared<Space>(height, width); }
BlockPtr align(BlockPtr child, HAlign side) { return std::make_shared<Align>(std::move(child), side); }
BlockPtr turned(BlockPtr child, qreal radians) { return std::make_shared<Turned>(std::move(child), radians); }
BlockPtr picture(QImage image, qreal width, qreal height) { return std::make_shared<Picture>(std::move(image), width, height); }
BlockPtr textRun(const QString& text, const QFont& font, const QColor& color, HAlign align, std::optional<int> maxLines) {
    return std::make_shared<TextRun>(text, font, color, align, maxLines);
}
BlockPtr nothing() { return std::make_shared<Nothing>(); }

// A tiny image with 72 dots per inch, so font measurements in its pixels are points. Each thread
// has its own, and the pointer is valid only as long as that thread runs.
QPaintDevice* referenceDevice() {
    thread_local QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        const int dpm = qRound(72 / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return &device;
}

// Measures text without wrapping: the line width is far beyond any real page, and if the text
// itself forces several lines, the widest counts.
qreal oneLineWidth(const QString& text, const QFont& font) {
    QTextLayout layout(text, font, referenceDevice());
    layout.beginLayout();
    qreal w = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1e6);
        w = std::max(w, line.naturalTextWidth());
    }
    layout.endLayout();
    return w;
}

QByteArray singlePagePdf(const std::vector<BlockPtr>& blocks, qreal width, qreal margin, const QString& title) {
    const qreal content = width - 2 * margin;
    std::vector<qreal> heights;
    qreal total = 0;
    for (const auto& b : blocks) {
        heights.push_back(b->layout(content));
        total += heights.back();
    }
    // The page is as tall as its content, rounded up to a whole point: blocks of 100.2 and 50 with
    // a margin of 20 give 190.2, so 191.
    Writer w(width, std::ceil(total + 2 * margin), title);
    qreal y = margin;
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i]->paint(w.painter, QPointF(margin, y));
        y += heights[i];
    }
    return w.finish();
}

// Spreads blocks over pages of a fixed size without splitting any block. Pages are assigned before
// painting starts, because each footer is given the total page count.
QByteArray flowingPdf(const std::vector<BlockPtr>& blocks, qreal width, qreal height, qreal margin,
                      const FooterMaker& footer, const QString& title) {
    const qreal content = width - 2 * margin;
    const qreal room = height - 2 * margin;
    std::vector<qreal> heights;
    qreal total = 0;
    for (const auto& b : blocks) {
        heights.push_back(b->layout(content));
        total += heights.back();
    }
    // A document that fits one page has an empty footer; otherwise every page keeps room for one.
    qreal reserve = 0;
    if (total > room) {
        // The footer for page 1 of 2 stands in for all of them when room is reserved, so footers
        // for other numbers must not come out taller if they are to stay clear of the blocks.
        BlockPtr sample = footer(1, 2);
        reserve = sample->layout(content);
    }
    std::vector<std::vector<size_t>> pages(1);
    qreal y = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // With 762 of room and a footer of 20, blocks of 400, 300 and 100 break before the third,
        // as 800 exceeds 742. The check for an empty page lets a block taller than a page go onto
        // a fresh one instead of adding blank pages without end.
        if (y + heights[i] > room - reserve && !pages.back().empty()) {
            pages.emplace_back();
            y = 0;
        }
        pages.back().push_back(i);
        y += heights[i];
    }
    const int count = int(pages.size());
    Writer w(width, height, title);
    for (int page = 0; page < count; ++page) {
        if (page > 0) w.newPage();
        qreal at = margin;
        for (size_t i : pages[page]) {
            blocks[i]->paint(w.painter, QPointF(margin, at));
            at += heights[i];
        }
        BlockPtr foot = footer(page + 1, count);
        const qreal fh = foot->layout(content);
        // Placed by its own height, so each footer ends exactly at the bottom margin.
        foot->paint(w.painter, QPointF(margin, height - margin - fh));
    }
    return w.finish();
}

} // namespace varnoke::pdf
