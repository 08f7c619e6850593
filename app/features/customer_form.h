#pragma once

#include "data/db/tables.h"

#include <QFuture>

#include <optional>
#include <vector>

class QWidget;

namespace varnoke {

// Adds a customer (no `existing`) or changes one: name, mobile read for a country, address and
// NIC number. Another customer with the same stored mobile is named in a warning first. Yields
// the saved customer's id, or none when closed without saving.
QFuture<std::optional<qint64>> showCustomerForm(QWidget* context, const std::optional<Customer>& existing = std::nullopt);

// "Kamal", "Kamal and 1 other", "Kamal and 2 others" (one form in Sinhala).
QString otherCustomersText(const QWidget* context, const std::vector<Customer>& others);

} // namespace varnoke
