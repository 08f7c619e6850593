/*
 * Shows rows that are painted rather than built from widgets. The model asks a builder for a row
 * when it is first needed and keeps it in a cache; the delegate reads that row straight from the
 * model, measures it and paints it. Measuring, painting and finding a button under the pointer go
 * through one layout function, so they agree as long as they are given the same width. A left
 * click released on a row becomes a signal of the delegate with the row's number. The view ties
 * model and delegate together and finds rects by a row's key.
 */
#include "kolv_ui/kolv_list.h"

#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

namespace varnoke {

namespace kolvChip {
QColor errorBack() { return QColor::fromRgba(0xFF5C1F1F); }
QColor errorText() { return QColor::fromRgba(0xFFFFDAD6); }
QColor neutralBack() { return QColor::fromRgba(0xFF363634); }
QColor successText() { return QColor::fromRgba(0xFF4CAF7D); }
// The green of the text at 18% opacity, so the row's ground shows through the chip.
QColor successBack() {
    QColor c = successText();
    c.setAlphaF(0.18f);
    return c;
}
} // namespace kolvChip

// The runs are joined with nothing between them, so any space has to be in the runs themselves.
QString KolvLine::text() const {
    QString out;
    for (const KolvRun& r : runs) out += r.text;
    return out;
}

namespace {

// Sizes in pixels, shared by measuring, painting and hit testing.
constexpr int kPadX = 16;
constexpr int kPadY = 10;
constexpr int kGap = 12;
constexpr int kTitlePx = 15;
constexpr int kLinePx = 13;
constexpr int kChipH = 24;
constexpr int kButtonH = 32;
constexpr int kTick = KolvTickBox::boxSize;
constexpr int kBar = 4;

// Text is measured and drawn through these helpers; a size changed in one place but not the other
// would clip or misplace it.
QFont titleFont(bool bold) { return kolvFont(kTitlePx, bold ? 700 : 600); }
QFont lineFont(bool bold) { return kolvFont(kLinePx, bold ? 700 : 400); }
QFont trailingFont() { return kolvFont(14, 600); }
QFont chipFont() { return kolvFont(12, 600); }
QFont buttonFont() { return kolvFont(13, 700); }

// The text broken into at most `maxLines` lines of `width`, the last elided when more was left.
QStringList wrap(const QString& text, const QFont& font, int width, int maxLines) {
    // Empty text still gives one line, so an empty title keeps its height. Without any width the
    // text comes back whole, as a single line.
    if (text.isEmpty() || width <= 0) return {text};
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int consumed = 0;
    while (out.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const int length = line.textLength();
        consumed = start + length;
        // On the last line allowed, what is left is elided as a whole. With `maxLines` 2 and text
        // enough for 3 lines, the first is taken as broken, and the second starts at its own break
        // and runs to the end of the text, cut with an ellipsis.
        if (out.size() == maxLines - 1 && consumed < text.size()) {
            out << QFontMetrics(font).elidedText(text.mid(start), Qt::ElideRight, width);
            consumed = int(text.size());
            break;
        }
        out << text.mid(start, length).trimmed();
    }
    layout.endLayout();
    if (out.isEmpty()) out << QString();
    return out;
}

int textWidth(const QFont& f, const QString& t) { return QFontMetrics(f).horizontalAdvance(t); }

} // namespace

// ---------------------------------------------------------------- model

KolvRowModel::KolvRowModel(QObject* parent) : QAbstractListModel(parent) {}

// Replaces everything. No row is built here: the cache gets one empty slot for each row, and its
// size must stay equal to `count_`, since `rowAt()` checks the row against the count alone.
void KolvRowModel::setRows(int count, Builder build, int bottomSpace) {
    beginResetModel();
    count_ = std::max(0, count);
    build_ = std::move(build);
    bottomSpace_ = bottomSpace;
    cache_.assign(size_t(count_), std::nullopt);
    // The space at the bottom is a row of its own past the last real one, kept outside the cache.
    spacerRow_ = KolvRow{};
    spacerRow_.spacer = bottomSpace;
    spacerRow_.tappable = false;
    endResetModel();
}

// `newCount` is the new total, not the number added: from 50 to 80, rows 50 to 79 are inserted,
// ahead of the bottom space. Rows already built are kept. A total that is not larger leaves the
// count as it is and just has the rows built anew.
void KolvRowModel::appendRows(int newCount) {
    if (newCount <= count_) {
        refreshAll();
        return;
    }
    beginInsertRows({}, count_, newCount - 1);
    cache_.resize(size_t(newCount));
    count_ = newCount;
    endInsertRows();
}

// The rows are built again as they are next asked for; the bottom space has nothing to refresh.
void KolvRowModel::refreshAll() {
    std::fill(cache_.begin(), cache_.end(), std::nullopt);
    if (count_ > 0) emit dataChanged(index(0), index(count_ - 1));
}

// Builds the row on first use. The reference points into the cache, so it must not be held across
// `setRows()`, `appendRows()` or `refreshAll()`. Any row out of range gives the spacer row, which
// is how the extra row at the end is answered.
const KolvRow& KolvRowModel::rowAt(int row) const {
    if (row >= count_ || row < 0) return spacerRow_;
    auto& slot = cache_[size_t(row)];
    if (!slot) slot = build_ ? build_(row) : KolvRow{};
    return *slot;
}

// Goes from the top and builds the rows it passes, so looking for a far or unknown key in a long
// list can build them all. With a key used twice the first row wins; -1 means none.
int KolvRowModel::findKey(const QString& key) const {
    for (int i = 0; i < count_; ++i)
        if (rowAt(i).key == key) return i;
    return -1;
}

void KolvRowModel::setFetchMore(std::function<bool()> canFetch, std::function<void()> fetch) {
    canFetch_ = std::move(canFetch);
    fetch_ = std::move(fetch);
}

int KolvRowModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // With 10 rows and some bottom space the view sees 11, so code that counts real rows must not
    // rely on this number.
    return count_ + (bottomSpace_ > 0 ? 1 : 0);
}

QVariant KolvRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const KolvRow& r = rowAt(index.row());
    switch (role) {
    case kolvKeyRole: return r.key;
    case Qt::DisplayRole:
    case kolvTextRole: {
        // The row's texts joined by line breaks, with the end part in the order it is painted;
        // button labels are left out.
        QStringList parts{r.title};
        for (const KolvLine& l : r.lines) parts << l.text();
        if (!r.trailing.isEmpty()) parts << r.trailing;
        if (r.chip) parts << r.chip->text;
        if (!r.plainEnd.isEmpty()) parts << r.plainEnd;
        return parts.join(u'\n');
    }
    // An invalid value tells a row without a tick from one that is not ticked.
    case kolvCheckedRole: return r.checked ? QVariant(*r.checked) : QVariant();
    default: return {};
    }
}

bool KolvRowModel::canFetchMore(const QModelIndex& parent) const {
    // Without a callback there is nothing more to fetch. The list is flat, so a valid parent has
    // no rows either.
    return !parent.isValid() && canFetch_ && canFetch_();
}

void KolvRowModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid() && fetch_) fetch_();
}

// ---------------------------------------------------------------- delegate

struct KolvRowDelegate::Layout {
    QRect text;
    QStringList title;
    QList<QStringList> lines;
    QRect end;  // the end part: amount, chip or quiet text, buttons
    // A width of 0 means the part is absent and takes no gap.
    int trailingW = 0, chipW = 0, plainW = 0;
    QList<int> buttonW;
    int height = 0;
    bool stacked = false;
};

KolvRowDelegate::KolvRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Uses the left, right, top and width of `rect` but not its height, which lets `sizeHint()` call
// it before the height is known.
KolvRowDelegate::Layout KolvRowDelegate::layoutOf(const KolvRow& row, const QRect& rect) const {
    Layout l;
    l.stacked = stacked(rect.width());
    if (!row.trailing.isEmpty()) l.trailingW = textWidth(trailingFont(), row.trailing);
    if (row.chip) l.chipW = textWidth(chipFont(), row.chip->text) + 16;
    if (!row.plainEnd.isEmpty()) l.plainW = textWidth(lineFont(false), row.plainEnd);
    int endW = 0;
    // Puts 8 pixels between parts that are there: an amount of 60, a chip of 50 and a button of 70
    // make 60 + 8 + 50 + 8 + 70 = 196.
    auto addW = [&endW](int w) {
        if (w <= 0) return;
        endW += (endW > 0 ? 8 : 0) + w;
    };
    addW(l.trailingW);
    addW(l.chipW);
    addW(l.plainW);
    for (const KolvRowButton& b : row.buttons) {
        l.buttonW << textWidth(buttonFont(), b.text) + 16;
        addW(l.buttonW.last());
    }
    // The tallest part decides: a button 32, else a chip 24, else 20 for bare text, and 0 with no
    // end part.
    const int endH = row.buttons.isEmpty() ? (row.chip ? kChipH : (endW > 0 ? 20 : 0)) : kButtonH;
    int left = rect.left() + kPadX + (row.bar.isValid() ? kBar : 0);
    if (row.checked) left += kTick + 12;
    const int right = rect.right() - kPadX;
    // In a row 400 wide with no bar or tick, left is 16 and right 383, so the text gets 367. An
    // end part of 100 beside it leaves 367 - 100 - 12 = 255.
    const int textW = l.stacked || endW == 0 ? right - left : right - left - endW - kGap;
    l.title = wrap(row.title, titleFont(row.titleBold), textW, row.titleMaxLines);
    const int titleLh = QFontMetrics(titleFont(row.titleBold)).height();
    const int lineLh = QFontMetrics(lineFont(false)).height();
    int h = int(l.title.size()) * titleLh;
    for (const KolvLine& line : row.lines) {
        // A line of several runs is not wrapped, as its runs differ in colour and weight; it stays
        // one line and is elided run by run when painted. The 2 pixels added to each line match
        // the step in `paint()`.
        QStringList wrapped = line.runs.size() > 1 ? QStringList{line.text()} : wrap(line.text(), lineFont(line.bold), textW, line.maxLines);
        h += int(wrapped.size()) * lineLh + 2;
        l.lines << wrapped;
    }
    l.text = QRect(left, rect.top() + kPadY, textW, h);
    if (l.stacked) {
        l.end = QRect(left, l.text.bottom() + 8, endW, endH);
        l.height = kPadY + h + (endW > 0 ? 8 + endH : 0) + kPadY;
    } else {
        // The taller side sets the height and both are centred in it. Text of 40 beside buttons of
        // 32 gives a row of 60, with the text 10 and the buttons 14 from the top.
        const int rowH = std::max(h, endH) + 2 * kPadY;
        // `right` is the last pixel itself, not one past it, hence the + 1.
        l.end = QRect(right - endW + 1, rect.top() + (rowH - endH) / 2, endW, endH);
        l.height = rowH;
        l.text.moveTop(rect.top() + (rowH - h) / 2);
    }
    return l;
}

QSize KolvRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const KolvRowModel*>(index.model());
    if (!model) return QStyledItemDelegate::sizeHint(option, index);
    const KolvRow& row = model->rowAt(index.row());
    int width = option.rect.width();
    // How text wraps, and so the height, depends on the width, so it is taken from the view's
    // viewport when the parent is a list view. It has to be the width the row is painted with, or
    // the text will not fit its row.
    if (const auto* view = qobject_cast<const QListView*>(parent())) width = view->viewport()->width();
    if (row.spacer > 0) return {width, row.spacer};
    return {width, layoutOf(row, QRect(0, 0, width, 100)).height};
}

// Takes the same steps along the end part as `paint()`: past amount, chip and quiet text, then
// button by button. A change to the order or the gaps there must be made here too, or clicks land
// beside the labels. An unknown id gives an empty rect.
QRect KolvRowDelegate::buttonRect(const KolvRow& row, const QRect& rect, const QString& id) const {
    const Layout l = layoutOf(row, rect);
    int x = l.end.left();
    for (int w : {l.trailingW, l.chipW, l.plainW})
        if (w > 0) x += w + 8;
    for (int i = 0; i < row.buttons.size(); ++i) {
        const QRect r(x, l.end.top() + (l.end.height() - kButtonH) / 2, l.buttonW[i], kButtonH);
        if (row.buttons[i].id == id) return r;
        x += l.buttonW[i] + 8;
    }
    return {};
}

QRect KolvRowDelegate::tickRect(const QRect& rect) const {
    // Centred in the full height of the row, also when the end part is stacked under the text.
    return QRect(rect.left() + kPadX, rect.top() + (rect.height() - kTick) / 2, kTick, kTick);
}

void KolvRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const KolvRowModel*>(index.model());
    if (!model) return;
    const KolvRow& row = model->rowAt(index.row());
    if (row.spacer > 0) return;
    const QRect rect = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Painted from the ground up: tint, hover, bar, divider, then the contents. The hover is a
    // thin white wash, so the tint still shows, and a row that cannot be tapped does not get it.
    if (row.tint.isValid()) p->fillRect(rect, row.tint);
    if ((option.state & QStyle::State_MouseOver) && row.tappable) p->fillRect(rect, QColor(255, 255, 255, 10));
    if (row.bar.isValid()) p->fillRect(QRect(rect.left(), rect.top(), kBar, rect.height()), row.bar);
    // The divider under every row.
    p->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), kolv::rule);

    const Layout l = layoutOf(row, rect);
    if (row.checked) {
        paintKolvTick(*p, tickRect(rect), *row.checked, option.state & QStyle::State_Enabled);
    }
    // Muting reaches the title and an amount without its own colour; the lines below are quiet by
    // default.
    const QColor textColour = row.muted ? kolv::quiet : kolv::text;
    int y = l.text.top();
    p->setFont(titleFont(row.titleBold));
    p->setPen(textColour);
    const int titleLh = QFontMetrics(titleFont(row.titleBold)).height();
    for (const QString& t : l.title) {
        p->drawText(QRect(l.text.left(), y, l.text.width(), titleLh), Qt::AlignLeft | Qt::AlignVCenter, t);
        y += titleLh;
    }
    const int lineLh = QFontMetrics(lineFont(false)).height();
    for (int i = 0; i < row.lines.size(); ++i) {
        const KolvLine& line = row.lines[i];
        const QColor base = line.colour.isValid() ? line.colour : kolv::quiet;
        y += 2;
        if (line.runs.size() > 1) {
            int x = l.text.left();
            for (const KolvRun& run : line.runs) {
                const QFont f = lineFont(run.bold || line.bold);
                // What the runs before have left of the line. A run is elided to fit it, and once
                // nothing is left the rest are dropped.
                const int room = l.text.right() - x;
                if (room <= 0) break;
                const QString shown = QFontMetrics(f).elidedText(run.text, Qt::ElideRight, room);
                p->setFont(f);
                p->setPen(run.colour.isValid() ? run.colour : base);
                p->drawText(QRect(x, y, room, lineLh), Qt::AlignLeft | Qt::AlignVCenter, shown);
                x += QFontMetrics(f).horizontalAdvance(shown);
            }
            y += lineLh;
        } else {
            p->setFont(lineFont(line.bold || (!line.runs.isEmpty() && line.runs[0].bold)));
            // A single run's own colour goes before the line's, and the line's before the quiet
            // default. A line may also have no runs at all, hence the checks.
            p->setPen(!line.runs.isEmpty() && line.runs[0].colour.isValid() ? line.runs[0].colour : base);
            for (const QString& t : l.lines[i]) {
                p->drawText(QRect(l.text.left(), y, l.text.width(), lineLh), Qt::AlignLeft | Qt::AlignVCenter, t);
                y += lineLh;
            }
        }
    }
    // From here `x` moves along the end part from left to right, skipping absent parts.
    int x = l.end.left();
    if (l.trailingW > 0) {
        p->setFont(trailingFont());
        p->setPen(row.trailingColour.isValid() ? row.trailingColour : textColour);
        p->drawText(QRect(x, l.end.top(), l.trailingW, l.end.height()), Qt::AlignVCenter | Qt::AlignRight, row.trailing);
        x += l.trailingW + 8;
    }
    if (l.chipW > 0) {
        const QRect c(x, l.end.top() + (l.end.height() - kChipH) / 2, l.chipW, kChipH);
        p->setPen(Qt::NoPen);
        p->setBrush(row.chip->back);
        p->drawRoundedRect(c, 8, 8);
        p->setFont(chipFont());
        p->setPen(row.chip->fore);
        p->drawText(c, Qt::AlignCenter, row.chip->text);
        x += l.chipW + 8;
    }
    if (l.plainW > 0) {
        p->setFont(lineFont(false));
        p->setPen(kolv::quiet);
        p->drawText(QRect(x, l.end.top(), l.plainW, l.end.height()), Qt::AlignVCenter, row.plainEnd);
        x += l.plainW + 8;
    }
    for (int i = 0; i < row.buttons.size(); ++i) {
        const QRect b(x, l.end.top() + (l.end.height() - kButtonH) / 2, l.buttonW[i], kButtonH);
        p->setFont(buttonFont());
        p->setPen(kolv::gold);
        p->drawText(b, Qt::AlignCenter, row.buttons[i].text);
        x += l.buttonW[i] + 8;
    }
    p->restore();
}

// Acts on the release of the left button. The order counts: a button under the pointer goes first,
// then a row with a tick toggles wherever it is hit, and just a row without one can be tapped.
bool KolvRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* rows = qobject_cast<KolvRowModel*>(model);
    auto* me = static_cast<QMouseEvent*>(event);
    if (!rows || me->button() != Qt::LeftButton) return false;
    const KolvRow& row = rows->rowAt(index.row());
    if (row.spacer > 0) return true;
    const QPoint at = me->position().toPoint();
    const int r = index.row();
    for (const KolvRowButton& b : row.buttons) {
        if (buttonRect(row, option.rect, b.id).contains(at)) {
            // Copied because a receiver may reset the model, which destroys the cached row that
            // `b` belongs to. Nothing of the row is read after a signal for the same reason.
            const QString id = b.id;
            emit buttonClicked(r, id);
            return true;
        }
    }
    if (row.checked) {
        emit toggled(r);
        return true;
    }
    if (row.tappable) emit tapped(r);
    return true;
}

// ---------------------------------------------------------------- view

void setUpPaintedList(QListView* view) {
    view->setFrameShape(QFrame::NoFrame);
    // Rows differ in height and can be tall, so scrolling by whole rows would jump.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The delegate paints no selection; the keyboard's row is followed by the current index
    // instead.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setMouseTracking(true);
    // Lays the rows out again when the width changes, since their heights depend on how the text
    // wraps.
    view->setResizeMode(QListView::Adjust);
    view->verticalScrollBar()->setSingleStep(24);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
}

KolvListView::KolvListView(QWidget* parent) : QListView(parent) {
    model_ = new KolvRowModel(this);
    // The view must be the delegate's parent: `sizeHint()` finds the viewport's width through it.
    delegate_ = new KolvRowDelegate(this);
    setModel(model_);
    setItemDelegate(delegate_);
    setUpPaintedList(this);
    // Rows are laid out 200 at a time with the event loop running in between, so a long list does
    // not hold up the window.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
}

// In the viewport's coordinates, as the rects below are; empty for an unknown key.
QRect KolvListView::rowRect(const QString& key) const {
    const int row = model_->findKey(key);
    return row < 0 ? QRect() : visualRect(model_->index(row));
}

QRect KolvListView::buttonRect(const QString& key, const QString& buttonId) const {
    const int row = model_->findKey(key);
    if (row < 0) return {};
    return delegate_->buttonRect(model_->rowAt(row), visualRect(model_->index(row)), buttonId);
}

// Worked out from the row's rect alone, whether or not the row has a tick.
QRect KolvListView::tickRect(const QString& key) const {
    const QRect r = rowRect(key);
    return r.isEmpty() ? r : delegate_->tickRect(r);
}

} // namespace varnoke
