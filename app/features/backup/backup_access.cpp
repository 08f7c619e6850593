/*
 * Bridges asynchronous providers to plain callbacks. A value or error already present is answered
 * before the call returns, so callers must be ready for their callback to run at once; a disposed
 * scope gives onFail.
 */
#include "features/backup/backup_access.h"

#include <QPointer>

namespace varnoke {

void whenAutoBackup(ProviderScope& scope, QObject* context, std::function<void(std::shared_ptr<AutoBackup>)> onValue,
                    std::function<void()> onFail) {
    if (!onFail) onFail = [] {};
    if (scope.disposed()) return onFail();
    const auto now = scope.read(autoBackupProvider);
    if (now.hasValue()) return onValue(now.value());
    if (now.hasError()) return onFail();
    // Held in a shared_ptr so that the callback can cancel its own subscription at the first value
    // or error.
    auto sub = std::make_shared<ProviderSubscription>();
    QPointer<QObject> guard = context;
    *sub = scope.listen(autoBackupProvider, [sub, guard, onValue, onFail](const AsyncValue<std::shared_ptr<AutoBackup>>& v) {
        if (v.isLoading()) return;
        auto keep = *sub;
        sub->cancel();
        // Checked after the cancel, so the subscription ends even when the context is gone.
        if (!guard) return;
        if (v.hasValue()) onValue(v.value());
        else onFail();
    });
}

void whenDataFolder(ProviderScope& scope, QObject* context, std::function<void(QString)> onValue,
                    std::function<void()> onFail) {
    if (!onFail) onFail = [] {};
    if (scope.disposed()) return onFail();
    whenDone(scope.read(dataDirectoryFutureProvider), context, std::move(onValue), [onFail](std::exception_ptr) { onFail(); });
}

} // namespace varnoke
