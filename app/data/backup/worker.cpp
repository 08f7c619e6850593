/*
 * Backup work shares one pool, built on first use and never deleted.
 */
#include "data/backup/worker.h"

namespace varnoke {

QThreadPool& backupPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

} // namespace varnoke
