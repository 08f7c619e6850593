#pragma once

#include "data/repos/sale_read_models.h"
#include "providers/provider_scope.h"

#include <QDate>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace varnoke {

// Lets an owner correct a stored bill without touching its lines: the method of the money paid
// at the till and of each later payment, the due date of an owed bill, and the note. Yields true
// once the changes were saved (also when nothing had changed), false when closed otherwise.
QFuture<bool> showChangeBillDialog(QWidget* context, const QString& currencySymbol, const ReceiptData& receipt,
                                   qint64 saleId);

// The due-date picker's range and opening day, as of today.
struct DuePick {
    QDate opening;
    QDate first;
    QDate last;
};
DuePick duePick(const std::optional<QDateTime>& due, const QDate& today);

} // namespace varnoke
