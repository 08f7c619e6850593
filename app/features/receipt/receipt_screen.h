#pragma once

#include "data/repos/sale_read_models.h"
#include "features/record_page.h"

#include <optional>
#include <tuple>

namespace varnoke {

// One stored bill as its printed document, with what the shop does to a bill after the sale.
// Owner-only actions are hidden from others. Every step after a dialog, prompt or repository
// call is bound to the page, so a page closed meanwhile (auto-lock) is left alone.
class ReceiptScreen : public RecordPage {
    Q_OBJECT
public:
    explicit ReceiptScreen(qint64 saleId, QWidget* parent = nullptr);

    qint64 saleId() const { return saleId_; }
    // The bill as last read, none before the first read.
    const std::optional<ReceiptData>& receipt() const { return receipt_; }
    void reload() override;

private:
    void render() override;
    void renderActions() override;
    void subscribeOwn() override;
    bool recordRead() const override { return receipt_.has_value(); }
    void cancelBill();
    void returnItems();
    void changePayment();
    void changeItems();

    qint64 saleId_;
    std::optional<ReceiptData> receipt_;
    bool jobsOn_ = false;
    ProviderSubscription jobsSub_;

    QWidget* jobBar_ = nullptr;
    std::optional<ReceiptData> shownReceipt_;
    std::optional<std::tuple<ReceiptData, bool, bool>> shownJobKey_;
};

} // namespace varnoke
