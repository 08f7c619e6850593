#pragma once

#include "data/repos/held_cart_repo.h"
#include "features/billing/cart.h"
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
class Spinner;

// The Sell tab: scan or tap products into the cart, set discount, customer and payment, then
// complete, hold or quote the sale. The cart lives in cartProvider; the screen only shows it and
// keeps its own boxes.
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
    struct SharedText;

    void bind();
    void buildAppBar(QVBoxLayout* root);
    QWidget* buildSearchAndProducts();
    QWidget* buildCartColumn();
    QWidget* buildTotalsPanel();
    void retext();
    void rebuildHelpTip();
    void keepFocusOnClick();

    // Following the cart and the screen's state.
    void onCart(const CartState& cart);
    void refresh();
    void refreshAppBar();
    void refreshCartList();
    void refreshTotals();
    void refreshProductsArea();
    void applyLayout();
    void setCartShown(bool shown);

    // The scan box.
    void onScanChanged(const QString& text);
    void onScanSubmitted();
    void runNextSubmit();
    void finishSubmit(const QString& own, const std::optional<Product>& found);
    void addAndReset(const Product& product);
    void addCustomItem();
    void refocusScan();
    void resetSearch();

    // The totals panel.
    void applyDiscountText(DiscountMode mode);
    void pickPaymentMethod(PaymentMethod method);
    void pickDueDate();
    void pickReadyBy();
    void chooseCustomer();
    void syncBoxes();
    void resetBoxes();

    // Taking the cart off the till.
    void completeSale();
    void putBack();
    void makeQuotation();
    void hold();
    void openHeld();
    void recall(const HeldSale& held);
    void openPage(QWidget* page, bool keepBusy);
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

    // Search state.
    std::optional<int> pendingQty_;
    std::vector<Product> results_;
    QString searchedText_;
    std::optional<QString> searchError_;
    std::shared_ptr<SharedText> boxText_;
    // Submitted texts still at the front of the box, oldest first; the first is being looked up.
    std::deque<QString> submits_;
    // Texts of finished submits that added nothing, still at the front of the box.
    QString stuck_;
    bool submitRunning_ = false;

    // Flags.
    bool noteOpen_ = false;
    bool busy_ = false;
    bool cartShown_ = false;
    bool holding_ = false;
    bool syncing_ = false;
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

    // Totals panel.
    QWidget* totals_;
    QWidget* editBanner_;
    QLabel* editBannerText_;
    QPushButton* stopButton_;
    QWidget* quoteBanner_;
    QLabel* quoteBannerText_;
    QPushButton* putBackButton_;
    QPushButton* customerButton_;
    QWidget* subtotalRow_;
    QLabel* discountLabel_;
    QLineEdit* discountBox_;
    KolvSegmented* discountMode_;
    QLabel* discountOff_;
    KolvSegmented* payChoice_;
    QWidget* advanceBlock_;
    QLabel* advanceLabel_;
    QLineEdit* advanceBox_;
    QLabel* advanceHint_;
    QWidget* advanceMethodBlock_;
    QLabel* advanceMethodLabel_;
    KolvSegmented* advanceMethod_;
    QWidget* cashBlock_;
    QLabel* cashLabel_;
    QLineEdit* cashGivenBox_;
    QWidget* changeRow_;
    QLabel* methodWarning_;
    QLabel* owedWarning_;
    QPushButton* dueButton_;
    QPushButton* addNoteButton_;
    QWidget* noteBlock_;
    QLabel* noteLabel_;
    QPlainTextEdit* noteBox_;
    QLabel* noteHint_;
    QLabel* noteCounter_;
    QToolButton* removeNote_;
    QWidget* jobBlock_;
    QCheckBox* jobTick_;
    QLabel* jobLine_;
    QLabel* jobWarning_;
    QPushButton* readyByButton_;
    QToolButton* clearReadyBy_;
    QWidget* totalRow_;
    QWidget* alreadyPaidRow_;
    QWidget* paidNowRow_;
    QWidget* stillOwedRow_;
    QWidget* giveBackRow_;
    QPushButton* quotationButton_;
    QPushButton* completeButton_;
    Spinner* completeSpinner_;
};

} // namespace varnoke
