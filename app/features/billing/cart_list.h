#pragma once

#include "features/billing/qty_box.h"
#include "features/cart.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace varnoke {

class S;

// What one cart line shows, worked out once each time the line changes.
struct CartLineLook {
    QString id;  // the line's key; a key repeated in a quotation cart is counted apart ("p:4#1")
    CartEntry entry;
    QString name;
    QString price;  // "<price> each", and " · custom item" for a line without a product
    QString total;
    QString accessible;
    // The height for the last width asked.
    mutable int heightWidth = -1;
    mutable int height = 0;
};

// The parts of a cart line a person can press.
enum class CartLinePart { none, minus, qty, plus, remove };

// The cart's lines in cart order. It follows the cart by line key: only the lines that came,
// went or changed are signalled, so a long cart is never rebuilt for one change.
class CartLineModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CartLineModel(QObject* parent = nullptr);

    void sync(const std::vector<CartEntry>& lines, const QString& symbol, const S& s);
    // The last row whose quantity the last sync raised, or -1.
    int raisedRow() const { return raised_; }
    const CartLineLook& lineAt(int row) const { return lines_[size_t(row)]; }
    int lineCount() const { return int(lines_.size()); }
    int findId(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // A kept line's height may have changed (its name did).
    void heightsChanged();

private:
    CartLineLook lookOf(const QString& id, const CartEntry& entry) const;

    std::vector<CartLineLook> lines_;
    int raised_ = -1;
    QString symbol_;
    QString language_;
    QString eachTemplate_, customLower_, qtyWord_;
};

// Paints cart lines: quantity controls, name and unit price, line total and remove on one row at
// 420 wide or more; narrower, the name and price above a row of the rest.
class CartLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kWideLine = 420;
    explicit CartLineDelegate(QObject* parent = nullptr);

    QRect partRect(const CartLineLook& line, const QRect& rect, CartLinePart part) const;
    // The height `line` takes at `width`, in the form that width gives.
    int heightOf(const CartLineLook& line, int width) const;
    CartLinePart partAt(const CartLineLook& line, const QRect& rect, const QPoint& at) const;
    void setHover(const QString& id, CartLinePart part);
    void setTips(const QString& minus, const QString& qty, const QString& plus, const QString& remove);

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void partPressed(const QString& id, CartLinePart part);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    struct Layout;
    Layout layoutOf(const CartLineLook& line, const QRect& rect) const;
    QString hoverId_;
    CartLinePart hoverPart_ = CartLinePart::none;
    QString tips_[4];
};

// The Sell screen's cart list: a view over a CartLineModel painted by a CartLineDelegate. Minus,
// plus and remove act at once; pressing the quantity opens a QtyBox over it until it saves.
class CartListView : public QListView {
    Q_OBJECT
public:
    using SetQty = std::function<void(const QString& key, qint64 qty)>;
    using Remove = std::function<void(const QString& key)>;
    using Done = std::function<void()>;
    // `done` runs after an edit that left the keyboard focus with the list (Enter, Escape).
    CartListView(SetQty setQty, Remove remove, Done done, QWidget* parent = nullptr);

    CartLineModel* lines() const { return model_; }
    CartLineDelegate* lineDelegate() const { return delegate_; }
    void sync(const std::vector<CartEntry>& lines, const QString& symbol, const S& s);

    // Where the line named `id` lies in the viewport, and one of its parts; empty when not there.
    QRect rowRect(const QString& id) const;
    QRect partRect(const QString& id, CartLinePart part) const;
    // The height that shows `count` whole lines at the present width: the tallest line there is,
    // or one with a one-line name while the cart is empty or its lines are shorter.
    int leastHeight(int count) const;
    // The open quantity box, if any.
    QtyBox* qtyEditor() const { return editor_; }
    void editQty(const QString& id);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void press(const QString& id, CartLinePart part);
    void placeQty();
    void closeQty();
    void setHover(const QString& id, CartLinePart part, const QModelIndex& index);

    CartLineModel* model_;
    CartLineDelegate* delegate_;
    SetQty setQty_;
    Remove remove_;
    Done done_;
    QString editingId_;
    QPointer<QtyBox> editor_;
    QString hoverId_;
    CartLinePart hoverPart_ = CartLinePart::none;
    // The viewport width the lines were last laid out for.
    int laidOutWidth_ = -1;
};

} // namespace varnoke
