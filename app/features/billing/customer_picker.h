#pragma once

#include "data/db/tables.h"

#include <QFuture>

#include <optional>

class QWidget;

namespace varnoke {

// The till's customer chooser: a sheet with a search and the live list of customers, those who
// owe first. Yields the customer tapped or just added, or none when the sheet closed otherwise.
QFuture<std::optional<Customer>> pickCustomer(QWidget* context);

} // namespace varnoke
