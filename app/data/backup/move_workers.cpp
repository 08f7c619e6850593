#include "data/backup/move_workers.h"

namespace varnoke {

QThreadPool& moveWorkers() {
    // Kept for the whole run: work may still be queued while the program ends.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

void finishMoveWork() { moveWorkers().waitForDone(); }

} // namespace varnoke
