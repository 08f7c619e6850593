/*
 * Holds one replaceable action for the whole program and runs it on request, answering with an
 * already finished future while none is set.
 */
#include "features/bring_your_data.h"

#include <utility>

namespace varnoke {

namespace {

BringYourData& inForce() {
    static BringYourData action;
    return action;
}

} // namespace

QFuture<void> bringYourData(QWidget* context, ProviderScope& scope, bool confirmReplace) {
    if (!inForce()) return QtFuture::makeReadyFuture();
    return inForce()(context, scope, confirmReplace);
}

// Hands back the action it replaces, so a caller can restore it later.
BringYourData setBringYourData(BringYourData action) { return std::exchange(inForce(), std::move(action)); }

} // namespace varnoke
