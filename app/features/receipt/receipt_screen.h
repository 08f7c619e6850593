#pragma once

#include "data/db/tables.h"
#include "data/repos/sale_read_models.h"
#include "providers/provider_scope.h"

#include <QWidget>

#include <optional>
#include <tuple>

class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace varnoke {

class PdfPreview;

// One stored bill as its printed document, with what the shop does to a bill after the sale.
// Owner-only actions are hidden from others. Every step after a dialog, prompt or repository
// call is bound to the page, so a page closed meanwhile (auto-lock) is left alone.
class ReceiptScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptScreen(qint64 saleId, QWidget* parent = nullptr);

    qint64 saleId() const { return saleId_; }
    // The bill as last read, none before the first read.
    const std::optional<ReceiptData>& receipt() const { return receipt_; }
    PdfPreview* preview() const { return preview_; }
    void reload();

protected:
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void start();
    void render();
    void renderActions();
    void cancelBill();
    void returnItems();
    void changePayment();
    void changeItems();
    void setBusy(bool busy);

    qint64 saleId_;
    ProviderScope* scope_ = nullptr;
    int generation_ = 0;
    std::optional<ReceiptData> receipt_;
    std::optional<QString> loadFailure_;
    std::optional<Setting> settings_;
    bool canManage_ = false;
    bool jobsOn_ = false;
    bool busy_ = false;
    bool room_ = true;
    ProviderSubscription settingsSub_, manageSub_, jobsSub_;

    QLabel* title_;
    QHBoxLayout* actions_;
    QStackedLayout* stack_;
    QWidget* spinnerPage_;
    QWidget* errorPage_;
    QWidget* content_;
    QVBoxLayout* contentColumn_;
    QLabel* banner_;
    QWidget* jobBar_ = nullptr;
    PdfPreview* preview_ = nullptr;
    std::optional<ReceiptData> shownReceipt_;
    std::optional<std::tuple<ReceiptData, bool, bool>> shownJobKey_;
    std::optional<Setting> shownSettings_;
};

} // namespace varnoke
