#pragma once

#include "app_root.h"
#include "providers/providers.h"
#include "support/core_util.h"
#include "support/shop_setup.h"
#include "widgets/restart_scope.h"

#include <QSize>

#include <functional>
#include <memory>

namespace varnoke::test {

// The app over the shop in `folder`, built as the runner builds it and shown at `size`; `extra`
// gives further overrides (a clock, a slow backup). Header only: the benchmarks use it too.
inline std::unique_ptr<RestartScope> shopRoot(const QString& folder, QSize size,
                                              std::function<QList<ProviderOverride>()> extra = {}) {
    auto root = std::make_unique<RestartScope>(
        [](ProviderScope& scope, QWidget* parent) { return new VarnokeApp(scope, parent); },
        [folder, extra] {
            QList<ProviderOverride> overrides{
                appDatabaseProvider.overrideWith([folder](Ref& ref) { return openShopDatabase(ref, folder); }),
                dataDirectoryFutureProvider.overrideWith([folder](Ref&) { return QtFuture::makeReadyFuture(folder); }),
            };
            if (extra) overrides += extra();
            return overrides;
        });
    root->resize(size);
    root->show();
    return root;
}

// The program's clock set to the tests' midday clock (support/core_util.h).
inline QList<ProviderOverride> middayClockOverride() {
    return {clockProvider.overrideWith([](Ref&) { return middayClock(); })};
}

// `user` logged in, as the PIN screen leaves it.
inline void logIn(ProviderScope& scope, qint64 user) { scope.set(currentUserIdProvider, std::optional<qint64>(user)); }

// First-run setup done in the app's shop, and its owner logged in; yields the owner's id.
inline qint64 setUpAndLogIn(ProviderScope& scope, const OwnerSetUp& owner = {}) {
    const qint64 id = setUpShop(*scope.read(appDatabaseProvider), owner);
    logIn(scope, id);
    return id;
}

} // namespace varnoke::test
