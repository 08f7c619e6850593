#pragma once

#include "data/backup/worker.h"

#include <QFuture>
#include <QThreadPool>

#include <stdexcept>

#include <type_traits>

namespace varnoke {

// The workers of moving a shop out, clearing this computer and bringing a shop in. A task there
// waits on the shop database and on the backup workers, never on the application's thread, so it
// never takes a backup worker's place and finishes whole while the program closes.
QThreadPool& moveWorkers();

// Waits until no move work runs.
void finishMoveWork();

// Once the program is closing, a shop being brought in stops at its next step, before it is
// staged, and leaves no work file: the shop that was there is the one the next start opens.
void stopBringingIn(bool stop = true);
bool bringingInStopped();
// What a stopped bringing-in ends with; nobody is told of it.
class BringingInStopped : public std::runtime_error {
public:
    BringingInStopped() : std::runtime_error("bringing the shop in stopped as the program closes") {}
};

template <class F> auto runOnMoveWorker(F fn) -> QFuture<std::invoke_result_t<F>> {
    return runOnPool(moveWorkers(), std::move(fn));
}

} // namespace varnoke
