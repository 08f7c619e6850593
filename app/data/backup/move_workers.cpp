#include "data/backup/move_workers.h"

#include <atomic>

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

namespace {
std::atomic_bool& stopped() {
    static std::atomic_bool s{false};
    return s;
}
} // namespace

void stopBringingIn(bool stop) { stopped() = stop; }
bool bringingInStopped() { return stopped(); }

} // namespace varnoke
