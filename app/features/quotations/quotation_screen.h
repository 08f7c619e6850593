#pragma once

#include "data/repos/quotation_repo.h"
#include "features/record_page.h"

#include <QFuture>

#include <optional>

namespace varnoke {

// Loads a quotation into the till's cart as a new sale: its lines (kept prices while it is open,
// today's once it ran out), customer, note and discount. Asks first when the cart holds lines.
// Yields true when the cart now holds the quotation.
QFuture<bool> makeBillFromQuotation(QWidget* context, ProviderScope& scope, const QuotationData& quotation);

// One quotation as its document, with its state and what that state allows.
class QuotationScreen : public RecordPage {
    Q_OBJECT
public:
    explicit QuotationScreen(qint64 quotationId, QWidget* parent = nullptr);

    const std::optional<QuotationData>& quotation() const { return quotation_; }
    void reload() override;

private:
    void render() override;
    void renderActions() override;
    bool recordRead() const override { return quotation_.has_value(); }
    void cancelQuotation();
    void changeDate();
    void makeBill();
    void afterWrite(QFuture<void> write);

    qint64 quotationId_;
    int loads_ = 0;  // reads that arrived
    std::optional<QuotationData> quotation_;

    int shownGeneration_ = -1;
};

} // namespace varnoke
