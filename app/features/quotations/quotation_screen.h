#pragma once

#include "data/db/tables.h"
#include "data/repos/quotation_repo.h"
#include "providers/provider_scope.h"

#include <QFuture>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace varnoke {

class PdfPreview;

// Loads a quotation into the till's cart as a new sale: its lines (kept prices while it is open,
// today's once it ran out), customer, note and discount. Asks first when the cart holds lines.
// Yields true when the cart now holds the quotation.
QFuture<bool> makeBillFromQuotation(QWidget* context, ProviderScope& scope, const QuotationData& quotation);

// One quotation as its document, with its state and what that state allows.
class QuotationScreen : public QWidget {
    Q_OBJECT
public:
    explicit QuotationScreen(qint64 quotationId, QWidget* parent = nullptr);

    const std::optional<QuotationData>& quotation() const { return quotation_; }
    PdfPreview* preview() const { return preview_; }
    void reload();

protected:
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void start();
    void render();
    void renderActions();
    void cancelQuotation();
    void changeDate();
    void makeBill();
    void setBusy(bool busy);
    void afterWrite(QFuture<void> write);

    qint64 quotationId_;
    ProviderScope* scope_ = nullptr;
    int generation_ = 0;
    int loads_ = 0;  // reads that arrived
    std::optional<QuotationData> quotation_;
    std::optional<QString> loadFailure_;
    std::optional<Setting> settings_;
    bool canManage_ = false;
    bool busy_ = false;
    bool room_ = true;
    ProviderSubscription settingsSub_, manageSub_;

    QLabel* title_;
    QHBoxLayout* actions_;
    QStackedLayout* stack_;
    QWidget* spinnerPage_;
    QWidget* errorPage_;
    QWidget* content_;
    QVBoxLayout* contentColumn_;
    QLabel* banner_;
    PdfPreview* preview_ = nullptr;
    std::optional<Setting> shownSettings_;
    int shownGeneration_ = -1;
};

} // namespace varnoke
