#pragma once

#include "data/repos/sale_repo.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace varnoke {

// A return as recorded: the refund's id and the money last previewed for it, in cents.
struct RecordedReturn {
    qint64 refundId = 0;
    qint64 previewedCents = 0;
};

// Takes items of a paid bill back, line by line, showing the money to give back as it is
// counted. Closes as soon as the return is recorded, with the refund, so it can never be
// recorded twice; none when closed otherwise.
QFuture<std::optional<RecordedReturn>> showReturnItemsDialog(QWidget* context, const QString& currencySymbol,
                                                             qint64 receiptNo, qint64 saleId);

// The counts as the repository takes them: lines with a count, in the order each was first counted.
RefundRequest refundRequestOf(const QList<qint64>& firstCounted, const QHash<qint64, qint64>& counts);

} // namespace varnoke
