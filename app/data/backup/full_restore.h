#pragma once

#include <QString>

namespace varnoke::FullRestore {

// Swaps a staged restore in place of the shop database before it opens. Never fails: every
// failure yields false. Runs on the database's worker, before the connection exists.
bool applyPendingRestore(const QString& dataFolder);

} // namespace varnoke::FullRestore
