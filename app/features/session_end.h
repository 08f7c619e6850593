#pragma once

#include "features/cart.h"
#include "providers/provider_scope.h"

#include <QWidget>

#include <functional>

namespace varnoke {

// Puts a cart aside in `userId`'s name as Hold does; the till fills it in when the program is put
// together.
using CartSetAside = std::function<void(ProviderScope& scope, qint64 userId, const CartState& cart)>;
void setCartSetAside(CartSetAside setAside);

// Ends the logged-in user's session before anybody else sees the window: every kit dialog and
// picker over `within`'s window is cancelled, every page over the shell goes, a cart with lines
// that Hold could put aside is held in that user's name and one that changes a bill or bills a
// quotation is dropped (the bill or quotation stays as it was); then nobody is logged in.
void endSession(QWidget* within, ProviderScope& scope);

} // namespace varnoke
