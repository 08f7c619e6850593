#pragma once

#include "data/repos/sale_repo.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace varnoke {

// Takes items of a paid bill back, line by line, showing the money to give back as it is
// counted. Yields the money the recorded refund gives back, in cents, or none when closed
// otherwise.
QFuture<std::optional<qint64>> showReturnItemsDialog(QWidget* context, const QString& currencySymbol, qint64 receiptNo,
                                                     qint64 saleId);

// The counts as the repository takes them: lines with a count, in the order each was first counted.
RefundRequest refundRequestOf(const QList<qint64>& firstCounted, const QHash<qint64, qint64>& counts);

} // namespace varnoke
