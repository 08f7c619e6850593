#pragma once

#include "data/repos/held_cart_repo.h"

#include <QFuture>

#include <optional>

class QWidget;

namespace varnoke {

// The held sales of every user, newest first, following the database. Yields the one tapped, or
// none on Close. Each row can be thrown away after a question; the dialog stays open.
QFuture<std::optional<HeldSale>> pickHeldSale(QWidget* context);

} // namespace varnoke
