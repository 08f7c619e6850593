#pragma once

#include "data/backup/worker.h"

#include <QFuture>
#include <QThreadPool>

#include <type_traits>

namespace varnoke {

// The workers of moving a shop out, clearing this computer and bringing a shop in. A task there
// waits on the shop database and on the backup workers, never on the application's thread, so it
// never takes a backup worker's place and finishes whole while the program closes.
QThreadPool& moveWorkers();

// Waits until no move work runs.
void finishMoveWork();

template <class F> auto runOnMoveWorker(F fn) -> QFuture<std::invoke_result_t<F>> {
    return runOnPool(moveWorkers(), std::move(fn));
}

} // namespace varnoke
