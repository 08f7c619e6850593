#pragma once

#include "data/db/tables.h"
#include "data/repos/product_repo.h"
#include "providers/provider_scope.h"

#include <QHash>
#include <QListView>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QStackedLayout;

namespace varnoke {

class TileModel;

// The till's field of product tiles in the sell-grid order. Only the tiles on screen are painted
// (one list view with a painting delegate); a change of the cart repaints the badges and borders
// and reads nothing again.
class ProductGrid : public QWidget {
    Q_OBJECT
public:
    using OnTap = std::function<void(const Product&)>;
    explicit ProductGrid(OnTap onTap, QWidget* parent = nullptr);

    void setCurrencySymbol(const QString& symbol);
    QListView* view() const { return view_; }
    // The tiles' products, in order (for tests and the tour).
    const std::vector<Product>& products() const;
    // Quantity in the cart by product id, the later line winning.
    const QHash<qint64, qint64>& inCart() const;
    // Columns for a width inside the margins: ceil(width / 178), at least 1.
    static int columnsFor(int innerWidth);
    // The bottom row of a tile `width` wide inside its margins: the price's type size and room, and
    // the room of what stands beside it (the cart badge, or "Sold out"), 0 when it is left out.
    struct PriceRow {
        int pricePx = 14;
        int priceWidth = 0;
        int sideWidth = 0;
    };
    static constexpr int kMinPricePx = 11;
    static PriceRow priceRow(const QString& price, const QString& side, bool badge, int width);
    // Finds the provider scope and starts following the products and the cart (done by itself
    // when the grid is given a parent later).
    void attach();

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void onList();
    void tap(const Product& shown);

    OnTap onTap_;
    ProviderScope* scope_ = nullptr;
    TileModel* model_;
    QListView* view_;
    QStackedLayout* stack_;
    QWidget* spinner_;
    QWidget* failure_ = nullptr;
    QLabel* empty_;
    ProviderSubscription listSub_;
    ProviderSubscription cartSub_;
    QMetaObject::Connection cartConn_;
    bool askedWhole_ = false;
};

} // namespace varnoke
