#pragma once

#include "data/repos/sale_read_models.h"
#include "providers/providers.h"

#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace varnoke {

class PdfPreview;

// The receipt of one payment as a document to print or save. It reads the payment when shown
// and again when the settings change, and prints on the paper the settings choose.
class PaymentReceiptScreen : public QWidget {
    Q_OBJECT
public:
    explicit PaymentReceiptScreen(qint64 paymentId, QWidget* parent = nullptr);

    qint64 paymentId() const { return paymentId_; }
    PdfPreview* preview() const { return preview_; }

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Escape, the desktop's back, closes the receipt alone: back to the page beneath it.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void load();
    void showReceipt();
    void showFailure(std::exception_ptr e);
    void retext();
    void placeBack(bool force = false);

    qint64 paymentId_;
    ProviderScope* scope_ = nullptr;
    ProviderSubscription settingsSub_;
    std::optional<Setting> row_;
    std::optional<PaymentReceiptData> payment_;
    int generation_ = 0;
    bool shown_ = false;
    QLabel* title_;
    QWidget* bar_;
    QToolButton* back_ = nullptr;
    bool backHasWords_ = false;
    QStackedLayout* stack_;
    QWidget* loading_;
    QWidget* errorPlace_;
    PdfPreview* preview_ = nullptr;
};

} // namespace varnoke
