/*
 * Shows a cart as a scrolling list whose quantities can be stepped or typed and whose lines can be
 * removed. The view's sync hands the cart to the model, which compares it with its rows and
 * signals the differences; the delegate takes painting, row height and hit tests from one layout
 * function. A mouse release on a part goes through partPressed to the view's press, which calls
 * the owner's callbacks or opens the quantity box. Lines are followed by id rather than row, since
 * a callback may lead to another sync that moves them.
 */
#include "features/billing/cart_list.h"

#include "features/billing/qty_box.h"
#include "kolv_ui/kolv_list.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "widgets/shared_controls.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace varnoke {

namespace {

constexpr int kPadLeft = 12;
constexpr int kPadRight = 8;
constexpr int kPadY = 8;
constexpr int kButton = 32;
constexpr int kIcon = 20;
constexpr int kGap = 6;
constexpr int kQtySlot = 64;  // the width of the quantity field while typing
constexpr int kQtyHeight = 30;
constexpr int kQtyMinWidth = 36;
constexpr int kTotalMinWidth = 90;

// The same fonts serve for measuring and for painting; a font changed in only one of the two would
// make text overrun its rectangle.
QFont nameFont() { return kolvFont(14, QFont::DemiBold); }
QFont priceFont() { return kolvFont(12); }
QFont totalFont() { return kolvFont(14, QFont::DemiBold); }
QFont qtyFont() { return kolvFont(14); }

// The text on at most `maxLines` lines of `width`, the last one elided when more was left.
QStringList wrapped(const QString& text, const QFont& font, int width, int maxLines) {
    // Empty text still counts as one line, so a row without a name keeps the height of one.
    if (text.isEmpty() || width <= 0) return {text};
    QStringList out;
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (out.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const int end = start + line.textLength();
        // On the last line allowed, all the remaining text is elided, not just the part that fits.
        // With maxLines 2 and a name that needs three lines, the second entry is lines two and
        // three cut to the width with an ellipsis.
        if (out.size() == maxLines - 1 && end < text.size()) {
            out << fm.elidedText(text.mid(start), Qt::ElideRight, width);
            break;
        }
        // The space at a break belongs to the line before it; trimming drops it.
        out << text.mid(start, end - start).trimmed();
    }
    layout.endLayout();
    if (out.isEmpty()) out << QString();
    return out;
}

// The icons, drawn once per colour.
const QPixmap& iconOf(KolvIcon icon, bool hover) {
    static QHash<int, QPixmap> cache;
    // Two slots per icon: value 3 gives key 6 for the plain colour and 7 for the hover colour. The
    // reference returned points into the hash, and a later insert may move its entries, so use it
    // before asking for another icon.
    const int k = int(icon) * 2 + (hover ? 1 : 0);
    auto it = cache.find(k);
    if (it == cache.end()) it = cache.insert(k, kolvIconPixmap(icon, hover ? kolv::gold : kolv::text, kIcon));
    return *it;
}

} // namespace

// ---------------------------------------------------------------- model

CartLineModel::CartLineModel(QObject* parent) : QAbstractListModel(parent) {}

// Builds the texts from the symbol and words sync has stored, so those must be set first. The
// height fields stay at -1, which makes sizeHint measure the line when it is next asked.
CartLineLook CartLineModel::lookOf(const QString& id, const CartEntry& entry) const {
    CartLineLook l;
    l.id = id;
    l.entry = entry;
    l.name = entry.displayName();
    l.price = fillText(eachTemplate_, {{"price", entry.unitPrice().format(symbol_)}});
    if (!entry.product) l.price += QStringLiteral(" · ") + customLower_;
    l.total = entry.lineTotal().format(symbol_);
    l.accessible = QStringList{l.name, l.price, qtyWord_ + u' ' + QString::number(entry.qty), l.total}.join(QStringLiteral(", "));
    return l;
}

// Matches the rows to `lines` in four steps: refresh the common start, remove the old middle,
// insert the new middle, refresh the common end. Row numbers before the middle hold throughout,
// while those after it are right only once the insert is done. Changed rows are announced last,
// when the numbers are final.
void CartLineModel::sync(const std::vector<CartEntry>& lines, const QString& symbol, const S& s) {
    // A new symbol or language alters the texts even where the entry is the same, so every kept
    // row is then rebuilt.
    const bool allStale = symbol != symbol_ || s.languageCode() != language_;
    if (allStale) {
        symbol_ = symbol;
        language_ = s.languageCode();
        eachTemplate_ = s.eachTemplate();
        customLower_ = s.customItemLower();
        qtyWord_ = s.qtyLabel();
    }
    // Ids: the key, counted apart when it repeats.
    std::vector<QString> ids;
    ids.reserve(lines.size());
    QHash<QString, int> seen;
    for (const CartEntry& e : lines) {
        const QString key = e.key();
        // The first of equal keys stays plain and later ones get a count: three lines "p:4" become
        // "p:4", "p:4#1" and "p:4#2".
        const int n = seen[key]++;
        ids.push_back(n ? key + u'#' + QString::number(n) : key);
    }
    // The unchanged ends: a line added, changed or removed touches only the middle.
    const size_t oldN = lines_.size(), newN = lines.size();
    size_t head = 0;
    while (head < oldN && head < newN && lines_[head].id == ids[head]) ++head;
    // The tail stops where the head ended, so no row is counted in both. From A B C D to A X C D,
    // head is 1 and tail 2: row 1 is removed and X goes in at row 1. From A B C to A C both are 1,
    // and the empty new middle skips the insert. Lines that change places fall in the middle and
    // are built anew.
    size_t tail = 0;
    while (tail < oldN - head && tail < newN - head && lines_[oldN - 1 - tail].id == ids[newN - 1 - tail]) ++tail;

    bool heights = false;
    raised_ = -1;
    std::vector<int> changed;
    // Brings a kept row up to date from `lines[from]`; an equal entry is left alone unless
    // everything is stale. Calls come in rising row order, so raised_ ends as the last row whose
    // quantity went up and `changed` stays sorted.
    auto refresh = [&](size_t row, size_t from) {
        CartLineLook& l = lines_[row];
        if (!allStale && l.entry == lines[from]) return;
        if (lines[from].qty > l.entry.qty) raised_ = int(row);
        CartLineLook next = lookOf(ids[from], lines[from]);
        // The name's wrap depends on the room the total leaves it.
        if (next.name != l.name || next.total != l.total) {
            heights = true;
        } else {
            // The same name and total give the same wrap, so the measured height is carried over;
            // the new look would otherwise start at -1 and be measured again.
            next.heightWidth = l.heightWidth;
            next.height = l.height;
        }
        l = std::move(next);
        changed.push_back(int(row));
    };
    for (size_t i = 0; i < head; ++i) refresh(i, i);
    if (oldN - tail > head) {
        // Qt takes the last row as inclusive, hence the minus one, and wants the vector changed
        // between the begin and end calls. With head 1, oldN 4 and tail 2 this is rows 1 to 1.
        beginRemoveRows({}, int(head), int(oldN - tail) - 1);
        lines_.erase(lines_.begin() + qsizetype(head), lines_.begin() + qsizetype(oldN - tail));
        endRemoveRows();
    }
    if (newN - tail > head) {
        beginInsertRows({}, int(head), int(newN - tail) - 1);
        std::vector<CartLineLook> added;
        added.reserve(newN - tail - head);
        for (size_t i = head; i < newN - tail; ++i) added.push_back(lookOf(ids[i], lines[i]));
        lines_.insert(lines_.begin() + qsizetype(head), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
        endInsertRows();
    }
    // After the insert, the kept end has the same row numbers in lines_ as in `lines`, so one
    // index serves for both.
    for (size_t k = 0; k < tail; ++k) refresh(newN - tail + k, newN - tail + k);
    // One signal per run of changed rows.
    for (size_t i = 0; i < changed.size();) {
        // Changed rows 0, 1 and 4 give two signals, 0 to 1 and 4 to 4.
        size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1) ++j;
        emit dataChanged(index(changed[i]), index(changed[j]));
        i = j + 1;
    }
    // The view answers this by laying its rows out again, so it is sent once, after all rows are
    // current.
    if (heights) emit heightsChanged();
}

// Callers must expect -1: the line may have left the cart since its id was noted, as with a timer
// or an open quantity box.
int CartLineModel::findId(const QString& id) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].id == id) return int(i);
    return -1;
}

// A valid parent asks for the children of a row, and a flat list has none.
int CartLineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(lines_.size()); }

QVariant CartLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(lines_.size())) return {};
    const CartLineLook& l = lines_[size_t(index.row())];
    switch (role) {
    case kolvKeyRole: return l.id;
    case Qt::DisplayRole: return l.name;
    case kolvTextRole: return QStringList{l.name, l.price, QString::number(l.entry.qty), l.total}.join(u'\n');
    case Qt::AccessibleTextRole: return l.accessible;
    default: return {};
    }
}

// ---------------------------------------------------------------- delegate

struct CartLineDelegate::Layout {
    // The places of one row's parts, in the coordinates of the rect given to layoutOf, with the
    // name already wrapped. The height comes from the content, not from that rect.
    QRect minus, qty, plus, remove, total, name, price;
    QStringList nameLines;
    int height = 0;
};

CartLineDelegate::CartLineDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The one source of geometry for painting, hit tests, tooltips and heights, so what is drawn is
// what can be pressed. It uses the rect's left, top and width but not its height, so callers that
// only want the height pass any value there.
CartLineDelegate::Layout CartLineDelegate::layoutOf(const CartLineLook& line, const QRect& rect) const {
    Layout l;
    const bool wide = rect.width() >= kWideLine;
    const QFontMetrics nameFm(nameFont()), priceFm(priceFont());
    // A total wider than the minimum gets the room it needs. In the wide form the name gives up
    // that room, so a longer total can change the name's wrap.
    const int totalW = std::max(kTotalMinWidth, QFontMetrics(totalFont()).horizontalAdvance(line.total));
    const int left = rect.left() + kPadLeft;
    const int right = rect.right() - kPadRight;
    // QRect's right() and bottom() are the last pixels inside, hence the + 1 before a gap. In a
    // row 420 wide from 0, minus covers 12 to 43, the quantity 50 to 113, plus 120 to 151 and
    // remove 380 to 411.
    auto controls = [&](int top) {
        l.minus = QRect(left, top, kButton, kButton);
        l.qty = QRect(l.minus.right() + 1 + kGap, top + (kButton - kQtyHeight) / 2, kQtySlot, kQtyHeight);
        l.plus = QRect(l.qty.right() + 1 + kGap, top, kButton, kButton);
        l.remove = QRect(right - kButton + 1, top, kButton, kButton);
        l.total = QRect(l.remove.left() - kGap - totalW, top, totalW, kButton);
    };
    if (wide) {
        // This first call is for the horizontal places only: the text width depends on them, the
        // height on the text, and the final top on the height. At 420 wide with a total of 90, the
        // text starts at 164 and is 108 wide.
        controls(0);
        const int textLeft = l.plus.right() + 1 + 12;
        const int textW = std::max(20, l.total.left() - 12 - textLeft);
        l.nameLines = wrapped(line.name, nameFont(), textW, 2);
        const int textH = int(l.nameLines.size()) * nameFm.height() + 2 + priceFm.height();
        // The taller of text and buttons sets the height, and each is then centred in it.
        l.height = std::max(textH, kButton) + 2 * kPadY;
        const int top = rect.top() + (l.height - kButton) / 2;
        controls(top);
        const int textTop = rect.top() + (l.height - textH) / 2;
        l.name = QRect(textLeft, textTop, textW, int(l.nameLines.size()) * nameFm.height());
        l.price = QRect(textLeft, l.name.bottom() + 1 + 2, textW, priceFm.height());
    } else {
        // The floor of 20 keeps the width positive in a very narrow view, where wrapped would
        // otherwise return the name unbroken.
        const int textW = std::max(20, right - left + 1);
        l.nameLines = wrapped(line.name, nameFont(), textW, 2);
        l.name = QRect(left, rect.top() + kPadY, textW, int(l.nameLines.size()) * nameFm.height());
        l.price = QRect(left, l.name.bottom() + 1 + 2, textW, priceFm.height());
        controls(l.price.bottom() + 1 + 4);
        // From the top: 8, the name, 2, the price, 4, the 32 of the buttons and 8, so the height
        // is that of the texts plus 54.
        l.height = l.minus.bottom() + 1 + kPadY - rect.top();
    }
    return l;
}

QRect CartLineDelegate::partRect(const CartLineLook& line, const QRect& rect, CartLinePart part) const {
    const Layout l = layoutOf(line, rect);
    switch (part) {
    case CartLinePart::minus: return l.minus;
    case CartLinePart::qty: return l.qty;
    case CartLinePart::plus: return l.plus;
    case CartLinePart::remove: return l.remove;
    case CartLinePart::none: break;
    }
    return {};
}

int CartLineDelegate::heightOf(const CartLineLook& line, int width) const {
    return layoutOf(line, QRect(0, 0, width, 100)).height;
}

// The quantity answers over its whole slot, which is wider than the box painted for a short
// number. Gaps, name, price and total give none.
CartLinePart CartLineDelegate::partAt(const CartLineLook& line, const QRect& rect, const QPoint& at) const {
    const Layout l = layoutOf(line, rect);
    if (l.minus.contains(at)) return CartLinePart::minus;
    if (l.qty.contains(at)) return CartLinePart::qty;
    if (l.plus.contains(at)) return CartLinePart::plus;
    if (l.remove.contains(at)) return CartLinePart::remove;
    return CartLinePart::none;
}

// The mark is kept by id, so it stays with its line when rows shift. Nothing is repainted here;
// the view's setHover updates the rows concerned.
void CartLineDelegate::setHover(const QString& id, CartLinePart part) {
    hoverId_ = id;
    hoverPart_ = part;
}

void CartLineDelegate::setTips(const QString& minus, const QString& qty, const QString& plus, const QString& remove) {
    // The slots are the CartLinePart values less one, as none is 0: minus is 1 and has tips_[0].
    // helpEvent relies on this order.
    tips_[0] = minus;
    tips_[1] = qty;
    tips_[2] = plus;
    tips_[3] = remove;
}

QSize CartLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The looks are read straight from the model, so the index must come from a CartLineModel
    // itself; one from a proxy model gets the base class's hint.
    const auto* model = qobject_cast<const CartLineModel*>(index.model());
    if (!model || index.row() >= model->lineCount()) return QStyledItemDelegate::sizeHint(option, index);
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QListView*>(parent())) width = view->viewport()->width();
    const CartLineLook& line = model->lineAt(index.row());
    // The height fields are mutable so that they can be filled through a const line. A new width,
    // or the -1 of a freshly built look, measures again.
    if (line.heightWidth != width) {
        line.height = layoutOf(line, QRect(0, 0, width, 100)).height;
        line.heightWidth = width;
    }
    return {width, line.height};
}

void CartLineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const CartLineModel*>(index.model());
    if (!model || index.row() >= model->lineCount()) return;
    const CartLineLook& line = model->lineAt(index.row());
    const QRect rect = option.rect;
    const Layout l = layoutOf(line, rect);
    // Font, pen and brush are changed below; the matching restore hands the painter back as it
    // came.
    p->save();
    p->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), kolv::rule);

    const bool hoverHere = hoverId_ == line.id;
    auto button = [&](const QRect& r, KolvIcon icon, CartLinePart part) {
        const bool hover = hoverHere && hoverPart_ == part;
        if (hover) p->fillRect(r, kolv::panelHover);
        const QPixmap& pm = iconOf(icon, hover);
        const qreal dpr = pm.devicePixelRatio();
        // Pixmap sizes are in device pixels: 40 at a ratio of 2 is drawn 20 wide. A button from 12
        // to 43 has its centre at 27, so the icon starts at 27 - 10 + 1 = 18 and leaves 6 on both
        // sides.
        const QSize size = (QSizeF(pm.size()) / dpr).toSize();
        p->drawPixmap(QRect(QPoint(r.center().x() - size.width() / 2 + 1, r.center().y() - size.height() / 2 + 1), size), pm);
    };
    button(l.minus, KolvIcon::minus, CartLinePart::minus);
    button(l.plus, KolvIcon::add, CartLinePart::plus);
    button(l.remove, KolvIcon::close, CartLinePart::remove);

    // The quantity: an outlined box as wide as its number needs.
    const QString qty = QString::number(line.entry.qty);
    p->setFont(qtyFont());
    // The digits plus 12, held between 36 and 64: digits 20 wide need 32 and get 36, digits 40
    // wide get 52.
    const int qtyW = std::min(kQtySlot, std::max(kQtyMinWidth, QFontMetrics(qtyFont()).horizontalAdvance(qty) + 12));
    const QRect box(l.qty.center().x() - qtyW / 2 + 1, l.qty.top(), qtyW, l.qty.height());
    const bool qtyHover = hoverHere && hoverPart_ == CartLinePart::qty;
    p->setPen(QPen(qtyHover ? kolv::gold : kolv::rule, 1));
    p->setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges just outside the rect, so it is shrunk by
    // one to stay within the box.
    p->drawRect(box.adjusted(0, 0, -1, -1));
    p->setPen(kolv::text);
    p->drawText(box, Qt::AlignCenter, qty);

    p->setFont(nameFont());
    p->setPen(kolv::text);
    const int nameLh = QFontMetrics(nameFont()).height();
    int y = l.name.top();
    // The lines were broken in layoutOf and the height counts on them; letting drawText wrap could
    // break the name elsewhere.
    for (const QString& t : l.nameLines) {
        p->drawText(QRect(l.name.left(), y, l.name.width(), nameLh), Qt::AlignLeft | Qt::AlignVCenter, t);
        y += nameLh;
    }
    p->setFont(priceFont());
    p->setPen(kolv::quiet);
    p->drawText(l.price, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(priceFont()).elidedText(line.price, Qt::ElideRight, l.price.width()));
    p->setFont(totalFont());
    p->setPen(kolv::text);
    p->drawText(l.total, Qt::AlignRight | Qt::AlignVCenter, line.total);
    p->restore();
}

bool CartLineDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    // Parts act on the release of the left button; other events are refused here and left to the
    // view.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* lines = qobject_cast<CartLineModel*>(model);
    auto* me = static_cast<QMouseEvent*>(event);
    if (!lines || me->button() != Qt::LeftButton || index.row() >= lines->lineCount()) return false;
    const CartLineLook& line = lines->lineAt(index.row());
    const CartLinePart part = partAt(line, option.rect, me->position().toPoint());
    if (part != CartLinePart::none) {
        // The id is copied because `line` refers into the model's vector, which a slot may change
        // by syncing the cart while the signal runs.
        const QString id = line.id;
        emit partPressed(id, part);
    }
    return true;
}

bool CartLineDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    const auto* lines = qobject_cast<const CartLineModel*>(index.model());
    if (!lines || event->type() != QEvent::ToolTip || index.row() >= lines->lineCount())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const CartLinePart part = partAt(lines->lineAt(index.row()), option.rect, event->pos());
    if (part == CartLinePart::none) {
        QToolTip::hideText();
        return true;
    }
    // The rect ties the tip to its part: Qt hides it once the mouse leaves that area of the
    // viewport.
    QToolTip::showText(event->globalPos(), tips_[int(part) - 1], view->viewport(),
                       partRect(lines->lineAt(index.row()), option.rect, part));
    return true;
}

// ---------------------------------------------------------------- view

CartListView::CartListView(SetQty setQty, Remove remove, Done done, QWidget* parent)
    : QListView(parent), setQty_(std::move(setQty)), remove_(std::move(remove)), done_(std::move(done)) {
    // Both have the view as parent and are deleted with it. sizeHint also uses that parent to find
    // the viewport's width.
    model_ = new CartLineModel(this);
    delegate_ = new CartLineDelegate(this);
    setModel(model_);
    setItemDelegate(delegate_);
    setUpPaintedList(this);
    // The scan box keeps the keyboard while lines are pressed.
    setFocusPolicy(Qt::NoFocus);
    setLayoutMode(QListView::SinglePass);
    connect(delegate_, &CartLineDelegate::partPressed, this, &CartListView::press);
    // The layout is delayed, so it runs after the sync has finished, and once for several
    // requests.
    connect(model_, &CartLineModel::heightsChanged, this, [this] { scheduleDelayedItemsLayout(); });
}

void CartListView::sync(const std::vector<CartEntry>& lines, const QString& symbol, const S& s) {
    int added = -1;
    // This connection lasts for one sync and learns the last inserted row. It holds a local by
    // reference, so it must be cut before the function returns.
    const auto conn = connect(model_, &QAbstractItemModel::rowsInserted, this,
                              [&added](const QModelIndex&, int, int last) { added = std::max(added, last); });
    model_->sync(lines, symbol, s);
    disconnect(conn);
    // A re-scan raises a line's quantity: that line is shown as a new one is.
    if (added < 0) added = model_->raisedRow();
    if (added >= 0) {
        // A new line is shown, also when the list is short and the cart long; once more after
        // the view has laid itself out for the change.
        const QString id = model_->lineAt(added).id;
        scrollTo(model_->index(added));
        // The timer carries the id and not the row, as another sync may move or drop the line
        // before it fires. With `this` as context it does not fire once the view is gone.
        QTimer::singleShot(0, this, [this, id] {
            if (const int row = model_->findId(id); row >= 0) scrollTo(model_->index(row));
        });
    }
    if (!editor_) return;
    const int row = model_->findId(editingId_);
    if (row < 0) {
        // Its line went: the box goes with it.
        closeQty();
        return;
    }
    // A quantity changed from elsewhere shows in the open box unless something is typed.
    editor_->setQty(model_->lineAt(row).entry.qty);
    placeQty();
}

QRect CartListView::rowRect(const QString& id) const {
    const int row = model_->findId(id);
    return row < 0 ? QRect() : visualRect(model_->index(row));
}

int CartListView::leastHeight(int count) const {
    const int width = viewport()->width() > 0 ? viewport()->width() : this->width();
    CartLineLook sample;
    sample.name = QStringLiteral("Ag");
    sample.price = QStringLiteral("0.00");
    sample.total = QStringLiteral("0.00");
    int tallest = delegate_->heightOf(sample, width);
    // Heights are kept per width: asking again costs nothing until the width changes.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, 0);
    for (int row = 0; row < model_->lineCount(); ++row)
        tallest = std::max(tallest, delegate_->sizeHint(option, model_->index(row)).height());
    // With a tallest line of 60 and a frame of 1, three lines need 182.
    return count * tallest + 2 * frameWidth();
}

// The result is in viewport coordinates, so the quantity box, a child of the viewport, can take it
// as its geometry.
QRect CartListView::partRect(const QString& id, CartLinePart part) const {
    const int row = model_->findId(id);
    if (row < 0) return {};
    return delegate_->partRect(model_->lineAt(row), visualRect(model_->index(row)), part);
}

void CartListView::press(const QString& id, CartLinePart part) {
    const int row = model_->findId(id);
    if (row < 0) return;
    // A copy, since a callback may sync the cart and move the row. Callbacks get the entry's key,
    // not the row id with its "#1". Minus at a quantity of 1 passes on 0, and the callback decides
    // what that means.
    const CartEntry entry = model_->lineAt(row).entry;
    switch (part) {
    case CartLinePart::minus: setQty_(entry.key(), entry.qty - 1); break;
    case CartLinePart::plus: setQty_(entry.key(), entry.qty + 1); break;
    case CartLinePart::remove: remove_(entry.key()); break;
    case CartLinePart::qty: editQty(id); break;
    case CartLinePart::none: break;
    }
}

void CartListView::editQty(const QString& id) {
    if (editor_ && editingId_ == id) return;
    // Leaving another box saves it, which may change the rows.
    closeQty();
    const int row = model_->findId(id);
    if (row < 0) return;
    // Scrolling comes before placeQty, which puts the box where the row lies at that moment.
    scrollTo(model_->index(row));
    const CartEntry entry = model_->lineAt(row).entry;
    const QString key = entry.key();
    auto* box = new QtyBox(entry.qty, [this, key](qint64 q) { setQty_(key, q); }, viewport());
    box->setObjectName(QStringLiteral("qty-") + key);
    connect(box, &QtyBox::editingEnded, this, [this, box](bool hadFocus) {
        // A box may end while closeQty hides it or after another has opened; editor_ no longer
        // points to it then, and the open box is left alone.
        if (box == editor_) closeQty();
        if (hadFocus && done_) done_();
    });
    editor_ = box;
    editingId_ = id;
    placeQty();
    box->show();
    box->startEditing();
}

// Runs after a sync, a scroll and a new layout, each of which can move the row. When the line is
// not found the box stays where it was.
void CartListView::placeQty() {
    if (!editor_) return;
    const QRect at = partRect(editingId_, CartLinePart::qty);
    if (!at.isEmpty()) editor_->setGeometry(at);
}

void CartListView::closeQty() {
    // The members are cleared before hide(), because hiding can take the focus away and end the
    // edit; the handler in editQty then finds no open box and does not come back here.
    QtyBox* box = editor_;
    editor_ = nullptr;
    editingId_.clear();
    if (!box) return;
    // Its own save may be running: it goes once that is done.
    box->hide();
    deleteSoon(box);
}

void CartListView::updateGeometries() {
    QListView::updateGeometries();
    placeQty();
}

bool CartListView::viewportEvent(QEvent* e) {
    // A list view lays its rows out again for a new height only; a line's height follows the
    // width (two forms either side of 420), so a new width lays them out again as well.
    if (e->type() == QEvent::Resize && viewport()->width() != laidOutWidth_) {
        laidOutWidth_ = viewport()->width();
        scheduleDelayedItemsLayout();
    }
    return QListView::viewportEvent(e);
}

void CartListView::showEvent(QShowEvent* e) {
    // Lines added while the list was hidden were measured for whatever width it had then.
    laidOutWidth_ = viewport()->width();
    scheduleDelayedItemsLayout();
    QListView::showEvent(e);
}

// The base class scrolls first, so that visualRect gives the row's new place.
void CartListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    placeQty();
}

void CartListView::mouseMoveEvent(QMouseEvent* e) {
    QListView::mouseMoveEvent(e);
    const QPoint at = e->position().toPoint();
    const QModelIndex index = indexAt(at);
    QString id;
    CartLinePart part = CartLinePart::none;
    if (index.isValid() && index.row() < model_->lineCount()) {
        id = model_->lineAt(index.row()).id;
        part = delegate_->partAt(model_->lineAt(index.row()), visualRect(index), at);
    }
    // A move within the same part ends here, so it sets no cursor and repaints nothing.
    if (id == hoverId_ && part == hoverPart_) return;
    viewport()->setCursor(part == CartLinePart::none ? Qt::ArrowCursor
                          : part == CartLinePart::qty ? Qt::IBeamCursor
                                                      : Qt::PointingHandCursor);
    setHover(id, part, index);
}

void CartListView::leaveEvent(QEvent* e) {
    // Without this the last part would stay lit, as moves stop once the mouse is outside.
    setHover({}, CartLinePart::none, {});
    QListView::leaveEvent(e);
}

// mouseMoveEvent compares with the view's copy of the mark and paint reads the delegate's, so both
// are set here together.
void CartListView::setHover(const QString& id, CartLinePart part, const QModelIndex& index) {
    // Only the rows that lose or gain the mark are painted again.
    const int old = model_->findId(hoverId_);
    // The old row had to be found before its id is overwritten; it is -1 when no line was marked
    // or that line has gone.
    hoverId_ = id;
    hoverPart_ = part;
    delegate_->setHover(id, part);
    if (old >= 0) update(model_->index(old));
    if (index.isValid()) update(index);
}

} // namespace varnoke
