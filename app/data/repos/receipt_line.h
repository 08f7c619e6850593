#pragma once

#include <QString>

namespace varnoke {

// One printed line of a bill or quotation.
struct ReceiptLine {
    QString name;
    qint64 qty = 0;
    qint64 priceAtSaleCents = 0;
    bool operator==(const ReceiptLine&) const = default;
};

} // namespace varnoke
