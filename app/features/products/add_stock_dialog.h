#pragma once

#include "data/db/tables.h"

#include <functional>
#include <optional>

class QWidget;

namespace varnoke {

class KolvDialog;

// Books goods that came in for `product`. `onDone` gets the stock as the dialog showed it plus
// the quantity, or none when the dialog closed without saving.
KolvDialog* showAddStockDialog(QWidget* context, const Product& product,
                               std::function<void(std::optional<qint64>)> onDone);

} // namespace varnoke
