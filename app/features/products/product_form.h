#pragma once

#include "data/db/tables.h"

#include <optional>

class QWidget;

namespace varnoke {

class KolvDialog;

// The dialog that adds a product (no `existing`) or changes one. It is open when this returns;
// its finished signal tells when it closed. The product stream shows what was saved.
KolvDialog* showProductForm(QWidget* context, std::optional<Product> existing = std::nullopt);

// The integer of a whole number typed with an optional sign, blanks around it ignored; none for
// anything else, also for a number outside 64 bits.
std::optional<qint64> parseWholeNumber(const QString& text);

} // namespace varnoke
