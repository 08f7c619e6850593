#include "features/backup/bring_your_data.h"

namespace varnoke {

namespace {
BringYourData& action() {
    static BringYourData a;
    return a;
}
} // namespace

void setBringYourData(BringYourData a) { action() = std::move(a); }

QFuture<void> bringYourData(QWidget* context, ProviderScope& scope, bool confirmReplace) {
    if (action()) return action()(context, scope, confirmReplace);
    return QtFuture::makeReadyFuture();
}

} // namespace varnoke
