#pragma once

#include "app_root.h"
#include "providers/providers.h"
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

} // namespace varnoke::test
