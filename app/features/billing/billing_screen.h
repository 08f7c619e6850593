#pragma once

#include "data/repos/held_cart_repo.h"
#include "features/cart.h"
#include "providers/provider_scope.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace varnoke {

class CartListView;
class KolvSegmented;
class ProductGrid;
class ScanQueue;
class TotalsPanel;

// The Sell tab: scan or tap products into the cart, set discount, customer and payment, then
// complete, hold or quote the sale. The cart lives in cartProvider; the screen lays out the scan
// box and its queue (ScanQueue, which also owns the screen's keys), the products, the cart list
// and the totals panel (TotalsPanel), and takes the cart off the till.
class BillingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideBody = 800;
    explicit BillingScreen(QWidget* parent = nullptr);
    ~BillingScreen() override;

    bool busy() const { return busy_; }
    bool cartShown() const { return cartShown_; }
    bool wideLayout() const;

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void bind();
    void buildAppBar(QVBoxLayout* root);
    QWidget* buildSearchAndProducts();
    QWidget* buildCartColumn();
    void retext();
    void rebuildHelpTip();
    void keepFocusOnClick();

    // Following the cart and the screen's state.
    void onCart(const CartState& cart);
    void refresh();
    void refreshAppBar();
    void refreshCartList();
    void holdCartLines();
    void refreshTotals();
    void refreshProductsArea();
    void fillResults();
    void applyLayout();
    void setCartShown(bool shown);

    void addCustomItem();
    void refocusScan();

    // Taking the cart off the till.
    void completeSale();
    void putBack();
    void makeQuotation();
    void hold();
    void openHeld();
    void recall(const HeldSale& held);
    void openPage(QWidget* page, bool keepBusy);
    bool takeScan(const QString& code);
    void setBusy(bool on);

    QDateTime now() const;
    std::optional<qint64> userId() const;

    ProviderScope* scope_ = nullptr;
    std::shared_ptr<CartNotifier> cart_;
    std::vector<ProviderSubscription> subs_;
    QString symbol_ = QStringLiteral("Rs");
    int quotationDays_ = 14;
    int heldCount_ = 0;
    bool jobsOn_ = false;

    // Flags.
    bool busy_ = false;
    // Complete sale was pressed while a scanned code was still being looked up: the sale is
    // completed once it has landed in the cart.
    bool completeWhenScanned_ = false;
    // The bill page Complete sale opened, while it is open.
    QPointer<QWidget> billPage_;
    bool cartShown_ = false;
    bool holding_ = false;
    std::optional<qint64> seenQuotationId_;
    std::optional<qint64> seenEditingId_;

    // App bar.
    QLabel* title_;
    QPushButton* holdButton_;
    QPushButton* heldButton_;
    QWidget* helpTip_ = nullptr;
    QString helpTipLanguage_;
    QWidget* body_;

    // Products side.
    QWidget* productsSide_;
    QLineEdit* scanBox_;
    ScanQueue* queue_;
    QPushButton* customButton_;
    QPushButton* qtyChip_;
    QStackedWidget* productsArea_;
    ProductGrid* grid_;
    QLabel* searchError_Label_;
    QWidget* notFoundPage_;
    QLabel* notFoundText_;
    QPushButton* addAsCustom_;
    QListWidget* resultsList_;
    QLabel* searchingLabel_;
    QPushButton* cartBar_;
    QWidget* divider_;

    // Cart column.
    QWidget* cartColumn_;
    QPushButton* backToProducts_;
    QLabel* cartEmpty_;
    CartListView* cartView_;
    TotalsPanel* totals_;
};

// Holds `cart` in `userId`'s name as Hold does, for a session that ends with lines in the till.
void holdAtSessionEnd(ProviderScope& scope, qint64 userId, const CartState& cart);

} // namespace varnoke
