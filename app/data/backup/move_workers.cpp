#include "data/backup/move_workers.h"

#include <condition_variable>
#include <mutex>

namespace varnoke {

namespace {

// Kept for the whole run: workers may still look at them while the program ends.
std::mutex& gate() {
    static auto* m = new std::mutex;
    return *m;
}
std::condition_variable& gateChanged() {
    static auto* c = new std::condition_variable;
    return *c;
}
int appThreadWaits = 0;  // under gate()

bool onAppThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

QThreadPool& moveWorkers() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

void finishMoveWork() {
    const bool appThread = onAppThread();
    if (appThread) {
        std::lock_guard lock(gate());
        ++appThreadWaits;
    }
    gateChanged().notify_all();
    moveWorkers().waitForDone();
    if (appThread) {
        std::lock_guard lock(gate());
        --appThreadWaits;
    }
}

namespace detail {

bool AppWait::begin() {
    std::lock_guard lock(gate());
    return !abandoned_;
}

void AppWait::done() {
    {
        std::lock_guard lock(gate());
        done_ = true;
    }
    gateChanged().notify_all();
}

bool AppWait::wait() {
    std::unique_lock lock(gate());
    gateChanged().wait(lock, [this] { return done_ || appThreadWaits > 0; });
    if (!done_) abandoned_ = true;
    return done_;
}

} // namespace detail

} // namespace varnoke
