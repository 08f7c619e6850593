#include "features/billing/product_grid.h"

#include "data/db_errors.h"
#include "domain/money.h"
#include "features/cart.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QRegularExpression>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace varnoke {

namespace {
constexpr int kTileWidth = 170;
constexpr int kGap = 8;
constexpr int kTileHeight = 96;
constexpr int kMargin = 12;
} // namespace

class TileModel : public QAbstractListModel {
public:
    std::vector<Product> products;
    QHash<qint64, qint64> inCart;
    QString symbol = QStringLiteral("Rs");
    QString soldOut;

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(products.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(products.size())) return {};
        const Product& p = products[size_t(index.row())];
        if (role == Qt::DisplayRole) return p.name;
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return p.name + QStringLiteral(", ") + Money(p.priceCents).format(symbol);
        return {};
    }
    // Which list of the watch this holds: its generation and how many of its changes.
    qint64 generation = -1;
    qint64 seq = 0;

    // A whole list (the first, or after the grid was read whole): the one reset.
    void setProducts(std::vector<Product> list, qint64 gen, qint64 changes) {
        beginResetModel();
        products = std::move(list);
        generation = gen;
        seq = changes;
        endResetModel();
    }
    // A change after a sale or a product's edit: the tiles it moved and those between, in place.
    void apply(const SellGridChange& change) {
        for (const SellGridMove& m : change) {
            if (m.from < 0) {
                beginInsertRows({}, m.to, m.to);
                applySellGridMove(products, m);
                endInsertRows();
            } else if (m.to < 0) {
                beginRemoveRows({}, m.from, m.from);
                applySellGridMove(products, m);
                endRemoveRows();
            } else {
                const SellGridTouched t = applySellGridMove(products, m);
                emit dataChanged(index(t.first), index(t.last));
            }
        }
    }
    // Follows `list` from what is held; false when changes were missed.
    bool follow(const SellGridList& list) {
        if (list.whole && list.seq == 0) {
            if (list.generation != generation || seq != 0) setProducts(*list.whole, list.generation, 0);
            return true;
        }
        if (list.generation != generation) return false;
        const auto changes = list.after(seq);
        if (!changes) return false;
        for (const auto& c : *changes) apply(*c);
        seq = list.seq;
        return true;
    }
};

namespace {

class TileDelegate : public QStyledItemDelegate {
public:
    TileDelegate(TileModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Product& product = model_->products[size_t(index.row())];
        const qint64 qty = model_->inCart.value(product.id, 0);
        const QRect tile(option.rect.left(), option.rect.top(), option.rect.width() - kGap, kTileHeight);
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        const bool hover = option.state & QStyle::State_MouseOver;
        p->fillRect(tile, hover ? kolv::panelHover : kolv::panel);
        if (qty > 0) {
            p->setPen(QPen(kolv::gold, 2));
            p->drawRect(tile.adjusted(1, 1, -1, -1));
        } else {
            p->setPen(QPen(kolv::rule, 1));
            p->drawRect(tile.adjusted(0, 0, -1, -1));
        }
        const QRect inner = tile.adjusted(10, 10, -10, -10);

        // Name: semi-bold, two lines at most, an ellipsis when cut.
        QFont nameFont = kolvFont(14, QFont::DemiBold);
        p->setFont(nameFont);
        p->setPen(kolv::text);
        const QFontMetrics fm(nameFont);
        // A line break typed into a name reads as a space: the tile lays out its own two lines.
        static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
        QString name = product.name;
        name.replace(breaks, QStringLiteral(" "));
        QTextLayout layout(name, nameFont);
        layout.beginLayout();
        int y = inner.top();
        QString shown;
        for (int line = 0; line < 2; ++line) {
            QTextLine l = layout.createLine();
            if (!l.isValid()) break;
            l.setLineWidth(inner.width());
            QString part = name.mid(l.textStart(), l.textLength());
            if (line == 1 && l.textStart() + l.textLength() < name.size())
                part = fm.elidedText(name.mid(l.textStart()), Qt::ElideRight, inner.width());
            p->drawText(QRect(inner.left(), y, inner.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, part.trimmed());
            y += fm.height();
        }
        layout.endLayout();

        // Price, shrunk to fit, then the badge or "Sold out".
        const QString price = Money(product.priceCents).format(model_->symbol);
        const int bottom = inner.bottom();
        const bool badge = qty > 0;
        QString side = badge ? QString::number(qty)
                             : (product.trackStock && product.stockQty <= 0 ? model_->soldOut : QString());
        QFont badgeFont = kolvFont(12, badge ? QFont::Bold : QFont::Medium);
        const ProductGrid::PriceRow row = ProductGrid::priceRow(price, side, badge, inner.width());
        if (!side.isEmpty() && !badge)
            side = QFontMetrics(badgeFont).elidedText(side, Qt::ElideRight, row.sideWidth - 4);
        const int sideWidth = row.sideWidth;
        const int priceWidth = row.priceWidth;
        const QFont priceFont = kolvFont(row.pricePx, QFont::Medium);
        p->setFont(priceFont);
        p->setPen(kolv::quiet);
        const int rowHeight = 22;
        p->drawText(QRect(inner.left(), bottom - rowHeight, priceWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    price);
        if (!side.isEmpty() && sideWidth > 0) {
            const QRect sideRect(inner.right() - sideWidth + 1, bottom - rowHeight, sideWidth, rowHeight);
            p->setFont(badgeFont);
            if (qty > 0) {
                p->setRenderHint(QPainter::Antialiasing, true);
                p->setPen(Qt::NoPen);
                p->setBrush(kolv::gold);
                p->drawRoundedRect(sideRect, rowHeight / 2.0, rowHeight / 2.0);
                p->setPen(kolv::ink);
            } else {
                p->setPen(kolv::error);
            }
            p->drawText(sideRect, Qt::AlignCenter, side);
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {kTileWidth + kGap, kTileHeight + kGap};
    }

private:
    TileModel* model_;
};

// The list view of tiles: the columns share the width inside the margins, gaps of 8.
class TileView : public QListView {
public:
    explicit TileView(QWidget* parent) : QListView(parent) {
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setMovement(QListView::Static);
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setMouseTracking(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setFocusPolicy(Qt::NoFocus);
        // The right and bottom gaps of the last column and row make up the rest of the margin.
        setViewportMargins(kMargin, 0, kMargin - kGap, kMargin - kGap);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        viewport()->setAttribute(Qt::WA_Hover);
    }
    // The cells fill the width the view lays its rows out in, the last column's gap inside the
    // right margin, so the width inside the margins is that less one gap. The scroll bar is always
    // there: a wrapping list view that may show one keeps a room for it of its style's own size,
    // which is not the bar's, and then wraps a column early.
    void fitColumns() {
        const int room = maximumViewportSize().width();
        const int cols = ProductGrid::columnsFor(std::max(1, room - kGap));
        const int cell = std::max(40 + kGap, (room - 1) / cols);
        const QSize size(cell, kTileHeight + kGap);
        if (gridSize() != size) setGridSize(size);
    }

protected:
    bool viewportEvent(QEvent* e) override {
        if (e->type() == QEvent::Resize) fitColumns();
        return QListView::viewportEvent(e);
    }
    // Every tile has the grid's one size: a change of tiles is painted again, and the list view's
    // measuring of every tile in the range (tens of thousands after a sale moved one far) is left out.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
};

} // namespace

ProductGrid::PriceRow ProductGrid::priceRow(const QString& price, const QString& side, bool badge, int width) {
    PriceRow row;
    const QFont badgeFont = kolvFont(12, badge ? QFont::Bold : QFont::Medium);
    if (!side.isEmpty()) {
        const int advance = QFontMetrics(badgeFont).horizontalAdvance(side);
        row.sideWidth = badge ? std::max(22, advance + 12) : advance + 4;
    }
    auto priceRoom = [&] { return width - (row.sideWidth ? row.sideWidth + 6 : 0); };
    auto priceAdvance = [&](int px) { return QFontMetrics(kolvFont(px, QFont::Medium)).horizontalAdvance(price); };
    while (row.pricePx > kMinPricePx && priceAdvance(row.pricePx) > priceRoom()) --row.pricePx;
    // Still too long: the word beside it yields (cut with an ellipsis, or gone), never the figures.
    if (priceAdvance(row.pricePx) > priceRoom() && row.sideWidth) {
        const int left = width - 6 - priceAdvance(row.pricePx);
        row.sideWidth = badge ? (left >= 22 ? left : 0) : (left >= 16 ? left : 0);
    }
    while (row.pricePx > 8 && priceAdvance(row.pricePx) > priceRoom()) --row.pricePx;
    row.priceWidth = std::max(priceRoom(), std::min(width, priceAdvance(row.pricePx)));
    return row;
}

int ProductGrid::columnsFor(int innerWidth) {
    return std::max(1, int(std::ceil(double(innerWidth) / double(kTileWidth + kGap))));
}

ProductGrid::ProductGrid(OnTap onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("productGrid"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    spinner_ = new QWidget(this);
    auto* sc = new QVBoxLayout(spinner_);
    sc->addStretch();
    sc->addWidget(new Spinner(40, spinner_), 0, Qt::AlignHCenter);
    sc->addStretch();
    stack_->addWidget(spinner_);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("noProductsYet"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setContentsMargins(24, 24, 24, 24);
    stack_->addWidget(empty_);
    model_ = new TileModel;
    model_->setParent(this);
    auto* view = new TileView(this);
    view_ = view;
    view_->setObjectName(QStringLiteral("productTiles"));
    view_->setModel(model_);
    view_->setItemDelegate(new TileDelegate(model_, view_));
    stack_->addWidget(view_);
    connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || index.row() >= int(model_->products.size())) return;
        tap(model_->products[size_t(index.row())]);
    });
    const S& s = S::of(this);
    model_->soldOut = s.soldOut();
    empty_->setText(s.noProductsYet());
}

const std::vector<Product>& ProductGrid::products() const { return model_->products; }
const QHash<qint64, qint64>& ProductGrid::inCart() const { return model_->inCart; }

void ProductGrid::setCurrencySymbol(const QString& symbol) {
    if (model_->symbol == symbol) return;
    model_->symbol = symbol;
    view_->viewport()->update();
}

// The tile sells the product as the file holds it now: another copy of the program may have
// changed it since the grid was read.
void ProductGrid::tap(const Product& shown) {
    if (!scope_) {
        if (onTap_) onTap_(shown);
        return;
    }
    whenDone(
        scope_->read(productRepoProvider)->sellGridNow(shown.id), this,
        [this](const ProductRepo::SellGridNow& now) {
            if (now.tapped && onTap_) onTap_(*now.tapped);
        },
        [this](std::exception_ptr e) { showSnackBar(this, failureText(this, e)); });
}

void ProductGrid::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (scope_) scope_->read(productRepoProvider)->sellGridNow(std::nullopt);
}

void ProductGrid::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ParentChange) attach();
    if (e->type() == QEvent::LanguageChange) {
        const S& s = S::of(this);
        model_->soldOut = s.soldOut();
        empty_->setText(s.noProductsYet());
        view_->viewport()->update();
        if (failure_) onList();
    }
    QWidget::changeEvent(e);
}

void ProductGrid::attach() {
    if (scope_) return;
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    auto cart = scope_->read(cartProvider);
    auto follow = [this](const CartState& state) {
        QHash<qint64, qint64> map;
        for (const CartEntry& e : state.lines)
            if (e.product) map.insert(e.product->id, e.qty);
        if (map == model_->inCart) return;
        model_->inCart = std::move(map);
        view_->viewport()->update();
    };
    follow(cart->state());
    cartConn_ = connect(cart.get(), &CartNotifier::changed, this, follow);
    listSub_ = scope_->listenNow(sellGridProvider, [this](const AsyncValue<SellGridList>&) { onList(); });
}

void ProductGrid::onList() {
    if (!scope_) return;
    const auto list = scope_->read(sellGridProvider);
    if (failure_) {
        deleteSoon(failure_);
        failure_ = nullptr;
    }
    if (list.hasError()) {
        const S& s = S::of(this);
        const QString text = failureText(s, list.error());
        failure_ = new LoadError(s.couldNotLoadProductsTemplate().replace(QStringLiteral("{error}"), text), [this] {
            if (scope_) scope_->invalidate(sellGridProvider);
        });
        failure_->setObjectName(QStringLiteral("productGridError"));
        stack_->addWidget(failure_);
        stack_->setCurrentWidget(failure_);
        return;
    }
    if (!list.hasValue()) {
        stack_->setCurrentWidget(spinner_);
        return;
    }
    if (!model_->follow(list.value())) {
        // A grid made after changes it did not see: the list as it stands, then what follows.
        if (!askedWhole_) {
            askedWhole_ = true;
            whenDone(
                scope_->read(productRepoProvider)->sellGridWhole(), this,
                [this](const ProductRepo::SellGridWhole& w) {
                    askedWhole_ = false;
                    if (w.generation == 0) return;
                    model_->setProducts(w.products, w.generation, w.seq);
                    onList();
                },
                [this](std::exception_ptr) { askedWhole_ = false; });
        }
        if (model_->generation < 0) {
            stack_->setCurrentWidget(spinner_);
            return;
        }
    }
    stack_->setCurrentWidget(model_->products.empty() ? static_cast<QWidget*>(empty_) : view_);
    static_cast<TileView*>(view_)->fitColumns();
}

} // namespace varnoke
