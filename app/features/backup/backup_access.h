#pragma once

#include "providers/providers.h"

#include <functional>
#include <memory>

namespace varnoke {

// Continues with the scope's AutoBackup once it is built (at once when it is). Dropped with
// `context`; a provider that fails gives onFail.
void whenAutoBackup(ProviderScope& scope, QObject* context, std::function<void(std::shared_ptr<AutoBackup>)> onValue,
                    std::function<void()> onFail = {});
// The same for the data folder.
void whenDataFolder(ProviderScope& scope, QObject* context, std::function<void(QString)> onValue,
                    std::function<void()> onFail = {});

} // namespace varnoke
