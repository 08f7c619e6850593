/*
 * Ends a user's session in a fixed order: dialogs close, pages go back to the first, the cart is
 * set aside, and then the user is cleared. The cart step needs the user's id, so it can't come
 * last.
 */
#include "features/session_end.h"

#include "kolv_ui/kolv_dialog.h"
#include "providers/providers.h"
#include "widgets/page_stack.h"

namespace varnoke {

namespace {
CartSetAside& cartSetAside() {
    static CartSetAside f;
    return f;
}
} // namespace

void setCartSetAside(CartSetAside setAside) { cartSetAside() = std::move(setAside); }

void endSession(QWidget* within, ProviderScope& scope) {
    if (scope.disposed()) return;
    KolvDialog::closeAll(within);
    if (PageStack* pages = PageStack::of(within)) pages->popToFirst();
    const std::optional<qint64> user = scope.read(currentUserIdProvider);
    if (user) {
        const CartState cart = scope.read(cartProvider)->state();
        // An empty cart, one editing a bill or one billing a quotation is not set aside.
        if (!cart.isEmpty() && !cart.isEditing() && !cart.billsQuotation() && cartSetAside())
            cartSetAside()(scope, *user, cart);
    }
    // The cart is the session's: the next user starts with an empty one.
    scope.set(currentUserIdProvider, std::optional<qint64>());
}

} // namespace varnoke
