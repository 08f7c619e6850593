#include "data/db/database.h"

#include "data/atomic_file.h"
#include "data/db/row_changes.h"
#include "data/owner_only.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QThreadPool>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>

#include <sqlite3.h>

namespace varnoke {

namespace {

// Databases that still exist. When the application object goes, each one finishes its queued
// work and closes, so no worker is still running while the program's statics are torn down.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
QSet<Database*>& registry() {
    static QSet<Database*> r;
    return r;
}

} // namespace

// Behind the behind lane, a lane of its own for the steps of a copy of the whole file: the reads
// behind the first screen go first, and the start-up copy (seconds on a large shop) comes after
// them instead of holding them up. A copy step still runs at least every kMostHeldMs.
constexpr size_t kCopyLane = 3;

// A copy's pages read from disk ahead of its steps, beside the worker: a disk another program keeps
// busy answers those reads in tens of ms, and a step that met one would hold a scan that long. A
// step waits (on the worker, woken by any other task sent meanwhile) until its pages have been read.
struct ReadAhead {
    static constexpr qint64 kChunk = 1 << 20;
    static constexpr qint64 kMostAhead = 16 << 20;

    std::mutex mutex;
    std::condition_variable changed;
    qint64 readTo = 0;    // bytes from the start of the file read so far
    qint64 copiedTo = 0;  // bytes the copy's steps have reached
    bool ended = false;   // the file read to its end, or a read failed: the steps go on unwaited
    bool stop = false;    // the copy has ended
    bool interrupted = false;  // another task waits on the worker

    // Runs on readAheadPool() until the file is read, a read fails or the copy ends (or has not
    // gone on for kMostIdle).
    static constexpr std::chrono::seconds kMostIdle{30};
    void run(const QString& path) {
        QFile file(path);
        const bool open = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QByteArray buffer(open ? kChunk : 0, Qt::Uninitialized);
        for (;;) {
            qint64 at = 0;
            {
                std::unique_lock lock(mutex);
                const bool due = changed.wait_for(lock, kMostIdle, [&] { return stop || !open || readTo < copiedTo + kMostAhead; });
                if (!due || stop || !open) break;
                at = readTo;
            }
            FileSeam::readingAhead(path);
            const qint64 n = file.seek(at) ? file.read(buffer.data(), kChunk) : -1;
            std::lock_guard lock(mutex);
            if (n <= 0) break;
            readTo = at + n;
            changed.notify_all();
        }
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    }
    void interrupt() {
        std::lock_guard lock(mutex);
        interrupted = true;
        changed.notify_all();
    }
};

// Never waited for at exit: a read ahead owns nothing, and ends with its copy.
QThreadPool& readAheadPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

struct Database::Queue {
    std::mutex mutex;
    std::array<std::deque<std::function<bool()>>, 4> lanes;
    bool awake = false;       // a drain is asked for or running
    bool timerSet = false;    // a drain is asked for once the quiet time is over
    bool closeQueued = false; // the close waits last: behind steps no longer wait for quiet
    QElapsedTimer sinceBusy;  // since the last task of another lane was sent or ended
    // By lane, since the first step in it could have run (kept for the behind and copy lanes).
    std::array<QElapsedTimer, 4> held;
    // The copies under way, whose steps may wait for their pages: any other task sent wakes them.
    std::vector<std::weak_ptr<ReadAhead>> readAheads;
    void interruptCopies() {
        for (const std::weak_ptr<ReadAhead>& r : readAheads)
            if (auto ahead = r.lock()) ahead->interrupt();
    }
};

void Database::shutDownAll() {
    QSet<Database*> all;
    {
        std::lock_guard lock(registryMutex());
        all = registry();
    }
    for (Database* db : all) db->shutDown();
}

Database::Database(QObject* parent) : QObject(parent), queue_(std::make_unique<Queue>()) {
    queue_->sinceBusy.start();
    for (QElapsedTimer& t : queue_->held) t.start();
    static std::once_flag routine;
    std::call_once(routine, [] { qAddPostRoutine(&Database::shutDownAll); });
    {
        std::lock_guard lock(registryMutex());
        registry().insert(this);
    }
    thread_ = new QThread();
    thread_->setObjectName(QStringLiteral("shop-database"));
    worker_ = new QObject();
    worker_->moveToThread(thread_);
    thread_->start();
}

Database::~Database() {
    {
        std::lock_guard lock(registryMutex());
        registry().remove(this);
    }
    shutDown();
    delete worker_;
    delete thread_;
}

void Database::shutDown() {
    if (!closed_) close();
    if (thread_->isRunning()) {
        closeFuture_.waitForFinished();
        thread_->wait();
    }
}

void Database::post(std::function<bool()> task, Lane lane) { postTo(std::move(task), size_t(lane)); }

void Database::postTo(std::function<bool()> task, size_t lane) {
    const bool stepping = lane >= size_t(Lane::behind);
    bool wake = false;
    {
        std::lock_guard lock(queue_->mutex);
        auto& queue = queue_->lanes[lane];
        if (stepping && queue.empty()) queue_->held[lane].restart();
        queue.push_back(std::move(task));
        if (!stepping) queue_->sinceBusy.restart();
        if (lane != kCopyLane) queue_->interruptCopies();
        wake = !queue_->awake;
        queue_->awake = true;
    }
    if (wake) QMetaObject::invokeMethod(worker_, [this] { drain(); }, Qt::QueuedConnection);
}

void Database::drain() {
    for (;;) {
        std::function<bool()> task;
        size_t lane = 0;
        qint64 wait = 0;
        {
            std::lock_guard lock(queue_->mutex);
            Queue& q = *queue_;
            const bool behind = !q.lanes[size_t(Lane::behind)].empty(), copying = !q.lanes[kCopyLane].empty();
            if (!q.lanes[size_t(Lane::ordinary)].empty()) {
                lane = size_t(Lane::ordinary);
            } else if (!q.lanes[size_t(Lane::search)].empty()) {
                lane = size_t(Lane::search);
            } else if (behind || copying) {
                // Once the close waits last in the copy lane, every behind step goes before it.
                const bool copyDue = copying && !q.closeQueued && q.held[kCopyLane].elapsed() >= kMostHeldMs;
                lane = behind && !copyDue ? size_t(Lane::behind) : kCopyLane;
                if (!q.closeQueued)
                    wait = std::max<qint64>(
                        0, std::min(kQuietMs - q.sinceBusy.elapsed(), kMostHeldMs - q.held[lane].elapsed()));
            } else {
                q.awake = false;
                return;
            }
            if (wait > 0) {
                // Someone is at work: the step waits until the quiet time is over.
                q.awake = false;
                if (q.timerSet) return;
                q.timerSet = true;
            } else {
                auto& queue = q.lanes[lane];
                task = std::move(queue.front());
                queue.pop_front();
                if (lane >= size_t(Lane::behind)) q.held[lane].restart();
            }
        }
        if (wait > 0) {
            QTimer::singleShot(int(wait), worker_, [this] {
                bool wake = false;
                {
                    std::lock_guard lock(queue_->mutex);
                    queue_->timerSet = false;
                    wake = !queue_->awake;
                    queue_->awake = true;
                }
                if (wake) drain();
            });
            return;
        }
        if (task()) {
            // Its next step: first in its lane again, waiting for quiet as if just sent.
            std::lock_guard lock(queue_->mutex);
            queue_->lanes[lane].push_front(std::move(task));
            queue_->held[lane].restart();
            continue;
        }
        if (lane < size_t(Lane::behind)) {
            std::lock_guard lock(queue_->mutex);
            queue_->sinceBusy.restart();
        }
    }
}

bool Database::waitForPages(ReadAhead& ahead, qint64 copiedPages, qint64 pageSize) {
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->closeQueued) return true;  // the close waits for the copy: no more waiting
    }
    const qint64 need = (copiedPages + kCopyStepPages) * pageSize;
    std::unique_lock lock(ahead.mutex);
    ahead.changed.wait_for(lock, std::chrono::milliseconds(kMostHeldMs), [&] {
        return ahead.ended || ahead.readTo >= need || ahead.interrupted;
    });
    // A task sent since the last wait goes first, even one sent before this wait began.
    ahead.interrupted = false;
    return ahead.ended || ahead.readTo >= need;
}

QFuture<void> Database::copyInSteps(const QString& file) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    if (closing_) {
        promise->setException(std::make_exception_ptr(DatabaseClosedException()));
        promise->finish();
        return future;
    }
    struct Copy {
        sqlite3* target = nullptr;
        sqlite3_backup* backup = nullptr;
        std::shared_ptr<ReadAhead> ahead;
        qint64 pageSize = 0;
        qint64 copiedPages() const {
            return backup ? qint64(sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup)) : 0;
        }
        ~Copy() {
            if (ahead) {
                std::lock_guard lock(ahead->mutex);
                ahead->stop = true;
                ahead->changed.notify_all();
            }
            if (backup) sqlite3_backup_finish(backup);
            if (target) sqlite3_close_v2(target);
        }
    };
    auto copy = std::make_shared<Copy>();
    postTo([this, promise, copy, file]() mutable {
        try {
            Executor& ex = executor();
            if (!copy->ahead) {
                copy->ahead = std::make_shared<ReadAhead>();
                copy->pageSize = ex.selectValue(QStringLiteral("PRAGMA page_size")).toInt();
                {
                    std::lock_guard lock(queue_->mutex);
                    std::erase_if(queue_->readAheads, [](const std::weak_ptr<ReadAhead>& r) { return r.expired(); });
                    queue_->readAheads.push_back(copy->ahead);
                }
                readAheadPool().start([ahead = copy->ahead, path = QString::fromUtf8(sqlite3_db_filename(ex.handle(), "main"))] {
                    ahead->run(path);
                });
            }
            if (!waitForPages(*copy->ahead, copy->copiedPages(), copy->pageSize)) return true;
            if (!copy->backup) {
                const QByteArray path = file.toUtf8();
                createOwnerOnlyFile(file);
                const int rc = sqlite3_open_v2(path.constData(), &copy->target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
                if (rc != SQLITE_OK)
                    throw SqliteException(rc & 0xff, rc, QString::fromUtf8(copy->target ? sqlite3_errmsg(copy->target) : sqlite3_errstr(rc)));
                // A work file, flushed and renamed by its caller: no journal beside it.
                sqlite3_exec(copy->target, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
                copy->backup = sqlite3_backup_init(copy->target, "main", ex.handle(), "main");
                if (!copy->backup)
                    throw SqliteException(sqlite3_errcode(copy->target) & 0xff, sqlite3_extended_errcode(copy->target),
                                          QString::fromUtf8(sqlite3_errmsg(copy->target)));
            }
            const int rc = sqlite3_backup_step(copy->backup, kCopyStepPages);
            {
                std::lock_guard lock(copy->ahead->mutex);
                copy->ahead->copiedTo = copy->copiedPages() * copy->pageSize;
                copy->ahead->changed.notify_all();
            }
            if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return true;
            if (rc != SQLITE_DONE) throw SqliteException(rc & 0xff, rc, QString::fromUtf8(sqlite3_errstr(rc)));
            const int finished = sqlite3_backup_finish(copy->backup);
            copy->backup = nullptr;
            if (finished != SQLITE_OK) throw SqliteException(finished & 0xff, finished, QString::fromUtf8(sqlite3_errstr(finished)));
            const int closed = sqlite3_close_v2(copy->target);
            copy->target = nullptr;
            if (closed != SQLITE_OK) throw SqliteException(closed & 0xff, closed, QString::fromUtf8(sqlite3_errstr(closed)));
        } catch (...) {
            copy.reset();
            promise->setException(std::current_exception());
        }
        promise->finish();
        return false;
    }, kCopyLane);
    return future;
}

Executor& Database::executor() {
    if (workerClosed_) throw DatabaseClosedException();
    if (!ex_) {
        sqlite3* handle = openConnection();
        auto ex = std::make_unique<Executor>(handle);
        try {
            afterOpen(*ex);
        } catch (...) {
            ex.reset();
            sqlite3_close_v2(handle);
            throw;
        }
        ex_ = std::move(ex);
    }
    return *ex_;
}

void Database::publish() {
    if (!ex_) return;
    RowChanges::settle(*ex_);
    Announcement a = ex_->takeAnnouncements();
    if (a.isEmpty()) return;
    QSet<QString> tables = tablesOf(a);
    QMetaObject::invokeMethod(
        this, [this, tables] {
            if (!closing_) emit tablesUpdated(tables);
        },
        Qt::QueuedConnection);
}

QFuture<ResultSet> Database::customSelect(const QString& sql, const SqlParams& params) {
    return run([sql, params](Executor& ex) { return ex.select(sql, params); });
}

QFuture<int> Database::customStatement(const QString& sql, const SqlParams& params) {
    return run([sql, params](Executor& ex) { return ex.execute(sql, params); });
}

QFuture<void> Database::close() {
    if (closed_) return closeFuture_;
    closing_ = true;
    closed_ = true;
    auto promise = std::make_shared<QPromise<void>>();
    closeFuture_ = promise->future();
    promise->start();
    {
        std::lock_guard lock(queue_->mutex);
        queue_->closeQueued = true;
        queue_->interruptCopies();
    }
    emit closeBegan();
    // Last of all, after every lane.
    postTo([this, promise] {
        if (ex_) {
            sqlite3* handle = ex_->handle();
            ex_.reset();
            sqlite3_close_v2(handle);
        }
        workerClosed_ = true;
        promise->finish();
        QThread::currentThread()->quit();
        return false;
    }, kCopyLane);
    return closeFuture_;
}

QFuture<void> Database::runSteps(std::function<bool(Executor&)> step) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    if (closing_) {
        promise->finish();
        return future;
    }
    // Each next step goes to the back of its lane, so behind work sent meanwhile (the year's day
    // figures beside the bill index) takes its turn instead of waiting for every step of this one.
    auto task = std::make_shared<std::function<bool()>>();
    *task = [this, promise, step = std::move(step), self = std::weak_ptr(task)] {
        bool stopping = false;
        {
            std::lock_guard lock(queue_->mutex);
            stopping = queue_->closeQueued;
        }
        bool done = true;
        if (!stopping) {
            try {
                done = step(executor());
            } catch (...) {
                // A failing or closed shop ends the steps.
            }
            publish();
        }
        if (done) promise->finish();
        else if (auto next = self.lock()) post([next] { return (*next)(); }, Lane::behind);
        return false;
    };
    post([task] { return (*task)(); }, Lane::behind);
    return future;
}

QFuture<void> runInSteps(Database& db, std::function<bool(Executor&)> step) { return db.runSteps(std::move(step)); }

} // namespace varnoke
